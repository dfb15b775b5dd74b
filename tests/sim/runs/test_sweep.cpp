/*
 * Tests parameter sweeps from the text of an axis to the sentence that states an answer. An axis
 * supplies values, with_param puts a value into a copy of the application state, and run_cell,
 * run_map and solve run the resulting plans. Cells are compared with an ordinary portfolio run
 * caught by a small presenter. Elsewhere the expected numbers mostly come from households whose
 * cash earns nothing and whose sampled paths have no spread, so each result can be worked out by
 * hand. The household builders start from one another, so a change to the base one shifts the
 * expected values of many tests.
 */
#include "sim/results/resultsPresenter.h"
#include "sim/runs/runModes.h"
#include "sim/runs/runRequest.h"
#include "sim/runs/simulation.h"
#include "sim/runs/sweep.h"
#include "support/applicationStateFixtures.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using sweep::Param;

// Keeps what a plain portfolio run shows.
class KeepingPresenter : public ResultsPresenter {
public:
    std::vector<double> median;
    std::vector<double> pct10;
    // Stays empty when the run computed no rate; the cell test checks for a value before using it.
    std::optional<double> shortfall_rate;
    YearlyMatrix totals;

    // Copies the numbers into members, because the test reads them after run_simulation has
    // returned. It needs a result that holds raw_total_assets and a "pct10" percentile, as the
    // multi-path portfolio run here does.
    void present(ResultKind /*kind*/, const PipelineResult& result,
                 const PresentationContext& /*context*/) override {
        const PortfolioPlotData& plot = result.portfolio_plot_data;
        median = plot.percentiles.median();
        pct10 = plot.percentiles.at("pct10");
        shortfall_rate = plot.simulated_shortfall_rate;
        totals = *plot.raw_total_assets;
    }
    void show_information(const std::string& /*title*/, const std::string& /*text*/) override {}
};

// A retired single person with $1,000,000 of after-tax cash that earns nothing, no inflation, no
// taxes, fees or RMDs, no income and no expenses: a withdrawal of S a year for 20 years leaves
// 1,000,000 - 20 S at the end, so the plan lasts exactly while S < 50,000. Sampled paths with no
// spread are the means on every path.
ApplicationState hand_worked_state() {
    ApplicationState state = test_application_state();
    state.mode = "Advanced";
    // Aged 70 with a retirement age of 60, so this person is retired from the first simulated year
    // and the withdrawal rule applies at once.
    state.husband = Person(70, 60, 0.0, 0.0, 70, 0.0, 70, 0.0, 70);
    // The sixth value is the after-tax cash. The builders further down reuse the position for
    // their own savings, and the fifth for pre-tax cash.
    state.husband_portfolio = Portfolio{0, 0, 0, 0, 0, 1000000.0, 0};
    set_second_person_enabled(state.simulation_controls, false);
    state.market = MarketAssumptions{};
    state.expensesDict = DynamicExpenses{};
    SimulationSettings& settings = state.simulation_settings;
    settings.start_year = 2026;
    settings.years_to_simulate = 20;
    settings.use_fund_expenses = false;
    settings.rebalance = "dont-rebalance";
    SimulationControls& controls = state.simulation_controls;
    // Correlated sampling has to factor a covariance matrix, which is singular when the spreads
    // are zero. Independent sampling works without one.
    controls.use_correlated_returns = false;
    controls.include_rmd = false;
    controls.calculate_income_taxes = false;
    controls.calculate_state_taxes = false;
    // The plan must spend through the withdrawal rule below and not through the expense list,
    // which is empty here.
    controls.always_use_expense_mode = false;
    controls.retirement_withdraw_mode = "Fixed Dollar Amount";
    // 20 x 50,000 is exactly the 1,000,000 held, so this default sits right on the failing side of
    // the limit. The savings search below starts from it.
    controls.retirement_withdraw_dollars = 50000.0;
    return state;
}

// With no spread the three paths are identical, so a plan's success is either 0 or 100 and the
// seed does not affect the result.
const sweep::Market kSampledNoSpread{.historical = false, .paths = 3, .seed = 7};

