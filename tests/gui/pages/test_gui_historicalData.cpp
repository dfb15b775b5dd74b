/*
 * Drives the page that edits the nine market assumptions and the choice of historical dataset. The
 * fixture loads the 25-year dataset into an ApplicationState, shows a HistoricalEditFrame working
 * on that very object, and then types and clicks through its widgets. Results are read twice, from
 * the state and from the entry texts, because the page stores full precision but rounds what it
 * shows after an edit. Helpers that swap the resource folder must be set up before the page is
 * built. The closing tests open the page inside PortfolioSimulatorGUI instead, to cover reopening
 * it and committing a half-typed text.
 */
#include "gui/gui_init.h"
#include "gui/pageHarness.h"
#include "gui/pages/gui_historicalData.h"
#include "gui/widgets/gui_utils.h"
#include "gui/widgets/tooltip.h"
#include "utils/io_utils.h"
#include "utils/resources.h"

#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The order matters: entry_texts() follows it, so the expected text lists read as four means, four
// standard deviations and inflation. The MarketAssumptions initialisers in the tests list their
// values in the same order.
const std::array<const char*, 9> KEYS = {"eq_mean", "bd_mean", "cs_mean", "re_mean",  "eq_std",
                                         "bd_std",  "cs_std",  "re_std",  "inflation"};

// Points the program at a resource folder of the test's own while it lives.
class ScopedResources {
public:
    // The current folder is saved in the initialiser list, before the body replaces it; the other
    // way round, the old path would be lost.
    ScopedResources()
        : previous_(resources::resource_folder()) {
        resources::set_resource_folder(dir_.path().toStdString());
    }
    // A destructor's body runs before its members are destroyed, so the old folder is back in
    // force before QTemporaryDir deletes its directory.
    ~ScopedResources() { resources::set_resource_folder(previous_); }
    // A copy would restore the folder a second time, at a moment of its own.
    ScopedResources(const ScopedResources&) = delete;
    ScopedResources& operator=(const ScopedResources&) = delete;

    // Writes the market-dataset file with the given content.
    void write_datasets(const std::string& json) const {
        const std::filesystem::path folder =
            std::filesystem::path(dir_.path().toStdString()) / "dataFiles";
        // An ofstream does not create missing directories; without this step the write below would
        // fail silently.
        std::filesystem::create_directories(folder);
        // The stream is a temporary, closed at the end of the statement, so the content is on disk
        // before a test builds the page.
        std::ofstream(folder / "financialMarketHistory.json") << json;
    }

private:
    QTemporaryDir dir_;
    std::filesystem::path previous_;
};

// Runs as a member initialiser of the fixture, ahead of the test body, so a ScopedResources made
// in a test does not affect the starting values.
ApplicationState start_state() {
    return default_application_state(io_utils::load_market_data("25_year_data").value());
}

class HistoricalPageTest : public ::testing::Test {
protected:
    // Declared first, so it is in place before start_state() loads anything and is destroyed last.
    ScopedHome home;
    // The page edits this object directly. Being declared before host, it is also destroyed after
    // host.
    ApplicationState state = start_state();
    PageHarness host;
    // Null until build() has run; entry_texts() dereferences it without a check.
    HistoricalEditFrame* page = nullptr;

    void build(const QString& title = QStringLiteral("Assumptions")) {
        page = host.show(new HistoricalEditFrame(nullptr, state, title));
    }

    QStringList entry_texts() const {
        QStringList texts;
        for (const char* key : KEYS) {
            texts << page->entry(key)->text();
        }
        return texts;
    }

    // Buttons are found by object name, "dataset_" plus the key, such as "dataset_depression". The
    // temporary string lives until the end of the full expression, so c_str() stays valid during
    // the search.
    QRadioButton* dataset(const char* name) const {
        return host.find<QRadioButton>((std::string("dataset_") + name).c_str());
    }
};

// ---------------------------------------------------------------------------------------------
// Building the page

