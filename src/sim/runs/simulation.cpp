/*
 * Runs a household through the year loop and gathers what the charts, the dialogs and the files
 * need into one result. The requested run comes first; the same plan may then run again for the
 * shortfall rate and once more for each overlay line, on changed copies of the configuration. All
 * these runs go through one call object that shares the persons, the random stream and the counter
 * of year steps. The order matters, because sampled runs take their draws from the stream in turn
 * and because the matrix of total assets is moved out of the core results at the very end.
 */
#include "sim/runs/simulation.h"

#include "sim/engines/statsCollector.h"
#include "sim/loop/run_sim_core.h"

#include <numeric>
#include <utility>

namespace {

// With 1000 paths, one failed path moves the shortfall rate by 0.1 percentage points.
constexpr int kShortfallPaths = 1000;

// Has to run while the core results still own their total-assets matrix. Row 0 is a view into that
// matrix, so its values are copied out.
SummaryResults summarize(const CoreResults& core, std::optional<double> shortfall_rate) {
    const IncomeClassSeries& by_class = core.breakdown_by_class;
    SummaryResults s;
    s.year = core.year;
    const auto path0 = core.total_assets.row(0);
    s.total_assets.assign(path0.begin(), path0.end());
    s.pre_tax_assets = core.pre_tax_assets;
    s.post_tax_assets = core.post_tax_assets;
    s.real_estate = core.real_estate;
    s.gross_income = core.gross_income;
    s.net_income = core.net_income;
    s.taxes = core.taxes;
    s.tax_bracket = core.tax_bracket;
    s.expenses = core.expense_amt;
    s.net_cash_flow = core.net_profit;
    // The income classes are read by position, here and below: 0 wages, 1 pensions, 2 annuities, 3
    // Social Security, 4 RMD, 5 withdrawals, 6 bond interest, 7 cash interest, 8 qualified
    // dividends. A change to that order in the year loop must be repeated here.
    s.wages = by_class[0];
    s.rmd = by_class[4];
    s.ira_401k = core.ira_401k;
    s.social_security = by_class[3];
    s.pensions = by_class[1];
    s.annuities = by_class[2];
    s.withdrawal = by_class[5];
    s.fund_expenses = core.fund_expenses;
    s.bond_interest = by_class[6];
    s.cash_interest = by_class[7];
    s.qualified_dividends = by_class[8];
    s.ss_husband = core.ss_husband;
    s.ss_wife = core.ss_wife;
    s.ss_taxable = core.ss_taxable;
    s.roth_assets = core.roth_assets;
    s.roth_conversions = core.roth_conversions;
    s.roth_conversion_tax = core.roth_conversion_tax;
    s.medicare_surcharge = core.medicare_surcharge;
    s.simulated_shortfall_rate = shortfall_rate;
    s.lifetimes = core.lifetimes;
    return s;
}

} // namespace

// A path counts once, however many of its years are at or below zero: 37 such paths among 1000
// give 3.7. The matrix needs at least one row, since the count is divided by the number of rows.
double simulated_shortfall_rate(const YearlyMatrix& total_assets) {
    std::size_t failed = 0;
    for (std::size_t p = 0; p < total_assets.rows(); ++p) {
        for (const double value : total_assets.row(p)) {
            if (value <= 0.0) {
                ++failed;
                break;
            }
        }
    }
    return 100.0 * (static_cast<double>(failed) / static_cast<double>(total_assets.rows()));
}

namespace {

// One call of the year loop on the pipeline's household, counted in its year steps.
struct YearLoopCall {
    // The members are references and pointers to what run_pipeline was given, so the object must
    // not outlive that call.
    const Portfolio& husband_portfolio;
    const Portfolio* wife_portfolio;
    Person& husband;
    Person* wife;
    const DynamicExpenses& expenses;
    randomStream::NormalStream& stream;
    // Bound to the counter inside the pipeline's result, which is how the shortfall and overlay
    // runs are counted without any work by their callers.
    std::int64_t& year_steps;