// The end is included even when the step misses it: 20:30:4 gives 20, 24, 28 and then 30.
// Conversion brackets follow the same rule and must then all be 12, 22 or 24, so 12:24:10 passes
// as 12, 22, 24, while a step of 1 would produce 13 and is refused.
TEST(SweepAxis, RangesIncludeBothEndsAndRefuseWhatMakesNoSense) {
    struct Case {
        const char* text;
        // Also selects the check: an empty list means parse_axis must throw, and message_part is
        // read in that case alone.
        std::vector<double> values; // empty: refused
        const char* message_part;
    };
    const std::vector<Case> cases = {
        {"withdrawal_pct:2:3:0.25", {2.0, 2.25, 2.5, 2.75, 3.0}, ""},
        {"withdrawal_pct:0.1:0.5:0.1", {0.1, 0.2, 0.30000000000000004, 0.4, 0.5}, ""},
        {"years:20:30:4", {20, 24, 28, 30}, ""},
        {"spending:40000:40000:1000", {40000}, ""},
        {"stock_pct:0:100:0", {}, "step must be above 0"},
        {"stock_pct:0:100:-10", {}, "step must be above 0"},
        {"stock_pct:50:10:10", {}, "must not end (10) below its start (50)"},
        {"stock_pct:0:110:10", {}, "stock_pct must lie from 0 to 100"},
        {"years:0:10:1", {}, "years must lie from 1 to 200"},
        {"retirement_age:60:70:0.5", {}, "whole numbers"},
        {"spending:0:1000000:1", {}, "more than 10000 values"},
        {"bogus:1:2:1", {}, "unknown parameter 'bogus'"},
        {"spending:1:x:1", {}, "'x' is not a number"},
        {"spending:1:2", {}, "PARAM:FROM:TO:STEP"},
        {"conversion_amount:0:50000:25000", {0, 25000, 50000}, ""},
        {"conversion_amount:-1000:0:1000", {}, "conversion_amount must lie from 0"},
        {"conversion_bracket:12:24:10", {12, 22, 24}, ""},
        {"conversion_bracket:12:24:12", {12, 24}, ""},
        {"conversion_bracket:22:22:1", {22}, ""},
        {"conversion_bracket:12:24:1", {}, "takes the brackets 12, 22 and 24"},
        {"conversion_bracket:12:23:11", {}, "takes the brackets 12, 22 and 24"},
        {"conversion_bracket:10:24:2", {}, "conversion_bracket must lie from 12 to 24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.values.empty()) {
            try {
                sweep::parse_axis(c.text);
                // Reached when parse_axis returned normally. It records a failure without
                // throwing, so the loop goes on to the next case.
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos)
                    << e.what();
            }
        } else {
            // Compared exactly, which is why the table spells out 0.30000000000000004, the double
            // that 0.1 + 0.2 gives.
            EXPECT_EQ(sweep::parse_axis(c.text).values, c.values);
        }
    }
}

TEST(SweepParams, EachParameterChangesThePlanAsDocumented) {
    ApplicationState base = test_application_state();
    // Values chosen so that each edit is visible: a custom mix with 10 % cash, and two different
    // retirement ages.
    base.simulation_settings.rebalance = "custom";
    base.simulation_settings.custom_cash = 10.0;
    base.simulation_controls.retirement_withdraw_mode = "Percentage";
    base.husband.retire_age = 65;
    base.wife.retire_age = 62;

    const ApplicationState pct = sweep::with_param(base, Param::withdrawal_pct, 3.5);
    // Setting a rate also moves the plan out of expense mode and into retirement use, so that the
    // withdrawal rule is what the run follows.
    EXPECT_FALSE(pct.simulation_controls.always_use_expense_mode);
    EXPECT_EQ(pct.simulation_controls.use_mode, "retirement");
    EXPECT_EQ(pct.simulation_controls.retirement_withdraw_mode, "Percentage");
    EXPECT_EQ(pct.simulation_controls.retirement_withdraw_pct, 3.5);

    // A rule with a rate keeps its rule; any other mode becomes "Percentage + Inflation".
    const std::pair<const char*, const char*> rate_modes[] = {
        {"Off", "Percentage + Inflation"},
        {"Fixed Dollar Amount", "Percentage + Inflation"},
        {"Variable Percentage (VPW)", "Percentage + Inflation"},
        {"CAPE-Based", "Percentage + Inflation"},
        {"Guardrails (Guyton-Klinger)", "Guardrails (Guyton-Klinger)"},
        {"Floor and Ceiling", "Floor and Ceiling"},
        {"95% Rule", "95% Rule"},
    };
    for (const auto& [before, after] : rate_modes) {
        base.simulation_controls.retirement_withdraw_mode = before;
        // with_param returns a changed copy, so base carries just the mode set in the line above
        // and no rate from an earlier round.
        const ApplicationState rate = sweep::with_param(base, Param::withdrawal_pct, 4.5);
        EXPECT_EQ(rate.simulation_controls.retirement_withdraw_mode, after) << before;
        EXPECT_EQ(rate.simulation_controls.retirement_withdraw_pct, 4.5) << before;
    }
    // The loop left the last rule of the table in base. Starting from "Off" shows that a spending
    // amount selects its own withdrawal mode.
    base.simulation_controls.retirement_withdraw_mode = "Off";
    const ApplicationState spend = sweep::with_param(base, Param::spending, 52300.0);
    EXPECT_EQ(spend.simulation_controls.retirement_withdraw_mode,
              "Fixed Dollar Amount + Inflation");
    EXPECT_EQ(spend.simulation_controls.retirement_withdraw_dollars, 52300.0);

    // The cash share stays while it fits beside the stocks.
    const ApplicationState stocks = sweep::with_param(base, Param::stock_pct, 60.0);
    // Bonds take what remains: 100 - 60 - 10 = 30.
    EXPECT_EQ(stocks.simulation_settings.custom_stock, 60.0);
    EXPECT_EQ(stocks.simulation_settings.custom_bonds, 30.0);
    EXPECT_EQ(stocks.simulation_settings.custom_cash, 10.0);
    const ApplicationState all_stocks = sweep::with_param(base, Param::stock_pct, 95.0);
    // 95 % stocks and 10 % cash would exceed 100, so cash is cut to the 5 that are left and bonds
    // get nothing.
    EXPECT_EQ(all_stocks.simulation_settings.custom_bonds, 0.0);
    EXPECT_EQ(all_stocks.simulation_settings.custom_cash, 5.0);

    // Without custom rebalancing the household's own cash share is kept: a quarter here.
    ApplicationState held = hand_worked_state();
    // Cash is 25,000 + 75,000 = 100,000 of the 500,000 in the first six holdings, which gives the
    // 20 % expected below. The seventh value, 999,999, must not enter the shares; if it did, the
    // cash share would fall to under 7 %.
    held.husband_portfolio = Portfolio{100000, 200000, 50000, 50000, 25000, 75000, 999999};
    const ApplicationState from_holdings = sweep::with_param(held, Param::stock_pct, 50.0);
    // The state began with "dont-rebalance". The mix has to become "custom" for the swept stock
    // share to apply, and bonds are again the remainder: 100 - 50 - 20 = 30.
    EXPECT_EQ(from_holdings.simulation_settings.rebalance, "custom");
    EXPECT_EQ(from_holdings.simulation_settings.custom_cash, 20.0);
    EXPECT_EQ(from_holdings.simulation_settings.custom_bonds, 30.0);

    const ApplicationState later = sweep::with_param(base, Param::retirement_age, 67.0);
    // The swept value is the first person's age. The second moves by the same difference: 65 to 67
    // is 2 years, so 62 becomes 64.
    EXPECT_EQ(later.husband.retire_age, 67);
    EXPECT_EQ(later.wife.retire_age, 64);
    EXPECT_EQ(sweep::with_param(base, Param::years, 35.0).simulation_settings.years_to_simulate,
              35);
    // Switched off first, so the check below proves that sweeping the fee turns fund expenses on.
    base.simulation_settings.use_fund_expenses = false;
    const ApplicationState fees = sweep::with_param(base, Param::fund_expense_pct, 1.25);
    EXPECT_TRUE(fees.simulation_settings.use_fund_expenses);
    EXPECT_EQ(fees.simulation_settings.fund_expense, 1.25);
}

