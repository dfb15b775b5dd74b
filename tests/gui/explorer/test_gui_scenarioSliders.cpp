/*
 * Checks the slider panel and the snapshots it works on without a controller or main window. A
 * test adjusts the household, calls build() to take fresh snapshots and make a panel over them,
 * moves sliders, and calls apply() to carry the values into the snapshots. Ages, the market
 * adjustment and the expense or withdrawal value reach the snapshots as soon as a slider moves,
 * whereas inflation and the start of Social Security wait for apply(), which also writes the
 * coloured dashboard lines. The household itself is an input throughout and is not written.
 */
#include "gui/explorer/gui_scenarioSliders.h"
#include "gui/explorer/gui_scenarioSnapshots.h"
#include "gui/guiTestSupport.h"
#include "gui/widgets/tooltip.h"
#include "sim/runs/runRequest.h"
#include "support/applicationStateFixtures.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <memory>
#include <string>
#include <vector>

namespace {

using gui_utils::ContinuousSlider;

// Puts each kind of holding into one tax bucket and leaves the others at zero. The mix adds both
// buckets of a kind, so a test can give three totals and read the shares directly from them.
Portfolio holdings(double equity, double bonds, double cash) {
    return Portfolio{.equity_pre = equity,
                     .equity_post = 0.0,
                     .bond_pre = 0.0,
                     .bond_post = bonds,
                     .cash_pre = cash,
                     .cash_post = 0.0,
                     .real_estate = 0.0};
}

// A household with known ages and holdings; the second person on.
ApplicationState explorer_state() {
    // The holdings are chosen for round shares: stocks 40000 + 20000 = 60000, bonds 20000 + 10000
    // = 30000 and cash 5000 + 5000 = 10000, together 100000 and so 60 / 30 / 10. If the real
    // estate were counted, these shares would come out far smaller.
    ApplicationState state = test_application_state();
    state.mode = "Advanced";
    state.husband.retire_age = 65;
    state.wife.retire_age = 63;
    state.husband_portfolio = holdings(40000.0, 20000.0, 5000.0);
    state.wife_portfolio = holdings(20000.0, 10000.0, 5000.0);
    state.husband_portfolio.real_estate = 250000.0; // never part of the mix
    state.market.inflation = 2.8;
    state.simulation_settings.fund_expense = 0.5;
    return state;
}

// The panel as the controller builds it: over fresh snapshots of the state.
class SlidersTest : public ::testing::Test {
protected:
    // The order of the members matters: the snapshots are built from the state, so the state comes
    // first. The panel writes into the snapshots and is declared last, so it is destroyed before
    // they are.
    ApplicationState state = explorer_state();
    ScenarioSnapshotSet snapshots = scenario_snapshots::_build_snapshots_from_truth(state);
    std::unique_ptr<ScenarioSlidersFrame> frame;

    // May be called again within a test after the state has been changed. It takes new snapshots,
    // so values written by an earlier panel do not carry over, and the panel is told of the wife
    // only when the second person is on.
    void build() {
        snapshots = scenario_snapshots::_build_snapshots_from_truth(state);
        const bool show_wife = state.simulation_controls.enable_second_person;
        frame = std::make_unique<ScenarioSlidersFrame>(state, snapshots, show_wife, state.husband,
                                                       show_wife ? &state.wife : nullptr);
    }

    QString label(const char* name) const {
        auto* found = frame->findChild<QLabel*>(QString::fromLatin1(name) + "_label");
        return found != nullptr ? found->text() : QStringLiteral("<no label>");
    }

    // The step the controller performs before a recomputation: it reads the panel's values and the
    // live household and writes into the snapshots. Tests call it by hand in order to look at the
    // snapshots before and after.
    void apply() {
        scenario_snapshots::_apply_slider_values_to_snapshots(frame->values(), state, snapshots);
    }