TEST_F(HistoricalPageTest, ShowsTheStoredValuesAsPlainNumbersAndTheChosenDataset) {
    build();
    // On opening, whole numbers keep one decimal ("2.0", "22.0"). After an edit or a dataset click
    // the two-decimal format takes over and the same values read "2" and "22".
    EXPECT_EQ(entry_texts(),
              (QStringList{"7.98", "3.93", "2.0", "2.0", "22.0", "6.0", "0.2", "0.2", "2.8"}));
    EXPECT_TRUE(dataset("25_year_data")->isChecked());
    const auto* heading = host.find<QLabel>("page_heading");
    EXPECT_EQ(heading->text(), QStringLiteral("Assumptions"));
    EXPECT_TRUE(heading->font().bold());
    EXPECT_EQ(heading->font().pointSize(), 12);
}

TEST_F(HistoricalPageTest, AnEmptyTitleShowsNoTitleLine) {
    build(QString());
    // findChild returns null when no child has the name, so null proves the label was not created
    // at all, rather than created empty.
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("page_heading")), nullptr);
}

TEST_F(HistoricalPageTest, EveryInputCarriesItsTooltip) {
    build();
    const std::vector<std::pair<const char*, const char*>> tips = {
        {"eq_mean_entry", "Historical average yearly return for stocks over the chosen timespan"},
        {"re_std_entry", "Historical standard deviation (volatility) for real estate over the "
                         "chosen timespan"},
        {"inflation_entry", "Historical average yearly inflation rate over the chosen timespan"},
        {"dataset_depression", "Select historical market dataset: Depression (1929-1940)"},
        {"dataset_irrational_exuberance",
         "Select historical market dataset: Irrational Exuberance (1990-2000)"},
    };
    for (const auto& [name, text] : tips) {
        const Tooltip* tip = Tooltip::of(host.find<QWidget>(name));
        // ASSERT rather than EXPECT, because the next lines dereference the tooltip.
        ASSERT_NE(tip, nullptr) << name;
        EXPECT_EQ(tip->text(), QString::fromUtf8(text)) << name;
        EXPECT_EQ(tip->font().pointSize(), 11) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Editing a number

struct EditCase {
    const char* name;
    const char* key;
    // A pointer to member lets the loop change just the edited field in its expected copy.
    double MarketAssumptions::*member;
    const char* typed;
    std::optional<double> stored; // nullopt: rejected, the value stays
    // For a rejected text this is the stored value in the edit format, hence "22" and not the
    // opening "22.0".
    const char* shown;
};

TEST_F(HistoricalPageTest, AcceptedTextsAreStoredAndShownRoundedRejectedOnesSnapBack) {
    build();
    using M = MarketAssumptions;
    const std::vector<EditCase> cases = {
        {"decimal", "eq_mean", &M::eq_mean, "9.5", 9.5, "9.5"},
        {"trailing zero dropped", "eq_mean", &M::eq_mean, "9.50", 9.5, "9.5"},
        {"rounded for display only", "eq_mean", &M::eq_mean, " 7.987 ", 7.987, "7.99"},
        {"exponent", "eq_mean", &M::eq_mean, "1e1", 10.0, "10"},
        {"negative return", "eq_mean", &M::eq_mean, "-3", -3.0, "-3"},
        {"tiny negative keeps its sign", "eq_mean", &M::eq_mean, "-0.001", -0.001, "-0"},
        {"zero standard deviation", "eq_std", &M::eq_std, "0", 0.0, "0"},
        {"negative standard deviation", "bd_std", &M::bd_std, "-2.25", -2.25, "-2.25"},
        {"letters", "eq_std", &M::eq_std, "abc", std::nullopt, "22"},
        {"empty", "eq_std", &M::eq_std, "", std::nullopt, "22"},
        {"lone minus", "eq_std", &M::eq_std, "-", std::nullopt, "22"},
        {"lone plus", "eq_std", &M::eq_std, "+", std::nullopt, "22"},
        {"lone point", "eq_std", &M::eq_std, ".", std::nullopt, "22"},
        {"signed point", "eq_std", &M::eq_std, "-.", std::nullopt, "22"},
        {"thousands separator", "eq_std", &M::eq_std, "1,5", std::nullopt, "22"},
        {"not a number", "eq_std", &M::eq_std, "nan", std::nullopt, "22"},
        {"bare exponent", "eq_std", &M::eq_std, "1e", std::nullopt, "22"},
        {"percent sign", "eq_std", &M::eq_std, "5%", std::nullopt, "22"},
    };
    const MarketAssumptions start = state.market;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the state but not the entries. The zero row leaves "0" in eq_std, yet the
        // following rejected row expects "22", so the page must restore the text from the state
        // and not from what the entry showed before.
        state.market = start;
        BellCounter bell;
        host.type_and_leave(page->entry(c.key), QString::fromUtf8(c.typed));
        MarketAssumptions expected = start;
        if (c.stored) {
            expected.*c.member = *c.stored;
        }
        // Comparing the whole struct also catches an edit that lands in another field.
        EXPECT_EQ(state.market, expected);
        EXPECT_EQ(bell.rings, c.stored ? 0 : 1);
        EXPECT_EQ(page->entry(c.key)->text(), QString::fromUtf8(c.shown));
        EXPECT_FALSE(page->entry(c.key)->hasFocus()) << "the focus always moves on";
    }
}

TEST(HistoricalFieldFormat, RoundsToTwoDecimalsAndDropsTrailingZeros) {
    // Zeros are dropped after the decimal point only: 22.50 becomes "22.5" while 100.0 stays
    // "100". For -0.001, rounding gives "-0.00", which shortens to "-0" with its sign.
    const std::vector<std::pair<double, const char*>> cases = {
        {7.987, "7.99"}, {22.50, "22.5"}, {2.0, "2"},       {100.0, "100"},
        {-0.001, "-0"},  {0.126, "0.13"}, {-12.1, "-12.1"}, {0.0, "0"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(_format_historical_field(value), text) << value;
    }
}

TEST_F(HistoricalPageTest, EditingANumberKeepsTheChosenDataset) {
    build();
    click_indicator(dataset("50_year_data"));
    host.type_and_leave(page->entry("inflation"), QStringLiteral("4.25"));
    EXPECT_EQ(state.market.inflation, 4.25);
    // The dataset choice records what was loaded last; a manual edit neither clears nor changes
    // it.
    EXPECT_EQ(state.historical_market, "50_year_data");
    EXPECT_TRUE(dataset("50_year_data")->isChecked());
}

// ---------------------------------------------------------------------------------------------
// Choosing a dataset

TEST_F(HistoricalPageTest, DepressionWithoutADatasetFileLoadsTheBuiltInValues) {
    ScopedResources resources; // no market-dataset file
    build();
    std::ostringstream out;
    // Captures what the click prints. The old buffer has to be put back before out goes out of
    // scope, or cout would keep a dangling pointer.
    std::streambuf* previous = std::cout.rdbuf(out.rdbuf());
    click_indicator(dataset("depression"));
    std::cout.rdbuf(previous);
    EXPECT_EQ(out.str(), "Did not find market history file.\n\n");
    EXPECT_EQ(state.historical_market, "depression");
    EXPECT_EQ(state.market, (MarketAssumptions{-12.1, 4.7, 2.0, 2.0, 26.95, 5.92, 1.0, 1.0, -1.6}));
    EXPECT_EQ(entry_texts(),
              (QStringList{"-12.1", "4.7", "2", "2", "26.95", "5.92", "1", "1", "-1.6"}));
}

TEST_F(HistoricalPageTest, ChoosingTheSameDatasetAgainDiscardsTheEdits) {
    build();
    host.type_and_leave(page->entry("eq_mean"), QStringLiteral("9.5"));
    host.type_and_leave(page->entry("cs_std"), QStringLiteral("3"));
    ASSERT_TRUE(dataset("25_year_data")->isChecked());
    // Clicking a radio button that is already checked emits clicked but not toggled, so the reload
    // cannot depend on toggled alone.
    click_indicator(dataset("25_year_data"));
    EXPECT_EQ(state.market, (MarketAssumptions{7.98, 3.93, 2.0, 2.0, 22.0, 6.0, 0.2, 0.2, 2.8}));
    EXPECT_EQ(entry_texts(),
              (QStringList{"7.98", "3.93", "2", "2", "22", "6", "0.2", "0.2", "2.8"}));
}

TEST_F(HistoricalPageTest, TheDatasetFileTakesPrecedenceOverTheBuiltInValues) {
    ScopedResources resources;
    resources.write_datasets(R"({"50_year_data": {"eq_mean": 11.111, "bd_mean": 6, "cs_mean": 3,
        "re_mean": 4, "eq_std": 17, "bd_std": 7, "cs_std": 0.3, "re_std": 0.35,
        "inflation": 3.25}})");
    build();
    // The file's 11.111 must reach the state unrounded, while its entry shows "11.11".
    click_indicator(dataset("50_year_data"));
    EXPECT_EQ(state.market.eq_mean, 11.111) << "stored with full precision";
    EXPECT_EQ(entry_texts(),
              (QStringList{"11.11", "6", "3", "4", "17", "7", "0.3", "0.35", "3.25"}));
}

