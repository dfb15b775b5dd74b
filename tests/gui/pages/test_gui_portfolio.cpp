/*
 * Drives the portfolio editing page through real widgets and checks the stored amounts, the
 * displayed texts and the derived statistics. The fixture owns an application state and a harness,
 * and the page built on them writes straight into the state's portfolios, so a test can compare
 * typed text, stored number and shown text. Starting amounts are set in the state first, then the
 * page is built, then the statistics box is ticked, because entries are filled at construction and
 * statistics stay as dashes until the tick. Typing takes effect when focus leaves an entry, which
 * is also when the statistics are recomputed. The parse and format rules are also tested as static
 * functions without a page.
 */
#include "gui/pageHarness.h"
#include "gui/pages/gui_portfolio.h"
#include "gui/widgets/tooltip.h"
#include "sim/config/scenarioFile.h"
#include "support/applicationStateFixtures.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using gui_utils::ValidatedField;

// The seven values go in the order stocks pre and post tax, bonds pre and post tax, cash pre and
// post tax, then real estate. Roth amounts are not in the list; tests that need them assign them
// by name afterwards.
constexpr Portfolio EMPTY_PORTFOLIO{0, 0, 0, 0, 0, 0, 0};

// Widgets are looked up by object name, so the names built here are part of the page's contract
// with its tests. `page` is null until `build` runs, and the lookup helpers dereference it, so
// `build` must come first. `state` is declared before `harness` and therefore destroyed after it,
// which keeps the portfolios alive while the harness is torn down.
class PortfolioPageTest : public ::testing::Test {
protected:
    ApplicationState state = test_application_state();
    PageHarness harness;
    PortfolioEditFrame* page = nullptr;

    void build(const std::string& mode, bool with_wife = true) {
        // The husband's portfolio is mandatory, while the wife's is a pointer whose null value
        // selects the one-person layout. Both point into `state`, so a test sees an edit there
        // without asking the page for it.
        page = new PortfolioEditFrame(nullptr, state.husband_portfolio,
                                      with_wife ? &state.wife_portfolio : nullptr,
                                      QStringLiteral("Portfolio"), mode);
        // A fatal assertion in a helper returns from the helper alone, so after a failure here the
        // calling test still goes on to its next line.
        ASSERT_TRUE(harness.show(page));
    }

    // Joins the parts into names such as "husband_equity_pre". The result is null when the page
    // has no such entry, and the one-person test relies on that to prove the wife's entries are
    // absent.
    ValidatedField* entry(const std::string& person, const std::string& field) const {
        return page->findChild<ValidatedField*>(QString::fromStdString(person + "_" + field));
    }

    QString text_of(const char* name) const {
        // Some values stand in line edits and others in labels. Trying both kinds lets one table
        // of names cover shares, totals and splits alike.
        if (auto* line = page->findChild<QLineEdit*>(QString::fromLatin1(name))) {
            return line->text();
        }
        if (auto* label = page->findChild<QLabel*>(QString::fromLatin1(name))) {
            return label->text();
        }
        // The failure has to be recorded here, because the null string returned below compares
        // equal to an empty one and could let a missing widget pass.
        ADD_FAILURE() << "no widget " << name;
        return {};
    }

    bool shown(const char* name) const {
        auto* widget = page->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        // `isVisibleTo` asks whether the widget would show if the page did, so a hidden container
        // in between counts as hidden, while the state of the window around the page does not
        // matter.
        return widget != nullptr && widget->isVisibleTo(page);
    }