    CoreResults operator()(const Simulation& config, int paths) const {
        CoreResults run = simulate_yearly_portfolios(husband_portfolio, wife_portfolio, husband,
                                                     wife, expenses, config, paths, stream);
        // Counts the paths the run returned rather than those asked for: 1000 paths over 30 years
        // add 30,000. The cast comes first so that the product is not formed in int.
        year_steps += static_cast<std::int64_t>(run.paths()) * config.years_to_simulate;
        return run;
    }
};

// The percentile bands and the asset groups the subplot mode shows. The asset-group medians
// come from single-path runs, whose median is path 0.
void fill_plot_data(PortfolioPlotData& plot, const CoreResults& core, const Simulation& sim_config,
                    const std::vector<int>& years) {
    plot.years = years;
    plot.percentiles = statsCollector::compute_portfolio_statistics(core.total_assets);
    // Stands in for excluded real estate in the sub-category chart, giving the series one entry
    // for each year. The pre/post-tax branch leaves the series untouched in that case.
    const auto zeros = std::vector<double>(years.size(), 0.0);
    if (sim_config.subplot_mode == "sub_categories") {
        plot.cash = core.cash;
        plot.bonds = core.bonds;
        plot.realestate = sim_config.include_realestate ? core.real_estate : zeros;
    } else if (sim_config.subplot_mode == "pre_post_tax") {
        plot.pre_tax_assets = core.pre_tax_assets;
        plot.post_tax_assets = core.post_tax_assets;
        plot.roth_assets = core.roth_assets;
        if (sim_config.include_realestate) {
            plot.realestate = core.real_estate;
        }
    }
}

// The shortfall rate of the run, none where it is not shown. A single-path run takes it from the
// same plan on sampled paths, and with it the measures of the lifespans over those paths (its
// own path's deaths and survivor's tax stay those of its one path).
std::optional<double> shortfall_rate_of(CoreResults& core, const Simulation& sim_config,
                                        const YearLoopCall& year_loop) {
    if (!sim_config.show_simulated_shortfall_rate) {
        return std::nullopt;
    }
    // A multi-path run already has the paths needed, so its own matrix is counted and no further
    // run is made.
    if (is_multi_path_run(sim_config)) {
        return simulated_shortfall_rate(core.total_assets);
    }
    if (sim_config.sim_type == "cashflow_sim") {
        return std::nullopt;
    }
    // The copy differs from the plan in these two settings alone. Together they ask for sampled
    // paths, while the caller's configuration stays as it was.
    Simulation shortfall_config = sim_config;
    shortfall_config.subplot_mode = "monte_carlo";
    shortfall_config.sim_type = "portfolio_sim";
    const CoreResults sampled = year_loop(shortfall_config, kShortfallPaths);
    // Only the measures taken over many paths are carried across, and only when both runs have
    // them. This changes the core results, so the summary must be made after this call.
    if (core.lifetimes && sampled.lifetimes) {
        LifetimeMeasures& own = *core.lifetimes;
        const LifetimeMeasures& paths = *sampled.lifetimes;
        own.success_while_alive_pct = paths.success_while_alive_pct;
        own.someone_alive_at_horizon_pct = paths.someone_alive_at_horizon_pct;
        own.median_age_at_last_death = paths.median_age_at_last_death;
        own.someone_alive_pct = paths.someone_alive_pct;
        own.money_left_pct = paths.money_left_pct;
    }
    return simulated_shortfall_rate(sampled.total_assets);
}

// Each overlay line is path 0 of an extra one-path run. A line that is not asked for leaves its
// member of the plot data as it was.
void add_overlay_lines(PortfolioPlotData& plot, const Simulation& sim_config,
                       const YearLoopCall& year_loop) {
    const auto overlay_line = [&](bool taxes_on, bool fund_expenses_on) {
        Simulation overlay_config = sim_config;
        // Without taxes means without the state's as well: that one is paid whenever it is
        // computed.
        overlay_config.calculate_income_taxes = taxes_on;
        overlay_config.calculate_state_taxes = taxes_on && sim_config.calculate_state_taxes;
        overlay_config.use_fund_expenses = fund_expenses_on;
        // The run's results must outlive the view of its first path.
        const CoreResults overlay = year_loop(overlay_config, 1);
        const auto row = overlay.total_assets.row(0);
        return std::vector<double>(row.begin(), row.end());
    };
    // Each single overlay removes one cost and keeps the other as configured, so the gap to the
    // main line shows that cost alone. The line without either is made only when both overlays are
    // on.
    const bool taxes_on = sim_config.calculate_income_taxes;
    const bool fees_on = sim_config.use_fund_expenses;
    if (sim_config.overlay_tax_impacts) {
        plot.median_without_taxes = overlay_line(false, fees_on);
    }
    if (sim_config.overlay_fund_expense_impacts) {
        plot.median_without_fund_expenses = overlay_line(taxes_on, false);
    }
    if (sim_config.overlay_tax_impacts && sim_config.overlay_fund_expense_impacts) {
        plot.median_without_taxes_or_fund_expenses = overlay_line(false, false);
    }
}

} // namespace

