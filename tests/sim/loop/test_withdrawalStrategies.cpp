// The adaptive withdrawal rules, each pinned by one retiree whose withdrawals are worked out by
// hand over a short historical window: 1,000,000 after tax, all in equities, no taxes, RMDs,
// fees or yields, and a 4 % rate unless a case says otherwise. Withdrawals are made at the start
// of a year, before its return.

#include "sim/runs/runModes.h"
#include "sim/runs/runRequest.h"
#include "sim/runs/simulation.h"
#include "support/applicationStateFixtures.h"
#include "support/historyFiles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Calendar years 2000-2003 of the window: equities -30 %, +150 %, 0 %, 0 %; inflation 0 %,
// 10 %, 5 %, 0 %. Price levels of years 1 ... 3: 1.0, 1.1, 1.155.
constexpr const char* kFourYears = "2000,-30,0,0,0,0\n"
                                   "2001,150,0,0,0,10\n"
                                   "2002,0,0,0,0,5\n"
                                   "2003,0,0,0,0,0\n";

// kFourYears followed by flat years up to `years` rows, so that one window covers them all.
std::string window_of(int years) {
    std::string rows = kFourYears;
    for (int year = 2004; year < 2000 + years; ++year) {
        rows += std::to_string(year) + ",0,0,0,0,0\n";
    }
    return rows;
}