    void tick_derived_statistics() {
        QCheckBox* box = page->derived_stats_box();
        // Clicks 8 pixels from the left edge at mid height, where the tick mark sits; the default
        // click position is the widget's centre, which can miss the box and its text when the
        // widget is stretched. Each call toggles, so a second call hides the statistics again.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
};

// ---------------------------------------------------------------------------------------------
// Parse and format rules

struct TypedCase {
    const char* name;
    const char* text;
    std::optional<double> stored; // absent: rejected
    // For a rejected text this is the starting amount of 50,000 formatted again, since the entry
    // falls back to what is stored.
    const char* shown;
};

// The number stored and the number shown differ on purpose: "99.6" is stored as 99.6 and shown as
// "100". Commas and surrounding blanks are tolerated, while a sign or point without digits is
// refused.
TEST_F(PortfolioPageTest, TypedAmountsAreStoredWithCentsAndShownInWholeDollars) {
    build("Advanced");
    const std::vector<TypedCase> cases = {
        {"cents are kept", "99.6", 99.6, "100"},
        {"thousands separators", "25,000", 25000.0, "25,000"},
        {"exponent notation", "1e5", 100000.0, "100,000"},
        {"blanks around", "  7  ", 7.0, "7"},
        {"zero", "0", 0.0, "0"},
        {"negative", "-5", std::nullopt, "50,000"},
        {"empty", "", std::nullopt, "50,000"},
        {"lone minus", "-", std::nullopt, "50,000"},
        {"lone point", ".", std::nullopt, "50,000"},
        {"plus and point", "+.", std::nullopt, "50,000"},
        {"letters", "12a", std::nullopt, "50,000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset directly in the state, without telling the page. After the "zero" case the entry
        // still shows "0", yet the "-5" case must end at "50,000", which proves that a rejection
        // restores the text from the stored amount and not from what was displayed before.
        state.husband_portfolio.equity_pre = 50000.0;
        BellCounter bell;
        harness.type_and_leave(entry("husband", "equity_pre"), QString::fromUtf8(c.text));
        EXPECT_EQ(state.husband_portfolio.equity_pre, c.stored.value_or(50000.0));
        // The counter is new in each round, so an accepted text must ring nothing and a rejected
        // one exactly once.
        EXPECT_EQ(bell.rings, c.stored ? 0 : 1);
        EXPECT_EQ(entry("husband", "equity_pre")->text(), QString::fromUtf8(c.shown));
    }
}

// Pins the consequence of validating whatever text is displayed: rounding for display becomes a
// change of the stored amount as soon as the entry is visited again.
TEST_F(PortfolioPageTest, LeavingAFieldShowingRoundedDollarsStoresThem) {
    build("Advanced");
    ValidatedField* field = entry("wife", "bond_post");
    harness.type_and_leave(field, QStringLiteral("99.6"));
    EXPECT_EQ(state.wife_portfolio.bond_post, 99.6);
    EXPECT_EQ(field->text(), QStringLiteral("100"));
    // Nothing is typed this time. Leaving the entry parses its text "100", so the 99.6 stored a
    // moment ago turns into 100.0.
    field->setFocus();
    harness.elsewhere->setFocus();
    process_pending_events();
    EXPECT_EQ(state.wife_portfolio.bond_post, 100.0);
}

TEST_F(PortfolioPageTest, EntriesStartInWholeDollars) {
    // Must precede `build`, which fills the entries from the state. The 40 cents are rounded away
    // in the display: 1234567.4 appears as "1,234,567".
    state.husband_portfolio.real_estate = 1234567.4;
    build("Advanced");
    EXPECT_EQ(entry("husband", "equity_pre")->text(), QStringLiteral("50,000"));
    EXPECT_EQ(entry("husband", "real_estate")->text(), QStringLiteral("1,234,567"));
    EXPECT_EQ(entry("wife", "cash_post")->text(), QStringLiteral("2,000"));
}

// Calls the parser directly, since the page signals a rejection by the bell and the message has to
// be read from the exception. The kinds are told apart in order: commas and blanks alone count as
// blank, an unfinished number such as "-" or "1e" is invalid, and just a complete number below
// zero is called negative.
TEST(PortfolioFieldRules, RejectionsCarryTheirMessages) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "Blank value is not allowed."},
        {" ,, ", "Blank value is not allowed."},
        {"-", "Invalid number."},
        {"-.", "Invalid number."},
        {"1e", "Invalid number."},
        {"abc", "Invalid number."},
        {"-1", "Value cannot be negative."},
        {"-2.5e3", "Value cannot be negative."},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            PortfolioEditFrame::_parse_portfolio_field(text);
            // Reached when the parser returns normally; without it, an accepted text would pass
            // unnoticed because the check on the message sits in the handler.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

// The width of five belongs to the number, and the percent sign follows it. So 33.3 gets one
// leading blank, 0.0 gets two and 100.0 fills the width, which keeps the column aligned on the
// right.
TEST(PortfolioFieldRules, SharesHaveOneDecimalRightAlignedInFiveCharacters) {
    EXPECT_EQ(PortfolioEditFrame::format_percent(100.0 / 3.0), QStringLiteral(" 33.3%"));
    EXPECT_EQ(PortfolioEditFrame::format_percent(0.0), QStringLiteral("  0.0%"));
    EXPECT_EQ(PortfolioEditFrame::format_percent(100.0), QStringLiteral("100.0%"));
}

// ---------------------------------------------------------------------------------------------
// Derived statistics

TEST_F(PortfolioPageTest, StatisticsAreHiddenUntilTheBoxIsTickedAndStartAsDashes) {
    build("Advanced");
    EXPECT_FALSE(page->derived_stats_box()->isChecked());
    for (const char* name : {"derived_frame", "heading_total", "heading_pct_of_total",
                             "total_equity_pre", "pct_husband_equity_pre", "pct_wife_cash_post",
                             "label_portfolio_total", "portfolio_total_total"}) {
        EXPECT_FALSE(shown(name)) << name;
    }
    // `text_of` also reads hidden widgets, so the dashes can be checked before the tick. They show
    // that building the page does not compute the statistics.
    EXPECT_EQ(text_of("tax_pct_pre"), QStringLiteral("--"));
    EXPECT_EQ(text_of("pct_husband_equity_pre"), QStringLiteral("--"));

    tick_derived_statistics();
    for (const char* name : {"derived_frame", "heading_total", "heading_pct_of_total",
                             "total_equity_pre", "pct_husband_equity_pre", "pct_wife_cash_post",
                             "label_portfolio_total", "portfolio_total_total"}) {
        EXPECT_TRUE(shown(name)) << name;
    }
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("pct_husband_real_estate")), nullptr)
        << "real estate has no share";
    // The household total stands under the holding totals, the shares to their right.
    EXPECT_EQ(grid_cell(page->findChild<QWidget*>(QStringLiteral("total_real_estate"))),
              std::make_pair(11, 3));
    // Ten holdings fill rows 2 to 11 with real estate last, which puts the household total in row
    // 12. For a couple the columns are label, husband, wife, total, husband's share and wife's
    // share, numbered from 0.
    EXPECT_EQ(grid_cell(page->findChild<QWidget*>(QStringLiteral("portfolio_total_total"))),
              std::make_pair(12, 3));
    EXPECT_EQ(grid_cell(page->findChild<QWidget*>(QStringLiteral("pct_husband_equity_pre"))),
              std::make_pair(2, 4));
    EXPECT_EQ(grid_cell(page->findChild<QWidget*>(QStringLiteral("pct_wife_equity_pre"))),
              std::make_pair(2, 5));

    // The second click has to hide the frame as well as widgets in the person, total and share
    // columns, not just those that share a parent with the frame.
    tick_derived_statistics();
    EXPECT_FALSE(shown("derived_frame"));
    EXPECT_FALSE(shown("portfolio_total_husband"));
    EXPECT_FALSE(shown("pct_wife_equity_pre"));
}