// A cell is the plain portfolio run of its state, in both market modes.
TEST(SweepCells, EqualThePlainPortfolioRunOfTheirConfiguration) {
    struct Case {
        const char* name;
        sweep::Market market;
        Param param;
        double value;
    };
    const std::vector<Case> cases = {
        {"historical, 3.5 % withdrawals", {.historical = true}, Param::withdrawal_pct, 3.5},
        {"historical, 40 % stocks", {.historical = true}, Param::stock_pct, 40.0},
        {"sampled, 25 years", {.historical = false, .paths = 300, .seed = 11}, Param::years, 25},
        {"sampled, $30,000 a year",
         {.historical = false, .paths = 300, .seed = 11},
         Param::spending,
         30000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationState state = sweep::with_param(test_application_state(), c.param, c.value);
        state.mode = "Advanced";
        const sweep::Cell cell = sweep::run_cell(state, c.market);

        // Sets up by hand the run that a cell stands for: many paths, the market mode that matches
        // the sweep's, and the same number of paths.
        ApplicationState plain = state;
        plain.simulation_controls.subplot_mode = "monte_carlo";
        plain.simulation_controls.monte_carlo_mode =
            c.market.historical ? "rollingHistoricalWindows" : "pathBasedAnnualSampling";
        plain.simulation_settings.num_sims = c.market.paths;
        RunRequest request = build_run_request(plain, "portfolio_sim");
        // Seeded like the cell, so both runs draw the same numbers in the sampled cases. The
        // request keeps a pointer to the stream, which therefore has to live until run_simulation
        // returns.
        randomStream::NormalStream stream(c.market.seed);
        request.random_stream = &stream;
        KeepingPresenter shown;
        run_simulation(request, shown);

        ASSERT_TRUE(shown.shortfall_rate.has_value());
        // Success is the complement of the shortfall rate, both in percent: a shortfall of 12
        // means a success of 88.
        EXPECT_DOUBLE_EQ(cell.success_rate, 100.0 - *shown.shortfall_rate);
        EXPECT_DOUBLE_EQ(cell.median_final_total_assets, shown.median.back());
        EXPECT_DOUBLE_EQ(cell.p10_final_total_assets, shown.pct10.back());
        // Works out the expected value independently: the lowest total of each path over all its
        // years, then the median of those lows.
        std::vector<double> lowest;
        for (std::size_t s = 0; s < shown.totals.rows(); ++s) {
            const auto row = shown.totals.row(s);
            lowest.push_back(*std::min_element(row.begin(), row.end()));
        }
        std::sort(lowest.begin(), lowest.end());
        // The median's position among the sorted lows, counted from 0. For 300 paths it is 149.5,
        // so the result lies halfway between entries 149 and 150. For an odd count the fraction is
        // 0 and the middle entry is taken; with a single path there is no next entry to read.
        const double h = 0.5 * static_cast<double>(lowest.size() - 1);
        const auto i = static_cast<std::size_t>(h);
        const double expected_lowest =
            i + 1 < lowest.size()
                ? lowest[i] + (h - static_cast<double>(i)) * (lowest[i + 1] - lowest[i])
                : lowest[i];
        EXPECT_DOUBLE_EQ(cell.median_lowest_total_assets, expected_lowest);
    }
}

// Every cell restarts the same stream, so a higher fee can only lower success: with draws of
// their own, neighbouring cells would wobble.
TEST(SweepMap, SampledCellsShareTheirMarketPaths) {
    ApplicationState state = test_application_state();
    state.mode = "Advanced";
    state = sweep::with_param(state, Param::withdrawal_pct, 4.0);
    const sweep::Market market{.historical = false, .paths = 400, .seed = 3};
    // From 0 to 2 in steps of 0.25 makes 9 cells. Without a second axis the map is a single row,
    // so neighbouring cells differ in the fee alone.
    const sweep::Map map = sweep::run_map(
        state, sweep::make_axis(Param::fund_expense_pct, 0.0, 2.0, 0.25), std::nullopt, market);
    ASSERT_TRUE(map.complete);
    ASSERT_EQ(map.cells.size(), 9U);
    for (std::size_t k = 1; k < map.cells.size(); ++k) {
        // Equality is allowed between neighbours: one of 400 paths is worth 0.25 points, and a
        // small rise in the fee may tip none of them.
        EXPECT_LE(map.cells[k]->success_rate, map.cells[k - 1]->success_rate) << k;
        EXPECT_LE(map.cells[k]->median_final_total_assets,
                  map.cells[k - 1]->median_final_total_assets)
            << k;
    }
    // Strict comparisons on top of the loop, because a map whose cells were all equal would pass
    // every check in it.
    EXPECT_GT(map.cells.front()->success_rate, map.cells.back()->success_rate);
    EXPECT_GT(map.cells.front()->median_final_total_assets,
              map.cells[1]->median_final_total_assets);
}

TEST(SweepMap, CellsAreLaidOutRowByRowAndReportProgress) {
    const ApplicationState state = hand_worked_state();
    std::vector<std::size_t> reported;
    sweep::Control control;
    // Runs inside run_map and captures locals by reference, so it must not be called after this
    // test ends. The total is 3 spending values x 2 year values.
    control.progress = [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, 6U);
        reported.push_back(done);
    };
    const sweep::Map map =
        sweep::run_map(state, sweep::make_axis(Param::spending, 40000, 60000, 10000),
                       sweep::make_axis(Param::years, 10, 20, 10), kSampledNoSpread, control);
    ASSERT_TRUE(map.complete);
    ASSERT_EQ(map.cells.size(), 6U);
    EXPECT_EQ(reported, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
    // Over 10 years every amount lasts; over 20 only 40,000 does (50,000 reaches exactly 0).
    const std::vector<double> success = {100, 100, 100, 100, 0, 0};
    for (std::size_t k = 0; k < 6; ++k) {
        // The first axis varies fastest: cell k has column k % 3 and row k / 3. Cell 3 is thus the
        // first of the second row, 40,000 a year over 20 years.
        EXPECT_EQ(map.cells[k]->x, 40000.0 + 10000.0 * static_cast<double>(k % 3));
        EXPECT_EQ(map.cells[k]->y, k < 3 ? 10.0 : 20.0);
        EXPECT_EQ(map.cells[k]->success_rate, success[k]) << k;
    }
    // 40,000 a year for 20 years from 1,000,000: 200,000 left, the lowest value too.
    EXPECT_DOUBLE_EQ(map.cells[3]->median_final_total_assets, 200000.0);
    EXPECT_DOUBLE_EQ(map.cells[3]->median_lowest_total_assets, 200000.0);
    // With two axes both parameter names lead the header, the first axis first.
    EXPECT_NE(sweep::map_csv(map).find("spending,years,success_rate,"), std::string::npos);
}

TEST(SweepMap, ACancelledMapPresentsNoCellAsFinished) {
    // Already set before the run starts, so no cell should get finished. Control holds a pointer
    // to the flag, which has to outlive the call.
    const std::atomic<bool> cancel{true};
    sweep::Control control;
    control.cancel = &cancel;
    const sweep::Map map =
        sweep::run_map(hand_worked_state(), sweep::make_axis(Param::spending, 0, 90000, 10000),
                       std::nullopt, kSampledNoSpread, control);
    EXPECT_FALSE(map.complete);
    EXPECT_TRUE(std::none_of(map.cells.begin(), map.cells.end(),
                             [](const auto& cell) { return cell.has_value(); }));
    // Unfinished cells give no lines at all, so what remains is the header, with one parameter
    // column because there is no second axis.
    EXPECT_EQ(sweep::map_csv(map), "spending,success_rate,median_final_total_assets,"
                                   "p10_final_total_assets,median_lowest_total_assets\n");
}

// The answers of the hand-worked household: the plan lasts while 20 S < 1,000,000.
TEST(SweepSolve, FindsTheCrossingToItsResolution) {
    struct Case {
        sweep::Target target;
        std::optional<double> value;
        const char* sentence;
    };
    // Ending at exactly 0 counts as running short, so each answer is the last passing step beside
    // the limit. For spending that is one dollar below 50,000; for the rate, 0.01 below 5 % of
    // 1,000,000. Savings runs the other way and takes the smallest amount that lasts: 1,000,001
    // leaves 1 dollar after 20 withdrawals of 50,000.
    const std::vector<Case> cases = {
        {sweep::Target::spending, 49999.0,
         "At 100 % sampled (3 paths) success this household can withdraw $49,999 a year in "
         "today's dollars."},
        {sweep::Target::withdrawal_pct, 4.99,
         "At 100 % sampled (3 paths) success this household can withdraw 4.99 % of its "
         "portfolio a year, raised with inflation."},
        // 50,000 a year needs more than 1,000,000.
        {sweep::Target::savings, 1000001.0,
         "At 100 % sampled (3 paths) success this household needs $1,000,001 of starting "
         "savings."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sweep::target_name(c.target)));
        const sweep::Solution solution =
            sweep::solve(hand_worked_state(), c.target, 100.0, kSampledNoSpread);
        ASSERT_TRUE(solution.value.has_value());
        // A small tolerance, because 4.99 has no exact double and may be reached by a slightly
        // different calculation.
        EXPECT_NEAR(*solution.value, *c.value, 1e-9);
        EXPECT_EQ(solution.success_rate, 100.0);
        // Success falls once, from 100 to 0, as withdrawals rise, and climbs once as savings do,
        // so the search must report a single crossing.
        EXPECT_TRUE(solution.monotone);
        EXPECT_EQ(sweep::describe(solution, kSampledNoSpread), c.sentence);
    }
}

