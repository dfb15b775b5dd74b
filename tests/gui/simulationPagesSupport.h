#pragma once

#include "guiTestSupport.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <string>

// A top-level window holding one page and, below it, an entry that takes the focus when a test
// leaves a field of the page.
class PageHost {
public:
    PageHost() {
        auto* layout = new QVBoxLayout(&window);
        elsewhere = new QLineEdit(&window);
        elsewhere->setObjectName(QStringLiteral("elsewhere"));
        layout->addWidget(elsewhere);
    }

    // Places the page above the other entry and shows the window with the keyboard focus.
    template <typename Page>
    Page* show(Page* page) {
        qobject_cast<QVBoxLayout*>(window.layout())->insertWidget(0, page);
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

    // Replaces the entry's text by typing, moves the focus away and lets the idle work run.
    void type_and_leave(QLineEdit* entry, const QString& text) {
        entry->setFocus();
        entry->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(entry, Qt::Key_Delete);
        } else {
            QTest::keyClicks(entry, text);
        }
        elsewhere->setFocus();
        process_pending_events();
    }

    QWidget window;
    QLineEdit* elsewhere = nullptr;
};

// Clicks a check box or radio button on its indicator.
inline void click_indicator(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}
