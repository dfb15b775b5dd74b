/*
 * Builds the page that edits a SimulationSettings object held by reference, so an accepted entry,
 * a tick or a choice lands in the caller's object with no separate save step, and that object must
 * outlive the page. The constructor fills a three-column grid from top to bottom: labels, entries,
 * and warnings beside them. Entries turn text into numbers through the static parse functions,
 * which throw to reject a text, and back through the format functions. Two toggle methods bring
 * dependent entries in line with the tick box and the rebalancing choice; the constructor calls
 * both last, once the widgets they touch exist.
 */
#include "gui/pages/gui_portfolioSimulation.h"

#include "gui/widgets/gui_utils.h"
#include "gui/widgets/tooltip.h"
#include "utils/utilities.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <tuple>

namespace {

// `label` is the text on the button; `value` is what is stored in the settings and appended to the
// button's object name. After a change to a `value`, settings that hold the old string match no
// button.
struct RebalanceChoice {
    const char* label;
    const char* value;
};

// The numbers of a preset are its percentages of stocks, bonds and cash.
const std::array<RebalanceChoice, 6> REBALANCE_CHOICES = {{
    {"Maintain Current Allocation", "maintain-current-allocation"},
    {"Don't Rebalance", "dont-rebalance"},
    {"Conservative (30-30-40)", "30-30-40"},
    {"Balanced (50-30-20)", "50-30-20"},
    {"Aggressive (70-20-10)", "70-20-10"},
    {"Custom", "custom"},
}};

constexpr int INTEGER_ENTRY_WIDTH = 14;
constexpr int FUND_EXPENSE_ENTRY_WIDTH = 12;
constexpr int CUSTOM_ENTRY_WIDTH = 14;
constexpr int CUSTOM_LABEL_INDENT = 140;
// Beyond these the page warns beside the entries; the values are still taken.
constexpr int MAX_SENSIBLE_YEARS = 100;
// The sum counts as 100 when it is less than this far off, which absorbs the rounding noise of
// adding doubles. 33.33 + 33.33 + 33.34 passes, while three times 33.33 gives 99.99, is 0.01 off
// and draws the warning.
constexpr double MIX_SUM_TOLERANCE = 0.005;
// Room between a choice's text and the custom label beside it.
constexpr int CUSTOM_LABEL_GAP = 12;
constexpr int SEPARATOR_GAP = 8;
// The fifth choice, "Aggressive (70-20-10)", is the first row the custom entries share.
constexpr int CUSTOM_ANCHOR_CHOICE = 4;

} // namespace

// Zero and negative numbers are refused as well as text that is no number: "1" gives 1, while "0"
// and "-3" throw.
int PortfolioSimulationEditFrame::_parse_sim_integer(std::string_view text) {
    const int value = utilities::parse_integer_text(text).value();
    if (value <= 0) {
        throw std::invalid_argument("Invalid");
    }
    return value;
}

// Blank text has a message of its own; malformed and negative text share "Invalid". No upper limit
// is set here: whether the custom percentages fit together is judged by the mix warning, which
// does not reject them.
double PortfolioSimulationEditFrame::_parse_sim_percent(std::string_view text) {
    return utilities::parse_decimal_field(
        text,
        {.blank_message = "Blank", .invalid_message = "Invalid", .negative_message = "Invalid"});
}

std::string PortfolioSimulationEditFrame::_format_sim_field(int value) {
    return std::to_string(value);
}

std::string PortfolioSimulationEditFrame::_format_sim_field(double value) {
    return gui_utils::format_two_decimals(value);
}

