/*
 * Pins down how household portfolios are created, grown, rebalanced, and paid into or drawn from,
 * mostly through tables of inputs with hand-computed results. A typical case turns
 * SimulationOptions into a Simulation, prepares a RunContext from it, builds a PortfolioState and
 * compares its seven buckets after one engine call. The RunContext carries allocation targets, the
 * prepared strategy and yields between engine calls, so targets have to be computed before the
 * strategy is prepared, and the strategy prepared before buckets are created or rebalanced.
 * Pre-tax and after-tax holdings are treated as separate groups throughout, with real estate
 * outside both.
 */
#include "sim/engines/portfolioEngine.h"
#include "support/simulationFixtures.h"

#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using namespace portfolioEngine;

// Holdings of the default household: equities, bonds and cash before and after tax, real estate.
constexpr Portfolio HUSBAND{50000.0, 0.0, 25000.0, 0.0, 25000.0, 2000.0, 50000.0};
// Portfolio lists each class as a pre-tax and after-tax pair, so the sixth value is after-tax
// cash. Buckets instead lists all three pre-tax values first; copying numbers from one layout to
// the other without reordering them changes their meaning.
constexpr Portfolio WIFE{0.0, 0.0, 0.0, 0.0, 0.0, 2000.0, 50000.0};
constexpr Portfolio NOTHING{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

// Settings not overridden here come from test_options, so a case that depends on another setting
// should assign it itself before constructing the Simulation.
SimulationOptions options(const std::string& strategy, bool couple = true) {
    SimulationOptions o = test_options();
    o.sim_rebalance = strategy;
    o.second_person_enabled = couple;
    return o;
}

// The seven buckets in PortfolioState constructor order.
struct Buckets {
    // The order matters because every table below fills this aggregate by position: pre-tax
    // equities, bonds and cash, then the same three after tax, then real estate. Omitted values
    // become 0.0, which is why {} can describe a person who holds nothing.
    double eq_pre, bd_pre, cs_pre, eq_post, bd_post, cs_post, re_post;
};

PortfolioState state(const Buckets& b) {
    return PortfolioState(b.eq_pre, b.bd_pre, b.cs_pre, b.eq_post, b.bd_post, b.cs_post, b.re_post);
}

// Compares amounts only, with the few-ulp tolerance of EXPECT_DOUBLE_EQ. The remembered share
// fields of PortfolioState are not looked at, so tests that depend on them check them separately.
void expect_buckets(const PortfolioState& actual, const Buckets& expected) {
    EXPECT_DOUBLE_EQ(actual.eq_pre, expected.eq_pre);
    EXPECT_DOUBLE_EQ(actual.bd_pre, expected.bd_pre);
    EXPECT_DOUBLE_EQ(actual.cs_pre, expected.cs_pre);
    EXPECT_DOUBLE_EQ(actual.eq_post, expected.eq_post);
    EXPECT_DOUBLE_EQ(actual.bd_post, expected.bd_post);
    EXPECT_DOUBLE_EQ(actual.cs_post, expected.cs_post);
    EXPECT_DOUBLE_EQ(actual.re_post, expected.re_post);
}

void expect_result(const CashFlowResult& actual, const CashFlowResult& expected) {
    EXPECT_DOUBLE_EQ(actual.post_tax_used, expected.post_tax_used);
    EXPECT_DOUBLE_EQ(actual.pre_tax_used, expected.pre_tax_used);
    EXPECT_DOUBLE_EQ(actual.uncovered, expected.uncovered);
}

// Redirects std::cout into a string for as long as the object lives. Scope decides what is
// recorded: output written before construction is not part of text().
class CoutCapture {
public:
    // rdbuf(new) installs the new buffer and returns the old one, so a single call both starts the
    // capture and saves what the destructor has to put back.
    CoutCapture()
        : previous_(std::cout.rdbuf(captured_.rdbuf())) {}
    // Runs before the members are destroyed, so std::cout stops pointing at captured_ while that
    // buffer still exists, even when a test leaves its scope early.
    ~CoutCapture() { std::cout.rdbuf(previous_); }
    // A copy would hold the same saved buffer and restore it a second time, possibly ending
    // another capture too soon.
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    std::string text() const { return captured_.str(); }

private:
    // Has to stay declared before previous_: members are initialised in declaration order, and the
    // initialiser of previous_ already uses this stream's buffer.
    std::ostringstream captured_;
    std::streambuf* previous_;
};

// The run context of `sim` as a run of HUSBAND and WIFE prepares it: the household targets when
// the strategy keeps the starting mix, then the strategy.
RunContext strategy_run(const Simulation& sim) {
    RunContext run;
    // Only this strategy needs the household targets, and preparing it without them throws. Both
    // persons are passed in, but the wife's holdings count only if the second person is enabled in
    // sim.
    if (sim.sim_rebalance == "maintain-current-allocation") {
        compute_household_allocation_targets(HUSBAND, &WIFE, sim, run);
    }
    prepare_allocation_strategy(sim, run);
    return run;
}

// --- Household allocation targets -------------------------------------------------------------

TEST(HouseholdAllocationTargets, AreTheClassSharesOfTheStartingLiquidHoldings) {
    struct Case {
        const char* name;
        bool couple;
        const Portfolio* wife;
        double equities, bonds, cash, total;
    };
    const std::vector<Case> cases = {
        {"couple counts both persons", true, &WIFE, 50000.0, 25000.0, 29000.0, 104000.0},
        {"second person disabled", false, &WIFE, 50000.0, 25000.0, 27000.0, 102000.0},
        {"no wife portfolio given", true, nullptr, 50000.0, 25000.0, 27000.0, 102000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Simulation sim(options("maintain-current-allocation", c.couple));
        RunContext run;
        compute_household_allocation_targets(HUSBAND, c.wife, sim, run);
        // value() throws if the target was never set, so a missing target fails the test instead
        // of being read as zero.
        EXPECT_DOUBLE_EQ(run.household_eq_target.value(), c.equities / c.total);
        EXPECT_DOUBLE_EQ(run.household_bd_target.value(), c.bonds / c.total);
        EXPECT_DOUBLE_EQ(run.household_cs_target.value(), c.cash / c.total);
    }
}

// Liquid holdings add up to zero here, so class shares cannot be found by division. The 300000
// house must not count as a holding, and the fallback is an even split.
TEST(HouseholdAllocationTargets, AreOneThirdEachWhenNothingButRealEstateIsHeld) {
    const Simulation sim(options("maintain-current-allocation"));
    const Portfolio house_only{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 300000.0};
    RunContext run;
    compute_household_allocation_targets(house_only, &NOTHING, sim, run);
    // The target is an optional compared directly with a number, so an unset one is unequal and
    // fails. Sixteen digits are enough for the literal to be read as the double nearest to one
    // third.
    EXPECT_EQ(run.household_eq_target, 0.3333333333333333);
    EXPECT_EQ(run.household_bd_target, 0.3333333333333333);
    EXPECT_EQ(run.household_cs_target, 0.3333333333333333);
}

// --- Creating the buckets ---------------------------------------------------------------------

TEST(CreateSimPortfolio, AppliesTheStrategyOnceEvenWithYearlyRebalancingOff) {
    // Each tax group is split on its own: under 50-30-20 the 100000 pre-tax becomes 50000, 30000
    // and 20000, and the 2000 after-tax becomes 1000, 600 and 400. No money crosses between the
    // groups. With custom shares of 0.5 three times, the 100000 grows to 150000, because shares
    // are not normalised.
    struct Case {
        std::string strategy;
        double stock, bonds, cash;
        Buckets expected;
    };
    const std::vector<Case> cases = {
        {"50-30-20", 0, 0, 0, {50000.0, 30000.0, 20000.0, 1000.0, 600.0, 400.0, 0.0}},
        {"30-30-40", 0, 0, 0, {30000.0, 30000.0, 40000.0, 600.0, 600.0, 800.0, 0.0}},
        {"70-20-10", 0, 0, 0, {70000.0, 20000.0, 10000.0, 1400.0, 400.0, 200.0, 0.0}},
        {"custom", 0.6, 0.2, 0.2, {60000.0, 20000.0, 20000.0, 1200.0, 400.0, 400.0, 0.0}},
        // Custom shares are applied as given, even when they do not add up to 1.
        {"custom", 0.5, 0.5, 0.5, {50000.0, 50000.0, 50000.0, 1000.0, 1000.0, 1000.0, 0.0}},
        {"none", 0, 0, 0, {50000.0, 25000.0, 25000.0, 0.0, 0.0, 2000.0, 0.0}},
    };
    for (const Case& c : cases) {
        // The stock share is part of the label because two cases use the strategy "custom" and
        // would otherwise look the same in a failure message.
        SCOPED_TRACE(c.strategy + " " + std::to_string(c.stock));
        SimulationOptions o = options(c.strategy);
        // Creation has to apply the strategy regardless of this switch; otherwise the expected
        // splits would still show the original holdings.
        o.rebalance_every_year = false;
        o.custom_stock = c.stock;
        o.custom_bonds = c.bonds;
        o.custom_cash = c.cash;
        const Simulation sim(o);
        expect_buckets(create_sim_portfolio(HUSBAND, sim, strategy_run(sim)), c.expected);
    }
}

// Uses "none" so that no reallocation interferes: the 50000 house is either carried over whole or
// dropped to zero when the buckets are created.
TEST(CreateSimPortfolio, RealEstateTakesPartOnlyWhenIncluded) {
    SimulationOptions o = options("none");
    o.include_realestate = true;
    const Simulation with(o);
    EXPECT_EQ(create_sim_portfolio(HUSBAND, with, strategy_run(with)).re_post, 50000.0);
    o.include_realestate = false;
    const Simulation without(o);
    EXPECT_EQ(create_sim_portfolio(HUSBAND, without, strategy_run(without)).re_post, 0.0);
}

TEST(CreateSimPortfolio, MaintainCurrentAllocationMovesEveryHeldGroupToTheHouseholdTargets) {
    const Simulation sim(options("maintain-current-allocation"));
    const RunContext run = strategy_run(sim);
    const PortfolioState h = create_sim_portfolio(HUSBAND, sim, run);
    const PortfolioState w = create_sim_portfolio(WIFE, sim, run);

    // Targets come from the household as a whole, so the husband's pre-tax 100000 is split by
    // 50000, 25000 and 29000 over 104000 rather than by his own 50/25/25 mix.
    const double eq = 50000.0 / 104000.0;
    const double bd = 25000.0 / 104000.0;
    const double cs = 29000.0 / 104000.0;
    expect_buckets(h, {100000.0 * eq, 100000.0 * bd, 100000.0 * cs, 2000.0 * eq, 2000.0 * bd,
                       2000.0 * cs, 0.0});
    // Her pre-tax group is empty and stays at zero, while her 2000 of after-tax cash is spread
    // over all three classes by the same household shares.
    expect_buckets(w, {0.0, 0.0, 0.0, 2000.0 * eq, 2000.0 * bd, 2000.0 * cs, 0.0});
}

TEST(CreateSimPortfolio, MaintainCurrentAllocationNeedsTheHouseholdTargets) {
    const Simulation sim(options("maintain-current-allocation"));
    RunContext run;
    // A try block is used instead of EXPECT_THROW because the message is checked too: it names the
    // call that has to come first.
    try {
        prepare_allocation_strategy(sim, run);
        ADD_FAILURE() << "a strategy without its targets was prepared";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "household allocation targets are not set: "
                               "compute_household_allocation_targets must run first");
    }
    // Without a prepared strategy neither the buckets nor a rebalance can be made.
    PortfolioState port = state({1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0});
    // Both calls must fail with the same message, using the run left behind by the failed
    // preparation. That also shows the failed attempt did not leave a strategy in place.
    for (int call = 0; call < 2; ++call) {
        try {
            if (call == 0) {
                create_sim_portfolio(HUSBAND, sim, run);
            } else {
                rebalance(port, run);
            }
            ADD_FAILURE() << "call " << call << " did not fail";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "allocation strategy is not set: "
                                   "prepare_allocation_strategy must run first");
        }
    }
}

