#include "gui/guiTestSupport.h"
#include "gui/widgets/tooltip.h"

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

void enter(QWidget* widget) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
    QCoreApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

struct TipPage {
    QWidget window;
    QPushButton* first = new QPushButton(QStringLiteral("First"));
    QPushButton* second = new QPushButton(QStringLiteral("Second"));

    TipPage() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        // Active before a test begins: the focus lands on the first button then, and not in the
        // middle of a test, where its focus-in would schedule that button's tip.
        show_active(window);
    }
};

TEST(Tooltip, DefaultsAreHalfASecondAndSixSecondsAtTenPoints) {
    TipPage page;
    const Tooltip tip(page.first, QStringLiteral("Age in the start year"));
    EXPECT_EQ(tip.delay(), 500);
    EXPECT_EQ(tip.lifetime(), 6000);
    EXPECT_EQ(tip.font().pointSize(), 10);
}

// The show timer fires only from the event loop: the pointer enters and leaves with no return to
// the loop in between, so it leaves within the delay however slow the machine is. The loop then
// runs well past the delay, long enough for a timer left running to show the tip.
TEST(Tooltip, LeavingWithinTheDelayShowsNoTip) {
    TipPage page;
    auto* tip = new Tooltip(page.first, QStringLiteral("Age"), std::nullopt, 100);
    enter(page.first);
    leave(page.first);
    QTest::qWait(400);
    EXPECT_EQ(tip->tipwindow(), nullptr);
    EXPECT_EQ(Tooltip::current_tip(), nullptr);
}

TEST(Tooltip, StayingShowsThePaleTipBelowTheWidgetUntilThePointerLeaves) {
    TipPage page;
    auto* tip = new Tooltip(page.first, QStringLiteral("Age"), gui_utils::arial_font(11));
    QElapsedTimer since_enter;
    since_enter.start();
    enter(page.first);
    EXPECT_EQ(tip->tipwindow(), nullptr) << "not before the delay";
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->tipwindow() != nullptr; }, 10000));
    // The clock started before the pointer entered, so a slow machine only lengthens the wait;
    // the show timer is a coarse one, which may fire up to 5 % early.
    EXPECT_GE(since_enter.elapsed(), tip->delay() * 95 / 100);

    const QLabel* window = tip->tipwindow();
    EXPECT_EQ(window->text(), QStringLiteral("Age"));
    EXPECT_EQ(window->pos(), page.first->mapToGlobal(QPoint(20, page.first->height() + 1)));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->styleSheet().contains(QStringLiteral("#ffffe0")));
    EXPECT_EQ(window->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(Tooltip::current_tip(), tip);

    leave(page.first);
    EXPECT_EQ(tip->tipwindow(), nullptr);
    EXPECT_EQ(Tooltip::current_tip(), nullptr);
}

TEST(Tooltip, TheTipClosesItselfAfterItsLifetime) {
    TipPage page;
    auto* tip = new Tooltip(page.first, QStringLiteral("Age"), std::nullopt, 10, 150);
    enter(page.first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->tipwindow() != nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->tipwindow() == nullptr; }, 10000));
}

TEST(Tooltip, ShowingASecondTipClosesTheFirst) {
    TipPage page;
    auto* first = new Tooltip(page.first, QStringLiteral("First"), std::nullopt, 10);
    auto* second = new Tooltip(page.second, QStringLiteral("Second"), std::nullopt, 10);
    first->show();
    ASSERT_NE(first->tipwindow(), nullptr);
    second->show();
    EXPECT_EQ(first->tipwindow(), nullptr);
    EXPECT_NE(second->tipwindow(), nullptr);
    EXPECT_EQ(Tooltip::current_tip(), second);
}

TEST(Tooltip, AnEmptyTextNeverOpensAWindow) {
    TipPage page;
    auto* tip = new Tooltip(page.first, QString(), std::nullopt, 10);
    enter(page.first);
    QTest::qWait(100);
    EXPECT_EQ(tip->tipwindow(), nullptr);
}

TEST(Tooltip, DestroyingTheWidgetHidesItsTipAndANewTooltipReplacesTheOld) {
    TipPage page;
    auto* old_tip = new Tooltip(page.second, QStringLiteral("Old"), std::nullopt, 10);
    const QPointer<Tooltip> watched(old_tip);
    auto* tip = new Tooltip(page.second, QStringLiteral("New"), std::nullopt, 10);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(Tooltip::of(page.second), tip);

    tip->show();
    const QPointer<QLabel> window(tip->tipwindow());
    ASSERT_FALSE(window.isNull());
    delete page.second;
    process_pending_events();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(Tooltip::current_tip(), nullptr);
}

} // namespace