    // The colours of the spans of a dashboard line.
    std::vector<std::string> colours(std::size_t line) const {
        std::vector<std::string> result;
        // at() throws for a line that does not exist, which fails the test instead of reading past
        // the end. A span without a colour gives an empty string, so it cannot pass for black.
        for (const AnnotationSpan& span : snapshots.retirement.annotation_strings.at(line)) {
            result.push_back(span.color.value_or(""));
        }
        return result;
    }
    // Joins the spans of a line, so the wording can be checked as the reader sees it, apart from
    // how the line is cut into coloured pieces.
    std::string text(std::size_t line) const {
        std::string result;
        for (const AnnotationSpan& span : snapshots.retirement.annotation_strings.at(line)) {
            result += span.text.value_or("");
        }
        return result;
    }
};

// ---------------------------------------------------------------------------------------------
// Snapshots

TEST(ScenarioSnapshots, AreCopiesOfTheHouseholdWithTheApplicationsInflationAndFundExpense) {
    ApplicationState state = explorer_state();
    state.mode = "Basic"; // the explorer's copies are never masked
    state.market.inflation = 3.1;
    state.simulation_settings.fund_expense = 0.35;
    const ScenarioSnapshotSet snapshots = scenario_snapshots::_build_snapshots_from_truth(state);

    expect_same_person(snapshots.persons.husband, state.husband);
    ASSERT_TRUE(snapshots.persons.wife);
    expect_same_person(*snapshots.persons.wife, state.wife);
    expect_same_portfolio(snapshots.portfolios.husband, state.husband_portfolio);
    ASSERT_TRUE(snapshots.portfolios.wife);
    expect_same_portfolio(*snapshots.portfolios.wife, state.wife_portfolio);
    EXPECT_EQ(snapshots.retirement.inflation, 3.1);
    EXPECT_EQ(snapshots.retirement.fund_expense, 0.35);
    // 100 percent leaves the historical data as it is. The two scenario values below it are unset
    // at this stage, which means that no slider has replaced the household's spending rule.
    EXPECT_EQ(snapshots.retirement.historical_data_multiplier, 100.0);
    EXPECT_FALSE(snapshots.retirement.scenario_expense_multiplier);
    EXPECT_FALSE(snapshots.retirement.scenario_withdraw_pct);

    // With the second person off, the wife is left out of both the persons and the portfolios,
    // although the state still holds her data.
    state.simulation_controls.enable_second_person = false;
    const ScenarioSnapshotSet single = scenario_snapshots::_build_snapshots_from_truth(state);
    EXPECT_FALSE(single.persons.wife);
    EXPECT_FALSE(single.portfolios.wife);
}

TEST(ScenarioSnapshots, StartingMixRoundsEachShareOnItsOwn) {
    struct Case {
        const char* name;
        Portfolio husband;
        std::optional<Portfolio> wife;
        PortfolioPercents expected;
    };
    // In the first case stocks are 25000 + 5000 + 30000 = 60000, bonds 10000 + 20000 = 30000 and
    // cash 2500 + 2500 + 5000 = 10000, with real estate left out. In the second, 1 of 8 is 12.5
    // percent and rounds to the even 12, so the sum is 99. Three equal parts give 33 each, with
    // nothing added to reach 100. Empty holdings count as all cash, which avoids dividing by zero.
    const std::vector<Case> cases = {
        {"split over persons and tax kinds",
         Portfolio{.equity_pre = 25000.0,
                   .equity_post = 5000.0,
                   .bond_pre = 0.0,
                   .bond_post = 10000.0,
                   .cash_pre = 2500.0,
                   .cash_post = 2500.0,
                   .real_estate = 400000.0},
         Portfolio{.equity_pre = 0.0,
                   .equity_post = 30000.0,
                   .bond_pre = 20000.0,
                   .bond_post = 0.0,
                   .cash_pre = 0.0,
                   .cash_post = 5000.0,
                   .real_estate = 0.0},
         {60.0, 30.0, 10.0}},
        {"ties go to even", holdings(1.0, 1.0, 6.0), std::nullopt, {12.0, 12.0, 75.0}},
        {"a sum of 99 stays", holdings(1.0, 1.0, 1.0), std::nullopt, {33.0, 33.0, 33.0}},
        {"no liquid holdings", holdings(0.0, 0.0, 0.0), std::nullopt, {0.0, 0.0, 100.0}},
    };
    for (const Case& c : cases) {
        // The function sees the two portfolios and no names or ages; a husband without a wife is
        // passed with an empty optional.
        const PortfolioPercents mix =
            scenario_snapshots::_compute_initial_portfolio_percents({c.husband, c.wife});
        EXPECT_EQ(mix.stocks, c.expected.stocks) << c.name;
        EXPECT_EQ(mix.bonds, c.expected.bonds) << c.name;
        EXPECT_EQ(mix.cash, c.expected.cash) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// The panel

TEST_F(SlidersTest, NineCellsWithTheirRangesLabelsAndTooltips) {
    build();
    // One expected cell: the name from which the slider and label names are formed, its place in
    // the grid, the ends of its range, and its texts for the household of explorer_state().
    struct Cell {
        const char* name;
        int row;
        int column;
        double from;
        double to;
        const char* label;
        const char* tooltip;
    };
    const std::vector<Cell> cells = {
        {"tmp_ret_age_h", 0, 0, 55, 75, "Husband Retirement Age: 65",
         "Adjust the husband's retirement age for the simulation. This affects retirement date "
         "and scales Social Security appropriately. Pensions/annuity amounts are not changed."},
        {"tmp_ret_age_w", 1, 0, 55, 75, "Wife Retirement Age: 63",
         "Adjust the wife's retirement age for the simulation. This affects retirement date and "
         "scales Social Security appropriately. Pensions/annuity amounts are not changed."},
        {"inflation_value", 2, 0, 0, 10, "Inflation Rate (%): 2.8",
         "Set a hypothetical annual inflation rate (%) for the simulation."},
        {"fund_expense_value", 0, 1, 0, 5, "Fund Expenses (%): 0.50",
         "Set the annual fund expense ratio (%) applied to investments in the simulation."},
        {"market_adjustment_percent", 1, 1, 50, 200, "Hypothetical Market Adjustment: 100%",
         "Scale historical return assumptions to explore better/worse periods."},
        {"dynamic_value", 2, 1, 50, 150, "Expense Multiplier: 100%",
         "Adjusts either withdrawal percentage or expense multiplier depending on Retirement "
         "mode."},
        {"stocks_percent", 0, 2, 0, 100, "Percent Stock: 60%",
         "Adjust stock percentage in the combined portfolio."},
        {"bonds_percent", 1, 2, 0, 100, "Percent Bonds: 30%",
         "Adjust bond percentage in the combined portfolio."},
        {"cash_percent", 2, 2, 0, 100, "Percent Cash (calculated): 10%",
         "Cash = 100% - (Stock % + Bonds %)."},
    };
    EXPECT_EQ(frame->caption()->text(),
              QStringLiteral("Scenario assumptions for educational exploration only.\nThese "
                             "settings do not change saved data"));
    for (const Cell& cell : cells) {
        const QString name = QString::fromLatin1(cell.name);
        auto* slider = frame->findChild<ContinuousSlider*>(name + "_slider");
        ASSERT_NE(slider, nullptr) << cell.name;
        EXPECT_EQ(slider->from(), cell.from) << cell.name;
        EXPECT_EQ(slider->to(), cell.to) << cell.name;
        EXPECT_EQ(slider->orientation(), Qt::Horizontal) << cell.name;
        EXPECT_EQ(label(cell.name), QString::fromUtf8(cell.label)) << cell.name;
        const Tooltip* tip = Tooltip::of(slider);
        ASSERT_NE(tip, nullptr) << cell.name;
        EXPECT_EQ(tip->text(), QString::fromUtf8(cell.tooltip)) << cell.name;
        EXPECT_EQ(tip->font().family(), QStringLiteral("Arial")) << cell.name;
        EXPECT_EQ(tip->font().pointSize(), 11) << cell.name;
        // Cash is what the other two shares leave over, so its slider shows a result and must not
        // accept input. It is the one cell of the nine that is disabled.
        EXPECT_EQ(slider->isEnabled(), name != "cash_percent") << cell.name;
        const QLayoutItem* item = frame->grid()->itemAtPosition(cell.row, cell.column);
        ASSERT_NE(item, nullptr) << cell.name;
        // The grid holds a container for each cell and not the slider itself, so the test asks
        // whether the slider lies anywhere inside the widget at that place.
        EXPECT_TRUE(item->widget()->isAncestorOf(slider)) << cell.name;
    }
}

TEST_F(SlidersTest, WithoutTheSecondPersonTheWifeCellStaysEmpty) {
    state.simulation_controls.enable_second_person = false;
    build();
    EXPECT_EQ(frame->wife_slider(), nullptr);
    // The place in the grid stays empty and the inflation cell keeps its row below it, so the rest
    // of the panel looks the same for one person and for two.
    EXPECT_EQ(frame->grid()->itemAtPosition(1, 0), nullptr);
    EXPECT_FALSE(frame->values().tmp_ret_age_w);
    apply();
    EXPECT_EQ(text(1), "Retirement Age: Husband 65");
}

TEST_F(SlidersTest, AgesKeepTheWholeNumberPartAndWriteTheSnapshot) {
    build();
    // The fraction is cut off, not rounded: 67.9 gives 67, because a person is 67 until the next
    // birthday. The snapshot has the new age at once, before any apply step.
    frame->husband_slider()->set_double_value(67.9);
    EXPECT_EQ(snapshots.persons.husband.retire_age, 67);
    EXPECT_EQ(frame->values().tmp_ret_age_h, 67);
    EXPECT_EQ(label("tmp_ret_age_h"), "Husband Retirement Age: 67");
    frame->wife_slider()->set_double_value(58.2);
    EXPECT_EQ(snapshots.persons.wife->retire_age, 58);
    EXPECT_EQ(label("tmp_ret_age_w"), "Wife Retirement Age: 58");
}

TEST_F(SlidersTest, AStartingValueOutsideTheRangeStaysUntilTheSliderMoves) {
    // 78 lies above the slider's range of 55 to 75. The panel must keep it, or merely opening the
    // explorer would change the plan; the handle can do no more than stand at its end until it is
    // moved.
    state.husband.retire_age = 78;
    build();
    ContinuousSlider* slider = frame->husband_slider();
    EXPECT_EQ(slider->double_value(), 78.0);
    EXPECT_EQ(slider->value(), slider->maximum()) << "the handle stands at the end";
    EXPECT_EQ(frame->values().tmp_ret_age_h, 78);
    EXPECT_EQ(label("tmp_ret_age_h"), "Husband Retirement Age: 78");

    slider->setValue(0); // the user drags the handle to the start
    // Position 0 is the start of the track, which stands for 55. From this move on the slider's
    // own range applies and the 78 is gone.
    EXPECT_EQ(frame->values().tmp_ret_age_h, 55);
    EXPECT_EQ(snapshots.persons.husband.retire_age, 55);
}

// ---------------------------------------------------------------------------------------------
// Ages at death

// The row of the ages at death is there only when the ages entered decide the lifespans, and
// the wife's cell only for a couple.
TEST_F(SlidersTest, AgeAtDeathCellsOnlyWithAgesEntered) {
    struct Case {
        const char* lifespans;
        bool couple;
        bool husband_cell;
        bool wife_cell;
    };
    // The first two cases differ only in the couple, the last two only in how the lifespans are
    // found. For a couple whose lifespans are not entered, neither cell may appear, even though
    // the state may hold ages at death.
    const std::vector<Case> cases = {
        {"Ages entered", true, true, true},
        {"Ages entered", false, true, false},
        {"Through the horizon", true, false, false},
        {"Drawn from the life table", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lifespans) + (c.couple ? ", couple" : ", single"));
        // The state is set up anew for each case, so that the settings of one case cannot leak
        // into the next.
        state = explorer_state();
        state.simulation_controls.lifespans = c.lifespans;
        state.simulation_controls.enable_second_person = c.couple;
        build();
        EXPECT_EQ(frame->husband_death_slider() != nullptr, c.husband_cell);
        EXPECT_EQ(frame->wife_death_slider() != nullptr, c.wife_cell);
        // The cells are checked in the grid as well as by their sliders: row 3 lies below the nine
        // standard cells, with the husband in column 0 and the wife in column 1.
        EXPECT_EQ(frame->grid()->itemAtPosition(3, 0) != nullptr, c.husband_cell);
        EXPECT_EQ(frame->grid()->itemAtPosition(3, 1) != nullptr, c.wife_cell);
        if (c.husband_cell) {
            EXPECT_TRUE(frame->grid()->itemAtPosition(3, 0)->widget()->isAncestorOf(
                frame->husband_death_slider()));
        }
    }
}

TEST_F(SlidersTest, AgeAtDeathRunsFromTheCurrentAgeTo119AndWritesTheSnapshotAtOnce) {
    state.simulation_controls.lifespans = "Ages entered";
    state.husband.death_age = 88;
    // The wife's age at death is cleared on purpose, to show how the panel presents a person
    // without one beside a person who has one.
    state.wife.death_age.reset();
    build();
    ContinuousSlider* husband = frame->husband_death_slider();
    ContinuousSlider* wife = frame->wife_death_slider();
    ASSERT_NE(husband, nullptr);
    ASSERT_NE(wife, nullptr);
    EXPECT_EQ(husband->from(), static_cast<double>(state.husband.age));
    EXPECT_EQ(wife->from(), static_cast<double>(state.wife.age));
    EXPECT_EQ(husband->to(), 119.0);
    EXPECT_EQ(wife->to(), 119.0);
    EXPECT_EQ(husband->double_value(), 88.0);
    EXPECT_EQ(label("tmp_death_age_h"), "Husband Age at Death: 88");
    // Without an entered age the wife lives through the horizon until her slider moves.
    EXPECT_EQ(wife->double_value(), 119.0);
    EXPECT_EQ(label("tmp_death_age_w"), "Wife Age at Death: through the horizon");
    // The handle stands at 119 for want of a better place, but that must not be taken as an
    // entered age: the snapshot stays empty, so the run still treats her as living through the
    // horizon.
    EXPECT_FALSE(snapshots.persons.wife->death_age);

    // Watched from here on, after the panel is built, so that setting the starting values is not
    // counted as a change.
    QSignalSpy written(frame.get(), &ScenarioSlidersFrame::value_written);
    husband->set_double_value(75.8);
    EXPECT_EQ(snapshots.persons.husband.death_age, 75);
    EXPECT_EQ(label("tmp_death_age_h"), "Husband Age at Death: 75");
    EXPECT_EQ(written.count(), 1);
    // 75.8 and 75.2 both stand for the age 75. Announcing the second would have the controller
    // recompute the whole scenario for an unchanged plan.
    husband->set_double_value(75.2);
    EXPECT_EQ(written.count(), 1) << "the same whole age is no change";
    wife->set_double_value(92.0);
    EXPECT_EQ(snapshots.persons.wife->death_age, 92);
    EXPECT_EQ(label("tmp_death_age_w"), "Wife Age at Death: 92");
    EXPECT_EQ(written.count(), 2);
}

TEST_F(SlidersTest, LabelsFollowTheSlidersAndTheSnapshotRecordTakesItsValues) {
    build();
    // The labels shorten their numbers in different ways. 4.25 is a tie and goes to the even 4.2,
    // and 1.005 is stored slightly below its decimal value and so shows 1.00. The market value is
    // cut to 87 and padded to three places, hence the two spaces in its text.
    frame->inflation_slider()->set_double_value(4.25);
    frame->fund_expense_slider()->set_double_value(1.005);
    frame->market_slider()->set_double_value(87.6);
    frame->dynamic_slider()->set_double_value(125.0);
    EXPECT_EQ(label("inflation_value"), "Inflation Rate (%): 4.2");
    EXPECT_EQ(label("fund_expense_value"), "Fund Expenses (%): 1.00");
    EXPECT_EQ(label("market_adjustment_percent"), "Hypothetical Market Adjustment:  87%");
    EXPECT_EQ(label("dynamic_value"), "Expense Multiplier: 125%");
    // The snapshot keeps the exact 87.6 although the label shows 87, so the run uses what the
    // slider holds. The expense value is stored as a factor, with 125 percent becoming 1.25.
    EXPECT_EQ(snapshots.retirement.historical_data_multiplier, 87.6);
    EXPECT_EQ(snapshots.retirement.scenario_expense_multiplier, 1.25);
    EXPECT_EQ(snapshots.retirement.inflation, 2.8) << "inflation waits for the apply step";
}

TEST_F(SlidersTest, StockShareMovesBondsAsideAndCashIsTheRest) {
    build(); // 60 / 30 / 10
    // Stocks at 80 leave room for 20, so the bonds give way from 30 to 20 and cash falls to 0. The
    // share being moved wins and the other one yields by just as much as is needed.
    frame->stocks_slider()->set_double_value(80.0);
    EXPECT_EQ(frame->bonds_slider()->double_value(), 20.0);
    EXPECT_EQ(frame->cash_slider()->double_value(), 0.0);
    EXPECT_EQ(label("bonds_percent"), "Percent Bonds: 20%");
    EXPECT_EQ(label("cash_percent"), "Percent Cash (calculated): 0%");

    // Moving stocks back does not restore the bonds: they stay at the 20 they were pushed to, and
    // the 20 set free go to cash.
    frame->stocks_slider()->set_double_value(60.0);
    EXPECT_EQ(frame->bonds_slider()->double_value(), 20.0);
    EXPECT_EQ(frame->cash_slider()->double_value(), 20.0);
    EXPECT_EQ(label("stocks_percent"), "Percent Stock: 60%");
    EXPECT_EQ(label("cash_percent"), "Percent Cash (calculated): 20%");
}

TEST_F(SlidersTest, BondShareMovesStocksAsideAndSharesShowRounded) {
    build(); // 60 / 30 / 10
    // 60 + 55.5 would be 115.5, so the stocks are pushed down to 100 - 55.5 = 44.5. The labels
    // round both halves to even, to 44 and 56, which happens to add up to 100 here.
    frame->bonds_slider()->set_double_value(55.5);
    EXPECT_EQ(frame->stocks_slider()->double_value(), 44.5);
    EXPECT_EQ(frame->cash_slider()->double_value(), 0.0);
    EXPECT_EQ(label("stocks_percent"), "Percent Stock: 44%") << "ties to even";
    EXPECT_EQ(label("bonds_percent"), "Percent Bonds: 56%") << "ties to even";

    frame->bonds_slider()->set_double_value(20.25);
    EXPECT_EQ(frame->cash_slider()->double_value(), 35.0) << "100 - 64.75, rounded";
    // The values handed on keep their fractions for stocks and bonds, while cash is a whole
    // number, so the three can miss 100 slightly: 44.5 + 20.25 + 35 is 99.75.
    const ScenarioSliderValues values = frame->values();
    EXPECT_EQ(values.stocks_percent, 44.5) << "the shares themselves are not rounded";
    EXPECT_EQ(values.bonds_percent, 20.25);
    EXPECT_EQ(values.cash_percent, 35.0);
}

TEST_F(SlidersTest, StartingMixOfTwelveTwelveSeventyFiveStartsCashAtSeventySix) {
    state.husband_portfolio = holdings(1.0, 1.0, 6.0);
    state.simulation_controls.enable_second_person = false;
    build();
    EXPECT_EQ(frame->stocks_slider()->double_value(), 12.0);
    EXPECT_EQ(frame->bonds_slider()->double_value(), 12.0);
    // The sliders take the rounded 12 and 12, and cash is then worked out as 100 - 24 = 76. The
    // baseline rounded its cash share on its own, 6 of 8, and has 75.
    EXPECT_EQ(frame->cash_slider()->double_value(), 76.0);
    EXPECT_EQ(label("cash_percent"), "Percent Cash (calculated): 76%");

    apply();
    EXPECT_EQ(text(4), "Stock 12%, Bond 12%, Cash 76%");
    EXPECT_EQ(colours(4), (std::vector<std::string>{"black", "black", "red"}))
        << "the baseline mix stays 12 / 12 / 75, so cash shows as changed from the start";
}

TEST_F(SlidersTest, BenefitsStartAtTheRetirementAgeWithTheAmountsOfTheHousehold) {
    state.husband.retire_age = 62;
    state.husband.ss_age = 67;
    state.husband.pension_age = 70;
    state.husband.annuity_age = 68;
    state.husband.ss = 24567.891;
    build();
    // A reference into the snapshot, so the checks after the apply step see the values it has
    // written and not a copy from the start.
    const Person& husband = snapshots.persons.husband;
    // The household starts its benefits at 67, 70 and 68, but the snapshot moves all three to the
    // retirement age of 62. The amounts are kept, apart from Social Security, which is rounded to
    // cents.
    EXPECT_EQ(husband.ss_age, 62);
    EXPECT_EQ(husband.pension_age, 62);
    EXPECT_EQ(husband.annuity_age, 62);
    EXPECT_DOUBLE_EQ(husband.ss, 24567.89);
    EXPECT_EQ(husband.pension, state.husband.pension);
    EXPECT_EQ(husband.annuity, state.husband.annuity);
    EXPECT_EQ(snapshots.persons.wife->ss_age, 63);

    frame->husband_slider()->set_double_value(66.0);
    // The slider writes the retirement age alone; the start of Social Security follows here.
    // Pension and annuity are left where the build put them, so after a move from 62 to 66 they
    // still begin at 62.
    apply();
    EXPECT_EQ(husband.retire_age, 66);
    EXPECT_EQ(husband.ss_age, 66);
    EXPECT_EQ(husband.pension_age, 62) << "pension and annuity keep their start";
    EXPECT_EQ(state.husband.ss_age, 67) << "the household is never written";
}

TEST_F(SlidersTest, WithdrawalPercentageFormForPercentageWithdrawalsInRetirement) {
    struct Case {
        bool always_expenses;
        const char* withdraw_mode;
        bool withdraw_form;
    };
    // The withdrawal form needs two things: expenses are not forced throughout, and the rule
    // starts from a percentage. The same rule therefore appears with both outcomes, as "95% Rule"
    // does, depending on the first column alone.
    const std::vector<Case> cases = {
        {false, "Percentage + Inflation", true},
        {false, "Percentage", true},
        {false, "Fixed Dollar Amount", false},
        {true, "Percentage + Inflation", false},
        // The adaptive rules that start from a rate take it from the slider.
        {false, "Guardrails (Guyton-Klinger)", true},
        {false, "Floor and Ceiling", true},
        {false, "95% Rule", true},
        {false, "Variable Percentage (VPW)", false},
        {false, "CAPE-Based", false},
        {true, "95% Rule", false},
    };
    for (const Case& c : cases) {
        state.simulation_controls.always_use_expense_mode = c.always_expenses;
        state.simulation_controls.retirement_withdraw_mode = c.withdraw_mode;
        state.simulation_controls.retirement_withdraw_pct = 4.0;
        build();
        EXPECT_EQ(frame->values().withdraw_pct_form, c.withdraw_form) << c.withdraw_mode;
        // The upper end of the range tells the two forms apart: a withdrawal rate runs up to 10
        // percent, an expense multiplier up to 150.
        EXPECT_EQ(frame->dynamic_slider()->to(), c.withdraw_form ? 10.0 : 150.0) << c.withdraw_mode;
    }

    // The last case left expenses forced on, so both settings are put back before the panel is
    // built again for the checks on its contents.
    state.simulation_controls.always_use_expense_mode = false;
    state.simulation_controls.retirement_withdraw_mode = "Percentage + Inflation";
    build();
    EXPECT_EQ(frame->dynamic_slider()->from(), 0.0);
    EXPECT_EQ(frame->dynamic_slider()->double_value(), 4.0);
    EXPECT_EQ(label("dynamic_value"), "Withdrawal %: 4.00%");
    apply();
    EXPECT_EQ(text(5), "Withdrawal %: 4.00%");
    // Applied without any move, the value equals the household's own 4.0 and stays black. After
    // the move to 5.5 the same line turns red.
    EXPECT_EQ(colours(5), std::vector<std::string>{"black"});

    frame->dynamic_slider()->set_double_value(5.5);
    EXPECT_EQ(label("dynamic_value"), "Withdrawal %: 5.50%");
    EXPECT_EQ(snapshots.retirement.scenario_withdraw_pct, 5.5);
    // Only one of the two values is set at a time. If both were, the run would be given two
    // answers to how much is spent.
    EXPECT_FALSE(snapshots.retirement.scenario_expense_multiplier);
    apply();
    EXPECT_EQ(text(5), "Withdrawal %: 5.50%");
    EXPECT_EQ(colours(5), std::vector<std::string>{"red"});
    const Simulation sim =
        build_simulation_from_gui(state, "portfolio_sim", true, &snapshots.retirement);
    // The rate stays in percent on its way into the simulation, unlike the inflation rate, which
    // is stored there as a fraction.
    EXPECT_EQ(sim.retirement_withdraw_pct, 5.5);
}

TEST_F(SlidersTest, CheckBoxValuesStartOnAndAnnounceTheirChanges) {
    build();
    EXPECT_TRUE(frame->enable_annotations());
    EXPECT_TRUE(frame->adjust_hist_for_infl_delta());
    QSignalSpy written(frame.get(), &ScenarioSlidersFrame::value_written);
    frame->set_enable_annotations(false);
    frame->set_adjust_hist_for_infl_delta(false);
    frame->inflation_slider()->set_double_value(3.0);
    frame->husband_slider()->set_double_value(65.5); // the same whole age: nothing new
    // Four calls but three signals: the two boxes and the inflation slider count, while 65.5 is
    // still the age 65 the husband started with.
    EXPECT_EQ(written.count(), 3);
    const ScenarioSliderValues values = frame->values();
    EXPECT_FALSE(values.enable_annotations);
    EXPECT_FALSE(values.adjust_hist_for_infl_delta);
}

// ---------------------------------------------------------------------------------------------
// The apply step

TEST_F(SlidersTest, ApplyWritesEverySliderIntoTheSnapshots) {
    build();
    frame->inflation_slider()->set_double_value(3.5);
    frame->fund_expense_slider()->set_double_value(1.25);
    frame->market_slider()->set_double_value(120.0);
    // The order of these two moves matters. With stocks at 50 the bonds may rise from 30 to 45
    // without pushing them, which leaves 100 - 95 = 5 for cash.
    frame->stocks_slider()->set_double_value(50.0);
    frame->bonds_slider()->set_double_value(45.0);
    frame->husband_slider()->set_double_value(60.0);
    frame->wife_slider()->set_double_value(70.0);
    frame->set_adjust_hist_for_infl_delta(false);
    frame->set_enable_annotations(false);
    apply();

    const ScenarioSnapshots& record = snapshots.retirement;
    EXPECT_EQ(record.inflation, 3.5);
    // The difference is the slider's value less the household's inflation, 3.5 - 2.8. It comes
    // from a subtraction of fractions that binary cannot hold exactly, hence the tolerant
    // comparison.
    EXPECT_DOUBLE_EQ(record.delta_inflation, 0.7);
    EXPECT_FALSE(record.adjust_hist_for_infl_delta);
    EXPECT_EQ(record.fund_expense, 1.25);
    EXPECT_EQ(record.historical_data_multiplier, 120.0);
    EXPECT_EQ(record.custom_stock_percent, 50.0);
    EXPECT_EQ(record.custom_bonds_percent, 45.0);
    EXPECT_EQ(record.custom_cash_percent, 5.0);
    EXPECT_FALSE(record.use_snapshot_annotations);
    // The ages of 60 and 70 were written when the sliders moved; this shows that the start of
    // Social Security has been brought along by the apply step, for the wife too.
    EXPECT_EQ(snapshots.persons.husband.ss_age, 60);
    EXPECT_EQ(snapshots.persons.wife->retire_age, 70);
    EXPECT_EQ(snapshots.persons.wife->ss_age, 70);
}

TEST_F(SlidersTest, DashboardLinesAreBlackAtTheStartAndRedWhereASliderMoved) {
    build();
    apply();
    EXPECT_EQ(text(0), "Scenario Dashboard (Temporary)");
    EXPECT_EQ(text(1), "Retirement Age: Husband 65, Wife 63");
    EXPECT_EQ(text(2), "Inflation rate: 2.8%, Fund Expenses: 0.50%");
    EXPECT_EQ(text(3), "Hypothetical Market Multiplier: 100%");
    EXPECT_EQ(text(4), "Stock 60%, Bond 30%, Cash 10%");
    EXPECT_EQ(text(5), "Expense Multiplier: 100%");
    // Nothing has moved yet, so any red here would mean that the panel's starting values differ
    // from the baseline the colours are judged against.
    for (std::size_t line = 0; line < snapshots.retirement.annotation_strings.size(); ++line) {
        for (const std::string& colour : colours(line)) {
            EXPECT_EQ(colour, "black") << "line " << line;
        }
    }

    frame->husband_slider()->set_double_value(67.0);
    frame->fund_expense_slider()->set_double_value(0.75);
    frame->dynamic_slider()->set_double_value(110.0);
    apply();
    EXPECT_EQ(text(1), "Retirement Age: Husband 67, Wife 63");
    // Colour belongs to a span, not to a line. The age line consists of its caption, the husband
    // and the wife, and only the middle one turns red; in the line after it inflation stays black
    // beside the changed fund expenses.
    EXPECT_EQ(colours(1), (std::vector<std::string>{"black", "red", "black"}));
    EXPECT_EQ(colours(2), (std::vector<std::string>{"black", "red"}));
    EXPECT_EQ(colours(3), std::vector<std::string>{"black"});
    EXPECT_EQ(colours(5), std::vector<std::string>{"red"});
}

TEST_F(SlidersTest, TheWifeTakesPartOnlyWhileTheSecondPersonIsEnabled) {
    build();
    frame->wife_slider()->set_double_value(70.0);
    // The panel still has the wife's slider at this point, at 70. The apply step goes by the
    // household's present setting and not by the panel, so her benefits keep the 63 from the build
    // and her name leaves the dashboard line.
    state.simulation_controls.enable_second_person = false; // switched off after the build
    apply();
    EXPECT_EQ(snapshots.persons.wife->ss_age, 63) << "the wife's snapshot is left alone";
    EXPECT_EQ(text(1), "Retirement Age: Husband 65");
}

TEST_F(SlidersTest, InflationShiftsTheMeanReturnsOnlyWithTheAdjustmentOn) {
    state.market.inflation = 3.0;
    build();
    frame->inflation_slider()->set_double_value(4.0);
    apply();
    const Simulation adjusted =
        build_simulation_from_gui(state, "portfolio_sim", true, &snapshots.retirement);
    EXPECT_DOUBLE_EQ(adjusted.inflation_rate, 0.04);
    // Inflation rises from 3.0 to 4.0, so each mean return is raised by the same one point while
    // it is still in percent, and the sum is then divided by 100. All four kinds of holding are
    // shifted alike, which keeps their returns above inflation where they were.
    EXPECT_DOUBLE_EQ(adjusted.eq_mean, (state.market.eq_mean + 1.0) / 100.0);
    EXPECT_DOUBLE_EQ(adjusted.bd_mean, (state.market.bd_mean + 1.0) / 100.0);
    EXPECT_DOUBLE_EQ(adjusted.cs_mean, (state.market.cs_mean + 1.0) / 100.0);
    EXPECT_DOUBLE_EQ(adjusted.re_mean, (state.market.re_mean + 1.0) / 100.0);

    // With the adjustment off, the higher inflation still reaches the run as 0.04, but the means
    // are the household's own. The scenario then shows inflation eating into the returns.
    frame->set_adjust_hist_for_infl_delta(false);
    apply();
    const Simulation plain =
        build_simulation_from_gui(state, "portfolio_sim", true, &snapshots.retirement);
    EXPECT_DOUBLE_EQ(plain.inflation_rate, 0.04);
    EXPECT_DOUBLE_EQ(plain.eq_mean, state.market.eq_mean / 100.0);
    // The mix reaches the simulation as a custom allocation even though its sliders were not
    // touched: the starting 60 percent in stocks arrives as 0.6.
    EXPECT_EQ(plain.sim_rebalance, "custom");
    EXPECT_DOUBLE_EQ(plain.custom_stock, 0.6);
}

} // namespace
