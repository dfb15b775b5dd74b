/*
 * Drives the simulation controls page with simulated clicks, typing and menu choices, then checks
 * both the SimulationControls struct that the page writes into and what its widgets show. A test
 * sets up the struct first and builds the page second, because the page takes its starting state
 * from the struct at construction. From then on an edit reaches the struct without any save step.
 * Tests that need one starting state use the fixture's page; those that loop over several states
 * build a fresh harness and page per pass. The last test opens the page inside the main window
 * instead, to show that it edits the window's own state.
 */
#include "gui/gui_init.h"
#include "gui/pageHarness.h"
#include "gui/pages/gui_simulationControls.h"
#include "gui/pages/gui_userAnnotations.h"
#include "gui/widgets/gui_utils.h"
#include "gui/widgets/tooltip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

// Texts come back in menu order, so comparing the list with an expected one checks the order of
// the entries as well as their wording.
QStringList combo_texts(const QComboBox* menu) {
    QStringList texts;
    for (int i = 0; i < menu->count(); ++i) {
        texts << menu->itemText(i);
    }
    return texts;
}

// Holds the struct, the harness and the page for one test. Member order matters: home is
// constructed first, so the temporary home is in place before controls and the page exist, and
// host is destroyed before controls, which the page refers to.
class ControlsPageTest : public ::testing::Test {
protected:
    ScopedHome home;
    SimulationControls controls;
    PageHarness host;
    // Stays null until build() runs. Tests that make their own harness leave it null, and the
    // lookup helpers below, which search host, do not reach their pages.
    SimulationControlsEditFrame* page = nullptr;

    // Call this after controls has its starting values; a selection stored in the struct later is
    // not what the page was built from.
    void build() { page = host.show(new SimulationControlsEditFrame(nullptr, controls)); }

    QRadioButton* radio(const std::string& name) const {
        return host.find<QRadioButton>(name.c_str());
    }
    // Takes the settings key rather than the widget name: "output_csv" looks up "output_csv_box".
    // A test can therefore use one string for both the key and its box.
    QCheckBox* box(const std::string& key) const {
        return host.find<QCheckBox>((key + "_box").c_str());
    }
    QWidget* section(const char* name) const { return host.find<QWidget>(name); }
    QLineEdit* folder_entry() const { return host.find<QLineEdit>("csv_output_dir_entry"); }

    // What the percentile-bands part of the page shows.
    struct BandsView {
        bool realestate_shown;
        bool bands_shown;
        bool historical_windows_chosen;
        bool correlated_enabled;
        bool note_shown;
        bool operator==(const BandsView&) const = default;
    };
    // isVisible() is true only when the widget and all its parents are shown, so these values are
    // meaningful only for a page that the harness has put on screen.
    BandsView bands_view() const {
        return {section("realestate_section")->isVisible(),
                section("percentile_bands_section")->isVisible(),
                radio("monte_carlo_mode_rollingHistoricalWindows")->isChecked(),
                box("use_correlated_returns")->isEnabled(),
                host.find<QLabel>("historical_windows_note")->isVisible()};
    }
};

// ---------------------------------------------------------------------------------------------
// Plot style and percentile bands

TEST_F(ControlsPageTest, DefaultsShowFillAndRealEstateAndPercentileBandsSwapThemIn) {
    build();
    EXPECT_TRUE(radio("subplot_mode_fill")->isChecked());
    // Read in field order: real estate shown, bands hidden, Historical Windows chosen, correlation
    // box greyed, note not visible. The bands radio and box are examined even though their section
    // is hidden.
    EXPECT_EQ(bands_view(), (BandsView{true, false, true, false, false}));

    click_indicator(radio("subplot_mode_monte_carlo"));
    EXPECT_EQ(controls.subplot_mode, "monte_carlo");
    // The first two values flip because the sections swap. The mode was already Historical
    // Windows, so the correlation box stays greyed while the note becomes visible.
    EXPECT_EQ(bands_view(), (BandsView{false, true, true, false, true}));
    EXPECT_TRUE(controls.use_correlated_returns) << "a greyed box keeps its value";
    EXPECT_EQ(host.find<QLabel>("historical_windows_note")->text(),
              QStringLiteral("Historical Windows uses annual returns from the historical CSV "
                             "file.\nCorrelated returns do not apply in this mode."));
}