TEST_F(PortfolioPageTest, SharesTotalsAndSplitsOfTheHousehold) {
    // The two real estate amounts, 80,000 and 40,000, enter the dollar totals and stay out of the
    // base for shares. The husband's total is 42,000 + 80,000 = 122,000, while his pre-tax stocks
    // are 25,000 of 75,000, or 33.3%.
    state.husband_portfolio = {25000, 0, 10000, 5000, 0, 2000, 80000};
    state.wife_portfolio = {0, 15000, 0, 0, 18000, 0, 40000};
    build("Advanced");
    tick_derived_statistics();

    // T = 25,000 + 10,000 + 5,000 + 2,000 + 15,000 + 18,000 = 75,000.
    const std::map<const char*, const char*> expected = {
        {"pct_husband_equity_pre", " 33.3%"},
        {"pct_wife_equity_pre", "  0.0%"},
        {"pct_wife_equity_post", " 20.0%"},
        {"pct_husband_bond_pre", " 13.3%"},
        {"pct_husband_bond_post", "  6.7%"},
        {"pct_husband_cash_post", "  2.7%"},
        {"pct_wife_cash_pre", " 24.0%"},
        {"total_equity_pre", "25,000"},
        {"total_cash_pre", "18,000"},
        {"total_real_estate", "120,000"},
        {"portfolio_total_husband", "122,000"},
        {"portfolio_total_wife", "73,000"},
        {"portfolio_total_total", "195,000"},
        // Before tax 25,000 + 10,000 + 18,000 of 75,000.
        {"tax_pct_pre", " 70.7%"},
        {"tax_pct_post", " 29.3%"},
        {"inv_type_pct_equities", " 53.3%"},
        {"inv_type_pct_bonds", " 20.0%"},
        {"inv_type_pct_cash", " 26.7%"},
    };
    // The map is ordered by the addresses of its keys, so the names come up in no fixed order.
    // That is harmless here because the checks are independent and nothing is looked up by key.
    for (const auto& [name, text] : expected) {
        EXPECT_EQ(text_of(name), QString::fromLatin1(text)) << name;
    }
}

