#pragma once

#include "sim/results/spendingMeasures.h"

#include <QString>

class ChartWindow;
class QCustomPlot;

// What the retirement withdrawals let the household spend, in today's dollars, by calendar year:
// the median over the paths as a line in the band from the 10th to the 90th percentile, from the
// first withdrawal-mode year on, with the run's spending measures in a line under the plot.
namespace plotSpending {

inline constexpr double FIGURE_WIDTH = 11.0;
inline constexpr double FIGURE_HEIGHT = 6.0;

// "Median first-year spending $40,000 | worst single-year cut 30.0 % (5.0 % on the median path)
// | 25.0 % of paths fell below 75 % of their first year", or a note that the run withdraws
// nothing when it has no withdrawal-mode year.
QString measures_text(const spendingMeasures::SpendingResults& spending);

// Draws the chart into `plot`, replacing what an earlier drawing put there. Year y of the results
// is calendar year start_year + y.
void draw(QCustomPlot* plot, const spendingMeasures::SpendingResults& spending, int start_year);

// Opens the chart in a new chart window titled "Real Spending" and returns it.
ChartWindow* open_window(const spendingMeasures::SpendingResults& spending, int start_year);

} // namespace plotSpending
