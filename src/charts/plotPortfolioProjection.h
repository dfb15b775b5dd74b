#pragma once

#include "sim/results/portfolioPlotData.h"

#include <array>
#include <string>
#include <vector>

class ChartWindow;
class QCustomPlot;
class Simulation;
struct Person;

// The projection of the household's total assets over the simulated years, in the plot style
// the user chose: a filled median, stacked post-tax, pre-tax and (when there are any) Roth
// savings, stacked asset classes,
// percentile bands, percentile lines or every simulated path; with the tax and fund-expense
// overlays, the retirement year, the annotation blocks and the shortfall rate.

inline constexpr const char* COLOR_TOTAL_NOMINAL = "darkblue";
inline constexpr const char* COLOR_TOTAL_REAL = "blue";
inline constexpr const char* COLOR_REALESTATE = "brown";
inline constexpr const char* COLOR_POST_TAX = "lightcoral";
inline constexpr const char* COLOR_PRE_TAX = "lightgreen";
inline constexpr const char* COLOR_ROTH = "mediumpurple";
inline constexpr const char* COLOR_OVERLAY_TAXES = "firebrick";
inline constexpr const char* COLOR_OVERLAY_FEES = "orange";
inline constexpr const char* COLOR_OVERLAY_TAXES_FEES = "red";
inline constexpr double ALPHA_OVERLAY = 0.35;
inline constexpr double NEAR_ZERO_THRESHOLD = 1e-06;

// The "all_lines" style draws at most this many paths, evenly spread over all of them.
inline constexpr int MAX_DRAWN_PATHS = 500;

// The object name of the line between the title and the plotting area that gives the share of
// paths that fell below $0 (show_simulated_shortfall_rate).
inline constexpr const char* SHORTFALL_RATE_NAME = "shortfall_rate";

// One band of the "fill" percentile style, darker toward the median; label empty: no entry.
struct MonteCarloBand {
    const char* lower;
    const char* upper;
    double opacity;
    double color_position;
    const char* label;
};

inline constexpr std::array<MonteCarloBand, 10> MONTE_CARLO_BANDS = {{
    {"pct1", "pct10", 0.4, 0.35, "98% of projected results within this range"},
    {"pct10", "pct20", 0.5, 0.475, "80% of projected results within this range"},
    {"pct20", "pct30", 0.6, 0.6, "60% of projected results within this range"},
    {"pct30", "pct40", 0.7, 0.725, "40% of projected results within this range"},
    {"pct40", "median", 0.8, 0.85, "20% of projected results within this range"},
    {"median", "pct60", 0.8, 0.85, ""},
    {"pct60", "pct70", 0.7, 0.725, ""},
    {"pct70", "pct80", 0.6, 0.6, ""},
    {"pct80", "pct90", 0.5, 0.475, ""},
    {"pct90", "pct99", 0.4, 0.35, ""},
}};

// One line of the "line" percentile style; label empty: no legend sample.
struct PercentileLine {
    const char* key;
    double color_position;
    double width;
    double opacity;
    const char* label;
};

inline constexpr std::array<PercentileLine, 11> LINE_SPECS = {{
    {"pct1", 0.4, 2.0, 0.4, "98% of projected results within this range"},
    {"pct10", 0.5, 2.0, 0.5, "80% of projected results within this range"},
    {"pct20", 0.6, 2.0, 0.6, "60% of projected results within this range"},
    {"pct30", 0.7, 2.0, 0.7, "40% of projected results within this range"},
    {"pct40", 0.8, 2.0, 0.8, "20% of projected results within this range"},
    {"median", 0.95, 3.5, 1.0, "Median Total Assets"},
    {"pct60", 0.8, 2.0, 0.8, ""},
    {"pct70", 0.7, 2.0, 0.7, ""},
    {"pct80", 0.6, 2.0, 0.6, ""},
    {"pct90", 0.5, 2.0, 0.5, ""},
    {"pct99", 0.4, 2.0, 0.4, ""},
}};

// The indices of the paths the "all_lines" style draws: min(paths, 500) evenly spaced values
// from 0 to paths - 1, each truncated to a whole number.
std::vector<std::size_t> drawn_path_indices(std::size_t paths);

// Draws the whole chart into `ax`, replacing what an earlier drawing put there; creates and
// shows nothing. `annotate_plots` and `sim_rebalance_string` do not change the drawing.
// The annotation blocks are measured against the plotting area as it is when drawn (size the
// plot first, e.g. with chartCanvas::set_canvas_size) and follow it when it is resized.
// Fails with std::invalid_argument when the shortfall label is on but the data has no rate,
// or when an overlay or style needs a series the data does not hold, and with
// std::runtime_error when the "all_lines" style has no path matrix.
void draw_portfolio_projection(QCustomPlot* ax, const std::vector<int>& years_list,
                               const PortfolioPlotData& simulation_data,
                               const Simulation& sim_config, bool annotate_plots = false,
                               const std::string& sim_rebalance_string = {},
                               const Person* husband = nullptr, const Person* wife = nullptr);

// Opens the chart in a new window of 11 × 7 inches beside the main window and returns it; the
// window deletes itself when closed.
ChartWindow* plot_portfolio_projection(const std::vector<int>& years_list,
                                       const PortfolioPlotData& simulation_data,
                                       const Simulation& sim_config, bool annotate_plots = false,
                                       const std::string& sim_rebalance_string = {},
                                       const Person* husband = nullptr,
                                       const Person* wife = nullptr);

// The figure of the standalone chart.
inline constexpr double PORTFOLIO_FIGURE_WIDTH = 11.0;
inline constexpr double PORTFOLIO_FIGURE_HEIGHT = 7.0;