// A CAPE file for the case, removed afterwards.
class CapeFile {
public:
    explicit CapeFile(const std::string& rows)
        : path_(fs::temp_directory_path() /
                ("pelmora-cape-" + std::to_string(::getpid()) + ".csv")) {
        std::ofstream(path_) << "year,cape\n" << rows;
    }
    ~CapeFile() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    CapeFile(const CapeFile&) = delete;
    CapeFile& operator=(const CapeFile&) = delete;
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

SimulationOptions retiree_options(int years, const char* mode) {
    SimulationOptions o{
        .start_year = 2026,
        .years_to_simulate = years,
        .inflation_rate = 0.0,
        .num_sims = 1,
        .fund_expense = 0.0,
        .use_fund_expenses = false,
        .plot_mode = "raw",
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
        .eq_std = 0.2,
        .bd_std = 0.05,
        .cs_std = 0.01,
    };
    o.sim_type = "portfolio_sim";
    o.monte_carlo_mode = "rollingHistoricalWindows";
    o.post_tax_equity_dividend_yield = 0.0;
    o.post_tax_bond_interest_yield = 0.0;
    o.post_tax_cash_interest_yield = 0.0;
    o.show_simulated_shortfall_rate = false;
    o.always_use_expense_mode = false;
    o.retirement_withdraw_mode = mode;
    o.retirement_withdraw_pct = 4.0;
    return o;
}

struct StrategyCase {
    const char* name;
    const char* mode;
    int years;
    void (*setup)(SimulationOptions&, Person&, Portfolio&);
    const char* cape_rows; // a CAPE file of these rows, or nullptr for none
    // The withdrawal of years 1, 2, 3 ...; then the holdings at the end of the last year given
    // here, when set.
    std::vector<double> withdrawals;
    std::optional<double> holdings_after;
};

void no_setup(SimulationOptions&, Person&, Portfolio&) {}

const std::vector<StrategyCase>& strategy_cases() {
    static const std::vector<StrategyCase> cases = {
        {"guardrails: skipped inflation raise and a cut, then a raise and a prosperity raise",
         "Guardrails (Guyton-Klinger)",
         20,
         no_setup,
         nullptr,
         // Year 1: 4 % of 1,000,000; 960,000 lose 30 % to 672,000. Year 2: the holdings fell and
         // 40,000 / 672,000 = 5.95 % is above 4 %, so no inflation raise; 5.95 % is above the
         // upper guardrail 4.8 % with 19 years left: cut 10 % to 36,000. 636,000 x 2.5 =
         // 1,590,000. Year 3: raised by 5 % inflation to 37,800; 37,800 / 1,590,000 = 2.38 % is
         // below the lower guardrail 3.2 %: raised 10 % to 41,580. Year 4: no loss, no
         // inflation: 41,580 / 1,548,420 = 2.69 %, still below 3.2 %: 45,738.
         {40000.0, 36000.0, 41580.0, 45738.0},
         std::nullopt},
        {"guardrails: no cut within the last 15 years",
         "Guardrails (Guyton-Klinger)",
         4,
         no_setup,
         nullptr,
         // Year 2 as above, but with 3 years left the 5.95 % rate is not cut: 40,000. Year 3:
         // 632,000 x 2.5 = 1,580,000; 42,000 / 1,580,000 = 2.66 % < 3.2 %: 46,200.
         {40000.0, 40000.0, 46200.0},
         std::nullopt},
        {"VPW empties the holdings by the plan-to-age at the expected real return",
         "Variable Percentage (VPW)",
         4,
         [](SimulationOptions& o, Person&, Portfolio&) {
             o.vpw_plan_to_age = 68;
             o.vpw_stock_real_return_pct = 10.0;
         },
         nullptr,
         // Aged 66 in year 1: 3 payments at 10 %, P (1 + 1/1.1 + 1/1.21) = 1,000,000, so P =
         // 1,000,000 x 1.21 / 3.31. Year 2: (1,000,000 - P) x 0.7 over 2 payments: x 1.1 / 2.1.
         // Year 3 (aged 68): the last payment takes everything, (V2 - P2) x 2.5.
         {1e6 * 121.0 / 331.0, 1e6 * 210.0 / 331.0 * 0.7 * 11.0 / 21.0,
          1e6 * 210.0 / 331.0 * 0.7 * 10.0 / 21.0 * 2.5},
         0.0},
        {"VPW weights the real returns by the allocation's shares",
         "Variable Percentage (VPW)",
         4,
         [](SimulationOptions& o, Person&, Portfolio&) {
             o.vpw_plan_to_age = 67;
             o.vpw_stock_real_return_pct = 10.0;
             o.vpw_bond_real_return_pct = 5.0;
             o.sim_rebalance = "50-30-20";
         },
         nullptr,
         // 0.5 x 10 % + 0.3 x 5 % + 0.2 x 0 % = 6.5 %; 2 payments: 1,000,000 x 1.065 / 2.065.
         {1e6 * 1.065 / 2.065},
         std::nullopt},
        {"floor and ceiling: the floor binds, then the ceiling",
         "Floor and Ceiling",
         4,
         no_setup,
         nullptr,
         // Year 1: 40,000 at price level 1.0. Year 2: 4 % of 672,000 = 26,880 is below the floor
         // 85 % x 40,000 x 1.1 = 37,400. 634,600 x 2.5 = 1,586,500. Year 3: 4 % = 63,460 is
         // above the ceiling 120 % x 40,000 x 1.155 = 55,440. Year 4: 4 % of 1,531,060 =
         // 61,242.40, between 39,270 and 55,440 x 1.0: the ceiling again.
         {40000.0, 37400.0, 55440.0, 55440.0},
         std::nullopt},
        {"CAPE-based: the CAPE of each calendar year, the constant where the table has none",
         "CAPE-Based",
         4,
         [](SimulationOptions& o, Person&, Portfolio&) { o.cape_constant = 50.0; },
         "2000,25\n2001,10\n",
         // 2000: 1.5 % + 0.5 / 25 = 3.5 %: 35,000; 965,000 x 0.7 = 675,500. 2001: 1.5 % + 5 %
         // = 6.5 %: 43,907.50; 631,592.50 x 2.5 = 1,578,981.25. 2002 is not in the table:
         // 1.5 % + 0.5 / 50 = 2.5 %: 39,474.53.
         {35000.0, 43907.5, 0.025 * 1578981.25},
         std::nullopt},
        {"95 % rule: 95 % of last year binds after the loss",
         "95% Rule",
         4,
         no_setup,
         nullptr,
         // Year 1: 40,000. Year 2: 4 % of 672,000 = 26,880 < 95 % of 40,000 = 38,000. 634,000 x
         // 2.5 = 1,585,000. Year 3: 4 % = 63,400 > 95 % of 38,000.
         {40000.0, 38000.0, 63400.0},
         std::nullopt},
        {"RMDs take at least what is due; the rule goes on from its own amount",
         "95% Rule",
         4,
         [](SimulationOptions& o, Person& retiree, Portfolio& holdings) {
             o.include_rmd = true;
             retiree = Person(89, 65, 0.0, 0.0, 70, 0.0, 70, 0.0, 70);
             holdings = Portfolio{1000000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
         },
         nullptr,
         // Aged 90 in year 1: the rule's 40,000 is below the RMD 1,000,000 / 12.2. Year 2 (91):
         // the rule takes the larger of 4 % of the rest and 95 % of its own 40,000, 38,000, which
         // is below the RMD (1,000,000 - 1,000,000 / 12.2) x 0.7 / 11.5. Carrying on from the
         // RMD would have asked for 95 % of 81,967, more than that RMD.
         {1e6 / 12.2, (1e6 - 1e6 / 12.2) * 0.7 / 11.5},
         std::nullopt},
    };
    return cases;
}

TEST(WithdrawalStrategies, HandWorkedWindowsGiveTheirWithdrawals) {
    constexpr std::size_t kWithdrawal = 5; // IncomeByClass::keys
    ASSERT_STREQ(IncomeByClass::keys[kWithdrawal], "withdrawal");
    for (const StrategyCase& c : strategy_cases()) {
        SCOPED_TRACE(c.name);
        SimulationOptions o = retiree_options(c.years, c.mode);
        Person retiree(65, 65, 0.0, 0.0, 70, 0.0, 70, 0.0, 70);
        Portfolio holdings{0.0, 1000000.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        c.setup(o, retiree, holdings);
        const HistoryFiles history(window_of(c.years));
        o.historical_asset_returns_file = history.returns();
        o.historical_inflation_file = history.inflation();
        std::optional<CapeFile> cape;
        if (c.cape_rows != nullptr) {
            cape.emplace(c.cape_rows);
            o.historical_cape_file = cape->path();
        }
        const Simulation sim(o);
        const PipelineResult r =
            run_pipeline(holdings, nullptr, retiree, nullptr, DynamicExpenses{}, sim,
                         randomStream::process_stream());
        ASSERT_EQ(r.portfolio_plot_data.raw_total_assets->rows(), 1);
        for (std::size_t y = 0; y < c.withdrawals.size(); ++y) {
            EXPECT_NEAR(r.core.breakdown_by_class[kWithdrawal].at(y + 1), c.withdrawals[y], 1e-6)
                << "year " << y + 1;
        }
        if (c.holdings_after) {
            EXPECT_NEAR((*r.portfolio_plot_data.raw_total_assets)(0, c.withdrawals.size()),
                        *c.holdings_after, 1e-6);
        }
    }
}

// Each window starts afresh and reads its own calendar years: the two 3-year windows of
// kFourYears start in 2000 and 2001. The holdings at the end of each window's first year.
TEST(WithdrawalStrategies, EachWindowStartsAfreshFromItsOwnYears) {
    struct WindowCase {
        const char* mode;
        double first_window;
        double second_window;
    };
    const WindowCase cases[] = {
        // 2000 at a CAPE of 25: 3.5 %, 965,000 lose 30 %. 2001 at a CAPE of 10: 1.5 % + 5 % =
        // 6.5 %, 935,000 grow by 150 %; 2000's CAPE would leave 2,412,500.
        {"CAPE-Based", 965000.0 * 0.7, 935000.0 * 2.5},
        // Both windows start at 4 %: 960,000. Carried over from the first window, the rule
        // would take 95 % of its last withdrawal, 63,400, instead.
        {"95% Rule", 960000.0 * 0.7, 960000.0 * 2.5},
    };
    const HistoryFiles history(kFourYears);
    const CapeFile cape("2000,25\n2001,10\n2002,20\n2003,20\n");
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.mode);
        SimulationOptions o = retiree_options(3, c.mode);
        o.historical_asset_returns_file = history.returns();
        o.historical_inflation_file = history.inflation();
        o.historical_cape_file = cape.path();
        const Simulation sim(o);
        Person retiree(65, 65, 0.0, 0.0, 70, 0.0, 70, 0.0, 70);
        const Portfolio holdings{0.0, 1000000.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        const PipelineResult r =
            run_pipeline(holdings, nullptr, retiree, nullptr, DynamicExpenses{}, sim,
                         randomStream::process_stream());
        const YearlyMatrix& assets = *r.portfolio_plot_data.raw_total_assets;
        ASSERT_EQ(assets.rows(), 2);
        EXPECT_NEAR(assets(0, 1), c.first_window, 1e-6);
        EXPECT_NEAR(assets(1, 1), c.second_window, 1e-6);
    }
}

// Paths that are not historical windows take the constant CAPE: 1.5 % + 0.5 / 20 = 4 %.
TEST(WithdrawalStrategies, ExpectedReturnsUseTheConstantCape) {
    SimulationOptions o = retiree_options(2, "CAPE-Based");
    o.sim_type = "summary_sim";
    o.subplot_mode = "fill";
    o.monte_carlo_mode = "pathBasedAnnualSampling";
    o.cape_constant = 20.0;
    o.eq_mean = 0.10;
    const Simulation sim(o);
    Person retiree(65, 65, 0.0, 0.0, 70, 0.0, 70, 0.0, 70);
    const Portfolio holdings{0.0, 1000000.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const PipelineResult r = run_pipeline(holdings, nullptr, retiree, nullptr, DynamicExpenses{},
                                          sim, randomStream::process_stream());
    // Year 2: 4 % of 960,000 x 1.1 = 1,056,000.
    EXPECT_NEAR(r.core.breakdown_by_class[5].at(1), 40000.0, 1e-6);
    EXPECT_NEAR(r.core.breakdown_by_class[5].at(2), 42240.0, 1e-6);
}

// The share of the shipped history's windows in which the default household (Advanced mode,
// withdrawals from retirement on at 5 %) runs out of money, in percent.
double failed_windows_pct(const char* mode) {
    ApplicationState state = test_application_state();
    state.mode = "Advanced";
    SimulationControls& controls = state.simulation_controls;
    controls.always_use_expense_mode = false;
    controls.use_mode = "retirement";
    controls.retirement_withdraw_mode = mode;
    controls.retirement_withdraw_pct = 5.0;
    controls.subplot_mode = "monte_carlo";
    controls.monte_carlo_mode = "rollingHistoricalWindows";
    controls.show_simulated_shortfall_rate = false;
    const PipelineResult r = run_request_paths(build_run_request(state, "portfolio_sim"));
    EXPECT_EQ(r.portfolio_plot_data.raw_total_assets->rows(), 150 - 30 + 1) << mode;
    return simulated_shortfall_rate(*r.portfolio_plot_data.raw_total_assets);
}

TEST(WithdrawalStrategies, OnTheShippedHistoryTheAdaptiveRulesFailNoMoreWindows) {
    const double fixed = failed_windows_pct("Percentage + Inflation");
    // The fixed rule does fail somewhere, or the comparison shows nothing.
    EXPECT_GT(fixed, 0.0);
    EXPECT_LE(failed_windows_pct("Guardrails (Guyton-Klinger)"), fixed);
    EXPECT_LE(failed_windows_pct("Floor and Ceiling"), fixed);
    // Plan-to-age 100 lies beyond the horizon (aged 85 at its end): every payment leaves part of
    // the holdings, so no window runs out.
    EXPECT_EQ(failed_windows_pct("Variable Percentage (VPW)"), 0.0);
}

} // namespace
