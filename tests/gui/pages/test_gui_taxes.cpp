/*
 * Drives the taxes page the way a user would and compares what it shows with the controls it
 * edits. Most of the tests put the page in a bare window over their own copy of the controls, so a
 * choice made in a widget can be read back from that copy straight away. The expected texts and
 * starting values rest on the defaults of the controls, so a changed default shows up here. The
 * last test opens the page through the main window's menu, where another switch can change the
 * stored filing status behind the page's back.
 */
#include "gui/guiTestSupport.h"
#include "gui/gui_init.h"
#include "gui/pages/gui_taxes.h"
#include "sim/config/applicationState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

namespace {

// The taxes page over a controls map of its own.
struct TaxesPage {
    // The page works on this member, so it is declared before the window: members are destroyed in
    // reverse order, and the window takes its child page down while the controls still exist.
    SimulationControls controls;
    QWidget window;
    // Owned by the window through Qt's parent link, so it is never deleted here.
    TaxesEditFrame* page = nullptr;

    explicit TaxesPage(SimulationControls initial = {})
        : controls(std::move(initial)) {
        // The page gets the member and not the argument, which has been moved from by now; tests
        // read the outcome from the same member.
        page = new TaxesEditFrame(&window, controls, QStringLiteral("Taxes"));
        (new QVBoxLayout(&window))->addWidget(page);
        // Showing the window lays the page out, which gives the boxes the height that the click
        // position uses and the combo boxes the widths that are compared.
        window.show();
    }

    void click(QCheckBox* box) const {
        // Aims 8 pixels from the left edge at mid-height, where the indicator is. The middle of a
        // box that is stretched across the page can lie beside its text, where a click does not
        // toggle it.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
};

// What each grid row shows, top to bottom: the text of a label, box or chosen entry, or "---" for
// the separator.
QStringList row_texts(const TaxesEditFrame& page) {
    auto* grid = qobject_cast<QGridLayout*>(page.layout());
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row) {
        // Reads column 0 alone, so a widget placed in another column does not appear in the list.
        // A grid can also count rows that hold nothing, and those are skipped.
        QLayoutItem* item = grid->itemAtPosition(row, 0);
        if (item == nullptr || item->widget() == nullptr) {
            continue;
        }
        QWidget* widget = item->widget();
        // The label test has to come before the frame test below: QLabel derives from QFrame, so
        // in the other order each label would be listed as a separator.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            texts << "[" + box->text() + "]";
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            texts << "<" + combo->objectName() + ">";
        } else if (qobject_cast<QFrame*>(widget) != nullptr) {
            texts << QStringLiteral("---");
        }
    }
    return texts;
}

QStringList items(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
    }
    return texts;
}

TEST(TaxesPage, ShowsItsItemsOneARowInOrder) {
    TaxesPage p;
    EXPECT_EQ(row_texts(*p.page),
              (QStringList{"Taxes", "Federal Taxes", "Taxes are approximated.  Examples are:",
                           "  Social Security is taxed as chosen below.",
                           "  Interest and dividends are taxed in the year they are paid.",
                           "\"Calculate Income Taxes\" computes and pays the federal tax.",
                           "[Calculate Income Taxes]", "Tax Filing Status", "<tax_filing_status>",
                           "Social Security taxed as:", "<ss_taxation>",
                           "[Medicare Premium Surcharge (from age 65)]", "---", "State Taxes",
                           "State tax is paid whenever it is computed, with or without the "
                           "federal tax.",
                           "[Calculate State Income Taxes]", "State of Residence",
                           "<state_of_residence>"}));

    // Takes the first label whose whole text matches, so "Taxes" does not find "Federal Taxes". A
    // missing label records a failure and yields a default font, which lets the remaining
    // comparisons still run.
    const auto font_of = [&](const QString& text) {
        for (const QLabel* label : p.page->findChildren<QLabel*>()) {
            if (label->text() == text) {
                return label->font();
            }
        }
        ADD_FAILURE() << text.toStdString();
        return QFont();
    };
    EXPECT_EQ(font_of(QStringLiteral("Taxes")), gui_utils::arial_font(12, true));
    EXPECT_EQ(font_of(QStringLiteral("Federal Taxes")), gui_utils::arial_font(10, true));
    EXPECT_EQ(font_of(QStringLiteral("State Taxes")), gui_utils::arial_font(10, true));
    EXPECT_EQ(font_of(QStringLiteral("  Social Security is taxed as chosen below.")),
              gui_utils::arial_font(10));
}

