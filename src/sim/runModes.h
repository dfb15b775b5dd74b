#pragma once

#include "dataClasses/dynamicExpenses.h"
#include "dataClasses/person.h"
#include "dataClasses/portfolio.h"
#include "sim/simulation.h"
#include "sim/simulationObject.h"

#include <optional>
#include <vector>

// The four run modes: each calls the pipeline once, hands its result to the configuration's
// results presenter (`root`) to show, and writes the run's CSV file when output is on. The chart
// or dialog is always made before any file is written.

inline constexpr int MAX_PORTFOLIO_SIMULATIONS = 100000;

// Dispatches on sim_type; a value outside the four run types runs nothing and returns nothing.
// The summary run returns its summary results.
std::optional<SummaryResults> run_simulation(const Portfolio& husband_portfolio,
                                             const Portfolio* wife_portfolio, Person& husband,
                                             Person* wife, const DynamicExpenses& expenses,
                                             Simulation& sim_config);

void run_sim_income(const Portfolio& husband_portfolio, const Portfolio* wife_portfolio,
                    Person& husband, Person* wife, const DynamicExpenses& expenses,
                    Simulation& sim_config);

void run_sim_operating_balance(const Portfolio& husband_portfolio, const Portfolio* wife_portfolio,
                               Person& husband, Person* wife, const DynamicExpenses& expenses,
                               Simulation& sim_config);

void run_sim_portfolio(const Portfolio& husband_portfolio, const Portfolio* wife_portfolio,
                       Person& husband, Person* wife, const DynamicExpenses& expenses,
                       Simulation& sim_config);

SummaryResults run_sim_summary(const Portfolio& husband_portfolio, const Portfolio* wife_portfolio,
                               Person& husband, Person* wife, const DynamicExpenses& expenses,
                               Simulation& sim_config);

// Entry t is the net profit summed over years 1 ... t; entry 0 is 0.
std::vector<double> operating_balance(const std::vector<double>& net_profit);
