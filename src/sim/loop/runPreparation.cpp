/*
 * Builds the context that all paths of a run share by passing one RunContext through the engines'
 * preparation functions in turn, each adding its own part, and finally storing the yields.
 */
#include "sim/loop/runPreparation.h"

#include "sim/engines/expenseEngine.h"
#include "sim/engines/monteCarloEngine.h"
#include "sim/engines/portfolioEngine.h"
#include "sim/engines/taxEngine.h"
#include "sim/engines/withdrawalEngine.h"

#include <algorithm>

RunContext prepare_run_context(const Simulation& sim_config, const Portfolio& husband_portfolio,
                               const Portfolio* wife_portfolio, const DynamicExpenses& expenses) {
    RunContext run;
    monteCarloEngine::prepare_market_path_sampling(sim_config, run);
    expenseEngine::prepare_expense_base_totals(expenses, sim_config, run);
    // Household targets are computed only for this setting, and before the allocation strategy is
    // prepared from the same context.
    if (sim_config.sim_rebalance == "maintain-current-allocation") {
        portfolioEngine::compute_household_allocation_targets(husband_portfolio, wife_portfolio,
                                                              sim_config, run);
    }
    portfolioEngine::prepare_allocation_strategy(sim_config, run);
    taxEngine::prepare_tax_tables(sim_config, run);
    withdrawalEngine::prepare_withdrawal_mode(sim_config, run);
    // Negative yields are raised to zero, so a setting of -0.01 is stored as 0.0 and 0.02 stays as
    // it is.
    run._post_tax_equity_dividend_yield = std::max(0.0, sim_config.post_tax_equity_dividend_yield);
    run._post_tax_bond_interest_yield = std::max(0.0, sim_config.post_tax_bond_interest_yield);
    run._post_tax_cash_interest_yield = std::max(0.0, sim_config.post_tax_cash_interest_yield);
    return run;
}
