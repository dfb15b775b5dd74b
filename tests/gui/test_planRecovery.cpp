#include "gui/gui_init.h"
#include "gui/planRecovery.h"
#include "guiTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace std::chrono_literals;

class PlanRecoveryTest : public ::testing::Test {
protected:
    ScopedHome home;
    int asked = 0;

    // A window as the program starts it: shown, then offered any recovery file, answering
    // `restore` if asked.
    std::unique_ptr<PortfolioSimulatorGUI> start(bool restore) {
        auto window = std::make_unique<PortfolioSimulatorGUI>();
        window->set_message_box(
            [](QWidget*, fileDialogs::MessageKind, const QString&, const QString&) {});
        window->set_unsaved_prompt([](QWidget*) { return fileDialogs::UnsavedChoice::Discard; });
        window->set_restore_prompt([this, restore](QWidget*) {
            ++asked;
            return restore;
        });
        window->plan_recovery().set_delay(50ms);
        window->show();
        window->offer_recovery();
        return window;
    }

    // Changes the plan as the Retirement page's entry does.
    static void edit(PortfolioSimulatorGUI& window, const char* percent) {
        window.state().mode = "Advanced";
        window.state().legal_accepted = true;
        window._apply_mode_to_top_buttons();
        window.edit_retirement_controls();
        auto* entry =
            window.findChild<gui_utils::ValidatedField*>(QStringLiteral("withdraw_pct_entry"));
        ASSERT_NE(entry, nullptr);
        entry->setText(QString::fromLatin1(percent));
        ASSERT_TRUE(entry->validate());
        process_pending_events();
    }

    static bool recovery_file_exists() { return QFileInfo::exists(PlanRecovery::file_path()); }
};

// An edit is copied within the delay; a program that ends without closing its window (a crash)
// leaves the copy, and the next start restores it as unsaved work when asked to.
TEST_F(PlanRecoveryTest, AnEditSurvivesACrashAndIsRestoredOnRequest) {
    {
        auto window = start(true);
        EXPECT_EQ(asked, 0) << "nothing to restore at a first start";
        edit(*window, "3.25");
        EXPECT_TRUE(window->plan_recovery().write_pending());
        EXPECT_TRUE(QTest::qWaitFor([] { return recovery_file_exists(); }, 5000));
        EXPECT_FALSE(QFileInfo(PlanRecovery::file_path())
                         .absolutePath()
                         .startsWith(QString::fromStdString(home.path().string()) +
                                     QStringLiteral("/Desktop")));
        window.reset(); // the crash: the window goes without being closed
    }
    auto window = start(true);
    EXPECT_EQ(asked, 1);
    EXPECT_DOUBLE_EQ(window->state().simulation_controls.retirement_withdraw_pct, 3.25);
    EXPECT_TRUE(window->isWindowModified()) << "a restored plan is not saved yet";
    EXPECT_FALSE(window->edit_frame_container()->findChildren<QWidget*>().isEmpty());

    // A normal end removes the copy; the next start has nothing to offer.
    ASSERT_TRUE(window->close());
    EXPECT_FALSE(recovery_file_exists());
    asked = 0;
    start(true);
    EXPECT_EQ(asked, 0);
}

// Declining the offer removes the copy and keeps the start-up plan; back at the saved plan no
// copy is kept either.
TEST_F(PlanRecoveryTest, ADeclinedOfferOrAPlanBackAtItsSavedStateLeavesNoCopy) {
    const double start_up = [this] {
        auto window = start(false);
        const double value = window->state().simulation_controls.retirement_withdraw_pct;
        edit(*window, "2.5");
        EXPECT_TRUE(QTest::qWaitFor([] { return recovery_file_exists(); }, 5000));
        window.reset();
        return value;
    }();
    auto window = start(false);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(recovery_file_exists());
    EXPECT_DOUBLE_EQ(window->state().simulation_controls.retirement_withdraw_pct, start_up);

    edit(*window, "2.5");
    EXPECT_TRUE(QTest::qWaitFor([] { return recovery_file_exists(); }, 5000));
    edit(*window, QString::number(start_up).toLatin1().constData());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(recovery_file_exists());
    EXPECT_FALSE(window->plan_recovery().write_pending());
}

} // namespace
