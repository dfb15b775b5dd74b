#pragma once

#include "guiTestSupport.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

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

    // Shows `page` (which the window then owns) and waits until the window is active.
    bool show(QWidget* page) {
        layout_->insertWidget(0, page);
        return show_active(window);
    }

    // Replaces the entry's text by typing, then moves the focus away and lets the idle work run.
    void type_and_leave(QLineEdit* entry, const QString& text) {
        type(entry, text);
        elsewhere->setFocus();
        process_pending_events();
    }

    // Replaces the entry's text by typing and keeps the focus there.
    static void type(QLineEdit* entry, const QString& text) {
        entry->setFocus();
        entry->selectAll();
        QTest::keyClick(entry, Qt::Key_Backspace);
        QTest::keyClicks(entry, text);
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