TEST_F(HistoricalPageTest, ADatasetLackingAMemberChangesNothingAndReportsTheKey) {
    ScopedResources resources;
    // Eight of the nine members are present; inflation is left out.
    resources.write_datasets(R"({"depression": {"eq_mean": -12.1, "bd_mean": 4.7, "cs_mean": 2,
        "re_mean": 2, "eq_std": 26.95, "bd_std": 5.92, "cs_std": 1, "re_std": 1}})");
    build();
    const MarketAssumptions before = state.market;
    const QStringList texts_before = entry_texts();
    std::ostringstream err;
    std::streambuf* previous = std::cerr.rdbuf(err.rdbuf());
    click_indicator(dataset("depression"));
    std::cerr.rdbuf(previous);
    EXPECT_EQ(err.str(), "Error: Market dataset has no numeric inflation\n");
    // Loading is all or nothing: eq_mean stays 7.98 and does not become -12.1, although the file
    // supplies it.
    EXPECT_EQ(state.market, before);
    EXPECT_EQ(entry_texts(), texts_before);
    EXPECT_EQ(state.historical_market, "25_year_data");
    // The click itself moves the mark to the depression button, so after the failure the page has
    // to move it back.
    EXPECT_TRUE(dataset("25_year_data")->isChecked());
    EXPECT_FALSE(dataset("depression")->isChecked());
}