// The first person retires at 60 and the second at 58: an answer moves both by as many years.
TEST(SweepSolve, ARetirementAgeMovesBothPersonsOfACouple) {
    ApplicationState state = hand_worked_state();
    state.wife.retire_age = 58;
    for (const bool second_person : {false, true}) {
        SCOPED_TRACE(second_person ? "two persons" : "one person");
        // Both rounds use the same state, and the retirement age of 58 is stored in both. Only
        // this switch decides whether the second person is part of the answer.
        set_second_person_enabled(state.simulation_controls, second_person);
        const sweep::Solution solution =
            sweep::solve(state, sweep::Target::retirement_age, 100.0, kSampledNoSpread);
        ASSERT_TRUE(solution.value.has_value());
        // The sentence is built from the solved age, so the test fixes the wording and the
        // distance between the two ages but not the age itself.
        const std::string first =
            fmt::format("At 100 % sampled (3 paths) success the first person can retire at {:.0f}",
                        *solution.value);
        const std::string sentence = sweep::describe(solution, kSampledNoSpread);
        if (second_person) {
            // The ages start 60 - 58 = 2 years apart and must stay so. An empty optional would
            // fail the comparison.
            EXPECT_EQ(solution.second_retirement_age, *solution.value - 2.0);
            EXPECT_TRUE(sentence.starts_with(
                fmt::format("{} and the second, moved by as many years, at {:.0f}.", first,
                            *solution.value - 2.0)))
                << sentence;
        } else {
            // The full stop directly after the age in the next check rules out a mention of a
            // second person. Text may follow it, so just the start is compared.
            EXPECT_EQ(solution.second_retirement_age, std::nullopt);
            EXPECT_TRUE(sentence.starts_with(first + ".")) << sentence;
        }
    }
}

