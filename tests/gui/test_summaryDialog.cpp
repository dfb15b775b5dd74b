/*
 * Checks the texts, the choice of years and the layout of the summary dialog shown after a
 * simulation. The made-up results hold 1,000 times the year's offset in most series, so an amount
 * on screen reveals which year its column was taken from, and sums can be done by hand. A test
 * adjusts the people, results or options of a setup object, opens the dialog from it and then
 * finds labels by widget name and opening text. Layout matters to these helpers: child order and
 * the number of cells in a grid row both carry meaning.
 */
#include "gui/summaryDialog.h"
#include "guiTestSupport.h"
#include "sim/runs/simulation.h"
#include "support/simulationFixtures.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace summary_format;

// ---------------------------------------------------------------------------------------------
// Texts

TEST(SummaryFormats, MoneyBracketShortfallAndRates) {
    // The sign stands after the dollar symbol, and cents are rounded away.
    EXPECT_EQ(money(-1234.4), "$-1,234");
    // The half goes to the even neighbour, 1,234,568, just as 0.5 goes to 0 in the next check.
    EXPECT_EQ(money(1234567.5), "$1,234,568");
    EXPECT_EQ(money(0.5), "$0") << "halves round to even";
    EXPECT_EQ(tax_bracket(0.22), "22%");
    // A bracket that is not a number and a missing shortfall rate both read N/A instead of a
    // figure.
    EXPECT_EQ(tax_bracket(std::numeric_limits<double>::quiet_NaN()), "N/A");
    // This input is already a percentage, while the bracket above and the rates below are
    // fractions. Halves go to even here too: 37.5 gives 38 and 12.5 gives 12.
    EXPECT_EQ(shortfall_rate(37.5), "38%");
    EXPECT_EQ(shortfall_rate(12.5), "12%");
    EXPECT_EQ(shortfall_rate(std::nullopt), "N/A");
    EXPECT_EQ(rate_percent(0.0798), "7.98%");
    EXPECT_EQ(rate_percent(0.005), "0.50%");
}

// ---------------------------------------------------------------------------------------------
// Which years the columns show

struct OffsetCase {
    const char* name;
    int age;
    int retire_age;
    int years_to_simulate;
    // Offsets of the start, the retirement and the end; offset 0 is the state before the first
    // simulated year.
    std::array<int, 3> portfolio;
    // Offsets of the first year, the year before retirement, the year after it and the end. They
    // begin at 1 because the starting state has no cash flow.
    std::array<int, 4> cashflow;
};