// Moving from percentile bands to another style resets monte_carlo_mode to
// rollingHistoricalWindows. The three target styles are tried separately, since the reset must not
// depend on which one is picked.
TEST_F(ControlsPageTest, LeavingPercentileBandsReturnsThemToHistoricalWindows) {
    for (const char* style : {"fill", "sub_categories", "pre_post_tax"}) {
        SCOPED_TRACE(style);
        // Assigning in place keeps the same object while clearing what the previous pass wrote.
        // The previous pass's harness has already gone out of scope by then.
        controls = SimulationControls{};
        controls.subplot_mode = "monte_carlo";
        PageHarness fresh;
        auto* built = fresh.show(new SimulationControlsEditFrame(nullptr, controls));
        // Searches the page built in this pass, because the fixture's radio() looks in host, where
        // no page was built.
        const auto find_radio = [&](const std::string& name) {
            return built->findChild<QRadioButton*>(QString::fromStdString(name));
        };
        // Moves away from Historical Windows first; otherwise the reset checked below would pass
        // without anything having happened. The enabled correlation box confirms that the widgets
        // followed the change.
        click_indicator(find_radio("monte_carlo_mode_pathBasedAnnualSampling"));
        EXPECT_EQ(controls.monte_carlo_mode, "pathBasedAnnualSampling");
        EXPECT_TRUE(built->findChild<QCheckBox*>(QStringLiteral("use_correlated_returns_box"))
                        ->isEnabled());

        click_indicator(find_radio(std::string("subplot_mode_") + style));
        EXPECT_EQ(controls.subplot_mode, style);
        EXPECT_EQ(controls.monte_carlo_mode, "rollingHistoricalWindows");

        // Going back to percentile bands shows that the reset reached the radio buttons and the
        // correlation box as well as the stored string.
        click_indicator(find_radio("subplot_mode_monte_carlo"));
        EXPECT_TRUE(find_radio("monte_carlo_mode_rollingHistoricalWindows")->isChecked());
        EXPECT_FALSE(built->findChild<QCheckBox*>(QStringLiteral("use_correlated_returns_box"))
                         ->isEnabled());
    }
}

// The counterpart of the test above: the reset belongs to leaving percentile bands, not to every
// style change. Here the style starts as fill and never becomes monte_carlo, so the stored
// pathBasedAnnualSampling must survive all three clicks.
TEST_F(ControlsPageTest, SwitchingBetweenOtherStylesLeavesTheBandsModeAlone) {
    controls.monte_carlo_mode = "pathBasedAnnualSampling";
    build();
    for (const char* style : {"sub_categories", "pre_post_tax", "fill"}) {
        click_indicator(radio(std::string("subplot_mode_") + style));
        EXPECT_EQ(controls.subplot_mode, style);
        EXPECT_EQ(controls.monte_carlo_mode, "pathBasedAnnualSampling");
        // The third value is false and the fourth true because the bands mode is still path-based,
        // even though the section holding those widgets is hidden.
        EXPECT_EQ(bands_view(), (BandsView{true, false, false, true, false})) << style;
    }
}

TEST_F(ControlsPageTest, MonteCarloModeEnablesTheCorrelationBoxAndHidesTheNote) {
    controls.subplot_mode = "monte_carlo";
    build();
    click_indicator(radio("monte_carlo_mode_pathBasedAnnualSampling"));
    EXPECT_EQ(bands_view(), (BandsView{false, true, false, true, false}));
    // Unticks the box while it is enabled, so the final assertion can tell a kept value from a
    // default: the default is true, and going back to Historical Windows must leave it false.
    click_indicator(box("use_correlated_returns"));
    EXPECT_FALSE(controls.use_correlated_returns);
    click_indicator(radio("monte_carlo_mode_rollingHistoricalWindows"));
    EXPECT_EQ(controls.monte_carlo_mode, "rollingHistoricalWindows");
    EXPECT_EQ(bands_view(), (BandsView{false, true, true, false, true}));
    EXPECT_FALSE(controls.use_correlated_returns);
}