// Persons of 61 in 2026 (full retirement age 67) with a PIA of $1,000 a month each, no other
// income, expenses of $12,000 a year each, for 39 years (ages 62 to 100), on cash that earns
// nothing. Claiming at c pays 12,000 x f(c) a year: f = 0.7, 0.75, 0.8, 0.8667, 0.9333 from 62
// to 66, 1 at 67, 1.08, 1.16, 1.24 from 68 to 70. A person's deepest draw on the savings is
// then 12,000 (c - 62) + 12,000 (1 - f(c)) (101 - c) before 67: 140,400, 126,000, 112,800,
// 93,600, 76,000; and 12,000 (c - 62) from 67 on, paid back afterwards: 60,000, 72,000, 84,000,
// 96,000. Claiming at 67 alone needs the least: 60,000 for one person, 120,000 for the couple,
// whose next best pair (66 and 68) needs 121,600.
ApplicationState claiming_household(bool couple, double savings) {
    ApplicationState state = hand_worked_state();
    for (Person* person : {&state.husband, &state.wife}) {
        *person = Person(61, 60, 0.0, 0.0, 65, 0.0, 60, 0.0, 60);
        // A monthly amount: 1,000 x 12 gives the 12,000 a year that covers one person's expenses
        // when claiming at 67.
        person->ss_pia = 1000.0;
    }
    // All savings are the first person's after-tax cash, so the couple draws on one pot and the
    // needs of both add up year by year.
    state.husband_portfolio = Portfolio{0, 0, 0, 0, 0, savings, 0};
    state.wife_portfolio = Portfolio{0, 0, 0, 0, 0, 0, 0};
    set_second_person_enabled(state.simulation_controls, couple);
    state.simulation_controls.calculate_income_taxes = false;
    state.simulation_controls.calculate_state_taxes = false;
    // Spending now comes from the expense list, replacing the fixed withdrawal of the base
    // household.
    state.simulation_controls.always_use_expense_mode = true;
    // The amount is for the whole household, so it is doubled by hand for a couple.
    state.expensesDict.add_expense(2026, couple ? 24000.0 : 12000.0, std::nullopt, "living");
    state.simulation_settings.years_to_simulate = 39;
    return state;
}