TEST(TaxesPage, OffersTheFilingStatusesAndTheStatesWithTheStoredChoices) {
    TaxesPage p;
    EXPECT_EQ(items(p.page->filing_status_combo()),
              (QStringList{"Single", "Married filing jointly"}));
    EXPECT_EQ(p.page->filing_status_combo()->currentText(),
              QStringLiteral("Married filing jointly"));

    const QStringList states = items(p.page->state_combo());
    // The empty choice plus 50 state codes. The check stops the test on a wrong size because the
    // lines below take the first and last entries, which an empty list does not have.
    ASSERT_EQ(states.size(), 51);
    EXPECT_EQ(states.front(), QString()) << "the empty choice comes first";
    // The codes follow the order of the state names, not of the codes: Alabama, Alaska, Arizona,
    // Arkansas gives AL before AK. The keyboard test below depends on the same order.
    EXPECT_EQ(states.mid(1, 4), (QStringList{"AL", "AK", "AZ", "AR"}));
    EXPECT_EQ(states.back(), QStringLiteral("WY"));
    for (const QString& code : states.mid(1)) {
        EXPECT_EQ(code.size(), 2) << code.toStdString();
    }
    EXPECT_EQ(p.page->state_combo()->currentText(), QStringLiteral("NM"));
    EXPECT_EQ(items(p.page->ss_taxation_combo()),
              (QStringList{"Ordinary income (simplified)", "Federal rules (up to 85 %)"}));
    EXPECT_EQ(p.page->ss_taxation_combo()->currentText(),
              QStringLiteral("Ordinary income (simplified)"));

    for (const QComboBox* combo : {p.page->filing_status_combo(), p.page->state_combo()}) {
        EXPECT_FALSE(combo->isEditable()) << "read-only choices";
    }
    // The minimum lengths, 28 characters against 6, are what make the status box wider than the
    // state box in the comparison that follows.
    EXPECT_EQ(p.page->filing_status_combo()->minimumContentsLength(), 28);
    EXPECT_EQ(p.page->state_combo()->minimumContentsLength(), 6);
    EXPECT_GT(p.page->filing_status_combo()->width(), p.page->state_combo()->width());
}

TEST(TaxesPage, ShowsAStoredStateAndStatusOtherThanTheDefaults) {
    SimulationControls controls;
    // An empty stored state has to select entry 0, the empty choice, and not leave the box without
    // a selection, which would be index -1.
    controls.state_of_residence = "";
    controls.tax_filing_status = "Single";
    controls.calculate_state_taxes = false;
    TaxesPage p(controls);
    EXPECT_EQ(p.page->state_combo()->currentIndex(), 0);
    EXPECT_EQ(p.page->filing_status_combo()->currentText(), QStringLiteral("Single"));
    EXPECT_FALSE(p.page->state_taxes_box()->isChecked());
    EXPECT_TRUE(p.page->income_taxes_box()->isChecked());
}

struct WriteCase {
    // One user action and the condition it must leave in the controls; the name labels a failure.
    const char* name;
    std::function<void(TaxesPage&)> change;
    std::function<bool(const SimulationControls&)> stored;
};

