#pragma once

#include "gui/widgets/gui_utils.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

// A home folder of the test's own for as long as the object lives.
class ScopedHome {
public:
    ScopedHome()
        : previous_(qgetenv("HOME")) {
        qputenv("HOME", dir_.path().toUtf8());
    }
    ~ScopedHome() { qputenv("HOME", previous_); }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    std::filesystem::path path() const { return dir_.path().toStdString(); }

private:
    QByteArray previous_;
    QTemporaryDir dir_;
};

// Counts the rings of the bell while it lives.
class BellCounter {
public:
    BellCounter()
        : previous_(gui_utils::set_bell_handler([this] { ++rings; })) {}
    ~BellCounter() { gui_utils::set_bell_handler(previous_); }
    BellCounter(const BellCounter&) = delete;
    BellCounter& operator=(const BellCounter&) = delete;

    int rings = 0;

private:
    gui_utils::Command previous_;
};

// The texts of a menu's entries, "---" for a separator.
inline QStringList menu_texts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return texts;
}

inline QAction* menu_action(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    ADD_FAILURE() << "no menu entry " << text.toStdString();
    return nullptr;
}

// Lets deferred deletions and idle work run.
// The object names of the widgets directly inside `container`, in the order they were made.
inline QStringList child_names(const QWidget* container) {
    QStringList names;
    for (const QWidget* child :
         container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        names << child->objectName();
    }
    return names;
}

// Replaces the entry's text by typing (an empty text by deleting the selection) and keeps the
// focus there.
inline void type_into(QLineEdit* entry, const QString& text) {
    entry->setFocus();
    entry->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(entry, Qt::Key_Delete);
    } else {
        QTest::keyClicks(entry, text);
    }
}

inline void process_pending_events() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Shows a top-level widget and waits until it has the keyboard focus.
inline bool show_active(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Presses Escape where the keyboard focus is, or on the window when nothing in it has the focus.
inline void press_escape(QWidget& window) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr && window.isAncestorOf(focused) ? focused : &window,
                    Qt::Key_Escape);
}

// Runs `inspect` on the modal box or dialog that `open` shows, then closes it.
inline void with_modal(const std::function<void()>& open,
                       const std::function<void(QWidget*)>& inspect) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        seen = modal != nullptr;
        if (modal != nullptr) {
            inspect(modal);
            modal->close();
        }
    });
    open();
    EXPECT_TRUE(seen) << "no modal window was shown";
}