TEST_F(PortfolioPageTest, RothHoldingsCountInTheSharesAsAThirdTaxGroup) {
    state.husband_portfolio = {20000, 0, 0, 10000, 0, 0, 50000};
    state.wife_portfolio = EMPTY_PORTFOLIO;
    // The Roth amounts are assigned after the lists above, which would otherwise replace them.
    // Roth then makes up 70,000 of 100,000 and forms its own tax group, while each amount also
    // counts towards its investment type: stocks are 20,000 + 30,000, or 50%.
    state.husband_portfolio.equity_roth = 30000;
    state.husband_portfolio.cash_roth = 5000;
    state.wife_portfolio.bond_roth = 35000;
    build("Advanced");
    tick_derived_statistics();

    // T = 20,000 + 10,000 + 30,000 + 5,000 + 35,000 = 100,000; real estate is no share.
    const std::map<const char*, const char*> expected = {
        {"pct_husband_equity_roth", " 30.0%"},
        {"pct_wife_bond_roth", " 35.0%"},
        {"pct_husband_cash_roth", "  5.0%"},
        {"pct_husband_equity_pre", " 20.0%"},
        {"total_bond_roth", "35,000"},
        {"portfolio_total_husband", "115,000"},
        {"portfolio_total_wife", "35,000"},
        {"tax_pct_pre", " 20.0%"},
        {"tax_pct_post", " 10.0%"},
        {"tax_pct_roth", " 70.0%"},
        {"inv_type_pct_equities", " 50.0%"},
        {"inv_type_pct_bonds", " 45.0%"},
        {"inv_type_pct_cash", "  5.0%"},
    };
    for (const auto& [name, text] : expected) {
        EXPECT_EQ(text_of(name), QString::fromLatin1(text)) << name;
    }

    // A Roth amount typed in moves the tax split at once.
    harness.type_and_leave(entry("wife", "bond_roth"), QStringLiteral("0"));
    // Dropping the wife's 35,000 shrinks the base to 65,000. The husband's 35,000 of Roth is then
    // 53.8% and his pre-tax 20,000 is 30.8%, so shares of untouched holdings move as well.
    EXPECT_EQ(text_of("tax_pct_roth"), QStringLiteral(" 53.8%"));
    EXPECT_EQ(text_of("tax_pct_pre"), QStringLiteral(" 30.8%"));
}

TEST_F(PortfolioPageTest, RothEntriesReachTheSavedPlanAndLoadBack) {
    build("Advanced");
    const std::vector<std::tuple<const char*, const char*, const char*, double>> typed = {
        {"husband", "equity_roth", "120,000", 120000.0},
        {"husband", "bond_roth", "40000.5", 40000.5},
        {"wife", "cash_roth", "7,500", 7500.0},
    };
    for (const auto& [person, field, text, value] : typed) {
        // "40000.5" is a useful case for the saved plan: the entry rounds its display to whole
        // dollars, but the half dollar must survive in the state and in the file format.
        harness.type_and_leave(entry(person, field), QString::fromLatin1(text));
    }
    EXPECT_EQ(state.husband_portfolio.equity_roth, 120000.0);
    EXPECT_EQ(state.husband_portfolio.bond_roth, 40000.5);
    EXPECT_EQ(state.wife_portfolio.cash_roth, 7500.0);

    // Starts from a fresh fixture and not from a copy of `state`, so the typed amounts can get
    // into it just by way of the JSON.
    ApplicationState loaded = test_application_state();
    // Dumping to text and parsing it again sends the numbers through their written form, which
    // handing over the JSON object directly would skip.
    apply_scenario_json(loaded, nlohmann::json::parse(build_scenario_json(state).dump()));
    expect_same_portfolio(loaded.husband_portfolio, state.husband_portfolio);
    expect_same_portfolio(loaded.wife_portfolio, state.wife_portfolio);

    // Refused like the other holdings: the stored amount stays.
    BellCounter bell;
    harness.type_and_leave(entry("wife", "cash_roth"), QStringLiteral("-1"));
    EXPECT_EQ(bell.rings, 1);
    EXPECT_EQ(state.wife_portfolio.cash_roth, 7500.0);
}

