#include "chartInspection.h"
#include "charts/plotWindows.h"

#include <QPolygonF>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kHorizon = 30;

// 120 start years (1871–1990) of a 30-year horizon. The runs of 1900–1915 and 1960–1979 ran
// short, those of the 1960s the soonest: year 2 for 1966 (28 years short, a bar nearly as deep as
// the chart), later for its neighbours.
std::vector<DatedOutcome> long_history() {
    std::vector<DatedOutcome> windows;
    for (int start = 1871; start <= 1990; ++start) {
        DatedOutcome w;
        w.window_start_year = start;
        w.window_end_year = start + kHorizon - 1;
        w.outcome.final_total_assets = 400000.0 + 3000.0 * (start % 17);
        w.lowest_total_assets_year = 2030;
        int shortfall = 0;
        if (start >= 1900 && start <= 1915) {
            shortfall = 20 + (start % 5);
        } else if (start >= 1960 && start <= 1979) {
            shortfall = 2 + std::abs(start - 1966);
        }
        if (shortfall > 0) {
            w.outcome.failed = true;
            w.outcome.first_shortfall_offset = shortfall;
            w.first_shortfall_year = 2025 + shortfall;
            w.outcome.final_total_assets = 0.0;
        }
        windows.push_back(w);
    }
    return windows;
}

QRectF drawn_rect(const QCPItemText* label) {
    QPolygonF corners;
    for (const QCPItemAnchor* anchor :
         {label->topLeft, label->topRight, label->bottomLeft, label->bottomRight}) {
        corners << anchor->pixelPosition();
    }
    return corners.boundingRect();
}

std::vector<QCPItemText*> shown_year_labels(QCustomPlot& plot) {
    std::vector<QCPItemText*> shown;
    for (QCPItemText* label : items_of<QCPItemText>(plot)) {
        if (label->visible()) {
            shown.push_back(label);
        }
    }
    return shown;
}

// At every size the chart is drawn (a window, the report's page, a small window), the failure
// years shown never touch one another nor the plotting area's edges, are as large as the axis
// labels, and the worst window's is among them; a wider chart shows more of them.
TEST(PlotWindows, FailureYearsNeverRunIntoEachOther) {
    const std::vector<DatedOutcome> windows = long_history();
    std::size_t shown_before = 0;
    for (const QSize size : {QSize(700, 420), QSize(1100, 600), QSize(1360, 520)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        auto plot = new_plot(size);
        plotWindows::draw(plot.get(), windows, kHorizon, QStringLiteral("Real"));
        plot->replot();

        ASSERT_EQ(items_of<QCPItemText>(*plot).size(), 36U);
        const std::vector<QCPItemText*> shown = shown_year_labels(*plot);
        ASSERT_FALSE(shown.empty());
        const QRectF area(plot->axisRect()->rect());
        for (std::size_t a = 0; a < shown.size(); ++a) {
            EXPECT_TRUE(area.contains(drawn_rect(shown[a]))) << shown[a]->text().toStdString();
            EXPECT_GE(shown[a]->font().pointSizeF(), plot->xAxis->tickLabelFont().pointSizeF());
            for (std::size_t b = a + 1; b < shown.size(); ++b) {
                EXPECT_FALSE(drawn_rect(shown[a]).intersects(drawn_rect(shown[b])))
                    << shown[a]->text().toStdString() << " and " << shown[b]->text().toStdString();
            }
        }
        const QCPItemText* worst = text_item(*plot, QStringLiteral("2027")); // 1966, soonest
        ASSERT_NE(worst, nullptr);
        EXPECT_TRUE(worst->visible());
        EXPECT_GT(shown.size(), shown_before);
        shown_before = shown.size();
    }
}

// The legend stands above the plotting area, clear of every bar, whatever the plot's size.
TEST(PlotWindows, LegendStaysOffTheBars) {
    for (const QSize size : {QSize(700, 420), QSize(1360, 520)}) {
        auto plot = new_plot(size);
        plotWindows::draw(plot.get(), long_history(), kHorizon, QStringLiteral("Nominal"));
        plotWindows::draw(plot.get(), long_history(), kHorizon, QStringLiteral("Nominal"));
        plot->replot();
        ASSERT_TRUE(plot->legend->visible());
        EXPECT_EQ(plot->legend->itemCount(), 3);
        const QRect legend = plot->legend->outerRect();
        const QRect area = plot->axisRect()->rect();
        EXPECT_FALSE(legend.intersects(area));
        EXPECT_LE(legend.bottom(), area.top());
        EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(legend));
    }
}

} // namespace
