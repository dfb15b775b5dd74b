#pragma once

#include <vector>

class ChartWindow;
class QCustomPlot;
class Simulation;
struct Person;

// The running total of income minus expenses minus taxes, investment returns left aside: a bar
// per year, sky blue while the total is not negative, orange while the portfolio covers the
// deficit and red once the deficit exceeds the portfolio.

inline constexpr double OPERATING_BALANCE_FIGURE_WIDTH = 12.0;
inline constexpr double OPERATING_BALANCE_FIGURE_HEIGHT = 6.0;

// Draws the whole chart into `ax`, replacing what an earlier drawing put there; creates and
// shows nothing. Balance and portfolio value are cut to the shorter of the two; `net_profit` is
// not drawn.
void draw_operating_balance(QCustomPlot* ax, int years_to_simulate,
                            const std::vector<double>& net_profit,
                            const std::vector<double>& operating_balance,
                            const std::vector<double>& portfolio_value, const Person& husband,
                            const Person* wife, const Simulation& sim_config);

// Opens the chart in a new window of 12 × 6 inches and returns it; the window deletes itself
// when closed.
ChartWindow* plot_operating_balance(int years_to_simulate, const std::vector<double>& net_profit,
                                    const std::vector<double>& operating_balance,
                                    const std::vector<double>& portfolio_value,
                                    const Person& husband, const Person* wife,
                                    const Simulation& sim_config);