TEST_F(PortfolioPageTest, EveryValidationRecomputesTheStatisticsEvenARejectedOne) {
    state.husband_portfolio = {25000, 0, 0, 0, 0, 0, 0};
    // With 25,000 against 50,000 the husband holds a third. The edits below change one amount at a
    // time, so each new figure can be traced to its edit.
    state.wife_portfolio = {50000, 0, 0, 0, 0, 0, 0};
    build("Advanced");
    tick_derived_statistics();
    // Asserted as the baseline, because the later checks mean something only if the figures really
    // change from here.
    ASSERT_EQ(text_of("pct_husband_equity_pre"), QStringLiteral(" 33.3%"));

    harness.type_and_leave(entry("wife", "equity_pre"), QStringLiteral("25,000"));
    EXPECT_EQ(text_of("pct_husband_equity_pre"), QStringLiteral(" 50.0%"));
    EXPECT_EQ(text_of("portfolio_total_total"), QStringLiteral("50,000"));

    // Real estate changes the Total row but no share.
    harness.type_and_leave(entry("husband", "real_estate"), QStringLiteral("100000"));
    EXPECT_EQ(text_of("pct_husband_equity_pre"), QStringLiteral(" 50.0%"));
    // Both remaining investments are pre-tax, so their share is 100% whatever the real estate is
    // worth. The husband's total does take it in: 25,000 + 100,000 = 125,000.
    EXPECT_EQ(text_of("tax_pct_pre"), QStringLiteral("100.0%"));
    EXPECT_EQ(text_of("portfolio_total_husband"), QStringLiteral("125,000"));
    EXPECT_EQ(text_of("total_real_estate"), QStringLiteral("100,000"));

    // A text typed but not yet left shows as dashes in its own share and counts 0 elsewhere.
    type_into(entry("wife", "equity_pre"), QStringLiteral("abc"));
    // Typing leaves the focus in the entry, so validation has not run and the two updates are
    // called by hand.
    page->_update_pct_of_total();
    page->_update_portfolio_totals();
    EXPECT_EQ(text_of("pct_wife_equity_pre"), QStringLiteral("--"));
    EXPECT_EQ(text_of("pct_husband_equity_pre"), QStringLiteral("100.0%"));
    EXPECT_EQ(text_of("total_equity_pre"), QStringLiteral("25,000"));
    // The state still holds 25,000 for the wife at this point. A total of 0 shows that the
    // statistics are computed from the texts in the entries and not from the stored portfolios.
    EXPECT_EQ(text_of("portfolio_total_wife"), QStringLiteral("0"));

    BellCounter bell;
    // Leaving the entry rejects "abc" and brings back "25,000". The recomputation has to come
    // after that restoration; done before it, the wife's share would stay at dashes instead of
    // returning to 50.0%.
    harness.elsewhere->setFocus();
    process_pending_events();
    EXPECT_EQ(bell.rings, 1);
    EXPECT_EQ(entry("wife", "equity_pre")->text(), QStringLiteral("25,000"));
    EXPECT_EQ(text_of("pct_wife_equity_pre"), QStringLiteral(" 50.0%"));
}