PortfolioSimulationEditFrame::PortfolioSimulationEditFrame(QWidget* parent,
                                                           SimulationSettings& settings,
                                                           const QString& title)
    : QWidget(parent)
    , settings_(settings) {
    setObjectName(QStringLiteral("simulation_settings_page"));
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(10, 10, 10, 10);
    // The warnings' column takes the surplus width, so the labels and entries stay together at the
    // left when the page is widened.
    grid_->setColumnStretch(2, 1);

    // Positions follow from this counter: heading 0, whole-number fields 1 to 3, separator 4, fund
    // expenses 5 to 7, separator 8, heading 9, choices 10 to 15. A row inserted above moves the
    // later ones along.
    int row = 0;
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("page_heading"));
    heading->setFont(gui_utils::arial_font(12, true));
    grid_->addWidget(heading, row++, 0, 1, 2, Qt::AlignLeft);

    add_integer_field(row++, QStringLiteral("Start year to simulate:"), settings_.start_year,
                      QStringLiteral("The calendar year at which the simulation begins."),
                      "start_year");
    // Kept before the counter moves on, since the warning belongs in the same grid row as its
    // entry.
    const int years_row = row;
    gui_utils::ValidatedField* years_entry = add_integer_field(
        row++, QStringLiteral("Years to Simulate:"), settings_.years_to_simulate,
        QStringLiteral("Number of years to simulate. Must be a positive integer."),
        "years_to_simulate");
    // The callback returns the text to show, or an empty string when there is nothing to warn
    // about. It reads the stored setting: 100 stays quiet, 101 is warned about.
    auto* years_warning = new gui_utils::FieldWarning(
        [this] {
            return settings_.years_to_simulate > MAX_SENSIBLE_YEARS
                       ? QStringLiteral("More than %1 years: longer than any lifetime.")
                             .arg(MAX_SENSIBLE_YEARS)
                       : QString();
        },
        {years_entry}, this);
    years_warning->setObjectName(QStringLiteral("years_to_simulate_warning"));
    grid_->addWidget(years_warning, years_row, 2, Qt::AlignLeft);
    add_integer_field(row++, QStringLiteral("Number of Simulations:"), settings_.num_sims,
                      QStringLiteral("Number of simulation runs to perform for Monte Carlo "
                                     "analysis. Higher numbers give more accurate distributions."),
                      "num_sims");
    add_separator(row++);

    add_heading(row++, QStringLiteral("Simulate Fund Expense Impacts"));
    fund_expense_box_ = new QCheckBox(QStringLiteral("Use and Show Fund Expenses"), this);
    fund_expense_box_->setObjectName(QStringLiteral("use_fund_expenses_box"));
    // Ticked before the signal is connected, because the handler uses fund_expense_entry_, which
    // is still null at this point.
    fund_expense_box_->setChecked(settings_.use_fund_expenses);
    new Tooltip(fund_expense_box_,
                QStringLiteral("If selected, the simulation deducts fund expenses annually from "
                               "the portfolio."),
                gui_utils::arial_font(11));
    connect(fund_expense_box_, &QCheckBox::toggled, this, [this](bool checked) {
        settings_.use_fund_expenses = checked;
        _toggle_fund_expense_entry();
    });
    grid_->addWidget(fund_expense_box_, row++, 0, 1, 2, Qt::AlignLeft);
    fund_expense_entry_ =
        add_percent_row(row++, QStringLiteral("Average fund expenses annual (%):"),
                        settings_.fund_expense,
                        QStringLiteral("Average annual fund expenses as a percentage. Only active "
                                       "if 'Use and Show Fund Expenses' is checked."),
                        "fund_expense", FUND_EXPENSE_ENTRY_WIDTH, 0)
            .entry;
    add_separator(row++);

    add_heading(row++, QStringLiteral("Simulate Re-balanced Portfolio"));
    rebalance_choices_ = new QButtonGroup(this);
    for (std::size_t i = 0; i < REBALANCE_CHOICES.size(); ++i) {
        const RebalanceChoice& choice = REBALANCE_CHOICES[i];
        auto* button = new QRadioButton(QString::fromUtf8(choice.label), this);
        button->setObjectName(QStringLiteral("rebalance_") + QString::fromLatin1(choice.value));
        // A stored value that equals none of the six leaves all buttons unticked and is kept until
        // the user picks one.
        button->setChecked(settings_.rebalance == choice.value);
        if (i == 0) {
            new Tooltip(button,
                        QStringLiteral("Choose to maintain the current portfolio allocation,\n"
                                       "or chose a pre-set rebalance strategy or use 'Custom' to "
                                       "define your own portfolio allocations.\n"
                                       "Percentages are Stocks, Bonds and Cash"),
                        gui_utils::arial_font(11));
        }
        const std::string value = choice.value;
        // Switching choices fires this signal for the button that goes off and for the one that
        // goes on; acting on the second alone stores the new value once.
        connect(button, &QRadioButton::toggled, this, [this, value](bool checked) {
            if (checked) {
                settings_.rebalance = value;
                toggle_custom_entries();
            }
        });
        rebalance_choices_->addButton(button);
        // With the choices in rows 10 to 15 this records row 14, so the custom rows take 14, 15
        // and 16.
        if (i == CUSTOM_ANCHOR_CHOICE) {
            custom_anchor_row_ = row;
        }
        grid_->addWidget(button, row++, 0, 1, 2, Qt::AlignLeft);
    }

    // Beside the fifth and sixth choices and in the row below them; added after the choices so
    // that they lie above them.
    const std::array<std::tuple<QString, double*, QString, const char*>, 3> custom_fields = {{
        {QStringLiteral("Percent Stock:"), &settings_.custom_stock,
         QStringLiteral("Custom percentage of your portfolio allocated to stocks."),
         "custom_stock"},
        {QStringLiteral("Percent Bonds:"), &settings_.custom_bonds,
         QStringLiteral("Custom percentage of your portfolio allocated to bonds."), "custom_bonds"},
        {QStringLiteral("Percent Cash:"), &settings_.custom_cash,
         QStringLiteral("Custom percentage of your portfolio allocated to cash."), "custom_cash"},
    }};
    // The labels stand clear of the two choices beside them, also where the font makes those
    // wider than the usual indent.
    int indent = CUSTOM_LABEL_INDENT;
    // These are the last two buttons, the ones that share a row with a custom label. A button 150
    // pixels wide raises the indent from 140 to 162; one of 120 needs 132 and leaves it at 140.
    for (QAbstractButton* beside : rebalance_choices_->buttons().mid(CUSTOM_ANCHOR_CHOICE)) {
        indent = std::max(indent, beside->sizeHint().width() + CUSTOM_LABEL_GAP);
    }
    int custom_row = custom_anchor_row_;
    // The tuples hold pointers so that each entry is bound to the setting itself and not to a copy
    // in this local array.
    for (const auto& [label, value, tooltip, name] : custom_fields) {
        CustomRow custom =
            add_percent_row(custom_row++, label, *value, tooltip, name, CUSTOM_ENTRY_WIDTH, indent);
        // The label's indent lies over the choice beside it, which must still take the clicks.
        custom.label->setAttribute(Qt::WA_TransparentForMouseEvents);
        custom_rows_.push_back(custom);
        // The entries keep their column whether the custom labels are shown or not.
        grid_->setColumnMinimumWidth(
            0, std::max(grid_->columnMinimumWidth(0), custom.label->sizeHint().width()));
    }
    QList<gui_utils::ValidatedField*> custom_entries;
    for (const CustomRow& custom : custom_rows_) {
        custom_entries.push_back(custom.entry);
    }
    // The percentages are judged only while "custom" is the stored choice, and from the stored
    // values, so text that was rejected does not count.
    custom_mix_warning_ = new gui_utils::FieldWarning(
        [this] {
            const double sum =
                settings_.custom_stock + settings_.custom_bonds + settings_.custom_cash;
            if (settings_.rebalance != "custom" || std::abs(sum - 100.0) < MIX_SUM_TOLERANCE) {
                return QString();
            }
            return QStringLiteral("Stocks, bonds and cash add up to %1 %, not 100 %.")
                .arg(QString::fromStdString(_format_sim_field(sum)));
        },
        custom_entries, this);
    custom_mix_warning_->setObjectName(QStringLiteral("custom_mix_warning"));
    grid_->addWidget(custom_mix_warning_, custom_anchor_row_, 2,
                     static_cast<int>(custom_rows_.size()), 1, Qt::AlignLeft | Qt::AlignVCenter);
    _toggle_fund_expense_entry();
    toggle_custom_entries();
}

