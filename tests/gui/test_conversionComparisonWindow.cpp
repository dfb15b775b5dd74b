/*
 * Opens the comparison window on a household with known results, waits for its background runs and
 * checks the table cell by cell. The first three rows are compared in full, the fourth by its
 * label.
 */
#include "gui/windows/conversionComparisonWindow.h"
#include "guiTestSupport.h"
#include "support/conversionHousehold.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The window runs the four rows on its own as it opens and shows the hand-worked household's
// conversions, taxes and estates (support/conversionHousehold.h) in dollars.
TEST(ConversionComparisonWindow, ShowsOneRowPerChoiceOnceTheRunsEnd) {
    auto* window = new ConversionComparisonWindow(
        converting_household(), sweep::Market{.historical = false, .paths = 3, .seed = 7});
    const std::unique_ptr<ConversionComparisonWindow> owner(window);
    // The unique_ptr owns the window, so closing it must not delete it as well.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy ended(window, &ConversionComparisonWindow::computation_ended);
    // The wait is skipped if the runs are already over, because a signal that has been sent would
    // not come again and the wait would run into its 60 seconds.
    if (window->busy()) {
        ASSERT_TRUE(ended.wait(60000));
    }
    ASSERT_TRUE(window->comparison().has_value());
    EXPECT_TRUE(window->comparison()->complete);
    QTableWidget* table = window->table();
    ASSERT_EQ(table->rowCount(), 4);
    const QStringList expected[] = {
        {"Off", "$0", "$0", "$460,000", "100.0 %"},
        {"Fill 12 %", "$123,000", "$11,600", "$485,300", "100.0 %"},
        {"Fill 22 %", "$233,600", "$35,932", "$494,148", "100.0 %"},
    };
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(table->item(r, c)->text(), expected[r][c]);
        }
    }
    EXPECT_EQ(table->item(3, 0)->text(), QStringLiteral("Fill 24 %"));
    EXPECT_TRUE(window->message().startsWith(QStringLiteral("A conversion pays its tax now")));
}

} // namespace