TEST_F(PortfolioPageTest, AnEmptyHouseholdShowsZeroSharesAndDashedSplits) {
    state.husband_portfolio = EMPTY_PORTFOLIO;
    state.wife_portfolio = EMPTY_PORTFOLIO;
    // Real estate alone leaves the base for shares at zero, so there is nothing to divide by.
    // Holdings then read 0.0% and the splits stay as dashes, while the household total still
    // reports the 300,000.
    state.wife_portfolio.real_estate = 300000;
    build("Advanced");
    tick_derived_statistics();
    EXPECT_EQ(text_of("pct_husband_equity_pre"), QStringLiteral("  0.0%"));
    EXPECT_EQ(text_of("pct_wife_cash_post"), QStringLiteral("  0.0%"));
    for (const char* name : {"tax_pct_pre", "tax_pct_post", "inv_type_pct_equities",
                             "inv_type_pct_bonds", "inv_type_pct_cash"}) {
        EXPECT_EQ(text_of(name), QStringLiteral("--")) << name;
    }
    EXPECT_EQ(text_of("portfolio_total_total"), QStringLiteral("300,000"));
}

TEST_F(PortfolioPageTest, OnePersonHasNoWifeOrHoldingTotalColumns) {
    state.husband_portfolio = {30000, 0, 0, 0, 0, 10000, 5000};
    // The wife's amounts remain in `state` but must not count: the base is 30,000 + 10,000 =
    // 40,000, which gives 75.0% stocks and 25.0% cash. Real estate raises the total to 45,000.
    build("Advanced", false);
    tick_derived_statistics();
    EXPECT_EQ(entry("wife", "equity_pre"), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("heading_wife")), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("heading_total")), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("total_equity_pre")), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("portfolio_total_wife")), nullptr);
    // Without the wife and total columns the share column moves left from column 4 to column 2.
    EXPECT_EQ(grid_cell(page->findChild<QWidget*>(QStringLiteral("pct_husband_equity_pre"))),
              std::make_pair(2, 2));
    EXPECT_EQ(text_of("pct_husband_equity_pre"), QStringLiteral(" 75.0%"));
    EXPECT_EQ(text_of("portfolio_total_husband"), QStringLiteral("45,000"));
    EXPECT_EQ(text_of("inv_type_pct_cash"), QStringLiteral(" 25.0%"));
}

// ---------------------------------------------------------------------------------------------
// Layouts

TEST_F(PortfolioPageTest, AdvancedShowsTheTenHoldingsTheBoxAndTheNote) {
    build("Advanced");
    const std::vector<std::pair<std::string, QString>> holdings = {
        {"equity_pre", "Stocks Pre-Tax"}, {"equity_post", "Stocks Post-Tax"},
        {"bond_pre", "Bonds Pre-Tax"},    {"bond_post", "Bonds Post-Tax"},
        {"cash_pre", "Cash Pre-Tax"},     {"cash_post", "Cash Post-Tax"},
        {"equity_roth", "Stocks Roth"},   {"bond_roth", "Bonds Roth"},
        {"cash_roth", "Cash Roth"},       {"real_estate", "Real Estate"}};
    for (std::size_t i = 0; i < holdings.size(); ++i) {
        const auto& [key, label] = holdings[i];
        SCOPED_TRACE(key);
        // The first two rows are taken by headings, so the position in the list plus 2 is the grid
        // row. The order of `holdings` is therefore checked along with the texts.
        const int row = static_cast<int>(i) + 2;
        auto* label_widget = page->findChild<QLabel*>(QString::fromStdString("label_" + key));
        ASSERT_NE(label_widget, nullptr);
        EXPECT_EQ(label_widget->text(), label);
        EXPECT_EQ(grid_cell(label_widget), std::make_pair(row, 0));
        EXPECT_EQ(grid_cell(entry("husband", key)), std::make_pair(row, 1));
        EXPECT_EQ(grid_cell(entry("wife", key)), std::make_pair(row, 2));
        EXPECT_EQ(Tooltip::of(entry("husband", key)), nullptr);
    }
    QCheckBox* box = page->derived_stats_box();
    EXPECT_EQ(box->text(), QStringLiteral("Derived Statistics"));
    EXPECT_EQ(box->font().pointSize(), 12);
    ASSERT_NE(Tooltip::of(box), nullptr);
    EXPECT_EQ(Tooltip::of(box)->text(),
              QStringLiteral("Toggle display of derived statistics: percentages of portfolio "
                             "total and investment type breakdowns. Real estate is included in "
                             "totals but not percentages."));
    EXPECT_EQ(text_of("portfolio_note"),
              QStringLiteral("Note: 'Stocks' are ownership in companies.\n"
                             "          'Bonds' are debt investments that pay interest.\n"
                             "          'Cash' includes savings, CDs and money market funds.\n"
                             "          'Roth' holdings are tax-free: withdrawals are untaxed "
                             "and owe no RMDs."));
}

