#pragma once

#include "sim/loop/coreResults.h"

#include <array>
#include <vector>

class ChartWindow;
class QCustomPlot;
class Simulation;
struct Person;

// The household's cash flow year by year along one path: a bar per year for the income (or its
// classes), the household expenses, a net-profit line coloured by its sign, arrows where each
// income source starts and the retirement year.

inline constexpr double INCOME_FIGURE_WIDTH = 12.0;
inline constexpr double INCOME_FIGURE_HEIGHT = 6.0;

// The income classes of the "sub_categories" style, stacked from the bottom.
struct IncomeLayer {
    const char* key;
    const char* color;
    const char* label;
};

inline constexpr std::array<IncomeLayer, 6> INCOME_LAYERS = {{
    {"work", "skyblue", "Work"},
    {"pension", "mediumpurple", "Pension"},
    {"annuity", "gold", "Annuity"},
    {"ss", "mediumseagreen", "Social Security"},
    {"rmd", "orange", "RMD"},
    {"withdrawal", "darkblue", "Withdrawal"},
}};

// The income sources marked with a start arrow, in this order.
struct StartArrowSource {
    const char* label;
    const char* key;
};

inline constexpr std::array<StartArrowSource, 5> START_ARROW_SOURCES = {{
    {"SS", "ss"},
    {"Pension", "pension"},
    {"Annuity", "annuity"},
    {"RMD", "rmd"},
    {"Withdrawals", "withdrawal"},
}};

// Draws the whole chart into `ax`, replacing what an earlier drawing put there; creates and
// shows nothing. Series are indexed by year offset 0 ... years_to_simulate; `taxes` is not
// drawn.
// The annotation blocks are measured against the plotting area as it is when drawn (size the
// plot first, e.g. with chartCanvas::set_canvas_size) and follow it when it is resized.
void draw_yearly_income(QCustomPlot* ax, int years_to_simulate,
                        const std::vector<double>& net_profit,
                        const std::vector<double>& net_income, const IncomeClassSeries& breakdown,
                        const std::vector<double>& taxes, const std::vector<double>& expenses,
                        const Person& husband, const Person* wife, const Simulation& sim_config);

// Opens the chart in a new window of 12 × 6 inches and returns it; the window deletes itself
// when closed.
ChartWindow* plot_yearly_income(int years_to_simulate, const std::vector<double>& net_profit,
                                const std::vector<double>& net_income,
                                const IncomeClassSeries& breakdown,
                                const std::vector<double>& taxes,
                                const std::vector<double>& expenses, const Person& husband,
                                const Person* wife, const Simulation& sim_config);