// `value` has to be a field of the settings, not a local, because the entry goes on using it after
// this returns. The entry is handed back so that a warning can be tied to it.
gui_utils::ValidatedField*
PortfolioSimulationEditFrame::add_integer_field(int row, const QString& label, int& value,
                                                const QString& tooltip, const char* name) {
    auto* label_widget = new QLabel(label, this);
    auto* entry = gui_utils::make_validated_field(
        value, _parse_sim_integer, [](int stored) { return _format_sim_field(stored); }, this);
    entry->setObjectName(QString::fromLatin1(name) + QStringLiteral("_entry"));
    gui_utils::set_width_in_chars(entry, INTEGER_ENTRY_WIDTH);
    new Tooltip(entry, tooltip, gui_utils::arial_font(11));
    grid_->addWidget(label_widget, row, 0, Qt::AlignLeft);
    grid_->addWidget(entry, row, 1, Qt::AlignLeft);
    return entry;
}

// Returns both widgets because a custom row shows and hides its label and entry together; the
// fund-expense row keeps just the entry. The indent counts towards the label's width and so can
// widen the first column.
PortfolioSimulationEditFrame::CustomRow
PortfolioSimulationEditFrame::add_percent_row(int row, const QString& label, double& value,
                                              const QString& tooltip, const char* name, int width,
                                              int indent) {
    auto* label_widget = new QLabel(label, this);
    label_widget->setIndent(indent);
    auto* entry = gui_utils::make_validated_field(
        value, _parse_sim_percent, [](double stored) { return _format_sim_field(stored); }, this);
    entry->setObjectName(QString::fromLatin1(name) + QStringLiteral("_entry"));
    gui_utils::set_width_in_chars(entry, width);
    new Tooltip(entry, tooltip, gui_utils::arial_font(11));
    grid_->addWidget(label_widget, row, 0, Qt::AlignLeft);
    grid_->addWidget(entry, row, 1, Qt::AlignLeft);
    return {label_widget, entry};
}