TEST(CreateSimPortfolio, DontRebalanceKeepsTheHoldingsAndRemembersEachGroupsShares) {
    const Simulation sim(options("dont-rebalance"));
    const RunContext run = strategy_run(sim);
    const PortfolioState h = create_sim_portfolio(HUSBAND, sim, run);
    expect_buckets(h, {50000.0, 25000.0, 25000.0, 0.0, 0.0, 2000.0, 0.0});
    // Shares are kept per tax group: 50000 of 100000 gives 0.5 before tax, while after tax the
    // 2000 is all cash, giving 1.0. A later rebalance returns to these shares.
    EXPECT_EQ(h.eq_ratio_pre, 0.5);
    EXPECT_EQ(h.bd_ratio_pre, 0.25);
    EXPECT_EQ(h.cs_ratio_pre, 0.25);
    EXPECT_EQ(h.eq_ratio_post, 0.0);
    EXPECT_EQ(h.bd_ratio_post, 0.0);
    EXPECT_EQ(h.cs_ratio_post, 1.0);

    const PortfolioState w = create_sim_portfolio(WIFE, sim, run);
    // An empty group has no mix to remember, so its shares stay zero. Dividing by its zero total
    // would give NaN, which would fail this comparison.
    EXPECT_EQ(w.eq_ratio_pre + w.bd_ratio_pre + w.cs_ratio_pre, 0.0);
    EXPECT_EQ(w.cs_ratio_post, 1.0);
}

