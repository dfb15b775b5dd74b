#pragma once

#include "guiTestSupport.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <utility>

// An editor page in an active window of its own, with an entry elsewhere to move the focus to,
// so that tests type into the page's fields and leave them as a user does.
class PageHarness {
public:
    PageHarness()
        : elsewhere(new QLineEdit(&window))
        , layout_(new QVBoxLayout(&window)) {
        elsewhere->setObjectName(QStringLiteral("elsewhere"));
        layout_->addWidget(elsewhere);
    }

    // Shows `page` (which the window then owns) above the other entry, waits until the window is
    // active and returns the page.
    template <typename Page>
    Page* show(Page* page) {
        layout_->insertWidget(0, page);
        EXPECT_TRUE(show_active(window));
        return page;
    }

    // Finds a widget of the page by its object name.
    template <typename Widget>
    Widget* find(const char* name) const {
        auto* found = window.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Replaces the entry's text by typing, then moves the focus away and lets the idle work run.
    void type_and_leave(QLineEdit* entry, const QString& text) {
        type_into(entry, text);
        elsewhere->setFocus();
        process_pending_events();
    }

    QWidget window;
    QLineEdit* elsewhere;

private:
    QVBoxLayout* layout_;
};

// Where a widget sits in the grid that lays it out: {row, column}.
inline std::pair<int, int> grid_cell(const QWidget* widget) {
    auto* grid = qobject_cast<QGridLayout*>(widget->parentWidget()->layout());
    if (grid == nullptr) {
        return {-1, -1};
    }
    int row = -1;
    int column = -1;
    int row_span = 0;
    int column_span = 0;
    const int index = grid->indexOf(widget);
    if (index < 0) {
        return {-1, -1};
    }
    grid->getItemPosition(index, &row, &column, &row_span, &column_span);
    return {row, column};
}

// Clicks a check box or radio button on its indicator.
inline void click_indicator(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}
