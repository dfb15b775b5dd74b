#include "sim/results/pathLedger.h"
#include "sim/results/pathOutcomes.h"
#include "sim/runs/runModes.h"
#include "sim/runs/simulation.h"
#include "sim/runs/sweep.h"
#include "support/applicationStateFixtures.h"
#include "support/historyFiles.h"
#include "support/simulationFixtures.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Every row adds up on its own, to a cent, and follows on from the row before.
void expect_rows_reconcile(const PathLedger& ledger) {
    for (std::size_t i = 0; i < ledger.rows.size(); ++i) {
        const LedgerRow& r = ledger.rows[i];
        SCOPED_TRACE(r.calendar_year);
        EXPECT_NEAR(r.liquid_end,
                    r.liquid_start + r.deposits - r.withdrawals + r.investment_returns -
                        r.fund_expenses,
                    0.005);
        if (i > 0) {
            EXPECT_EQ(r.liquid_start, ledger.rows[i - 1].liquid_end);
            EXPECT_EQ(r.total_assets_start, ledger.rows[i - 1].total_assets_end);
            EXPECT_EQ(r.calendar_year, ledger.rows[i - 1].calendar_year + 1);
            EXPECT_EQ(r.age, ledger.rows[i - 1].age + 1);
        }
    }
}

// A retiree with 100,000 of after-tax cash spends 60,000 a year for two years, with no taxes or
// fees. Cash earns nothing except in 2002, when it doubles; prices rise 10 % in 2004 only. The
// window of 2002 draws 60,000, doubles the 40,000 left and draws 60,000 again; every other window
// can draw only the 40,000 left in its second year. The window of 2003 has its second year on
// 2004's prices, so in start-year dollars it drew 60,000 + 40,000 / 1.1.
TEST(PathLedger, WindowsOfAMadeUpHistoryTellTheYearsWorkedOutByHand) {
    const HistoryFiles history(
        "2000,0,0,0,0,0\n2001,0,0,0,0,0\n2002,0,0,100,0,0\n2003,0,0,0,0,0\n2004,0,0,0,0,10\n");
    SimulationOptions o{.start_year = 2026,
                        .years_to_simulate = 2,
                        .inflation_rate = 0.0,
                        .num_sims = 1000,
                        .fund_expense = 0.0,
                        .use_fund_expenses = false,
                        .plot_mode = "real",
                        .subplot_mode = "monte_carlo",
                        .include_rmd = false,
                        .calculate_income_taxes = false,
                        .tax_filing_status = "Single",
                        .calculate_state_taxes = false,
                        .state_of_residence = "",
                        .second_person_enabled = false,
                        .eq_mean = 0.0,
                        .bd_mean = 0.0,
                        .cs_mean = 0.0,
                        .eq_std = 0.0,
                        .bd_std = 0.0,
                        .cs_std = 0.0};
    o.sim_type = "portfolio_sim";
    o.monte_carlo_mode = "rollingHistoricalWindows";
    o.historical_asset_returns_file = history.returns();
    o.historical_inflation_file = history.inflation();
    o.post_tax_cash_interest_yield = 0.0;
    RunRequest request{.household = {.husband = Person(70, 60, 0.0, 0.0, 70, 0.0, 70, 0.0, 70),
                                     .wife = std::nullopt,
                                     .husband_portfolio = {0.0, 0.0, 0.0, 0.0, 0.0, 100000.0, 0.0},
                                     .wife_portfolio = std::nullopt},
                       .expenses = {},
                       .sim_config = Simulation(o)};
    request.expenses.add_expense(2026, 60000.0, std::nullopt, "living");

    struct Case {
        const char* name;
        std::size_t window;
        int start_year;
        std::vector<double> withdrawals;
        std::vector<double> returns;
        std::vector<double> ends;
        std::vector<double> price_index;
        double real_withdrawals;
    };
    const std::vector<Case> cases = {
        {"2000 runs short", 0, 2000, {60000, 40000}, {0, 0}, {40000, 0}, {1, 1}, 100000},
        {"2002 doubles its cash",
         2,
         2002,
         {60000, 60000},
         {40000, 0},
         {80000, 20000},
         {1, 1},
         120000},
        {"2003 meets 2004's prices",
         3,
         2003,
         {60000, 40000},
         {0, 0},
         {40000, 0},
         {1, 1.1},
         60000 + 40000 / 1.1},
    };
    const PipelineResult run = run_request_paths(request);
    randomStream::NormalStream unused(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PathLedger ledger = path_ledger(request, c.window, unused);
        EXPECT_EQ(ledger.window_start_year, c.start_year);
        EXPECT_EQ(ledger.window_end_year, c.start_year + 1);
        ASSERT_EQ(ledger.rows.size(), 2U);
        for (std::size_t y = 0; y < 2; ++y) {
            const LedgerRow& r = ledger.rows[y];
            EXPECT_EQ(r.calendar_year, 2027 + static_cast<int>(y));
            EXPECT_EQ(r.age, 71 + static_cast<int>(y));
            EXPECT_FALSE(r.spouse_age.has_value());
            EXPECT_DOUBLE_EQ(r.cash_return, y == 0 && c.start_year == 2002 ? 1.0 : 0.0);
            EXPECT_DOUBLE_EQ(r.withdrawals, c.withdrawals[y]);
            EXPECT_DOUBLE_EQ(r.investment_returns, c.returns[y]);
            EXPECT_DOUBLE_EQ(r.total_assets_end, c.ends[y]);
            EXPECT_DOUBLE_EQ(r.price_index, c.price_index[y]);
            EXPECT_DOUBLE_EQ(r.taxes, 0.0);
        }
        EXPECT_DOUBLE_EQ(ledger.rows[0].total_assets_start, 100000.0);
        EXPECT_DOUBLE_EQ(ledger.total_withdrawals, c.real_withdrawals);
        expect_rows_reconcile(ledger);
        // The windows run keeps the same totals for the window.
        EXPECT_DOUBLE_EQ(run.core.path_total_withdrawals[c.window], c.real_withdrawals);
        EXPECT_DOUBLE_EQ(run.core.path_total_taxes[c.window], 0.0);
    }
    EXPECT_THROW(path_ledger(request, 4, unused), std::out_of_range);
    request.sim_config.subplot_mode = "sub_categories";
    EXPECT_THROW(path_ledger(request, 0, unused), std::invalid_argument);
}