// Retiring at 65 from 60 is offset 5, with 4 and 6 around it. Someone already retired gets
// portfolio column 0, but the cash-flow columns act as if retirement were offset 1, giving 1 and
// 2. With retirement 40 years off in a 30-year run, everything stops at 30: 29 before, and 30 in
// place of 31 after.
TEST(SummaryOffsets, ColumnsFollowTheRetirementYearClampedToTheRun) {
    const std::vector<OffsetCase> cases = {
        {"retiring in five years", 60, 65, 30, {0, 5, 30}, {1, 4, 6, 30}},
        {"already retired", 70, 65, 30, {0, 0, 30}, {1, 1, 2, 30}},
        {"retiring after the run", 30, 70, 30, {0, 30, 30}, {1, 29, 30, 30}},
        {"one-year run", 60, 65, 1, {0, 1, 1}, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Person husband(c.age, c.retire_age, 0, 0, 67, 0, 65, 0, 65);
        const int r = retirement_offset(husband, nullptr, false);
        // The second argument is the number of entries in a series, one more than the years
        // simulated because offset 0 is included.
        EXPECT_EQ(portfolio_offsets(r, c.years_to_simulate + 1), c.portfolio);
        EXPECT_EQ(cashflow_offsets(r, c.years_to_simulate + 1), c.cashflow);
    }
}

// He retires in 65 - 60 = 5 years and she in 62 - 50 = 12. The larger number wins, but a wife who
// is passed in and not enabled must not move the columns.
TEST(SummaryOffsets, TheLaterRetirementOfACoupleCountsOnlyWhileSheIsEnabled) {
    const Person husband(60, 65, 0, 0, 67, 0, 65, 0, 65);
    const Person wife(50, 62, 0, 0, 67, 0, 65, 0, 65);
    EXPECT_EQ(retirement_offset(husband, &wife, true), 12);
    EXPECT_EQ(retirement_offset(husband, &wife, false), 5);
}

// ---------------------------------------------------------------------------------------------
// The dialog

// A run of N years whose every series holds the offset (so each cell names its column's year),
// with the values the cases below change.
SummaryResults results_of(int years_to_simulate) {
    SummaryResults results;
    // Walks the results' own table of series, so a series added to that table is filled here as
    // well. The indexed writes further down rely on this loop having given the vectors their
    // length.
    for (const auto& entry : SummaryResults::series) {
        std::vector<double>& series = results.*entry.member;
        // Runs to the last year inclusive: a 30-year run has 31 entries, offsets 0 to 30.
        for (int y = 0; y <= years_to_simulate; ++y) {
            series.push_back(1000.0 * y);
        }
    }
    // Calendar years and brackets are not amounts, so their placeholder values are replaced:
    // offset 0 is 2026 and offset 30 is 2056.
    for (int y = 0; y <= years_to_simulate; ++y) {
        results.year[static_cast<std::size_t>(y)] = 2026 + y;
        results.tax_bracket[static_cast<std::size_t>(y)] = 0.22;
    }
    // A household without Roth money, conversions or the Medicare surcharge.
    for (std::vector<double>* series :
         {&results.roth_assets, &results.roth_conversions, &results.roth_conversion_tax,
          &results.medicare_surcharge}) {
        // Zeroed in place, keeping the length, so that a test can still set a single year by
        // index.
        series->assign(series->size(), 0.0);
    }
    results.simulated_shortfall_rate = 37.5;
    return results;
}

// The ingredients of one dialog, to be changed before open() is called. By default he is 60 and
// retires at 65, she is 58 and retires at 62, the run lasts 30 years and the second person is
// switched off.
struct Dialog {
    Person husband{60, 65, 0, 0, 67, 0, 65, 0, 65};
    Person wife{58, 62, 0, 0, 67, 0, 65, 0, 65};
    SummaryResults results = results_of(30);
    Simulation sim_config{[] {
        SimulationOptions options = test_options();
        options.second_person_enabled = false;
        return options;
    }()};

    // The wife is passed even when she is not enabled, so the option alone decides whether she
    // counts. The caller owns the dialog, but closing it also deletes it, so a test that closes it
    // has to release the pointer first.
    std::unique_ptr<SummaryDialog> open() {
        auto dialog = std::make_unique<SummaryDialog>(results, husband, &wife, sim_config,
                                                      QStringLiteral("Simulation Summary"));
        dialog->show();
        return dialog;
    }
};

// Texts come in the order of the child widgets. Tests that read index 0 as a column's heading and
// index 1 as its value line depend on that order.
QStringList label_texts(const QWidget* parent) {
    QStringList texts;
    for (const QLabel* label : parent->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

// Returns the first match in child order, so the prefix must be specific enough within the given
// parent. A miss is recorded as a failure that names the prefix.
const QLabel* label_starting(const QWidget* parent, const QString& start) {
    for (const QLabel* label : parent->findChildren<QLabel*>()) {
        if (label->text().startsWith(start)) {
            return label;
        }
    }
    ADD_FAILURE() << "no label starting with " << start.toStdString();
    return nullptr;
}

// Reads the palette's text colour, so a colour the dialog sets has to arrive in the label's
// palette to be seen here.
QColor colour_of(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

// The cash-flow grid as text: row title, then the four cells.
std::vector<QStringList> cashflow_rows(const SummaryDialog& dialog) {
    const auto* tab = dialog.findChild<QWidget*>(QStringLiteral("cashflow_tab"));
    const auto* grid = tab->findChild<QGridLayout*>();
    std::vector<QStringList> rows;
    // Positions without a label are skipped, not filled with blanks, so the length of a row tells
    // its kind: a title with all four years gives 5, while headings, notes and rows with fewer
    // columns give less. After a gap, later cells move to the left.
    for (int row = 0; row < grid->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 5; ++column) {
            const QLayoutItem* item = grid->itemAtPosition(row, column);
            const auto* label =
                item != nullptr ? qobject_cast<const QLabel*>(item->widget()) : nullptr;
            if (label != nullptr) {
                cells << label->text();
            }
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST(SummaryDialog, OpensNonModalOnThePortfolioTabWithItsThreeTabs) {
    Dialog setup;
    const auto dialog = setup.open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Simulation Summary"));
    EXPECT_LE(dialog->width(), 1100);
    EXPECT_LE(dialog->height(), 800);
    EXPECT_FALSE(dialog->isModal());
    // The dialog frees itself when it is closed, which is why the Escape test further down gives
    // up ownership first.
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    ASSERT_EQ(dialog->tabs()->count(), 3);
    EXPECT_EQ(dialog->tabs()->tabText(0), QStringLiteral("Portfolio (Simulated) Tab"));
    EXPECT_EQ(dialog->tabs()->tabText(1), QStringLiteral("Cash Flow (Simulated) Tab"));
    EXPECT_EQ(dialog->tabs()->tabText(2), QStringLiteral("Summary (Simulated) Tab"));
    EXPECT_EQ(dialog->tabs()->currentIndex(), 0);
}

// On a 1366 × 768 screen (less the frame and panels) the whole dialog shows, Close included: the
// tabs scroll instead of growing the dialog. Escape closes it as the Close button does.
TEST(SummaryDialog, FitsASmallScreenAndClosesOnEscape) {
    Dialog setup;
    auto dialog = setup.open();
    // A 1366 × 768 screen less a panel and the window frame.
    EXPECT_LE(dialog->minimumSizeHint().width(), 1366 - 40);
    // This leaves 680 pixels of height.
    EXPECT_LE(dialog->minimumSizeHint().height(), 768 - 48 - 40);
    const QRect available = dialog->screen()->availableGeometry();
    EXPECT_LE(dialog->height(), available.height());
    EXPECT_LE(dialog->width(), available.width());
    const auto* close = dialog->findChild<QWidget*>(QStringLiteral("summary_close"));
    ASSERT_NE(close, nullptr);
    // The button's rectangle is translated into the dialog's coordinates before the test, because
    // the button may sit inside another widget.
    EXPECT_TRUE(
        dialog->rect().contains(QRect(close->mapTo(dialog.get(), QPoint(0, 0)), close->size())));

    ASSERT_TRUE(show_active(*dialog));
    // Ownership is released because closing deletes the dialog, and a unique pointer would delete
    // it a second time. The watching pointer turns null when the object goes.
    QPointer<SummaryDialog> watched = dialog.release();
    press_escape(*watched);
    // Deletion on close is left to the event loop, so pending events must run before the check.
    process_pending_events();
    EXPECT_TRUE(watched.isNull()) << "closed and deleted";
    // Does nothing after a successful close and frees the dialog if the check above failed.
    delete watched.data();
}

// A household already retired at the start has no year of retirement in the run: the tabs leave
// the retirement columns out and say why, and every tab starts from the same year.
TEST(SummaryDialog, AHouseholdAlreadyRetiredHasNoRetirementColumns) {
    struct Case {
        const char* name;
        int husband_age;
        int husband_retire_age;
        bool second_person;
        int wife_age;
        int wife_retire_age;
        bool retired;
    };
    // Retiring at exactly the starting age counts as already retired. For a couple the later
    // retirement decides: she still has four years to work in the last case, so the retirement
    // columns come back although he stopped five years ago.
    const std::vector<Case> cases = {
        {"retired five years ago", 70, 65, false, 58, 62, true},
        {"retiring at the start", 65, 65, false, 58, 62, true},
        {"both retired", 70, 65, true, 66, 62, true},
        {"she still works", 70, 65, true, 58, 62, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog setup;
        setup.husband = Person(c.husband_age, c.husband_retire_age, 0, 0, 67, 0, 65, 0, 65);
        setup.wife = Person(c.wife_age, c.wife_retire_age, 0, 0, 67, 0, 65, 0, 65);
        setup.sim_config.second_person_enabled = c.second_person;
        const auto dialog = setup.open();
        const QList<QLabel*> notes =
            dialog->findChildren<QLabel*>(QStringLiteral("already_retired_note"));
        // The middle portfolio column is left out entirely and not shown empty.
        EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("portfolio_column_1")) == nullptr,
                  c.retired);
        const auto* start = dialog->findChild<QWidget*>(QStringLiteral("portfolio_column_0"));
        EXPECT_EQ(label_texts(start)[1], QStringLiteral("Portfolio Value in 2026"));
        QStringList headers;
        // The header row is recognised by its blank title and not by its position, so the search
        // works whether or not a note stands above it.
        for (const QStringList& row : cashflow_rows(*dialog)) {
            if (!row.isEmpty() && row.front().isEmpty()) {
                headers = row;
            }
        }
        if (c.retired) {
            ASSERT_EQ(notes.size(), 2) << "one on each of the first two tabs";
            for (const QLabel* note : notes) {
                EXPECT_EQ(note->text(),
                          QStringLiteral("Already retired when the simulation starts (2026)."));
            }
            // The blank title and two years remain: the first simulated year at offset 1 and the
            // end at offset 30.
            EXPECT_EQ(headers, (QStringList{"", "First Year\nSimulated\n(2027)",
                                            "End\nSimulation\n(2056)"}));
            for (const QStringList& row : cashflow_rows(*dialog)) {
                EXPECT_LE(row.size(), 3) << row.join(QStringLiteral(" | ")).toStdString();
            }
        } else {
            EXPECT_TRUE(notes.isEmpty());
            EXPECT_EQ(headers.size(), 5);
        }
        const QStringList all = label_texts(dialog.get());
        // The line break and bracket limit the match to column headers, so other labels that
        // mention retirement do not count.
        EXPECT_EQ(all.filter(QStringLiteral("Retirement\n(")).isEmpty(), c.retired);
    }
}

// Retiring next year: the year before retirement is the starting state, which has no cash flow;
// the cash-flow tab shows the first year, the year after retirement and the end, each once, and
// the portfolio tab's retirement column the same retirement year.
TEST(SummaryDialog, RetiringInTheFirstYearShowsNoYearBeforeRetirement) {
    Dialog setup;
    // Retirement falls at offset 1, so the year before it would be offset 0.
    setup.husband = Person(64, 65, 0, 0, 67, 0, 65, 0, 65);
    const auto dialog = setup.open();
    const QStringList headers = cashflow_rows(*dialog).front();
    // Offsets 1, 2 and 30. The year of retirement is also the first simulated year and appears
    // under that heading.
    EXPECT_EQ(headers, (QStringList{"", "First Year\nSimulated\n(2027)",
                                    "Year After \nRetirement\n(2028)", "End\nSimulation\n(2056)"}));
    const auto* retirement = dialog->findChild<QWidget*>(QStringLiteral("portfolio_column_1"));
    ASSERT_NE(retirement, nullptr);
    EXPECT_EQ(label_texts(retirement)[1], QStringLiteral("Portfolio Value in 2027"));
    for (const QStringList& row : cashflow_rows(*dialog)) {
        // A title and three years at most, so the data rows have lost the column along with the
        // header.
        EXPECT_LE(row.size(), 4) << row.join(QStringLiteral(" | ")).toStdString();
    }
}

TEST(SummaryDialog, PortfolioColumnsShowStartRetirementAndEnd) {
    Dialog setup;
    const auto dialog = setup.open();
    // The start is 2026, retirement five years later is 2031, and the end after 30 years is 2056.
    const char* expected[][2] = {{"Start of Simulation", "Portfolio Value in 2026"},
                                 {"Retirement", "Portfolio Value in 2031"},
                                 {"End of Simulation", "Portfolio Value in 2056"}};
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        const auto* box =
            dialog->findChild<QWidget*>(QStringLiteral("portfolio_column_%1").arg(column));
        const QStringList texts = label_texts(box);
        ASSERT_GE(texts.size(), 2);
        EXPECT_EQ(texts[0], QString::fromLatin1(expected[column][0]));
        EXPECT_EQ(texts[1], QString::fromLatin1(expected[column][1]));
    }
    const auto* retirement = dialog->findChild<QWidget*>(QStringLiteral("portfolio_column_1"));
    // Offset 5 holds 5,000 in the series. The total below is twice that, pre-tax plus post-tax
    // money, because the Roth series is zero here.
    EXPECT_EQ(label_starting(retirement, QStringLiteral("Pre-Tax"))->text(),
              QStringLiteral("Pre-Tax Assets:   $5,000"));
    EXPECT_EQ(label_starting(retirement, QStringLiteral("Total Portfolio"))->text(),
              QStringLiteral("Total Portfolio:  $10,000"));
    EXPECT_TRUE(label_starting(retirement, QStringLiteral("Total Portfolio"))->font().bold());
    EXPECT_EQ(label_starting(retirement, QStringLiteral("Pre-Tax"))->font().family(),
              QStringLiteral("Courier New"));
}

TEST(SummaryDialog, ADepletedPortfolioAtTheEndShowsItsTotalsInRed) {
    Dialog setup;
    // The last entry is the end of the run, so the end column alone is emptied; the retirement
    // column keeps its money and must stay black.
    setup.results.pre_tax_assets.back() = 0.0;
    setup.results.post_tax_assets.back() = 0.0;
    setup.results.total_assets.back() = 0.0;
    const auto dialog = setup.open();
    const auto* end = dialog->findChild<QWidget*>(QStringLiteral("portfolio_column_2"));
    EXPECT_EQ(colour_of(label_starting(end, QStringLiteral("Total Portfolio"))), QColor(Qt::red));
    EXPECT_EQ(colour_of(label_starting(end, QStringLiteral("Total Assets"))), QColor(Qt::red));
    const auto* start = dialog->findChild<QWidget*>(QStringLiteral("portfolio_column_0"));
    EXPECT_EQ(colour_of(label_starting(start, QStringLiteral("Total Portfolio"))), QColor(Qt::red))
        << "the starting state holds 0 in every series here";
    const auto* middle = dialog->findChild<QWidget*>(QStringLiteral("portfolio_column_1"));
    EXPECT_EQ(colour_of(label_starting(middle, QStringLiteral("Total Assets"))), QColor(Qt::black));
}

TEST(SummaryDialog, CashFlowTabInExpenseModeShowsFourYearsAroundRetirement) {
    Dialog setup;
    // Offset 6 is 2032, the year after retirement, so one cell of the net cash flow row turns
    // negative.
    setup.results.net_cash_flow[6] = -5000.0;
    const auto dialog = setup.open();
    const auto rows = cashflow_rows(*dialog);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0],
              (QStringList{"", "First Year\nSimulated\n(2027)", "Year Before \nRetirement\n(2030)",
                           "Year After \nRetirement\n(2032)", "End\nSimulation\n(2056)"}));
    QStringList titles;
    // Starts after the header, which also has five cells and would otherwise be taken for a titled
    // row.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].size() == 5) {
            titles << rows[i][0];
        }
    }
    EXPECT_EQ(titles, (QStringList{"Wages", "RMD", "Social Security", "Pensions & Annuities",
                                   "Interest & Dividends (reinvested)", "Gross Income",
                                   "401k or IRA Contribution", "Taxes", "Tax Bracket", "Net Income",
                                   "Household Expenses", "Net Cash Flow", "Fund Expenses"}));
    for (const auto& row : rows) {
        if (row.size() == 5 && row[0] == QStringLiteral("Pensions & Annuities")) {
            // Two series are added in this row, so the cells are twice the offset in thousands:
            // offset 1 gives $2,000 and offset 30 gives $60,000.
            EXPECT_EQ(row, (QStringList{"Pensions & Annuities", "$2,000", "$8,000", "$12,000",
                                        "$60,000"}));
        }
        if (row.size() == 5 && row[0] == QStringLiteral("Tax Bracket")) {
            EXPECT_EQ(row[1], QStringLiteral("22%"));
        }
    }
    const auto* tab = dialog->findChild<QWidget*>(QStringLiteral("cashflow_tab"));
    // The amount occurs once among the changed figures, so searching by its text finds the cell
    // that must be red and bold.
    const QLabel* negative = label_starting(tab, QStringLiteral("$-5,000"));
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(colour_of(negative), QColor(Qt::red));
    EXPECT_TRUE(negative->font().bold());
    EXPECT_EQ(colour_of(label_starting(tab, QStringLiteral("All income amounts"))),
              QColor(0x00, 0x00, 0x8b));
}