// The line sits in a holder widget because the holder's layout margins supply the space above and
// below it.
void PortfolioSimulationEditFrame::add_separator(int row) {
    auto* holder = new QWidget(this);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, SEPARATOR_GAP, 0, SEPARATOR_GAP);
    auto* line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    grid_->addWidget(holder, row, 0, 1, 2);
}

void PortfolioSimulationEditFrame::add_heading(int row, const QString& text) {
    auto* heading = new QLabel(text, this);
    heading->setFont(gui_utils::arial_font(12, true));
    grid_->addWidget(heading, row, 0, 1, 2, Qt::AlignLeft);
}

// Reads the box rather than the setting, so it gives the same result at construction and inside
// the toggled handler.
void PortfolioSimulationEditFrame::_toggle_fund_expense_entry() {
    fund_expense_entry_->setEnabled(fund_expense_box_->isChecked());
}

// Goes by the stored choice, so `settings_.rebalance` must be written before the call, as the
// button handler does.
void PortfolioSimulationEditFrame::toggle_custom_entries() {
    const bool custom = settings_.rebalance == "custom";
    for (const CustomRow& row : custom_rows_) {
        row.label->setVisible(custom);
        row.entry->setVisible(custom);
    }
    // Choosing another strategy changes the warning's condition without an entry being edited, so
    // it is refreshed here. The pointer is null until the constructor has built the warning.
    if (custom_mix_warning_ != nullptr) {
        custom_mix_warning_->refresh();
    }
}