TEST(CreateEmptySimPortfolio, HoldsNothing) {
    const PortfolioState empty = create_empty_sim_portfolio(Simulation(options("50-30-20")));
    expect_buckets(empty, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
}

// --- Returns and fund expenses ----------------------------------------------------------------

TEST(ApplyReturnsAndFundExpenses, GrowsTheBucketsThenChargesTheLiquidOnes) {
    struct Case {
        const char* name;
        Buckets start;
        double eq, bd, cs, re, fund_expense;
        Buckets expected;
        double charged;
    };
    const std::vector<Case> cases = {
        {"real estate pays no fund expense",
         {100000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 50000.0},
         0.10,
         0.0,
         0.0,
         0.02,
         0.005,
         {109450.0, 0.0, 0.0, 0.0, 0.0, 0.0, 51000.0},
         550.0},
        {"each class grows by its own return",
         {1000.0, 2000.0, 3000.0, 4000.0, 5000.0, 6000.0, 7000.0},
         0.10,
         0.05,
         0.02,
         0.03,
         0.0,
         {1100.0, 2100.0, 3060.0, 4400.0, 5250.0, 6120.0, 7210.0},
         0.0},
        {"fund expense on every liquid bucket",
         {1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0},
         0.0,
         0.0,
         0.0,
         0.0,
         0.01,
         {990.0, 990.0, 990.0, 990.0, 990.0, 990.0, 1000.0},
         60.0},
        {"a loss beyond 100 % empties only the post-tax buckets",
         {1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0},
         -1.5,
         0.0,
         0.0,
         -1.5,
         0.0,
         {-500.0, 1000.0, 1000.0, 0.0, 1000.0, 1000.0, -500.0},
         0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortfolioState port = state(c.start);
        const double charged =
            apply_returns_and_fund_expenses(port, c.eq, c.bd, c.cs, c.re, c.fund_expense);
        expect_buckets(port, c.expected);
        EXPECT_DOUBLE_EQ(charged, c.charged);
    }
}

// --- Yearly rebalance -------------------------------------------------------------------------

TEST(Rebalance, FixedSharesReallocateEachHeldGroupAndNeverRealEstate) {
    const Buckets drifted{60000.0, 30000.0, 10000.0, 3000.0, 0.0, 1000.0, 40000.0};
    struct Case {
        std::string strategy;
        Buckets start;
        Buckets expected;
    };
    const std::vector<Case> cases = {
        {"50-30-20", drifted, {50000.0, 30000.0, 20000.0, 2000.0, 1200.0, 800.0, 40000.0}},
        {"30-30-40", drifted, {30000.0, 30000.0, 40000.0, 1200.0, 1200.0, 1600.0, 40000.0}},
        {"70-20-10", drifted, {70000.0, 20000.0, 10000.0, 2800.0, 800.0, 400.0, 40000.0}},
        {"custom", drifted, {25000.0, 25000.0, 50000.0, 1000.0, 1000.0, 2000.0, 40000.0}},
        {"maintain-current-allocation",
         drifted,
         {50000.0, 25000.0, 25000.0, 2000.0, 1000.0, 1000.0, 40000.0}},
        {"50-30-20",
         {-500.0, 100.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {-500.0, 100.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strategy);
        SimulationOptions o = options(c.strategy);
        o.custom_stock = 0.25;
        o.custom_bonds = 0.25;
        o.custom_cash = 0.5;
        const Simulation sim(o);
        RunContext run;
        // Targets are written directly instead of being computed from a household, which gives
        // round expected numbers. They must be in place before the strategy is prepared, and only
        // the maintain-current-allocation case is expected to follow them.
        run.household_eq_target = 0.5;
        run.household_bd_target = 0.25;
        run.household_cs_target = 0.25;
        prepare_allocation_strategy(sim, run);
        PortfolioState port = state(c.start);
        rebalance(port, run);
        expect_buckets(port, c.expected);
    }
}

TEST(Rebalance, DontRebalanceReturnsEachGroupToTheSharesItStartedWith) {
    SimulationOptions o = options("dont-rebalance");
    o.rebalance_every_year = true;
    const Simulation sim(o);
    const RunContext run = strategy_run(sim);
    PortfolioState port = create_sim_portfolio(HUSBAND, sim, run);
    // Equities grow from 50000 to 60000, bringing the pre-tax group to 110000. Going back to the
    // starting 0.5, 0.25 and 0.25 gives 55000, 27500 and 27500.
    apply_returns_and_fund_expenses(port, 0.20, 0.0, 0.0, 0.0, 0.0);
    rebalance(port, run);
    expect_buckets(port, {55000.0, 27500.0, 27500.0, 0.0, 0.0, 2000.0, 0.0});
}

// With no opening balance there are no shares to return to, so the first rebalance that finds
// money in the group records its mix at that moment. The 5000 surplus went into after-tax
// equities, which makes that mix all equities.
TEST(Rebalance, DontRebalanceFixesTheSharesOfAnEmptyGroupWhenItFirstHoldsMoney) {
    const Simulation sim(options("dont-rebalance"));
    const RunContext run = strategy_run(sim);
    PortfolioState port = create_sim_portfolio(NOTHING, sim, run);
    apply_net_income_single(port, 5000.0);
    rebalance(port, run);
    expect_buckets(port, {0.0, 0.0, 0.0, 5000.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(port.eq_ratio_post, 1.0);

    // Cash added afterwards must not alter the recorded shares. The rebalance moves this 1000 into
    // equities, giving 6000, instead of adopting a new mix of 5000 to 1000.
    port.cs_post = 1000.0;
    rebalance(port, run);
    expect_buckets(port, {0.0, 0.0, 0.0, 6000.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(port.eq_ratio_post, 1.0);
    EXPECT_EQ(port.cs_ratio_post, 0.0);
}

TEST(Rebalance, UnknownStrategyWritesALineAndChangesNothing) {
    const Buckets start{60000.0, 30000.0, 10000.0, 3000.0, 0.0, 1000.0, 40000.0};
    // Strategy names are matched exactly, so "Custom" with a capital is not "custom". Preparing an
    // unknown name does not throw; it shows only when rebalance runs.
    for (const std::string strategy : {"none", "Custom", ""}) {
        SCOPED_TRACE(strategy);
        const Simulation sim(options(strategy));
        const RunContext run = strategy_run(sim);
        PortfolioState port = state(start);
        // Created after the strategy is prepared so that only the output of rebalance is compared.
        // Being local to the loop body, it restores std::cout before the next name is tried.
        CoutCapture console;
        rebalance(port, run);
        EXPECT_EQ(console.text(), "Bad, bad, bad in rebalance\n");
        expect_buckets(port, start);
    }
}

// --- Investment income ------------------------------------------------------------------------

TEST(InvestmentIncome, PaysTheYieldsOnTheAfterTaxBucketsOnly) {
    struct Case {
        const char* name;
        bool couple;
        Buckets h, w;
        InvestmentIncome expected;
    };
    const std::vector<Case> cases = {
        {"dividends on after-tax equities",
         true,
         {500000.0, 100000.0, 100000.0, 100000.0, 0.0, 0.0, 300000.0},
         {},
         {0.0, 0.0, 1500.0, 1500.0, 1500.0, 0.0}},
        {"a couple adds both persons",
         true,
         {0.0, 0.0, 0.0, 100000.0, 50000.0, 10000.0, 0.0},
         {0.0, 0.0, 0.0, 20000.0, 0.0, 5000.0, 0.0},
         {2000.0, 300.0, 1800.0, 4100.0, 3700.0, 400.0}},
        {"the wife counts only when enabled",
         false,
         {0.0, 0.0, 0.0, 100000.0, 50000.0, 10000.0, 0.0},
         {0.0, 0.0, 0.0, 20000.0, 0.0, 5000.0, 0.0},
         {2000.0, 200.0, 1500.0, 3700.0, 3700.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Simulation sim(options("none", c.couple));
        RunContext run;
        run._post_tax_equity_dividend_yield = 0.015;
        run._post_tax_bond_interest_yield = 0.04;
        run._post_tax_cash_interest_yield = 0.02;
        const InvestmentIncome income =
            estimate_household_post_tax_income_components(state(c.h), state(c.w), sim, run);
        EXPECT_DOUBLE_EQ(income.bond_interest, c.expected.bond_interest);
        EXPECT_DOUBLE_EQ(income.cash_interest, c.expected.cash_interest);
        EXPECT_DOUBLE_EQ(income.qualified_dividends, c.expected.qualified_dividends);
        EXPECT_DOUBLE_EQ(income.household_total, c.expected.household_total);
        EXPECT_DOUBLE_EQ(income.husband_total, c.expected.husband_total);
        EXPECT_DOUBLE_EQ(income.wife_total, c.expected.wife_total);
    }
}

TEST(InvestmentIncome, AbsentYieldsPayNothing) {
    const Simulation sim(options("none"));
    // No yield is assigned, and the estimate must treat that as zero income even though each
    // after-tax bucket holds money.
    const RunContext run;
    const PortfolioState port = state({0.0, 0.0, 0.0, 1000.0, 1000.0, 1000.0, 0.0});
    const InvestmentIncome income =
        estimate_household_post_tax_income_components(port, port, sim, run);
    EXPECT_EQ(income.household_total, 0.0);
    EXPECT_EQ(income.husband_total, 0.0);
    EXPECT_EQ(income.wife_total, 0.0);
}

TEST(InvestmentIncome, RoundingDustBelowZeroIsReportedAsZero) {
    const Simulation sim(options("none", false));
    RunContext run;
    // A yield of -100 % is a device to turn a tiny positive balance into an equally tiny negative
    // income, giving exact control over the size of the rounding dust.
    run._post_tax_cash_interest_yield = -1.0;
    const PortfolioState empty = state({});

    const InvestmentIncome dust = estimate_household_post_tax_income_components(
        state({0.0, 0.0, 0.0, 0.0, 0.0, 1e-13, 0.0}), empty, sim, run);
    EXPECT_EQ(dust.cash_interest, 0.0);
    EXPECT_EQ(dust.household_total, 0.0);
    // The clean-up applies to the class amounts and the household total but not to the per-person
    // total, which keeps its raw -1e-13.
    EXPECT_EQ(dust.husband_total, -1e-13);

    // A negative amount of 1e-11 is large enough to be reported as it is, so the cut-off lies
    // between this value and 1e-13. Real losses must not be hidden as dust.
    const InvestmentIncome loss = estimate_household_post_tax_income_components(
        state({0.0, 0.0, 0.0, 0.0, 0.0, 1e-11, 0.0}), empty, sim, run);
    EXPECT_EQ(loss.cash_interest, -1e-11);
    EXPECT_EQ(loss.household_total, -1e-11);
}

// --- 401(k) deposits --------------------------------------------------------------------------

TEST(PreTaxContribution, FollowsThePreTaxMixOrSplitsInThirds) {
    struct Case {
        const char* name;
        Buckets start;
        double amount;
        Buckets expected;
    };
    const std::vector<Case> cases = {
        {"empty pre-tax buckets take a third each",
         {0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 4.0},
         3000.0,
         {1000.0, 1000.0, 1000.0, 1.0, 2.0, 3.0, 4.0}},
        {"held pre-tax buckets keep their mix",
         {50000.0, 25000.0, 25000.0, 1.0, 2.0, 3.0, 4.0},
         3000.0,
         {51500.0, 25750.0, 25750.0, 1.0, 2.0, 3.0, 4.0}},
        {"nothing to deposit",
         {50000.0, 25000.0, 25000.0, 1.0, 2.0, 3.0, 4.0},
         0.0,
         {50000.0, 25000.0, 25000.0, 1.0, 2.0, 3.0, 4.0}},
        {"a negative amount is not a withdrawal",
         {50000.0, 25000.0, 25000.0, 1.0, 2.0, 3.0, 4.0},
         -3000.0,
         {50000.0, 25000.0, 25000.0, 1.0, 2.0, 3.0, 4.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortfolioState port = state(c.start);
        apply_pre_tax_contribution(port, c.amount);
        expect_buckets(port, c.expected);
    }
}

// --- A year's net cash ------------------------------------------------------------------------

TEST(NetIncomeSingle, DepositsSurplusAndDrawsDeficitAfterTaxFirst) {
    struct Case {
        const char* name;
        Buckets start;
        double net_cash;
        Buckets expected;
        CashFlowResult result;
    };
    const std::vector<Case> cases = {
        {"surplus goes to after-tax equities",
         {10.0, 20.0, 30.0, 100.0, 200.0, 300.0, 400.0},
         10000.0,
         {10.0, 20.0, 30.0, 10100.0, 200.0, 300.0, 400.0},
         {}},
        {"after-tax buckets give up the same fraction",
         {10000.0, 0.0, 0.0, 3000.0, 1000.0, 0.0, 0.0},
         -2000.0,
         {10000.0, 0.0, 0.0, 1500.0, 500.0, 0.0, 0.0},
         {2000.0, 0.0, 0.0}},
        {"pre-tax buckets cover what after-tax cannot",
         {10000.0, 0.0, 10000.0, 3000.0, 1000.0, 0.0, 0.0},
         -8000.0,
         {8000.0, 0.0, 8000.0, 0.0, 0.0, 0.0, 0.0},
         {4000.0, 4000.0, 0.0}},
        {"a deficit beyond all holdings leaves real estate",
         {10000.0, 5000.0, 5000.0, 2000.0, 1000.0, 1000.0, 60000.0},
         -50000.0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 60000.0},
         {4000.0, 20000.0, 26000.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortfolioState port = state(c.start);
        // The call changes port while its result is being checked, so the bucket comparison has to
        // come afterwards.
        expect_result(apply_net_income_single(port, c.net_cash), c.result);
        expect_buckets(port, c.expected);
    }
}

// Deficits treat the couple as one pool per tax group: her after-tax 1000 is spent before his
// pre-tax money, which then covers the other 2000 of a 3000 deficit. A surplus ignores holdings
// and adds half to each person's after-tax equities. Beyond all holdings, 2000 after-tax and 4000
// pre-tax leave 4000 of 10000 uncovered.
TEST(NetIncomeCouple, SplitsSurplusEvenlyAndDrawsDeficitInProportion) {
    struct Case {
        const char* name;
        Buckets h, w;
        double net_cash;
        Buckets h_expected, w_expected;
        CashFlowResult result;
    };
    const std::vector<Case> cases = {
        {"surplus in halves, whoever earned it",
         {0.0, 0.0, 0.0, 100.0, 0.0, 0.0, 0.0},
         {0.0, 0.0, 0.0, 0.0, 0.0, 50.0, 0.0},
         10000.0,
         {0.0, 0.0, 0.0, 5100.0, 0.0, 0.0, 0.0},
         {0.0, 0.0, 0.0, 5000.0, 0.0, 50.0, 0.0},
         {}},
        {"every after-tax bucket keeps the same share",
         {7000.0, 0.0, 0.0, 2000.0, 2000.0, 0.0, 0.0},
         {0.0, 0.0, 0.0, 0.0, 1000.0, 1000.0, 0.0},
         -3000.0,
         {7000.0, 0.0, 0.0, 1000.0, 1000.0, 0.0, 0.0},
         {0.0, 0.0, 0.0, 0.0, 500.0, 500.0, 0.0},
         {3000.0, 0.0, 0.0}},
        {"a person without holdings in a group is skipped",
         {10000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {0.0, 0.0, 0.0, 1000.0, 0.0, 0.0, 0.0},
         -3000.0,
         {8000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {1000.0, 2000.0, 0.0}},
        {"a deficit beyond all holdings leaves real estate",
         {1000.0, 1000.0, 0.0, 500.0, 0.0, 500.0, 30000.0},
         {0.0, 0.0, 2000.0, 0.0, 1000.0, 0.0, 20000.0},
         -10000.0,
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 30000.0},
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 20000.0},
         {2000.0, 4000.0, 4000.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortfolioState h = state(c.h);
        PortfolioState w = state(c.w);
        // Both states are modified in place, while the single result reports the amounts for the
        // household together, not per person.
        expect_result(apply_net_income_couple(h, w, c.net_cash), c.result);
        expect_buckets(h, c.h_expected);
        expect_buckets(w, c.w_expected);
    }
}

} // namespace
