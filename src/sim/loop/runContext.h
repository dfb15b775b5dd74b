#pragma once

#include "sim/config/simulationObject.h"
#include "sim/engines/taxTypes.h"

#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

// What a run works out from its configuration and household before the first path, and what each
// path works out for itself. The configuration holds only settings and is never changed by a run.

// How a group of buckets is allocated when a path starts and when it is rebalanced.
enum class Allocation {
    fixed_shares, // every group goes to the same given shares
    start_shares, // every group keeps the shares it started the path with
    none,
};

struct AllocationStrategy {
    Allocation allocation = Allocation::none;
    double eq = 0.0, bd = 0.0, cs = 0.0; // the shares of fixed_shares
};

// The retirement withdrawal mode, read from its setting once per run; the rules and their
// modes are listed in engines/withdrawalRules.h.
enum class WithdrawalMode;

// Prepared once per run by prepare_run_context (runPreparation.h) and read-only afterwards: every
// path and thread of the run shares it. Each cache is absent until the engine that owns it fills
// it.
struct RunContext {
    // Market paths (monteCarloEngine::prepare_market_path_sampling)
    std::optional<Eigen::Vector4d> _mc_means;
    std::optional<Eigen::Vector4d> _mc_std_devs;
    std::optional<Eigen::Matrix4d> _mc_cov_matrix;
    std::optional<Eigen::Matrix4d> _mc_cholesky;
    std::optional<std::vector<int>> _hist_years;
    std::optional<std::vector<double>> _hist_eq;
    std::optional<std::vector<double>> _hist_bd;
    std::optional<std::vector<double>> _hist_cs;
    std::optional<std::vector<double>> _hist_re;
    std::optional<std::vector<double>> _hist_inflation;
    std::optional<std::vector<int>> _hist_window_start_indices;
    int _hist_num_windows = 0;
    // Yields of the after-tax holdings, never below 0
    std::optional<double> _post_tax_equity_dividend_yield;
    std::optional<double> _post_tax_bond_interest_yield;
    std::optional<double> _post_tax_cash_interest_yield;
    // The expense list's start-year-dollar total of each year 0 ... N
    // (expenseEngine::prepare_expense_base_totals)
    std::optional<std::vector<double>> _expense_base_totals;
    // Tax base tables of year 0 (taxEngine::prepare_tax_tables)
    std::optional<std::string> _tax_filing_key;
    std::optional<double> _federal_standard_deduction_base;
    std::optional<BracketList> _federal_ordinary_brackets_base;
    std::optional<BracketList> _federal_qd_brackets_base;
    std::optional<bool> _state_tax_enabled;
    std::optional<std::string> _state_tax_type;
    std::optional<double> _state_tax_rate;
    std::optional<BracketList> _state_tax_brackets_base;
    // Present when the federal tax takes the worksheet's taxable part of Social Security.
    std::optional<taxEngine::SocialSecurityThresholds> _ss_thresholds;
    // Portfolio (portfolioEngine::compute_household_allocation_targets and
    // portfolioEngine::prepare_allocation_strategy)
    std::optional<double> household_eq_target;
    std::optional<double> household_bd_target;
    std::optional<double> household_cs_target;
    std::optional<AllocationStrategy> allocation_strategy;
    // Retirement withdrawal (withdrawalEngine::prepare_withdrawal_mode)
    WithdrawalMode withdraw_mode{}; // the first mode: none
    // The CAPE of each row of _hist_years, cape_constant where the CAPE table has no value; only
    // for a CAPE-based withdrawal in a run that holds the historical tables.
    std::optional<std::vector<double>> _hist_cape;
};

// What one path works out for itself, owned by the household year step (one per thread) and
// rebuilt at the start of every path. In a historical-window run every factor list follows the
// window's inflation; otherwise each path's lists are alike.
struct PathContext {
    std::optional<int> _active_historical_sim_index;
    std::optional<std::vector<double>> _income_inflation_factors;
    std::optional<std::vector<double>> _husband_pension_factors;
    std::optional<std::vector<double>> _wife_pension_factors;
    std::optional<std::vector<double>> _expense_inflation_factors;
    std::optional<std::vector<double>> _inflation_factors; // those of the tax year tables
    std::optional<std::vector<std::optional<TaxYearCache>>> _tax_year_cache;
    // The fixed rules' base, fixed at the path's first withdrawal year: the rate of the liquid
    // buckets then ("Percentage + Inflation") or the configured dollars; and the price level of
    // that year, from which "Percentage + Inflation" inflates its base.
    std::optional<double> _ret_withdraw_base_dollars;
    double _ret_withdraw_base_price_level = 1.0;
    // What the adaptive withdrawal rules carry from one withdrawal year to the next.
    struct StrategyState {
        // The amount the rule set last year (before RMDs raised it), in that year's money.
        std::optional<double> last_withdrawal;
        // The first withdrawal year's amount divided by that year's inflation factor.
        double first_real_withdrawal = 0.0;
        // The liquid buckets just after last year's withdrawal.
        double liquid_after_withdrawal = 0.0;
    };
    StrategyState _strategy;
};

// Window inflation is in force while a historical-window run simulates a path: the run holds the
// historical tables (only a historical-window run prepares them) and the path has its window.
bool is_window_inflation_active(const RunContext& run, const PathContext& path);

// The yearly inflation rates of the path being simulated: the window's under window inflation,
// otherwise inflation_rate for every year. Take it once per path; rate() is then a plain read.
class PathInflation {
public:
    PathInflation(const Simulation& sim_config, const RunContext& run, const PathContext& path);
    double rate(int year) const { return window_rates_ ? window_rates_[year - 1] : constant_rate_; }

private:
    const double* window_rates_ = nullptr; // the window's first year at index 0
    double constant_rate_ = 0.0;
};

// The inflation rate of simulation year `year` (1 ... N), as PathInflation gives it.
double inflation_rate_of_year(const Simulation& sim_config, const RunContext& run,
                              const PathContext& path, int year);

// Fills `factors` with the N + 1 cumulative inflation factors: 1.0, then each year's factor the
// previous one times (1 + that year's rate), by repeated multiplication in year order. Reuses the
// vector's storage when it already has the right size.
void build_cumulative_inflation_factors(const Simulation& sim_config, const RunContext& run,
                                        const PathContext& path, std::vector<double>& factors);