// ---------------------------------------------------------------------------------------------
// In the main window

TEST(HistoricalPageInWindow, ShowsTheCurrentStateEachTimeItOpens) {
    ScopedHome home;
    PortfolioSimulatorGUI window;
    window.show();
    window.state().mode = "Advanced";
    window.edit_simulation_assumptions();
    process_pending_events();
    auto* page = window.findChild<HistoricalEditFrame*>();
    ASSERT_NE(page, nullptr);
    click_indicator(window.findChild<QRadioButton*>(QStringLiteral("dataset_depression")));
    EXPECT_EQ(window.state().market.eq_mean, -12.1);

    // Going to another page and back makes the window show the assumptions afresh, so the page
    // pointer is looked up again below instead of being reused.
    window.edit_simulation_settings();
    window.edit_simulation_assumptions();
    process_pending_events();
    page = window.findChild<HistoricalEditFrame*>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(window.findChild<QRadioButton*>(QStringLiteral("dataset_depression"))->isChecked());
    EXPECT_EQ(page->entry("eq_mean")->text(), QStringLiteral("-12.1"));
    // "2.0" is the opening format; the entry would read "2" if it still held the text from the
    // dataset click.
    EXPECT_EQ(page->entry("cs_mean")->text(), QStringLiteral("2.0"));
}

TEST(HistoricalPageInWindow, ATextStillBeingTypedIsCommittedBeforeARun) {
    ScopedHome home;
    PortfolioSimulatorGUI window;
    window.state().mode = "Advanced";
    // Keyboard focus needs an active window, so the test stops here if the window cannot become
    // active.
    ASSERT_TRUE(show_active(window));
    window.edit_simulation_assumptions();
    process_pending_events();
    auto* page = window.findChild<HistoricalEditFrame*>();
    ASSERT_NE(page, nullptr);
    gui_utils::ValidatedField* entry = page->entry("inflation");
    entry->setFocus();
    // With the old text selected, the typed characters replace it instead of being added to it.
    entry->selectAll();
    QTest::keyClicks(entry, QStringLiteral("3.5"));
    // The entry still has the focus, so no focus change has stored the text; this call has to do
    // it.
    window.commit_pending_gui_edits();
    EXPECT_EQ(window.state().market.inflation, 3.5);
    EXPECT_EQ(entry->text(), QStringLiteral("3.5"));
}

} // namespace