TEST(SweepParams, ClaimingAgesSetTheStartAgeAndTheClaimingMonths) {
    ApplicationState base = claiming_household(true, 0.0);
    // Without a PIA the second person takes the other route, where a claiming age is stored as a
    // year alone.
    base.wife.ss_pia.reset();
    const ApplicationState later = sweep::with_param(base, Param::ss_age_husband, 69.0);
    EXPECT_EQ(later.husband.ss_age, 69);
    EXPECT_EQ(later.husband.ss_claim_months, 69 * 12);
    const ApplicationState earlier = sweep::with_param(base, Param::ss_age_wife, 63.0);
    EXPECT_EQ(earlier.wife.ss_age, 63);
    EXPECT_FALSE(earlier.wife.ss_claim_months.has_value()) << "the yearly way needs no months";

    // 62 x 12 + 6 = 750 months, which reads back as 62.5. Where claiming months are set they take
    // precedence over the whole-year age; the second person has none and reports the stored 65.
    base.husband.ss_claim_months = 62 * 12 + 6;
    EXPECT_EQ(sweep::current_value(base, Param::ss_age_husband), 62.5);
    EXPECT_EQ(sweep::current_value(base, Param::ss_age_wife), 65.0);
    set_second_person_enabled(base.simulation_controls, false);
    // A person who is switched off has no current value, although the age is still in the state.
    EXPECT_EQ(sweep::current_value(base, Param::ss_age_wife), std::nullopt);
    // Claiming ages run from 62 to 70, and one end outside that range is enough to refuse the
    // axis: 61 here, 71 in the next line.
    EXPECT_THROW(sweep::make_axis(Param::ss_age_wife, 61.0, 70.0, 1.0), std::invalid_argument);
    EXPECT_THROW(sweep::make_axis(Param::ss_age_husband, 62.0, 71.0, 1.0), std::invalid_argument);
}