// A request over three flat years of a made-up history (no returns, no inflation), married
// filing jointly, federal tax only, no interest or dividends: each row's income and tax follow
// from the persons alone. The ledger follows the first window, 2027 and 2028.
struct FlatHistory {
    HistoryFiles history{"2000,0,0,0,0,0\n2001,0,0,0,0,0\n2002,0,0,0,0,0\n"};

    SimulationOptions options() const {
        SimulationOptions o = test_options();
        o.years_to_simulate = 2;
        o.inflation_rate = 0.0;
        o.num_sims = 1000;
        o.use_fund_expenses = false;
        o.plot_mode = "nominal";
        o.subplot_mode = "monte_carlo";
        o.sim_type = "portfolio_sim";
        o.monte_carlo_mode = "rollingHistoricalWindows";
        o.historical_asset_returns_file = history.returns();
        o.historical_inflation_file = history.inflation();
        o.include_rmd = false;
        o.calculate_income_taxes = true;
        o.calculate_state_taxes = false;
        o.tax_filing_status = "Married filing jointly";
        o.always_use_expense_mode = true;
        o.rebalance_every_year = false;
        o.sim_rebalance = "dont-rebalance";
        o.post_tax_equity_dividend_yield = 0.0;
        o.post_tax_bond_interest_yield = 0.0;
        o.post_tax_cash_interest_yield = 0.0;
        return o;
    }
};