// The two chosen_ fields are object names of radio buttons, not stored values. That lets a row
// state a stored value the page does not know beside the button it should fall back to.
struct InitialCase {
    const char* name;
    const char* plot_mode;
    const char* subplot_mode;
    const char* chosen_plot_mode;
    const char* chosen_style;
    bool bands_shown;
};

// Unknown stored values get a fallback on screen only: "nominal" shows plot_mode_raw and "bars"
// shows subplot_mode_fill, while the struct keeps the original strings. Opening the page therefore
// never rewrites a plan by itself.
TEST_F(ControlsPageTest, InitialSelectionsFollowTheStoredValues) {
    const std::vector<InitialCase> cases = {
        {"nominal", "raw", "sub_categories", "plot_mode_raw", "subplot_mode_sub_categories", false},
        {"unknown plot mode shows nominal", "nominal", "pre_post_tax", "plot_mode_raw",
         "subplot_mode_pre_post_tax", false},
        {"unknown style shows fill", "real", "bars", "plot_mode_real", "subplot_mode_fill", false},
        {"percentile bands", "real", "monte_carlo", "plot_mode_real", "subplot_mode_monte_carlo",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the harness so that it outlives the page that refers to it; locals are
        // destroyed in reverse order.
        SimulationControls stored;
        stored.plot_mode = c.plot_mode;
        stored.subplot_mode = c.subplot_mode;
        PageHarness fresh;
        auto* built = fresh.show(new SimulationControlsEditFrame(nullptr, stored));
        EXPECT_TRUE(
            built->findChild<QRadioButton*>(QString::fromLatin1(c.chosen_plot_mode))->isChecked());
        EXPECT_TRUE(
            built->findChild<QRadioButton*>(QString::fromLatin1(c.chosen_style))->isChecked());
        EXPECT_EQ(
            built->findChild<QWidget*>(QStringLiteral("percentile_bands_section"))->isVisible(),
            c.bands_shown);
        EXPECT_EQ(stored.plot_mode, c.plot_mode) << "building writes nothing";
        EXPECT_EQ(stored.subplot_mode, c.subplot_mode);
    }
}

// ---------------------------------------------------------------------------------------------
// Check boxes and choices

TEST_F(ControlsPageTest, EveryBoxWritesItsKeyAtOnce) {
    controls.subplot_mode = "monte_carlo"; // shows the correlation box
    // Both settings are needed for the correlation box. The style makes its section visible and
    // the path-based mode enables it; a greyed box would ignore the click and fail the toggle
    // check.
    controls.monte_carlo_mode = "pathBasedAnnualSampling";
    build();
    using C = SimulationControls;
    // Pairs a widget key with a pointer to the matching bool member, so a box wired to the wrong
    // member fails on its own row. include_realestate is not in the list because its section is
    // hidden in this style; the next test covers it.
    const std::vector<std::pair<const char*, bool C::*>> boxes = {
        {"constant_y_plots", &C::constant_y_plots},
        {"rebalance_every_year", &C::rebalance_every_year},
        {"overlay_tax_impacts", &C::overlay_tax_impacts},
        {"overlay_fund_expense_impacts", &C::overlay_fund_expense_impacts},
        {"overlay_household_expenses", &C::overlay_household_expenses},
        {"overlay_profit_loss", &C::overlay_profit_loss},
        {"overlay_retirement_age", &C::overlay_retirement_age},
        {"annotate_plots", &C::annotate_plots},
        {"show_simulated_shortfall_rate", &C::show_simulated_shortfall_rate},
        {"use_correlated_returns", &C::use_correlated_returns},
    };
    for (const auto& [key, member] : boxes) {
        SCOPED_TRACE(key);
        // Reads the starting value instead of assuming it, so the loop works for boxes that start
        // ticked, such as use_correlated_returns, and for those that start cleared.
        const bool before = controls.*member;
        EXPECT_EQ(box(key)->isChecked(), before);
        click_indicator(box(key));
        EXPECT_EQ(controls.*member, !before);
    }
}

// Hiding the section must not clear the setting. The box is ticked while visible, then the style
// change hides it, and the stored true has to remain.
TEST_F(ControlsPageTest, AHiddenRealEstateBoxKeepsItsValue) {
    build();
    click_indicator(box("include_realestate"));
    EXPECT_TRUE(controls.include_realestate);
    click_indicator(radio("subplot_mode_monte_carlo"));
    EXPECT_FALSE(box("include_realestate")->isVisible());
    EXPECT_TRUE(controls.include_realestate);
}

struct ChoiceCase {
    const char* button;
    std::string SimulationControls::*member;
    const char* value;
};

TEST_F(ControlsPageTest, ChoicesWriteTheirValues) {
    controls.subplot_mode = "monte_carlo";
    build();
    using C = SimulationControls;
    // Order matters. The style row comes last because choosing sub_categories hides the percentile
    // bands section, and the buttons inside it could no longer be clicked. Within a group the
    // later clicks start from another value: "fill" follows "all_lines", so it can pass only if
    // the click wrote it.
    const std::vector<ChoiceCase> choices = {
        {"plot_mode_raw", &C::plot_mode, "raw"},
        {"plot_mode_real", &C::plot_mode, "real"},
        {"monte_carlo_plot_style_line", &C::monte_carlo_plot_style, "line"},
        {"monte_carlo_plot_style_all_lines", &C::monte_carlo_plot_style, "all_lines"},
        {"monte_carlo_plot_style_fill", &C::monte_carlo_plot_style, "fill"},
        {"monte_carlo_mode_pathBasedAnnualSampling", &C::monte_carlo_mode,
         "pathBasedAnnualSampling"},
        {"subplot_mode_sub_categories", &C::subplot_mode, "sub_categories"},
    };
    for (const auto& c : choices) {
        click_indicator(radio(c.button));
        EXPECT_EQ(controls.*c.member, c.value) << c.button;
    }
}

TEST_F(ControlsPageTest, ChoiceButtonsShowWordsRatherThanTheirStoredValues) {
    controls.subplot_mode = "monte_carlo";
    build();
    const std::vector<std::pair<const char*, const char*>> labels = {
        {"monte_carlo_plot_style_fill", "Filled Band"},
        {"monte_carlo_plot_style_line", "Summary Lines"},
        {"monte_carlo_plot_style_all_lines", "All Paths"},
        {"monte_carlo_mode_pathBasedAnnualSampling", "Monte Carlo"},
        {"monte_carlo_mode_rollingHistoricalWindows", "Historical Windows"},
        {"subplot_mode_fill", "Fill"},
        {"subplot_mode_monte_carlo", "Percentile Bands"},
        {"plot_mode_raw", "Raw (nominal)"},
    };
    for (const auto& [name, label] : labels) {
        EXPECT_EQ(radio(name)->text(), QString::fromUtf8(label)) << name;
    }
    // Beyond the labels listed above, this sweep covers all radio buttons on the page, so a newly
    // added choice is checked without editing the table.
    const QList<QRadioButton*> buttons = page->findChildren<QRadioButton*>();
    // Without this check, a page with no radio buttons would pass because the loop below would not
    // run.
    ASSERT_FALSE(buttons.isEmpty());
    for (const QRadioButton* button : buttons) {
        const QString value = button->property("choice_value").toString();
        ASSERT_FALSE(value.isEmpty()) << button->objectName().toStdString();
        // The comparison is case-sensitive, so "Fill" counts as different from the stored "fill".
        // The underscore check below catches raw values such as "all_lines" that were only partly
        // reworded.
        EXPECT_NE(button->text(), value) << button->objectName().toStdString();
        EXPECT_FALSE(button->text().contains(QLatin1Char('_')))
            << button->objectName().toStdString();
    }
}

// Tooltips are read straight from the widgets without hovering, so controls in sections hidden
// under the default style can be checked too. The text must match exactly, line breaks included.
TEST_F(ControlsPageTest, EveryControlCarriesItsTooltip) {
    build();
    const std::vector<std::pair<const char*, const char*>> tips = {
        {"constant_y_plots_box", "Constant Y Plots."},
        {"rebalance_every_year_box", "Rebalance Every Year."},
        {"overlay_tax_impacts_box", "Add overlay of tax impacts\nOnly used for Portfolio Plots"},
        {"overlay_profit_loss_box", "Add overlay of profit/losses\nOnly used for Income Plots"},
        {"overlay_retirement_age_box",
         "Add a vertical line to mark last retirement age of husband or wife"},
        {"annotate_plots_box", "Enable or disable custom plot annotations."},
        {"plot_mode_real", "Show inflation-adjusted values."},
        {"plot_mode_raw", "Show non-inflation-adjusted nominal values."},
        {"subplot_mode_pre_post_tax", "Use Pre / Post Tax Savings plot style."},
        {"subplot_mode_monte_carlo", "Use Percentile Bands plot style."},
        {"include_realestate_box", "Include real estate in simulation results. Hidden when Plot "
                                   "Style is Monte Carlo."},
        {"monte_carlo_mode_rollingHistoricalWindows",
         "Run all overlapping rolling historical return windows from the historical CSV file."},
        {"monte_carlo_plot_style_all_lines", "Display all Monte Carlo paths as lines."},
        {"output_csv_box", "Enable CSV output for simulation data. Default directory is Pelmora "
                           "on your desktop."},
        {"csv_output_dir_entry", "Directory where CSV output files will be saved."},
        {"csv_browse_button", "Browse to select CSV output directory."},
    };
    for (const auto& [name, text] : tips) {
        const Tooltip* tip = Tooltip::of(host.find<QWidget>(name));
        // Must be fatal: the next two lines dereference the pointer.
        ASSERT_NE(tip, nullptr) << name;
        EXPECT_EQ(tip->text(), QString::fromUtf8(text)) << name;
        EXPECT_EQ(tip->font().pointSize(), 11) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Annotations

TEST_F(ControlsPageTest, AnnotationRowsAreUsableExactlyWhileEnableIsTicked) {
    // One annotation line containing a single span, with no value for the span's second member.
    controls.user_annotation_strings = {{AnnotationSpan{"first", std::nullopt}}};
    build();
    const auto* rows = page->annotations_editor()->rows();
    // Lists the enabled states as field then delete button for each row, with the add button last:
    // one row gives 3 entries, two rows give 5. The row count is read on every call, so rows added
    // later are included.
    const auto usable = [&] {
        std::vector<bool> states;
        for (std::size_t i = 0; i < rows->row_count(); ++i) {
            states.push_back(rows->row(i).fields().at(0)->isEnabled());
            states.push_back(rows->row(i).delete_button()->isEnabled());
        }
        states.push_back(rows->add_button()->isEnabled());
        return states;
    };
    EXPECT_EQ(usable(), (std::vector<bool>{false, false, false})) << "cleared by default";

    click_indicator(box("annotate_plots"));
    EXPECT_TRUE(controls.annotate_plots);
    EXPECT_EQ(usable(), (std::vector<bool>{true, true, true}));
    QTest::mouseClick(rows->add_button(), Qt::LeftButton);
    // Parentheses select the count-and-value constructor: five times true. The new row must be
    // usable as soon as it is added.
    EXPECT_EQ(usable(), (std::vector<bool>(5, true)));

    click_indicator(box("annotate_plots"));
    EXPECT_EQ(usable(), (std::vector<bool>(5, false)));
    // The click on the add button had already put a second line in the struct, so the size is 2
    // although all rows are now greyed.
    EXPECT_EQ(controls.user_annotation_strings.size(), 2u) << "greyed rows keep their lines";
}

// ---------------------------------------------------------------------------------------------
// CSV output

TEST_F(ControlsPageTest, WriteCsvOutputShowsTheFolderRowWithTheDesktopFolder) {
    build();
    const std::string desktop_folder = (home.path() / "Desktop" / "Pelmora").string();
    // The default folder lies under the temporary home, so the expected path is built from it. It
    // is already set while output is off and the folder row is hidden.
    EXPECT_EQ(controls.csv_output_dir, desktop_folder);
    EXPECT_FALSE(box("output_csv")->isChecked());
    EXPECT_FALSE(section("csv_folder_row")->isVisible());

    click_indicator(box("output_csv"));
    EXPECT_EQ(controls.output_csv, "Output");
    EXPECT_TRUE(section("csv_folder_row")->isVisible());
    EXPECT_EQ(folder_entry()->text(), QString::fromStdString(desktop_folder));

    click_indicator(box("output_csv"));
    // The setting is a string rather than a bool: ticking stores "Output" and clearing stores
    // "None". Clearing leaves the folder alone, so ticking again can offer the same one.
    EXPECT_EQ(controls.output_csv, "None");
    EXPECT_FALSE(section("csv_folder_row")->isVisible());
    EXPECT_EQ(controls.csv_output_dir, desktop_folder);
}

// The box is cleared only for "None". A value the page never writes itself, such as "yes", still
// counts as on and shows the folder row.
TEST_F(ControlsPageTest, AnyValueButNoneTicksWriteCsvOutput) {
    for (const char* stored : {"Output", "yes", ""}) {
        SimulationControls values;
        values.output_csv = stored;
        PageHarness fresh;
        auto* built = fresh.show(new SimulationControlsEditFrame(nullptr, values));
        EXPECT_TRUE(built->findChild<QCheckBox*>(QStringLiteral("output_csv_box"))->isChecked())
            << stored;
        EXPECT_TRUE(built->findChild<QWidget*>(QStringLiteral("csv_folder_row"))->isVisible());
    }
}

TEST_F(ControlsPageTest, TheFolderEntryWritesEveryKeystrokeWithoutValidation) {
    // Output has to be on so that the folder row is visible and its entry can take focus.
    controls.output_csv = "Output";
    build();
    QLineEdit* entry = folder_entry();
    entry->setFocus();
    // Selecting everything makes the first key replace the default folder. The second batch then
    // appends at the cursor: "/no" becomes "/no/such folder".
    entry->selectAll();
    QTest::keyClicks(entry, QStringLiteral("/no"));
    EXPECT_EQ(controls.csv_output_dir, "/no");
    QTest::keyClicks(entry, QStringLiteral("/such folder"));
    EXPECT_EQ(controls.csv_output_dir, "/no/such folder");
    EXPECT_FALSE(std::filesystem::exists("/no/such folder")) << "typing creates nothing";
}

TEST_F(ControlsPageTest, BrowseOpensTheFolderChooserAtTheEntrysFolder) {
    controls.output_csv = "Output";
    const std::filesystem::path start = home.path() / "start";
    const std::filesystem::path chosen = home.path() / "chosen";
    std::filesystem::create_directories(start);
    // Both folders exist beforehand, so the dialog can open at one and move to the other. Creating
    // a missing folder is tested separately below.
    std::filesystem::create_directories(chosen);
    controls.csv_output_dir = start.string();
    build();

    // The first callback opens the dialog and the second works on it while it is up. Assertions
    // about the page come after with_modal returns, when the dialog has closed and its result has
    // been applied.
    with_modal(
        [&] { QTest::mouseClick(host.find<QPushButton>("csv_browse_button"), Qt::LeftButton); },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select CSV Output Directory"));
            EXPECT_EQ(QDir(dialog->directory()).absolutePath(),
                      QString::fromStdString(start.string()));
            dialog->setDirectory(QString::fromStdString(chosen.string()));
            // QFileDialog makes accept() protected, while QDialog has it public. Calling through
            // the base pointer compiles and, because the function is virtual, still runs the file
            // dialog's version.
            static_cast<QDialog*>(dialog)->accept();
        });
    EXPECT_EQ(controls.csv_output_dir, chosen.string());
    EXPECT_EQ(folder_entry()->text(), QString::fromStdString(chosen.string()));

    // Cancels a second dialog after a folder has been accepted, so the check would notice if
    // rejecting cleared the path or restored an earlier one.
    with_modal(
        [&] { QTest::mouseClick(host.find<QPushButton>("csv_browse_button"), Qt::LeftButton); },
        [](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(controls.csv_output_dir, chosen.string()) << "cancelling changes nothing";
}

TEST_F(ControlsPageTest, AChosenFolderIsCreatedWithItsMissingParents) {
    controls.output_csv = "Output";
    build();
    const std::filesystem::path nested = home.path() / "a" / "b" / "csv";
    QString asked_start;
    // Replaces the real dialog with a function that records the folder it is asked to start in and
    // returns a path at once. It captures locals by reference, so it may only be called during
    // this test body.
    page->set_folder_chooser([&](QWidget*, const QString&, const QString& start_folder) {
        asked_start = start_folder;
        return QString::fromStdString(nested.string());
    });
    QTest::mouseClick(host.find<QPushButton>("csv_browse_button"), Qt::LeftButton);
    EXPECT_EQ(asked_start, QString::fromStdString((home.path() / "Desktop" / "Pelmora").string()));
    // None of "a", "a/b" and "a/b/csv" existed when the path was returned, so the page had to
    // create the whole chain.
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_EQ(controls.csv_output_dir, nested.string());

    // An existing folder is fine.
    QTest::mouseClick(host.find<QPushButton>("csv_browse_button"), Qt::LeftButton);
    EXPECT_TRUE(std::filesystem::is_directory(nested));
}

// ---------------------------------------------------------------------------------------------
// Lifespans and the spending after a death

TEST_F(ControlsPageTest, LifespansChoiceWritesItsTextAndEnablesTheSpendingAfterADeath) {
    struct Case {
        const char* stored;
        const char* chosen;
        bool enabled_before;
        bool enabled_after;
    };
    const std::vector<Case> cases = {
        {"Through the horizon", "Ages entered", false, true},
        {"Through the horizon", "Drawn from the life table", false, true},
        {"Ages entered", "Through the horizon", true, false},
        {"Drawn from the life table", "Ages entered", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " -> " + c.chosen);
        controls = SimulationControls{};
        controls.lifespans = c.stored;
        PageHarness fresh;
        auto* built = fresh.show(new SimulationControlsEditFrame(nullptr, controls));
        auto* menu = built->findChild<QComboBox*>(QStringLiteral("lifespans_menu"));
        auto* entry =
            built->findChild<QLineEdit*>(QStringLiteral("spending_after_death_pct_entry"));
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(entry, nullptr);
        // The menu texts are also the stored values, so rewording an entry changes what is written
        // to controls.lifespans.
        EXPECT_EQ(combo_texts(menu), QStringList({"Through the horizon", "Ages entered",
                                                  "Drawn from the life table"}));
        EXPECT_EQ(menu->currentText(), QString::fromLatin1(c.stored));
        EXPECT_EQ(entry->isEnabled(), c.enabled_before);
        menu->setCurrentText(QString::fromLatin1(c.chosen));
        EXPECT_EQ(controls.lifespans, c.chosen);
        EXPECT_EQ(entry->isEnabled(), c.enabled_after);
    }
}

// The entry is judged when it loses focus. Accepted text is stored as a number and shown again in
// tidy form; refused text rings the bell once, leaves the number alone and puts the old text back.
TEST_F(ControlsPageTest, SpendingAfterADeathStoresAcceptedPercentsAndRefusesTheRest) {
    struct Case {
        const char* typed;
        std::optional<double> stored; // nullopt: refused, the value stays
        const char* shown;
    };
    // Surrounding spaces are ignored and values above 100 are allowed. 66.666 is stored in full
    // but shown as 66.67, so rounding affects only the display. Negative numbers and a trailing
    // percent sign are refused.
    const std::vector<Case> cases = {
        {"70", 70.0, "70"},        {" 82.5 ", 82.5, "82.5"},     {"0", 0.0, "0"},
        {"120", 120.0, "120"},     {"66.666", 66.666, "66.67"},  {"-5", std::nullopt, "100"},
        {"", std::nullopt, "100"}, {"abc", std::nullopt, "100"}, {"70%", std::nullopt, "100"},
    };
    // With this choice the entry is enabled and can be typed into.
    controls.lifespans = "Ages entered";
    build();
    auto* entry = host.find<QLineEdit>("spending_after_death_pct_entry");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Struct and text are both put back to 100 before each case, so a refused case has a known
        // value to return to and no case depends on the one before. The bell counter is made
        // afterwards, so it counts only this case.
        controls.spending_after_death_pct = 100.0;
        entry->setText(QStringLiteral("100"));
        BellCounter bell;
        host.type_and_leave(entry, QString::fromLatin1(c.typed));
        EXPECT_EQ(controls.spending_after_death_pct, c.stored.value_or(100.0));
        // The condition asks whether the optional holds a value, not whether that value is
        // nonzero, so typing "0" counts as accepted and expects no ring.
        EXPECT_EQ(bell.rings, c.stored ? 0 : 1);
        EXPECT_EQ(entry->text(), QString::fromLatin1(c.shown));
    }
}

// What the page stores survives the plan's file and shows again on a page built from it.
TEST_F(ControlsPageTest, LifespanSettingsRoundTripThroughThePlanFile) {
    build();
    // The menu comes first because "Ages entered" enables the percentage entry used next.
    host.find<QComboBox>("lifespans_menu")->setCurrentText(QStringLiteral("Ages entered"));
    host.type_and_leave(host.find<QLineEdit>("spending_after_death_pct_entry"),
                        QStringLiteral("75"));

    SimulationControls loaded;
    // Dumping to text and parsing it again sends the values through the written form, not just an
    // in-memory JSON object. The target is a fresh struct, so the values checked below do not come
    // from the page's own.
    apply_json(loaded, nlohmann::json::parse(to_json(controls).dump()));
    EXPECT_EQ(loaded.lifespans, "Ages entered");
    EXPECT_EQ(loaded.spending_after_death_pct, 75.0);

    PageHarness again;
    auto* rebuilt = again.show(new SimulationControlsEditFrame(nullptr, loaded));
    auto* menu = rebuilt->findChild<QComboBox*>(QStringLiteral("lifespans_menu"));
    auto* entry = rebuilt->findChild<QLineEdit*>(QStringLiteral("spending_after_death_pct_entry"));
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(menu->currentText(), QStringLiteral("Ages entered"));
    EXPECT_EQ(entry->text(), QStringLiteral("75"));
    EXPECT_TRUE(entry->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// In the main window

TEST(ControlsPageInWindow, OpensAtItsNaturalWidthOnTheLiveControls) {
    ScopedHome home;
    PortfolioSimulatorGUI window;
    window.show();
    window.state().mode = "Advanced";
    window.edit_simulation_controls();
    // Lets pending layout and show events run first, so the width compared below is the settled
    // one.
    process_pending_events();
    auto* page = window.findChild<SimulationControlsEditFrame*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width(), page->sizeHint().width());
    auto* overlay = page->findChild<QCheckBox*>(QStringLiteral("overlay_tax_impacts_box"));
    click_indicator(overlay);
    // Reads the value back through window.state(), which proves that the page was given the
    // window's own controls and not a copy.
    EXPECT_TRUE(window.state().simulation_controls.overlay_tax_impacts);
}

} // namespace