TEST(SweepSolve, FindsTheClaimingAgesWorkedOutByHand) {
    struct Case {
        const char* name;
        bool couple;
        double savings;
        double first;
        std::optional<double> second;
        double success_rate;
        const char* sentence;
    };
    // The first two amounts lie 1,000 above the least need, so one choice survives: 61,000 against
    // 60,000, and 121,000 against 120,000 with the next pair at 121,600. In the third case
    // claiming at 70 ends 96,000 - 31 x 2,880 = 6,720 per person below the start, while claiming
    // at 67 ends 60,000 below, so 70 leaves the most.
    const Case cases[] = {
        {"one person: only 67 lasts", false, 61000.0, 67.0, std::nullopt, 100.0,
         "Claiming Social Security at 67 gives the highest sampled (3 paths) success, 100.0 %."},
        {"a couple: only 67 and 67 last", true, 121000.0, 67.0, 67.0, 100.0,
         "Claiming Social Security at 67 for the first person and at 67 for the second gives the "
         "highest sampled (3 paths) success, 100.0 %."},
        // Every pair lasts and nothing is withdrawn, so the most final savings decide: at 70
        // each person draws 96,000 and gets 2,880 a year more for 31 years.
        {"a couple where every pair lasts", true, 1000000.0, 70.0, 70.0, 100.0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target percentage is 0 because this search looks for the best claiming ages and not
        // for the point where a given success is reached.
        const sweep::Solution solution = sweep::solve(
            claiming_household(c.couple, c.savings), sweep::Target::ss_ages, 0.0, kSampledNoSpread);
        ASSERT_TRUE(solution.value.has_value());
        EXPECT_EQ(*solution.value, c.first);
        // For one person both sides are empty optionals, which compare equal; a second age
        // reported there would fail.
        EXPECT_EQ(solution.second_ss_age, c.second);
        EXPECT_EQ(solution.success_rate, c.success_rate);
        // The last case has no sentence to compare and checks the numbers alone.
        if (c.sentence != nullptr) {
            EXPECT_EQ(sweep::describe(solution, kSampledNoSpread), c.sentence);
        }
    }
}

// Roth holdings are liquid holdings like the others: they count in the stock and cash shares.
TEST(SweepParams, RothHoldingsCountInTheHoldingsShares) {
    ApplicationState held = hand_worked_state();
    // The seventh holding, 500,000, is again there to be ignored. The liquid total is the 250,000
    // of Roth holdings set below: 150,000 of stocks make 60 %, and 75,000 of cash make 30 %.
    held.husband_portfolio = Portfolio{0, 0, 0, 0, 0, 0, 500000};
    held.husband_portfolio.equity_roth = 150000.0;
    held.husband_portfolio.bond_roth = 25000.0;
    held.husband_portfolio.cash_roth = 75000.0;
    EXPECT_EQ(sweep::current_value(held, Param::stock_pct), 60.0);
    const ApplicationState mixed = sweep::with_param(held, Param::stock_pct, 50.0);
    EXPECT_EQ(mixed.simulation_settings.custom_cash, 30.0);
    // The cash share of 30 is kept beside 50 % stocks, so bonds get the remaining 20.
    EXPECT_EQ(mixed.simulation_settings.custom_bonds, 20.0);
}

TEST(SweepParams, AConversionSweepSetsItsConversionModeAndLeavesTheOtherValue) {
    ApplicationState base = test_application_state();
    // Both values are filled in while conversions are off. They must not be reported as current,
    // and they make it visible if a sweep of one overwrites the other.
    base.simulation_controls.roth_conversion_amount = 7000.0;
    base.simulation_controls.roth_conversion_bracket_pct = 24;
    EXPECT_EQ(sweep::current_value(base, Param::conversion_amount), std::nullopt) << "off";
    EXPECT_EQ(sweep::current_value(base, Param::conversion_bracket), std::nullopt) << "off";

    const ApplicationState fixed = sweep::with_param(base, Param::conversion_amount, 40000.0);
    EXPECT_EQ(fixed.simulation_controls.roth_conversion_mode, "Fixed amount each year");
    EXPECT_EQ(fixed.simulation_controls.roth_conversion_amount, 40000.0);
    EXPECT_EQ(fixed.simulation_controls.roth_conversion_bracket_pct, 24);
    EXPECT_EQ(sweep::current_value(fixed, Param::conversion_amount), 40000.0);
    EXPECT_EQ(sweep::current_value(fixed, Param::conversion_bracket), std::nullopt);

    // Starts from the fixed-amount state, so this is a switch between two active modes: the
    // bracket takes over while the 40,000 stays stored but no longer counts as the current value.
    const ApplicationState fill = sweep::with_param(fixed, Param::conversion_bracket, 22.0);
    EXPECT_EQ(fill.simulation_controls.roth_conversion_mode, "Fill the bracket");
    EXPECT_EQ(fill.simulation_controls.roth_conversion_bracket_pct, 22);
    EXPECT_EQ(fill.simulation_controls.roth_conversion_amount, 40000.0);
    EXPECT_EQ(sweep::current_value(fill, Param::conversion_bracket), 22.0);
    EXPECT_EQ(sweep::current_value(fill, Param::conversion_amount), std::nullopt);
}

// A person of 70 whose only money is $1,000,000 of pre-tax cash that earns nothing, with no
// income, spending or RMDs, for 5 years; conversions from 70 to 72. A conversion's tax is then
// withheld from it (there is no after-tax money), so the final total assets are $1,000,000 less
// the conversions' taxes: exactly $1,000,000 without conversions or without income tax, less
// the more is converted with it. Filling a higher bracket converts more.
ApplicationState conversion_household(bool taxes) {
    ApplicationState state = hand_worked_state();
    // The fifth value is the pre-tax cash. With the sixth at 0 there is no after-tax money to pay
    // a conversion's tax from.
    state.husband_portfolio = Portfolio{0, 0, 0, 0, 1000000.0, 0, 0};
    state.simulation_settings.years_to_simulate = 5;
    SimulationControls& controls = state.simulation_controls;
    // Expense mode with an empty expense list spends nothing, which keeps the base household's
    // 50,000 withdrawal out of the result.
    controls.always_use_expense_mode = true;
    controls.calculate_income_taxes = taxes;
    controls.roth_conversion_from_age = 70;
    controls.roth_conversion_to_age = 72;
    return state;
}

TEST(SweepMap, ConversionCellsLoseTheConversionsTaxAndOnlyThat) {
    struct Case {
        const char* name;
        bool taxes;
        const char* axis;
        // Final total assets of each cell: "=" $1,000,000, "<" below it and below the cell
        // before.
        std::string expected;
    };
    // One character for each cell, in axis order. A conversion of 0 costs nothing, so the taxed
    // amounts begin with "=", whereas even the lowest bracket converts something and begins with
    // "<".
    const std::vector<Case> cases = {
        {"amounts, taxed", true, "conversion_amount:0:100000:50000", "=<<"},
        {"amounts, untaxed", false, "conversion_amount:0:100000:50000", "==="},
        {"brackets, taxed", true, "conversion_bracket:12:24:10", "<<<"},
        {"brackets, untaxed", false, "conversion_bracket:12:24:10", "==="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sweep::Map map =
            sweep::run_map(conversion_household(c.taxes), sweep::parse_axis(c.axis), std::nullopt,
                           kSampledNoSpread);
        ASSERT_TRUE(map.complete);
        // Also keeps the index into expected within bounds in the loop below.
        ASSERT_EQ(map.cells.size(), c.expected.size());
        // The starting savings serve as the cell before the first, so a leading "<" means that tax
        // was lost at all.
        double before = 1000000.0;
        for (std::size_t k = 0; k < map.cells.size(); ++k) {
            SCOPED_TRACE(k);
            const double final_assets = map.cells[k]->median_final_total_assets;
            EXPECT_EQ(map.cells[k]->success_rate, 100.0);
            if (c.expected[k] == '=') {
                EXPECT_NEAR(final_assets, 1000000.0, 1e-6);
            } else {
                // Asks for at least a dollar less than the cell before, so rounding noise cannot
                // pass for a tax.
                EXPECT_LT(final_assets, before - 1.0);
            }
            before = final_assets;
        }
    }
}

// Every bracket lasts and nothing is spent, so the final savings decide: the 12 % bracket converts
// least and loses least to tax.
TEST(SweepSolve, TheConversionBracketWithTheMostLeftWhenAllLast) {
    // The three brackets tie at 100 % success, so the choice rests on the tie-break by final
    // assets. The target of 0 is no threshold to be met here.
    const sweep::Solution solution = sweep::solve(
        conversion_household(true), sweep::Target::conversion_bracket, 0.0, kSampledNoSpread);
    ASSERT_TRUE(solution.value.has_value());
    EXPECT_EQ(*solution.value, 12.0);
    EXPECT_EQ(solution.success_rate, 100.0);
    EXPECT_EQ(sweep::describe(solution, kSampledNoSpread),
              "Roth conversions that fill the 12 % bracket give the highest sampled (3 paths) "
              "success, 100.0 %.");
    EXPECT_EQ(sweep::target_from_name("conversion_bracket"), sweep::Target::conversion_bracket);
}

TEST(SweepSolve, SaysWhenNoValueReachesTheTarget) {
    // With no holdings and no savings to scale, even no spending cannot keep assets above 0.
    ApplicationState broke = hand_worked_state();
    // A total of 0 at the start already counts as a shortfall, so each spending amount fails on
    // all paths and the best success is 0.
    broke.husband_portfolio = Portfolio{0, 0, 0, 0, 0, 0, 0};
    const sweep::Solution solution =
        sweep::solve(broke, sweep::Target::spending, 90.0, kSampledNoSpread);
    EXPECT_FALSE(solution.value.has_value());
    // Filled in even without an answer: it is the best success found, and the sentence below
    // quotes it.
    EXPECT_EQ(solution.success_rate, 0.0);
    EXPECT_EQ(sweep::describe(solution, kSampledNoSpread),
              "No spending in the searched range reaches 90 % sampled (3 paths) success; the "
              "best reaches 0.0 %.");
    // A target is a percentage, so 101 is refused as an argument instead of being reported as out
    // of reach.
    EXPECT_THROW(sweep::solve(broke, sweep::Target::spending, 101.0, kSampledNoSpread),
                 std::invalid_argument);

    // A target every value reaches is answered by the end of the range, and says so.
    const sweep::Solution everything =
        sweep::solve(hand_worked_state(), sweep::Target::withdrawal_pct, 0.0, kSampledNoSpread);
    // A success of 0 is enough for this target, so even withdrawing 100 % a year qualifies, and
    // the largest rate searched is the answer. The flag checked next separates that from a real
    // crossing.
    EXPECT_EQ(everything.value, 100.0);
    EXPECT_TRUE(everything.at_range_end);
    EXPECT_TRUE(sweep::describe(everything, kSampledNoSpread)
                    .ends_with("That is the end of the range searched; values beyond it were "
                               "not tried."));
}

} // namespace