PipelineResult run_pipeline(const Portfolio& husband_portfolio, const Portfolio* wife_portfolio,
                            Person& husband, Person* wife, const DynamicExpenses& expenses,
                            const Simulation& sim_config, randomStream::NormalStream& stream,
                            std::optional<int> force_num_sims) {
    PipelineResult result;
    result.years = sim_config.years_to_simulate;
    // The result is declared before this object because the object keeps a reference to its
    // year_steps.
    const YearLoopCall year_loop{husband_portfolio, wife_portfolio, husband,          wife,
                                 expenses,          stream,         result.year_steps};

    // A forced count wins over the configured one, but outside "monte_carlo" the run has one path
    // even when a count is forced.
    int paths = force_num_sims.value_or(sim_config.num_sims);
    if (sim_config.subplot_mode != "monte_carlo") {
        paths = 1;
    }
    // The year loop checks the horizon before anything of its size is allocated.
    result.core = year_loop(sim_config, paths);
    CoreResults& core = result.core;
    result.years_list.resize(core.year.size());
    // The length follows the core's year series, so a run of N years gets the N + 1 entries 0 to
    // N.
    std::iota(result.years_list.begin(), result.years_list.end(), 0);

    result.net_income = core.net_income;
    result.net_profit = core.net_profit;
    result.taxes = core.taxes;
    result.expense_amt = core.expense_amt;
    result.breakdown_by_class = core.breakdown_by_class;

    PortfolioPlotData& plot = result.portfolio_plot_data;
    fill_plot_data(plot, core, sim_config, result.years_list);
    // Runs after the requested paths, so those get the stream's first draws whether or not a
    // shortfall run follows. It runs before summarize, which copies the lifetime measures it may
    // replace.
    const std::optional<double> shortfall_rate = shortfall_rate_of(core, sim_config, year_loop);
    plot.simulated_shortfall_rate = shortfall_rate;
    result.summary_results = summarize(core, shortfall_rate);
    add_overlay_lines(plot, sim_config, year_loop);
    // Must stay last: the percentiles, the shortfall rate and the summary all read this matrix,
    // and after the move core.total_assets no longer holds the paths. The shared pointer to const
    // lets holders of the plot data share one matrix without copying it.
    plot.raw_total_assets =
        std::make_shared<const YearlyMatrix>(std::move(result.core.total_assets));
    return result;
}

// The persons go on by reference, so whatever the year loop sets on them is left in the caller's
// household.
PipelineResult run_pipeline(RunCopies& household, const DynamicExpenses& expenses,
                            const Simulation& sim_config, randomStream::NormalStream& stream,
                            std::optional<int> force_num_sims) {
    return run_pipeline(household.husband_portfolio, household.wife_portfolio_or_null(),
                        household.husband, household.wife_or_null(), expenses, sim_config, stream,
                        force_num_sims);
}