TEST(SummaryDialog, CashFlowTabInWithdrawalModeShowsWithdrawalsAndOutflows) {
    Dialog setup;
    // Without expense mode, withdrawals and outflows before and after tax take the place of the
    // income totals, household expenses and net cash flow.
    setup.sim_config.always_use_expense_mode = false;
    const auto dialog = setup.open();
    QStringList titles;
    for (const auto& row : cashflow_rows(*dialog)) {
        // The header has five cells as well; its blank title keeps it out of the list.
        if (row.size() == 5 && !row[0].isEmpty()) {
            titles << row[0];
        }
    }
    EXPECT_EQ(titles, (QStringList{"Wages", "RMD", "Social Security", "Pensions & Annuities",
                                   "Interest & Dividends (reinvested)", "Portfolio Withdrawals",
                                   "Cash Outflows (Pre-Tax)", "401k or IRA Contribution", "Taxes",
                                   "Tax Bracket", "Cash Outflows (Post-Tax)", "Fund Expenses"}));
}

TEST(SummaryDialog, SummaryTabSumsTheRunAndListsTheAssumptions) {
    Dialog setup;
    // All 31 entries are set, the starting state included, which is why the sum expected below is
    // -310 and not -300.
    setup.results.net_cash_flow.assign(setup.results.net_cash_flow.size(), -10.0);
    const auto dialog = setup.open();
    const auto* results = dialog->findChild<QWidget*>(QStringLiteral("summary_results_column"));
    // At offset 30 the pre-tax and post-tax holdings are 30,000 each. The series rise steadily
    // from zero, so the end is also the maximum and the start is the minimum.
    EXPECT_EQ(label_starting(results, QStringLiteral("Portfolio End:"))->text(),
              QStringLiteral("Portfolio End:            $60,000"));
    EXPECT_EQ(label_starting(results, QStringLiteral("Maximum Portfolio:"))->text(),
              QStringLiteral("Maximum Portfolio:        $60,000"));
    EXPECT_EQ(label_starting(results, QStringLiteral("Minimum Portfolio:"))->text(),
              QStringLiteral("Minimum Portfolio:        $0"));
    // The offsets 0 to 30 add up to 465, times 1,000.
    EXPECT_EQ(label_starting(results, QStringLiteral("Taxes Paid (sum):"))->text(),
              QStringLiteral("Taxes Paid (sum):         $465,000"));
    const QLabel* net = label_starting(results, QStringLiteral("Net Cash Flow (sum):"));
    EXPECT_EQ(net->text(), QStringLiteral("Net Cash Flow (sum):      $-310"));
    EXPECT_EQ(colour_of(net), QColor(Qt::red));
    // The rate of 37.5 is rounded to even before it enters the sentence.
    EXPECT_EQ(
        label_starting(results, QStringLiteral("38%"))->text(),
        QStringLiteral("38% of modeled scenarios resulted\n    in the portfolio falling to $0."));

    const auto* inputs = dialog->findChild<QWidget*>(QStringLiteral("summary_inputs_column"));
    const QStringList texts = label_texts(inputs);
    EXPECT_TRUE(texts.contains(QStringLiteral("Husband Age:            60")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Stocks Yearly Gains:    7.98%")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Inflation Rate:         2.80%")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Fund Expense Rate:      0.50%")));
    // Labels made of blanks alone, 16 and 4 characters wide, have to be present too, so they
    // cannot be dropped as empty.
    EXPECT_TRUE(texts.contains(QString(16, QLatin1Char(' '))));
    EXPECT_TRUE(texts.contains(QString(4, QLatin1Char(' '))));
    EXPECT_FALSE(texts.join(QString()).contains(QStringLiteral("Wife")))
        << "the wife's lines are blank without a second person";
}

// With lifespans the summary adds the two measures of success, the median age at the last death
// and the survivor's tax change; without them it shows none of these lines.
TEST(SummaryDialog, LifespansAddTheirMeasures) {
    Dialog setup;
    const auto without = setup.open();
    // The absence is checked on the joined texts of the whole dialog, so the line may not turn up
    // on another tab either.
    EXPECT_FALSE(
        label_texts(without.get()).join(QString()).contains(QStringLiteral("Lasted While")));
    LifetimeMeasures lives;
    // The two percentages are rounded to whole numbers, 81.6 to 82 and 46.7 to 47; the age and the
    // dollar amount are already whole.
    lives.success_while_alive_pct = 81.6;
    lives.someone_alive_at_horizon_pct = 46.7;
    lives.median_age_at_last_death = 91.0;
    lives.path0_survivor_tax_change = 2345.0;
    // Set after the first dialog was opened, so a second dialog is needed to show the measures.
    setup.results.lifetimes = lives;
    const auto dialog = setup.open();
    const auto* results = dialog->findChild<QWidget*>(QStringLiteral("summary_results_column"));
    EXPECT_EQ(label_starting(results, QStringLiteral("Lasted While"))->text(),
              QStringLiteral("Lasted While Alive:       82%"));
    EXPECT_EQ(label_starting(results, QStringLiteral("Someone Alive"))->text(),
              QStringLiteral("Someone Alive at End:     47%"));
    EXPECT_EQ(label_starting(results, QStringLiteral("Median Age"))->text(),
              QStringLiteral("Median Age at Last Death: 91"));
    EXPECT_EQ(label_starting(results, QStringLiteral("Survivor's"))->text(),
              QStringLiteral("Survivor's Tax Change:    $2,345"));
}

TEST(SummaryDialog, ASecondPersonAddsHerLinesAndHerLaterRetirement) {
    Dialog setup;
    setup.sim_config.second_person_enabled = true;
    // An empty rate must lead to N/A in the sentence about modeled scenarios.
    setup.results.simulated_shortfall_rate.reset();
    const auto dialog = setup.open();
    const auto* inputs = dialog->findChild<QWidget*>(QStringLiteral("summary_inputs_column"));
    EXPECT_TRUE(label_texts(inputs).contains(QStringLiteral("Wife Retirement Age:    62")));
    const auto* retirement = dialog->findChild<QWidget*>(QStringLiteral("portfolio_column_1"));
    // She retires at offset 4 and he at offset 5. The later one sets the column, so it stays at
    // 2031 with her enabled.
    EXPECT_EQ(label_texts(retirement)[1], QStringLiteral("Portfolio Value in 2031"));
    const auto* results = dialog->findChild<QWidget*>(QStringLiteral("summary_results_column"));
    EXPECT_NE(label_starting(results, QStringLiteral("N/A of modeled")), nullptr);
}

// Rows a cash-flow column may add, by title: the cells of the four years (2027, 2030, 2032,
// 2056: offsets 1, 4, 6 and 30) or none when the row is missing.
std::optional<QStringList> cashflow_cells(const SummaryDialog& dialog, const QString& title) {
    for (const QStringList& row : cashflow_rows(dialog)) {
        // The title is compared whole, leading blanks included, since those indent a row under its
        // parent. A row with fewer than four year cells counts as missing.
        if (row.size() == 5 && row[0] == title) {
            return row.mid(1);
        }
    }
    return std::nullopt;
}

// A couple under the federal rules for benefits, converting to Roth and paying the Medicare
// surcharge: each person's benefit, the taxable part, the conversion and its tax and the
// surcharge get rows of their own; a single person under the simplified rules, who converts
// nothing and pays no surcharge, has none of them.
TEST(SummaryDialog, CashFlowTabShowsEachBenefitTheTaxedPartConversionsAndTheSurcharge) {
    struct Case {
        const char* name;
        bool couple;
        bool federal;
        bool converting;
        bool surcharge;
    };
    // The plain filling of a series at offsets 1, 4, 6 and 30, which the taxable part keeps
    // because this test does not change it.
    const QStringList years_of_offsets = {"$1,000", "$4,000", "$6,000", "$30,000"};
    for (const Case& c :
         {Case{"couple, federal rules, converting, surcharge", true, true, true, true},
          Case{"single, simplified, nothing of it", false, false, false, false}}) {
        SCOPED_TRACE(c.name);
        Dialog setup;
        setup.sim_config.second_person_enabled = c.couple;
        setup.sim_config.ss_taxation =
            c.federal ? "Federal rules (up to 85 %)" : "Ordinary income (simplified)";
        // The surcharge amounts stay zero in both cases, so the row is governed by the option and
        // not by the figures.
        setup.sim_config.medicare_surcharge = c.surcharge;
        if (c.converting) {
            // Offset 4 is 2030, the second of the four columns. No conversion option is touched,
            // so amounts in the results are enough to bring up both rows.
            setup.results.roth_conversions[4] = 123000.0;
            setup.results.roth_conversion_tax[4] = 11600.0;
        }
        for (std::size_t y = 0; y < setup.results.ss_wife.size(); ++y) {
            // Different multiples for the two people expose swapped rows: at offset 4 he has $8
            // and she has $12. The series are filled for the single person as well, who still must
            // not get the rows.
            setup.results.ss_husband[y] = 2.0 * static_cast<double>(y);
            setup.results.ss_wife[y] = 3.0 * static_cast<double>(y);
        }
        const auto dialog = setup.open();
        const auto husband = cashflow_cells(*dialog, QStringLiteral("  Husband's Benefit"));
        const auto wife = cashflow_cells(*dialog, QStringLiteral("  Wife's Benefit"));
        const auto taxable = cashflow_cells(*dialog, QStringLiteral("  Taxable Part (federal)"));
        const auto converted = cashflow_cells(*dialog, QStringLiteral("  Roth Conversion"));
        const auto tax = cashflow_cells(*dialog, QStringLiteral("  Conversion's Tax"));
        const auto surcharge = cashflow_cells(*dialog, QStringLiteral("Medicare Surcharge"));
        EXPECT_EQ(husband.has_value(), c.couple);
        EXPECT_EQ(wife.has_value(), c.couple);
        EXPECT_EQ(taxable.has_value(), c.federal);
        EXPECT_EQ(converted.has_value(), c.converting);
        EXPECT_EQ(tax.has_value(), c.converting);
        EXPECT_EQ(surcharge.has_value(), c.surcharge);
        if (c.couple) {
            EXPECT_EQ(*husband, (QStringList{"$2", "$8", "$12", "$60"}));
            EXPECT_EQ(*wife, (QStringList{"$3", "$12", "$18", "$90"}));
        }
        if (c.federal) {
            EXPECT_EQ(*taxable, years_of_offsets);
        }
        if (c.converting) {
            EXPECT_EQ(*converted, (QStringList{"$0", "$123,000", "$0", "$0"}));
            EXPECT_EQ(*tax, (QStringList{"$0", "$11,600", "$0", "$0"}));
        }
    }
}

// Roth money joins the portfolio's totals. The estate at the end (offset 30: 30,000 in every
// holding) counts the pre-tax money at the heirs' rate: the last year's 22 % by default,
// 30,000 x 3 + 30,000 x 0.78 = 113,400; at a rate of 30 % set in the plan, 111,000.
TEST(SummaryDialog, RothMoneyCountsInThePortfolioAndTheEstateIsAfterTheHeirsTax) {
    // A negative setting means that no rate was chosen, and the bracket of the final year is used
    // instead. The label states which of the two sources applied.
    for (const auto& [setting, estate, rate] :
         {std::tuple{-1.0, "$113,400", "  Heirs' Rate:            22% (last year's bracket)"},
          std::tuple{30.0, "$111,000", "  Heirs' Rate:            30% (set in the plan)"}}) {
        SCOPED_TRACE(setting);
        Dialog setup;
        setup.sim_config.heirs_tax_rate_pct = setting;
        // Gives Roth money the same amounts as the other holdings, replacing the zeros of the
        // default results.
        for (std::size_t y = 0; y < setup.results.roth_assets.size(); ++y) {
            setup.results.roth_assets[y] = 1000.0 * static_cast<double>(y);
        }
        const auto dialog = setup.open();
        const auto* retirement = dialog->findChild<QWidget*>(QStringLiteral("portfolio_column_1"));
        EXPECT_EQ(label_starting(retirement, QStringLiteral("Roth Assets:"))->text(),
                  QStringLiteral("Roth Assets:      $5,000"));
        // Three holdings of 5,000 each at offset 5; without the Roth part it would be 10,000.
        EXPECT_EQ(label_starting(retirement, QStringLiteral("Total Portfolio"))->text(),
                  QStringLiteral("Total Portfolio:  $15,000"));
        const auto* results = dialog->findChild<QWidget*>(QStringLiteral("summary_results_column"));
        // Three times 30,000 before any tax, so the heirs' rate changes the estate line and leaves
        // this one alone.
        EXPECT_EQ(label_starting(results, QStringLiteral("Portfolio End:"))->text(),
                  QStringLiteral("Portfolio End:            $90,000"));
        EXPECT_EQ(label_starting(results, QStringLiteral("Estate After Tax:"))->text(),
                  QStringLiteral("Estate After Tax:         ") + QString::fromUtf8(estate));
        EXPECT_EQ(label_starting(results, QStringLiteral("  Heirs' Rate:"))->text(),
                  QString::fromUtf8(rate));
    }
}

// The comparison's button shows only where the dialog was given a plan to compare, and opens it.
TEST(SummaryDialog, RothConversionsComparedOpensWhatTheDialogWasGiven) {
    Dialog setup;
    const auto dialog = setup.open();
    auto* button = dialog->findChild<QPushButton*>(QStringLiteral("summary_compare_conversions"));
    ASSERT_NE(button, nullptr);
    // The button is built with the dialog but stays hidden until there is something to open, so
    // finding it is not enough and its visibility has to be checked.
    EXPECT_FALSE(button->isVisible());
    int opened = 0;
    // Handing over the callback after the dialog is shown must reveal the button at once, and does
    // not itself call the callback.
    dialog->set_compare_conversions([&opened] { ++opened; });
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Roth Conversions Compared…"));
    button->click();
    EXPECT_EQ(opened, 1);
}

} // namespace