TEST_F(PortfolioPageTest, BasicShowsOnlySavingsWhichIsTheAfterTaxCash) {
    build("Basic");
    // One savings entry per person and no other. Hidden entries would be counted too, so the
    // remaining holdings must not be created at all in this mode.
    EXPECT_EQ(page->findChildren<ValidatedField*>().size(), 2);
    // The accessor returns null here, so `tick_derived_statistics`, which dereferences it, cannot
    // be used on a Basic page.
    EXPECT_EQ(page->derived_stats_box(), nullptr);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("portfolio_note")), nullptr);
    auto* label = page->findChild<QLabel*>(QStringLiteral("label_cash_post"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Savings"));
    // The after-tax cash moves up to row 2, the first holding row; in the Advanced layout the same
    // entry stands in row 7.
    EXPECT_EQ(grid_cell(entry("husband", "cash_post")), std::make_pair(2, 1));
    EXPECT_EQ(grid_cell(entry("wife", "cash_post")), std::make_pair(2, 2));

    harness.type_and_leave(entry("wife", "cash_post"), QStringLiteral("12,500"));
    EXPECT_EQ(state.wife_portfolio.cash_post, 12500.0);
    EXPECT_EQ(entry("wife", "cash_post")->text(), QStringLiteral("12,500"));
    // Compared with a fresh fixture to show that committing savings leaves a holding without an
    // entry at its former amount.
    EXPECT_EQ(state.wife_portfolio.real_estate,
              test_application_state().wife_portfolio.real_estate);
}

TEST_F(PortfolioPageTest, EachShareColumnIsHeadedByItsPersonUnderTheSharesHeading) {
    struct Case {
        const char* name;
        bool with_wife;
        std::vector<std::pair<const char*, const char*>> headings; // heading, its share entry
    };
    const std::vector<Case> cases = {
        {"couple",
         true,
         {{"heading_pct_husband", "pct_husband_equity_pre"},
          {"heading_pct_wife", "pct_wife_equity_pre"}}},
        {"single", false, {{"heading_pct_husband", "pct_husband_equity_pre"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page is built in each round, since the choice between one person and a couple is
        // made at construction.
        build("Advanced", c.with_wife);
        EXPECT_FALSE(shown("heading_pct_husband")) << "hidden with the shares";
        tick_derived_statistics();
        // Lets the layout settle after the headings appear; the pixel positions compared below
        // would otherwise be those from before the tick.
        process_pending_events();
        auto* shares = page->findChild<QLabel*>(QStringLiteral("heading_pct_of_total"));
        ASSERT_NE(shares, nullptr);
        for (const auto& [name, share_entry] : c.headings) {
            auto* heading = page->findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_NE(heading, nullptr) << name;
            EXPECT_TRUE(heading->isVisible()) << name;
            const bool wife = std::string(name) == "heading_pct_wife";
            EXPECT_EQ(heading->text(), wife ? QStringLiteral("Wife") : QStringLiteral("Husband"));
            auto* share = page->findChild<QWidget*>(QString::fromLatin1(share_entry));
            // Over its own column, under "% of Full Portfolio" and above the first share.
            EXPECT_EQ(grid_cell(heading).second, grid_cell(share).second) << name;
            // Measured at the contents rectangle, which excludes margins: the heading's own frame
            // may overlap the shares heading, but its text may not. Positions are mapped to the
            // page so that widgets with different parents can be compared.
            const QRect text_box = heading->contentsRect();
            const QPoint text_top = heading->mapTo(page, text_box.topLeft());
            EXPECT_GE(text_top.y(), shares->mapTo(page, QPoint(0, shares->height())).y()) << name;
            EXPECT_LE(heading->mapTo(page, QPoint(0, heading->height())).y(),
                      share->mapTo(page, QPoint(0, 0)).y())
                << name;
        }
        // Ends this round's page before `build` overwrites the pointer to it.
        delete page;
        page = nullptr;
    }
}

} // namespace