// A couple of 66 with a pension of 20,000: his 25,000 of benefits from 67 (2027), hers 15,000
// from 68 (2028). Under the federal rules 2027's provisional income is 20,000 + 12,500 = 32,500,
// so 250 of his benefits are taxed; 2028's is 20,000 + 20,000 = 40,000, so 4,000 of their 40,000
// are (half of what exceeds 32,000). Counted as ordinary income the taxable part is no column.
TEST(PathLedger, EachPersonsBenefitAndTheTaxedPartHaveTheirColumns) {
    const FlatHistory flat;
    for (const bool federal : {true, false}) {
        SCOPED_TRACE(federal ? "federal rules" : "simplified");
        SimulationOptions o = flat.options();
        o.second_person_enabled = true;
        o.ss_taxation = federal ? "Federal rules (up to 85 %)" : "Ordinary income (simplified)";
        RunRequest request{
            .household = {.husband = Person(66, 60, 0.0, 25000.0, 67, 20000.0, 60, 0.0, 60),
                          .wife = Person(66, 60, 0.0, 15000.0, 68, 0.0, 60, 0.0, 60),
                          .husband_portfolio = {0.0, 0.0, 0.0, 0.0, 0.0, 100000.0, 0.0},
                          .wife_portfolio = Portfolio{}},
            .expenses = {},
            .sim_config = Simulation(o)};
        randomStream::NormalStream unused(1);
        const PathLedger ledger = path_ledger(request, 0, unused);
        ASSERT_EQ(ledger.rows.size(), 2U);
        const double husband[] = {25000.0, 25000.0};
        const double wife[] = {0.0, 15000.0};
        const double taxable[] = {250.0, 4000.0};
        for (std::size_t y = 0; y < 2; ++y) {
            const LedgerRow& r = ledger.rows[y];
            SCOPED_TRACE(r.calendar_year);
            EXPECT_DOUBLE_EQ(r.ss_husband, husband[y]);
            ASSERT_TRUE(r.ss_wife.has_value());
            EXPECT_DOUBLE_EQ(*r.ss_wife, wife[y]);
            EXPECT_DOUBLE_EQ(r.income.ss, husband[y] + wife[y]);
            if (federal) {
                ASSERT_TRUE(r.ss_taxable.has_value());
                EXPECT_NEAR(*r.ss_taxable, taxable[y], 1e-6);
            } else {
                EXPECT_FALSE(r.ss_taxable.has_value());
            }
            EXPECT_FALSE(r.medicare_surcharge.has_value()) << "the surcharge is off";
        }
        expect_rows_reconcile(ledger);
        const std::string csv = ledger_csv(ledger);
        const std::string header = csv.substr(0, csv.find('\n'));
        EXPECT_NE(header.find(",ss_husband,ss_wife,ss_taxable,"), std::string::npos) << header;
    }
}

// A retiree of 64 with a pension of 10,000 and 500,000 of pre-tax money fills the 12 % bracket
// at 65 (2027): 32,200 + 100,800 - 10,000 = 123,000 converted, 11,600 of tax. His 5,000 of
// after-tax cash pays part; the other 6,600 is withheld, so 116,400 reaches the Roth holdings.
TEST(PathLedger, ARothConversionShowsWithItsTaxAndTheWithheldPart) {
    const FlatHistory flat;
    SimulationOptions o = flat.options();
    o.second_person_enabled = false;
    o.roth_conversion_mode = "Fill the bracket";
    o.roth_conversion_bracket_pct = 12;
    o.roth_conversion_from_age = 60;
    o.roth_conversion_to_age = 65;
    o.medicare_surcharge = true;
    RunRequest request{
        .household = {.husband = Person(64, 60, 0.0, 0.0, 70, 10000.0, 60, 0.0, 60),
                      .wife = std::nullopt,
                      .husband_portfolio = {250000.0, 0.0, 150000.0, 0.0, 100000.0, 5000.0, 0.0},
                      .wife_portfolio = std::nullopt},
        .expenses = {},
        .sim_config = Simulation(o)};
    randomStream::NormalStream unused(1);
    const PathLedger ledger = path_ledger(request, 0, unused);
    ASSERT_EQ(ledger.rows.size(), 2U);
    const LedgerRow& converting = ledger.rows[0];
    EXPECT_NEAR(converting.roth_conversion, 123000.0, 1e-6);
    EXPECT_NEAR(converting.roth_conversion_tax, 11600.0, 1e-6);
    EXPECT_NEAR(converting.roth_conversion_tax_withheld, 6600.0, 1e-6);
    EXPECT_NEAR(converting.taxes, 11600.0, 1e-6);
    EXPECT_NEAR(converting.roth_end, 116400.0, 1e-6);
    EXPECT_FALSE(converting.ss_wife.has_value()) << "a single person";
    // Past the last age nothing is converted; the Roth money stays where it was.
    const LedgerRow& after = ledger.rows[1];
    EXPECT_EQ(after.roth_conversion, 0.0);
    EXPECT_EQ(after.roth_conversion_tax_withheld, 0.0);
    EXPECT_NEAR(after.roth_end, 116400.0, 1e-6);
    for (const LedgerRow& r : ledger.rows) {
        ASSERT_TRUE(r.medicare_surcharge.has_value()) << "the surcharge is on";
    }
    expect_rows_reconcile(ledger);
}