TEST(TaxesPage, EveryChangeIsWrittenAtOnce) {
    // Each change moves away from a default, so the stored value cannot be right by accident. The
    // boxes are toggled by a click, which means "off" is reached only because both taxes start
    // switched on, and "on" because the surcharge starts off.
    const std::vector<WriteCase> cases = {
        {"income taxes off", [](TaxesPage& p) { p.click(p.page->income_taxes_box()); },
         [](const SimulationControls& c) { return !c.calculate_income_taxes; }},
        {"state taxes off", [](TaxesPage& p) { p.click(p.page->state_taxes_box()); },
         [](const SimulationControls& c) { return !c.calculate_state_taxes; }},
        {"single", [](TaxesPage& p) { p.page->filing_status_combo()->setCurrentIndex(0); },
         [](const SimulationControls& c) { return c.tax_filing_status == "Single"; }},
        {"another state",
         [](TaxesPage& p) { p.page->state_combo()->setCurrentText(QStringLiteral("CA")); },
         [](const SimulationControls& c) { return c.state_of_residence == "CA"; }},
        {"no state", [](TaxesPage& p) { p.page->state_combo()->setCurrentIndex(0); },
         [](const SimulationControls& c) { return c.state_of_residence.empty(); }},
        {"federal rules for Social Security",
         [](TaxesPage& p) { p.page->ss_taxation_combo()->setCurrentIndex(1); },
         [](const SimulationControls& c) { return c.ss_taxation == "Federal rules (up to 85 %)"; }},
        {"Medicare surcharge on", [](TaxesPage& p) { p.click(p.page->medicare_surcharge_box()); },
         [](const SimulationControls& c) { return c.medicare_surcharge; }},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case keeps an earlier change from affecting a later one.
        TaxesPage p;
        c.change(p);
        EXPECT_TRUE(c.stored(p.controls));
    }
}

TEST(TaxesPage, ChoosingFromTheOpenListWritesTheState) {
    TaxesPage p;
    QComboBox* combo = p.page->state_combo();
    // Gives the box the keyboard before the arrow keys are sent. The two steps follow the order of
    // the state names: New Mexico, New York, North Carolina.
    combo->setFocus();
    // From "NM" down two entries: "NY", then "NC".
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(p.controls.state_of_residence, "NC");
}

// State tax is computed and paid on its own switch, whatever the federal one says.
TEST(TaxesPage, TheStateSelectorFollowsTheStateTaxSwitch) {
    TaxesPage p;
    EXPECT_TRUE(p.page->state_combo()->isEnabled());

    // With the federal switch off and the state switch still on, a selector tied to the wrong
    // switch, or to both, would be greyed here.
    p.click(p.page->income_taxes_box());
    EXPECT_FALSE(p.controls.calculate_income_taxes);
    EXPECT_TRUE(p.page->state_combo()->isEnabled()) << "the federal switch does not decide";
    p.click(p.page->state_taxes_box());
    EXPECT_FALSE(p.controls.calculate_state_taxes);
    EXPECT_FALSE(p.page->state_combo()->isEnabled());

    p.click(p.page->state_taxes_box());
    EXPECT_TRUE(p.page->state_combo()->isEnabled());

    // Covers a page built with the switch already off. No toggle happens in that case, so the page
    // has to set the selector's state while it is being built.
    SimulationControls off;
    off.calculate_state_taxes = false;
    TaxesPage built_off(off);
    EXPECT_FALSE(built_off.page->state_combo()->isEnabled());
    EXPECT_TRUE(built_off.page->income_taxes_box()->isEnabled());
}

TEST(TaxesPage, OpensInAdvancedModeAndShowsTheStatusTheSecondPersonSwitchSet) {
    // Declared before the window so that the home folder is in place when the window starts and
    // outlasts it.
    ScopedHome home;
    PortfolioSimulatorGUI window;
    window.show();
    window.state().mode = "Advanced";
    // The mode change comes before the acceptance is set, because it rebuilds the home page, and
    // that takes the acceptance from the record on disk. With no record, an acceptance set earlier
    // would be lost.
    window._on_mode_changed();
    window.state().legal_accepted = true;
    window._apply_mode_to_top_buttons();

    menu_action(window.cashflow_menu(), QStringLiteral("Taxes"))->trigger();
    process_pending_events();
    auto* page = window.findChild<TaxesEditFrame*>(QStringLiteral("taxes_page"));
    ASSERT_NE(page, nullptr);
    page->filing_status_combo()->setCurrentText(QStringLiteral("Single"));
    EXPECT_EQ(window.state().simulation_controls.tax_filing_status, "Single");

    // The person page's switch overrides the chosen status.
    window.state().simulation_controls.enable_second_person = true;
    // Writing the field does not tell the window anything, so the handler is called by hand. It
    // replaces the "Single" chosen above.
    window._on_second_person_changed();
    window.edit_taxes();
    process_pending_events();
    // Looked up again after the events have run: the earlier pointer belongs to the page that has
    // just been replaced.
    page = window.findChild<TaxesEditFrame*>(QStringLiteral("taxes_page"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->filing_status_combo()->currentText(), QStringLiteral("Married filing jointly"));
}

} // namespace
