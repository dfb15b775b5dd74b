#pragma once

#include "sim/results/lifetimeMeasures.h"

#include <optional>

class ChartWindow;
class QCustomPlot;

// How the money and the lives of a run's paths compare by calendar year: the share of paths on
// which someone is alive and the share with money left, two lines on one percent axis, with the
// run's success measures in a line under the plot.
namespace plotLifetimes {

inline constexpr double FIGURE_WIDTH = 11.0;
inline constexpr double FIGURE_HEIGHT = 6.0;

// Draws the chart into `plot`, replacing what an earlier drawing put there. Without measures
// (everyone lives through the horizon) nothing is drawn and the caption says why.
void draw(QCustomPlot* plot, const std::optional<LifetimeMeasures>& lifetimes, int start_year);

// Opens the chart in a new chart window titled "Lifetimes" and returns it.
ChartWindow* open_window(const std::optional<LifetimeMeasures>& lifetimes, int start_year);

} // namespace plotLifetimes