ApplicationState advanced_plan(bool historical, const std::string& plot_mode) {
    ApplicationState state = test_application_state();
    state.mode = "Advanced";
    state.simulation_controls.plot_mode = plot_mode;
    return sweep::run_state(state, sweep::Market{.historical = historical, .paths = 500});
}

// On the shipped history and on sampled paths, a path's ledger ends where that path ended in the
// whole run, in either plot mode, and its totals are those of the run.
TEST(PathLedger, AReplayedPathEndsWhereItEndedInTheWholeRun) {
    struct Case {
        const char* name;
        bool historical;
        const char* plot_mode;
        std::optional<int> window_start_year; // otherwise the paths below
        std::vector<std::size_t> paths;
    };
    const std::vector<Case> cases = {
        {"1966, real", true, "real", 1966, {}},
        {"1929, nominal", true, "nominal", 1929, {}},
        {"sampled, nominal", false, "nominal", std::nullopt, {0, 1, 277, 499}},
        {"sampled, real", false, "real", std::nullopt, {3, 498}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRequest request =
            build_run_request(advanced_plan(c.historical, c.plot_mode), "portfolio_sim");
        randomStream::NormalStream stream(2024);
        const randomStream::NormalStream at_start = stream;
        request.random_stream = &stream;
        const PipelineResult run = run_request_paths(request);
        const YearlyMatrix& totals = *run.portfolio_plot_data.raw_total_assets;
        std::vector<std::size_t> paths = c.paths;
        if (c.window_start_year) {
            const auto& starts = run.core.historical_window_start_year;
            const auto found = std::find(starts.begin(), starts.end(), *c.window_start_year);
            ASSERT_NE(found, starts.end());
            paths = {static_cast<std::size_t>(found - starts.begin())};
        }
        for (const std::size_t p : paths) {
            SCOPED_TRACE(p);
            randomStream::NormalStream replay = at_start;
            const PathLedger ledger = path_ledger(request, p, replay);
            ASSERT_EQ(ledger.rows.size(),
                      static_cast<std::size_t>(request.sim_config.years_to_simulate));
            expect_rows_reconcile(ledger);
            EXPECT_EQ(ledger.window_start_year, c.window_start_year);
            const LedgerRow& last = ledger.rows.back();
            const double deflator = ledger.real_terms ? last.price_index : 1.0;
            const double expected = totals.row(p).back();
            EXPECT_NEAR(last.total_assets_end / deflator, expected,
                        1e-9 * std::max(1.0, std::abs(expected)));
            if (c.historical) {
                EXPECT_NEAR(ledger.total_taxes, run.core.path_total_taxes[p],
                            1e-9 * run.core.path_total_taxes[p]);
                EXPECT_NEAR(ledger.total_withdrawals, run.core.path_total_withdrawals[p],
                            1e-9 * run.core.path_total_withdrawals[p]);
            }
            EXPECT_GT(ledger.total_taxes, 0.0);
        }
        // A sampled run keeps no per-path totals; a windows run keeps one per window.
        EXPECT_EQ(run.core.path_total_taxes.size(), c.historical ? totals.rows() : 0U);
        randomStream::NormalStream replay = at_start;
        EXPECT_THROW(path_ledger(request, totals.rows(), replay), std::out_of_range);
    }
}

} // namespace
