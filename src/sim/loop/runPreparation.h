#pragma once

#include "dataClasses/dynamicExpenses.h"
#include "dataClasses/portfolio.h"
#include "sim/config/simulationObject.h"
#include "sim/loop/runContext.h"

// Everything a run prepares before its first path: market tables, yields, expense totals, tax
// tables, allocation targets and strategy, withdrawal mode. Fails like the engines' preparation
// functions (a covariance that cannot be factorised, historical tables that do not fit).
RunContext prepare_run_context(const Simulation& sim_config, const Portfolio& husband_portfolio,
                               const Portfolio* wife_portfolio, const DynamicExpenses& expenses);
