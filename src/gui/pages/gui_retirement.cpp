/*
 * Builds the page that edits the retirement part of a SimulationControls object held by reference:
 * how withdrawals are calculated, the parameters of each withdrawal rule, RMDs, a downturn
 * scenario and Roth conversions. Widgets write into that object from their signal handlers or
 * commit callbacks, and a commit callback throws std::invalid_argument to refuse a text before
 * anything is stored. Three update methods then derive from the current state which widgets take
 * input. They touch widgets made by the `_add_` methods, so the constructor runs those first and
 * the updates last, and handlers are connected after the initial values are set.
 */
#include "gui/pages/gui_retirement.h"

#include "gui/widgets/tooltip.h"
#include "sim/engines/withdrawalRules.h"
#include "utils/utilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

constexpr int PCT_ENTRY_WIDTH_CHARS = 6;
constexpr int DOLLARS_ENTRY_WIDTH_CHARS = 10;
constexpr int OFFSET_ENTRY_WIDTH_CHARS = 6;
constexpr int DESCRIPTION_WRAP_PX = 900;
constexpr int LEFT_TEXT_WRAP_PX = 400;
constexpr int RIGHT_TEXT_WRAP_PX = 360;
constexpr int COLUMN_GAP_PX = 30;

// The controls store the chosen menu text itself, not an index. The texts "Custom", "Off", "Fixed
// amount each year" and "Fill the bracket" are compared literally further down, so a renamed
// choice needs the same change there.
const QStringList WITHDRAW_MODES = gui_utils::choice_texts("retirement_withdraw_mode");
const QStringList TIMINGS = gui_utils::choice_texts("sequence_risk_timing");
const QStringList LENGTHS = gui_utils::choice_texts("sequence_risk_length");
const QStringList DEPTHS = gui_utils::choice_texts("sequence_risk_depth");
const QStringList CONVERSION_MODES = gui_utils::choice_texts("roth_conversion_mode");
// The federal brackets a conversion can fill, in percent.
const QStringList CONVERSION_BRACKETS = {QStringLiteral("12"), QStringLiteral("22"),
                                         QStringLiteral("24")};
// The limit itself is still accepted: 120 passes, 121 is refused.
constexpr int MAX_CONVERSION_AGE = 120;
// These two texts are named here because each is used twice: the warning shows it, and the layout
// measures it to reserve the column's width.
const QString NO_RATE_WARNING = QStringLiteral("At 0 % this mode withdraws nothing.");
const QString NO_DOLLARS_WARNING = QStringLiteral("At $0 this mode withdraws nothing.");

QLabel* wrapped_text(const QString& text, const QFont& font, int wrap_px, const QString& name,
                     QWidget* parent) {
    QLabel* label = gui_utils::make_wrapped_label(text, font, wrap_px, parent);
    label->setObjectName(name);
    return label;
}

// Takes the font by value, so the caller's font keeps its style.
QFont italic(QFont font) {
    font.setItalic(true);
    return font;
}

void attach_tooltip(QWidget* widget, const QString& text) {
    new Tooltip(widget, text, gui_utils::arial_font(11));
}

} // namespace

// The controls must outlive the page, since callbacks keep references to their fields. `row` is
// passed by reference through the three builders of the left column, so each one continues below
// the previous one and their order is the order on the page.
RetirementEditFrame::RetirementEditFrame(QWidget* parent, SimulationControls& controls)
    : QWidget(parent)
    , controls_(controls) {
    setObjectName(QStringLiteral("retirement_page"));
    // The boxes show the spending the runs use. Opening the page changes nothing in the plan:
    // `use_mode` is written only when a box is clicked.
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(10, 10, 10, 10);
    page->addWidget(gui_utils::make_page_description(
        QStringLiteral("Defines how the simulation models retirement spending withdrawals, RMDs, "
                       "and optional sequence-of-returns scenarios."),
        DESCRIPTION_WRAP_PX, this));

    auto* columns = new QHBoxLayout();
    columns->setSpacing(0);
    auto* left = new QGridLayout();
    left->setHorizontalSpacing(8);
    left->setVerticalSpacing(4);
    int row = 0;
    _add_use_mode_checkboxes(left, row);
    _add_withdrawal_controls(left, row);
    _add_include_rmd(left, row);
    columns->addLayout(left);
    columns->addSpacing(COLUMN_GAP_PX);
    auto* right = new QGridLayout();
    right->setHorizontalSpacing(8);
    right->setVerticalSpacing(4);
    _add_sequence_risk_controls(right);
    // The sequence block fills rows 0 to 6, so rowCount() is 7 here and the Roth block starts at
    // row 7. Swapping the two calls would break this, because the sequence block counts from 0.
    _add_roth_controls(right, right->rowCount());
    columns->addLayout(right);
    // Without the top alignment the shorter column would be stretched to the height of the taller
    // one and its rows would spread out.
    columns->setAlignment(left, Qt::AlignTop);
    columns->setAlignment(right, Qt::AlignTop);
    page->addLayout(columns);

    // Brings the enabled state in line with the loaded controls. These calls have to follow all
    // the builders, because they use the label, entry, menu and warning pointers without a null
    // check.
    _update_withdrawal_visibility();
    _update_sequence_risk_visibility();
    _update_conversion_visibility();
}

QLabel* RetirementEditFrame::make_row_label(const QString& text, const QString& name) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    return label;
}

// Selects the stored value before returning, and callers connect their handlers afterwards, so
// filling a menu never writes to the controls. A stored bracket of 32, for example, is not among
// 12, 22 and 24; it becomes a fourth entry and is the one selected.
QComboBox* RetirementEditFrame::make_option_menu(const QStringList& choices,
                                                 const std::string& value, const QString& name,
                                                 const QString& tooltip) {
    auto* menu = new QComboBox(this);
    menu->setObjectName(name);
    menu->addItems(choices);
    const QString current = QString::fromStdString(value);
    if (!choices.contains(current)) {
        // A value from elsewhere is shown as it is rather than replaced by the first choice.
        menu->addItem(current);
    }
    // Selects an existing entry by its text and would leave the selection alone if there were
    // none, which is why an unlisted value is appended first.
    menu->setCurrentText(current);
    attach_tooltip(menu, tooltip);
    return menu;
}

// The two boxes act as one either-or choice, kept that way by on_use_mode_clicked.
void RetirementEditFrame::_add_use_mode_checkboxes(QGridLayout* grid, int& row) {
    grid->addWidget(wrapped_text(QStringLiteral("Choose how to calculate withdrawals:\n"
                                                "- Use manually entered expenses\n"
                                                "- Use automatic retirement withdrawal rules"),
                                 italic(gui_utils::arial_font(11)), LEFT_TEXT_WRAP_PX,
                                 QStringLiteral("use_mode_text"), this),
                    row++, 0, 1, 2);

    use_expenses_box_ = new QCheckBox(QStringLiteral("Use Manually Entered Expenses"), this);
    use_expenses_box_->setObjectName(QStringLiteral("use_expenses_box"));
    attach_tooltip(use_expenses_box_,
                   QStringLiteral("If selected, withdrawals are taken from the amounts you "
                                  "manually entered in the Expenses tab.\n"
                                  "  This mode uses income and expenses for the simulation."));
    use_withdrawals_box_ =
        new QCheckBox(QStringLiteral("Use Automatically Calculated Withdrawals"), this);
    use_withdrawals_box_->setObjectName(QStringLiteral("use_withdrawals_box"));
    attach_tooltip(use_withdrawals_box_,
                   QStringLiteral("If selected, this mode withdraws money from your portfolio "
                                  "at some rate.  This money is then spent.\n"
                                  "  This simulates different withdrawal rates from a portfolio."));
    // Both boxes are set from the same flag, one with its negation, so exactly one is ticked at
    // the start.
    use_expenses_box_->setChecked(controls_.always_use_expense_mode);
    use_withdrawals_box_->setChecked(!controls_.always_use_expense_mode);
    // `clicked` is emitted for user actions and not for setChecked(), so the correction that
    // on_use_mode_clicked makes to either box does not call it again.
    connect(use_expenses_box_, &QCheckBox::clicked, this,
            [this] { on_use_mode_clicked(use_expenses_box_, use_withdrawals_box_, true); });
    connect(use_withdrawals_box_, &QCheckBox::clicked, this,
            [this] { on_use_mode_clicked(use_withdrawals_box_, use_expenses_box_, false); });
    grid->addWidget(use_expenses_box_, row++, 0, 1, 2);
    grid->addWidget(use_withdrawals_box_, row++, 0, 1, 2);
}

// The clicked box has already changed state when this runs. With expenses ticked, a click on
// withdrawals arrives with that box ticked: the expenses box is cleared, `use_mode` becomes
// "retirement" and the flag false. A click on the box that was already ticked arrives with both
// boxes clear; the box is ticked again and nothing is stored.
void RetirementEditFrame::on_use_mode_clicked(QCheckBox* clicked, QCheckBox* other, bool expenses) {
    if (clicked->isChecked()) {
        other->setChecked(false);
        // The mode text and the flag are written together so that they agree after each switch.
        controls_.use_mode = expenses ? "expenses" : "retirement";
        controls_.always_use_expense_mode = expenses;
    } else if (!other->isChecked()) {
        // One of the two is always ticked.
        clicked->setChecked(true);
    }
    // Comes last so that it works from the final ticks and settings.
    _update_withdrawal_visibility();
}

// Adds the mode menu, the two amount rows with their warnings, and the rows for rule parameters.
// All of these stay in the layout at all times apart from the rule rows, which follow the chosen
// mode.
void RetirementEditFrame::_add_withdrawal_controls(QGridLayout* grid, int& row) {
    withdraw_mode_label_ = make_row_label(QStringLiteral("Retirement Withdrawals Mode:"),
                                          QStringLiteral("withdraw_mode_label"));
    withdraw_mode_menu_ = make_option_menu(
        WITHDRAW_MODES, controls_.retirement_withdraw_mode, QStringLiteral("withdraw_mode_menu"),
        QStringLiteral("Percentage: withdraw a fixed % of portfolio per year\n"
                       "Fixed Amount: withdraw a fixed dollar amount per year\n"
                       "+ Inflation: adjusts the withdrawal for inflation\n"
                       "Guardrails, Floor and Ceiling, 95% Rule: start at the % and adapt to "
                       "the market\n"
                       "Variable Percentage: empties the portfolio by a planned age\n"
                       "CAPE-Based: a rate set by the market's valuation\n"
                       "Includes RMDs if enabled; uses after-tax funds if possible."));
    // The mode is stored before the update, because the update decides from the stored mode which
    // amounts are read and which rule rows are shown.
    connect(withdraw_mode_menu_, &QComboBox::currentTextChanged, this, [this](const QString& mode) {
        controls_.retirement_withdraw_mode = mode.toStdString();
        _update_withdrawal_visibility();
    });
    grid->addWidget(withdraw_mode_label_, row, 0);
    grid->addWidget(withdraw_mode_menu_, row++, 1, Qt::AlignLeft);

    // `value` is captured by reference for display and outlives this function only because it
    // names a field of controls_. `key` is copied and has to be one that
    // _validate_retirement_field knows; with another key each edit would be refused.
    const auto amount_entry = [this](const std::string& key, double& value) {
        return new gui_utils::ValidatedField(
            [&value] { return _format_retirement_field(value); },
            [this, key](const std::string& text) { _validate_retirement_field(text, key); }, this);
    };
    withdraw_pct_label_ = make_row_label(QStringLiteral("Total Annual Withdrawal %:"),
                                         QStringLiteral("withdraw_pct_label"));
    withdraw_pct_entry_ =
        amount_entry("retirement_withdraw_pct", controls_.retirement_withdraw_pct);
    withdraw_pct_entry_->setObjectName(QStringLiteral("withdraw_pct_entry"));
    gui_utils::set_width_in_chars(withdraw_pct_entry_, PCT_ENTRY_WIDTH_CHARS);
    attach_tooltip(
        withdraw_pct_entry_,
        QStringLiteral("Enter the total annual withdrawal as a percentage of your portfolio."));
    grid->addWidget(withdraw_pct_label_, row, 0);
    grid->addWidget(withdraw_pct_entry_, row++, 1, Qt::AlignLeft);

    withdraw_dollars_label_ = make_row_label(QStringLiteral("Total Annual Withdrawal $:"),
                                             QStringLiteral("withdraw_dollars_label"));
    withdraw_dollars_entry_ =
        amount_entry("retirement_withdraw_dollars", controls_.retirement_withdraw_dollars);
    withdraw_dollars_entry_->setObjectName(QStringLiteral("withdraw_dollars_entry"));
    gui_utils::set_width_in_chars(withdraw_dollars_entry_, DOLLARS_ENTRY_WIDTH_CHARS);
    attach_tooltip(withdraw_dollars_entry_,
                   QStringLiteral("Enter the total annual withdrawal as a fixed dollar amount."));
    grid->addWidget(withdraw_dollars_label_, row, 0);
    // `row` is not advanced yet, because the warnings are placed relative to it. The dollar entry
    // is in row 5 here, so the percentage warning goes to row - 1, which is 4, and the dollar
    // warning to 5; the counter then moves to 6 for the first rule parameter.
    grid->addWidget(withdraw_dollars_entry_, row, 1, Qt::AlignLeft);
    // A mode that reads an amount of 0 withdraws nothing, and the run does not say so.
    withdraw_pct_warning_ = new gui_utils::FieldWarning(
        [this] {
            return automatic_withdrawals() &&
                           withdrawal_mode_uses_rate(controls_.retirement_withdraw_mode) &&
                           controls_.retirement_withdraw_pct == 0.0
                       ? NO_RATE_WARNING
                       : QString();
        },
        {withdraw_pct_entry_}, this);
    withdraw_pct_warning_->setObjectName(QStringLiteral("withdraw_pct_warning"));
    grid->addWidget(withdraw_pct_warning_, row - 1, 2, Qt::AlignLeft);
    withdraw_dollars_warning_ = new gui_utils::FieldWarning(
        [this] {
            return automatic_withdrawals() &&
                           withdrawal_mode_uses_dollars(controls_.retirement_withdraw_mode) &&
                           controls_.retirement_withdraw_dollars == 0.0
                       ? NO_DOLLARS_WARNING
                       : QString();
        },
        {withdraw_dollars_entry_}, this);
    withdraw_dollars_warning_->setObjectName(QStringLiteral("withdraw_dollars_warning"));
    grid->addWidget(withdraw_dollars_warning_, row++, 2, Qt::AlignLeft);
    // The warnings' column is as wide as its longest warning whether one shows or not, so that
    // nothing on the page moves when one appears.
    const QFontMetrics metrics(withdraw_pct_warning_->font());
    grid->setColumnMinimumWidth(2, std::max(metrics.horizontalAdvance(NO_RATE_WARNING),
                                            metrics.horizontalAdvance(NO_DOLLARS_WARNING)) +
                                       withdraw_pct_warning_->margin() * 2 + 4);
    // A hidden label normally gives up its place in a layout. Retaining its size keeps the row
    // height as well as the column steady when a warning comes or goes. The casts give the list a
    // single element type.
    for (QLabel* warning : {static_cast<QLabel*>(withdraw_pct_warning_),
                            static_cast<QLabel*>(withdraw_dollars_warning_)}) {
        QSizePolicy policy = warning->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        warning->setSizePolicy(policy);
    }
    _add_rule_parameters(grid, row);
}

// Makes one label and entry for each parameter in the table from rule_parameters(). A parameter
// points to a field of the controls, either a decimal one or a whole one; when `decimal` is null,
// `whole` is used and must be set. The rows of all modes are created at once, and
// _update_withdrawal_visibility shows those of the chosen mode.
void RetirementEditFrame::_add_rule_parameters(QGridLayout* grid, int& row) {
    for (const RuleParameter& parameter : rule_parameters()) {
        const QString key = QString::fromLatin1(parameter.key);
        auto* label = make_row_label(QString::fromLatin1(parameter.label), key + "_label");
        // A parameter without a least value takes any rate above -100 %.
        const std::optional<int> least = least_stored_value(parameter.key);
        gui_utils::ValidatedField* entry = nullptr;
        if (parameter.decimal != nullptr) {
            // This is a reference to the field in controls_, so the callbacks that capture it stay
            // valid after the loop moves on. `least` is a local and is therefore captured by copy.
            double& value = controls_.*parameter.decimal;
            entry = new gui_utils::ValidatedField(
                [&value] { return _format_retirement_field(value); },
                [&value, least](const std::string& text) {
                    // With no least value the 0 passed here is unused, because allowing negatives
                    // switches the check to the limit of -100. With a least value, negatives are
                    // refused and the value must reach that minimum.
                    value = _parse_rule_parameter(text, least.value_or(0), !least.has_value());
                },
                this);
        } else {
            int& value = controls_.*parameter.whole;
            entry = new gui_utils::ValidatedField([&value] { return std::to_string(value); },
                                                  [&value, least](const std::string& text) {
                                                      const std::string_view cleaned =
                                                          utilities::trimmed(text);
                                                      if (cleaned.empty()) {
                                                          throw std::invalid_argument("Blank");
                                                      }
                                                      const std::optional<int> whole =
                                                          utilities::parse_integer_text(cleaned);
                                                      // For whole numbers a missing least value counts as
                                                      // 0, so negatives are refused either way. With a
                                                      // least value of 1, 0 is refused and 1 is taken.
                                                      if (!whole || *whole < least.value_or(0)) {
                                                          throw std::invalid_argument("Invalid");
                                                      }
                                                      // Assigned after the checks, so a refused text
                                                      // leaves the stored number as it was.
                                                      value = *whole;
                                                  },
                                                  this);
        }
        entry->setObjectName(key + "_entry");
        gui_utils::set_width_in_chars(entry, PCT_ENTRY_WIDTH_CHARS);
        attach_tooltip(entry, QString::fromLatin1(parameter.tooltip));
        grid->addWidget(label, row, 0);
        grid->addWidget(entry, row++, 1, Qt::AlignLeft);
        // The mode's display text is kept with the row because the controls hold the chosen mode
        // as that same text, and visibility is decided by comparing the two.
        rule_rows_.push_back({withdrawal_rule(parameter.mode).text, label, entry});
    }
}

// Uses up an empty row, one line of text high, to set the RMD box apart from the withdrawal rows
// above.
void RetirementEditFrame::_add_include_rmd(QGridLayout* grid, int& row) {
    grid->setRowMinimumHeight(row++, fontMetrics().height());
    include_rmd_box_ = new QCheckBox(QStringLiteral("Include RMDs"), this);
    include_rmd_box_->setObjectName(QStringLiteral("include_rmd_box"));
    include_rmd_box_->setChecked(controls_.include_rmd);
    attach_tooltip(include_rmd_box_,
                   QStringLiteral("If selected, Required Minimum Distributions (RMDs) are "
                                  "included in the simulation.\n"
                                  "RMDs are withdrawals that must be taken annually from certain "
                                  "retirement accounts starting at about age 73."));
    // No other widget on this page depends on the RMD setting, so storing it is enough and no
    // update follows.
    connect(include_rmd_box_, &QCheckBox::toggled, this,
            [this](bool checked) { controls_.include_rmd = checked; });
    grid->addWidget(include_rmd_box_, row++, 0, 1, 2);
}

// Counts its rows from 0 and reports no end position; the caller reads that from the grid. Only
// the tick box stays usable while scenarios are off. The other rows are greyed out rather than
// hidden, so the layout keeps its shape.
void RetirementEditFrame::_add_sequence_risk_controls(QGridLayout* grid) {
    int row = 0;
    auto* heading = new QLabel(QStringLiteral("Sequence-of-Returns Scenarios (Optional)"), this);
    heading->setObjectName(QStringLiteral("sequence_risk_heading"));
    heading->setFont(gui_utils::arial_font(11, true));
    grid->addWidget(heading, row++, 0, 1, 2);
    grid->addWidget(
        wrapped_text(QStringLiteral("Use these controls to explore how a downturn at different "
                                    "points in retirement might affect withdrawal outcomes. These "
                                    "settings are educational scenario inputs only."),
                     italic(gui_utils::arial_font(10)), RIGHT_TEXT_WRAP_PX,
                     QStringLiteral("sequence_risk_text"), this),
        row++, 0, 1, 2);

    sequence_risk_box_ =
        new QCheckBox(QStringLiteral("Include Sequence-of-Returns Scenarios"), this);
    sequence_risk_box_->setObjectName(QStringLiteral("sequence_risk_box"));
    // Set before the handler is connected: a tick made here would otherwise run the update while
    // the timing, length and depth widgets are still null.
    sequence_risk_box_->setChecked(controls_.sequence_risk_enabled);
    attach_tooltip(
        sequence_risk_box_,
        QStringLiteral("Turns on optional sequence-of-returns scenario inputs for retirement "
                       "modeling."));
    connect(sequence_risk_box_, &QCheckBox::toggled, this, [this](bool checked) {
        controls_.sequence_risk_enabled = checked;
        _update_sequence_risk_visibility();
    });
    grid->addWidget(sequence_risk_box_, row++, 0, 1, 2);

    timing_label_ =
        make_row_label(QStringLiteral("Scenario Timing:"), QStringLiteral("timing_label"));
    timing_menu_ = make_option_menu(
        TIMINGS, controls_.sequence_risk_timing, QStringLiteral("timing_menu"),
        QStringLiteral("Choose when the downturn occurs. Select Custom to enter a year offset "
                       "from simulation start."));
    // Timing needs an update after it is stored because "Custom" decides whether the year offset
    // can be edited. Length and depth below have no such dependents and are just stored.
    connect(timing_menu_, &QComboBox::currentTextChanged, this, [this](const QString& timing) {
        controls_.sequence_risk_timing = timing.toStdString();
        _update_sequence_risk_visibility();
    });
    grid->addWidget(timing_label_, row, 0);
    grid->addWidget(timing_menu_, row++, 1, Qt::AlignLeft);

    offset_label_ = make_row_label(QStringLiteral("Years From Simulation Start:"),
                                   QStringLiteral("offset_label"));
    // The first callback supplies the text to show from the stored offset; the second takes the
    // user's text and throws if it is not acceptable, leaving the offset unchanged.
    offset_entry_ = new gui_utils::ValidatedField(
        [this] { return std::to_string(controls_.sequence_risk_start_year_offset); },
        [this](const std::string& text) { _validate_sequence_start_year_offset(text); }, this);
    offset_entry_->setObjectName(QStringLiteral("offset_entry"));
    gui_utils::set_width_in_chars(offset_entry_, OFFSET_ENTRY_WIDTH_CHARS);
    attach_tooltip(offset_entry_,
                   QStringLiteral("Used only when Scenario Timing is Custom.\n"
                                  "Enter the number of years after simulation start when the "
                                  "downturn begins.\n"
                                  "Example: 5 means the downturn begins 5 years into the "
                                  "simulation."));
    grid->addWidget(offset_label_, row, 0);
    grid->addWidget(offset_entry_, row++, 1, Qt::AlignLeft);

    length_label_ =
        make_row_label(QStringLiteral("Scenario Length:"), QStringLiteral("length_label"));
    length_menu_ = make_option_menu(
        LENGTHS, controls_.sequence_risk_length, QStringLiteral("length_menu"),
        QStringLiteral("Controls the duration category of the downturn scenario."));
    connect(length_menu_, &QComboBox::currentTextChanged, this, [this](const QString& length) {
        controls_.sequence_risk_length = length.toStdString();
    });
    grid->addWidget(length_label_, row, 0);
    grid->addWidget(length_menu_, row++, 1, Qt::AlignLeft);

    depth_label_ = make_row_label(QStringLiteral("Scenario Depth:"), QStringLiteral("depth_label"));
    depth_menu_ = make_option_menu(
        DEPTHS, controls_.sequence_risk_depth, QStringLiteral("depth_menu"),
        QStringLiteral("Controls the severity category of the downturn scenario."));
    connect(depth_menu_, &QComboBox::currentTextChanged, this,
            [this](const QString& depth) { controls_.sequence_risk_depth = depth.toStdString(); });
    grid->addWidget(depth_label_, row, 0);
    grid->addWidget(depth_menu_, row++, 1, Qt::AlignLeft);
}

// `row` comes by value because nothing is added to the right column after this block. The first
// row is left empty as a gap below the scenario controls.
void RetirementEditFrame::_add_roth_controls(QGridLayout* grid, int row) {
    grid->setRowMinimumHeight(row++, fontMetrics().height());
    auto* heading = new QLabel(QStringLiteral("Roth Accounts"), this);
    heading->setObjectName(QStringLiteral("roth_heading"));
    heading->setFont(gui_utils::arial_font(11, true));
    grid->addWidget(heading, row++, 0, 1, 2);

    roth_first_box_ = new QCheckBox(QStringLiteral("Draw Roth Before Pre-Tax"), this);
    roth_first_box_->setObjectName(QStringLiteral("roth_first_box"));
    roth_first_box_->setChecked(controls_.draw_roth_before_pre_tax);
    attach_tooltip(roth_first_box_,
                   QStringLiteral("Money is drawn from after-tax holdings first, then pre-tax, "
                                  "then Roth.\nTick to draw Roth money before pre-tax money, for "
                                  "comparison."));
    // The drawing order stands apart from the conversion settings, so this box stays usable even
    // when conversions are "Off".
    connect(roth_first_box_, &QCheckBox::toggled, this,
            [this](bool checked) { controls_.draw_roth_before_pre_tax = checked; });
    grid->addWidget(roth_first_box_, row++, 0, 1, 2);

    auto* mode_label = make_row_label(QStringLiteral("Roth Conversions:"),
                                      QStringLiteral("conversion_mode_label"));
    conversion_mode_menu_ = make_option_menu(
        CONVERSION_MODES, controls_.roth_conversion_mode, QStringLiteral("conversion_mode_menu"),
        QStringLiteral("Moves pre-tax holdings into the same person's Roth holdings each year "
                       "between the two ages, after that year's RMD.\nThe amount converted is "
                       "ordinary income; its tax is paid from after-tax holdings, or withheld "
                       "from the conversion when they are empty.\nFixed amount each year: the "
                       "dollars entered below, in today's money.\nFill the bracket: up to the "
                       "top of the chosen federal bracket, given the year's other income."));
    // Stores the mode first, since the update reads it from the controls to decide between the
    // amount row and the bracket row.
    connect(conversion_mode_menu_, &QComboBox::currentTextChanged, this,
            [this](const QString& mode) {
                controls_.roth_conversion_mode = mode.toStdString();
                _update_conversion_visibility();
            });
    grid->addWidget(mode_label, row, 0);
    grid->addWidget(conversion_mode_menu_, row++, 1, Qt::AlignLeft);

    conversion_amount_label_ = make_row_label(QStringLiteral("Amount Each Year $:"),
                                              QStringLiteral("conversion_amount_label"));
    // Uses the same parser as the withdrawal amounts, so negative amounts are refused. It writes
    // its field directly instead of going through _validate_retirement_field, which handles just
    // the two withdrawal keys.
    conversion_amount_entry_ = new gui_utils::ValidatedField(
        [this] { return _format_retirement_field(controls_.roth_conversion_amount); },
        [this](const std::string& text) {
            controls_.roth_conversion_amount = _parse_retirement_field(text);
        },
        this);
    conversion_amount_entry_->setObjectName(QStringLiteral("conversion_amount_entry"));
    gui_utils::set_width_in_chars(conversion_amount_entry_, DOLLARS_ENTRY_WIDTH_CHARS);
    attach_tooltip(conversion_amount_entry_,
                   QStringLiteral("Dollars converted each year, in today's money (raised with "
                                  "inflation)."));
    grid->addWidget(conversion_amount_label_, row, 0);
    grid->addWidget(conversion_amount_entry_, row++, 1, Qt::AlignLeft);

    conversion_bracket_label_ = make_row_label(QStringLiteral("Fill Up to Bracket %:"),
                                               QStringLiteral("conversion_bracket_label"));
    // The bracket is stored as a whole number but chosen as text, so it is converted on the way in
    // and back in the handler.
    conversion_bracket_menu_ = make_option_menu(
        CONVERSION_BRACKETS, std::to_string(controls_.roth_conversion_bracket_pct),
        QStringLiteral("conversion_bracket_menu"),
        QStringLiteral("The federal bracket whose top the year's ordinary income is filled to."));
    connect(conversion_bracket_menu_, &QComboBox::currentTextChanged, this,
            [this](const QString& bracket) {
                // toInt() gives 0 for text that is no number. That does not arise here, because
                // each entry is either one of the fixed numbers or the stored number turned into
                // text. A label such as "22 %" would break this.
                controls_.roth_conversion_bracket_pct = bracket.toInt();
            });
    grid->addWidget(conversion_bracket_label_, row, 0);
    grid->addWidget(conversion_bracket_menu_, row++, 1, Qt::AlignLeft);

    // Builds the entries for both ages, so they share one parser and one range. As with the amount
    // entries, `value` must be a field of controls_ because the callbacks keep using it after this
    // method returns.
    const auto age_entry = [this](int& value, const QString& name, const QString& tooltip) {
        auto* entry = new gui_utils::ValidatedField(
            [&value] { return std::to_string(value); },
            [&value](const std::string& text) { value = _parse_conversion_age(text); }, this);
        entry->setObjectName(name);
        gui_utils::set_width_in_chars(entry, OFFSET_ENTRY_WIDTH_CHARS);
        attach_tooltip(entry, tooltip);
        return entry;
    };
    conversion_from_label_ =
        make_row_label(QStringLiteral("From Age:"), QStringLiteral("conversion_from_label"));
    conversion_from_entry_ =
        age_entry(controls_.roth_conversion_from_age, QStringLiteral("conversion_from_entry"),
                  QStringLiteral("The first person's age in the first year of conversions."));
    grid->addWidget(conversion_from_label_, row, 0);
    grid->addWidget(conversion_from_entry_, row++, 1, Qt::AlignLeft);
    conversion_to_label_ =
        make_row_label(QStringLiteral("Through Age:"), QStringLiteral("conversion_to_label"));
    conversion_to_entry_ =
        age_entry(controls_.roth_conversion_to_age, QStringLiteral("conversion_to_entry"),
                  QStringLiteral("The first person's age in the last year of conversions."));
    grid->addWidget(conversion_to_label_, row, 0);
    grid->addWidget(conversion_to_entry_, row++, 1, Qt::AlignLeft);

    conversion_cap_box_ =
        new QCheckBox(QStringLiteral("Stay Under the Medicare Surcharge Threshold"), this);
    conversion_cap_box_->setObjectName(QStringLiteral("conversion_cap_box"));
    // Ticked from the stored setting before the connection is made. The box follows the conversion
    // mode: it is greyed out while the mode is "Off", but its tick and the stored value remain.
    conversion_cap_box_->setChecked(controls_.roth_conversion_irmaa_cap);
    attach_tooltip(conversion_cap_box_,
                   QStringLiteral("Converts less when needed to keep the household's modified "
                                  "adjusted gross income under the first Medicare premium "
                                  "surcharge threshold."));
    connect(conversion_cap_box_, &QCheckBox::toggled, this,
            [this](bool checked) { controls_.roth_conversion_irmaa_cap = checked; });
    grid->addWidget(conversion_cap_box_, row++, 0, 1, 2);
}

// Blank text is reported as "Blank"; malformed and negative text as "Invalid". Zero passes, and
// for the withdrawal amounts the warnings beside the entries deal with it.
double RetirementEditFrame::_parse_retirement_field(std::string_view text) {
    return utilities::parse_decimal_field(
        text,
        {.blank_message = "Blank", .invalid_message = "Invalid", .negative_message = "Invalid"});
}

// Applies one of two limits. With `allow_negative` set, `least` is ignored and the value must be
// above -100: -99.5 passes, -100 does not. Otherwise the value must be at least `least`: with a
// minimum of 1, 0.5 is refused and 1 is taken.
double RetirementEditFrame::_parse_rule_parameter(std::string_view text, double least,
                                                  bool allow_negative) {
    const double value = utilities::parse_decimal_field(text, {.allow_negative = allow_negative,
                                                               .blank_message = "Blank",
                                                               .invalid_message = "Invalid",
                                                               .negative_message = "Invalid"});
    // The two limits differ at the edge: -100 itself is refused, whereas a value equal to `least`
    // is accepted.
    if (allow_negative ? value <= -100.0 : value < least) {
        throw std::invalid_argument("Invalid");
    }
    return value;
}

std::string RetirementEditFrame::_format_retirement_field(double value) {
    return gui_utils::format_two_decimals(value);
}

// Parses first and picks the field by `key` afterwards. Bad text or an unknown key throws before
// any assignment, so the controls keep their previous amounts. The keys must match the strings
// given to amount_entry in _add_withdrawal_controls.
void RetirementEditFrame::_validate_retirement_field(const std::string& proposed_text,
                                                     const std::string& key) {
    const double value = _parse_retirement_field(proposed_text);
    if (key == "retirement_withdraw_pct") {
        controls_.retirement_withdraw_pct = value;
    } else if (key == "retirement_withdraw_dollars") {
        controls_.retirement_withdraw_dollars = value;
    } else {
        throw std::invalid_argument("Invalid");
    }
}

// Gives a whole number of years of 0 or more, 0 being the start of the simulation itself. White
// space around the number is dropped, so " 5 " gives 5, while "-1" throws "Invalid".
int RetirementEditFrame::_parse_sequence_start_year_offset(std::string_view text) {
    const std::string_view cleaned = utilities::trimmed(text);
    // Tested first for two reasons: blank text gets its own message, and the dereference below
    // relies on the parser yielding a value for text that is not blank.
    if (cleaned.empty()) {
        throw std::invalid_argument("Blank");
    }
    int offset = 0;
    try {
        offset = *utilities::parse_integer_text(cleaned);
    } catch (const std::invalid_argument&) {
        // Replaces the parser's own message, so that the entry knows just the two texts "Blank"
        // and "Invalid".
        throw std::invalid_argument("Invalid");
    }
    if (offset < 0) {
        throw std::invalid_argument("Invalid");
    }
    return offset;
}

// Accepts whole ages from 0 to 120, both included: "65" gives 65, "121" and "-1" throw "Invalid".
// It is used for the first and the last conversion age alike.
int RetirementEditFrame::_parse_conversion_age(std::string_view text) {
    const std::string_view cleaned = utilities::trimmed(text);
    if (cleaned.empty()) {
        throw std::invalid_argument("Blank");
    }
    std::optional<int> age;
    try {
        age = utilities::parse_integer_text(cleaned);
    } catch (const std::invalid_argument&) {
        // A text the parser refuses is turned into "no age", so that it meets the range failures
        // in the single check below and gives the same message.
        age.reset();
    }
    if (!age || *age < 0 || *age > MAX_CONVERSION_AGE) {
        throw std::invalid_argument("Invalid");
    }
    return *age;
}

void RetirementEditFrame::_validate_sequence_start_year_offset(const std::string& proposed_text) {
    // The parser throws before the assignment takes place, so a refused text leaves the stored
    // offset alone.
    controls_.sequence_risk_start_year_offset = _parse_sequence_start_year_offset(proposed_text);
}

// Greys out what the current choice does not read; the stored amounts are not touched and return
// to use when the mode changes back. It runs at construction, after a change of mode and after a
// click on either use-mode box.
void RetirementEditFrame::_update_withdrawal_visibility() {
    const bool automatic = automatic_withdrawals();
    withdraw_mode_label_->setEnabled(automatic);
    withdraw_mode_menu_->setEnabled(automatic);
    // Each amount row takes input only while the chosen mode reads that amount.
    const bool rate = automatic && withdrawal_mode_uses_rate(controls_.retirement_withdraw_mode);
    const bool dollars =
        automatic && withdrawal_mode_uses_dollars(controls_.retirement_withdraw_mode);
    withdraw_pct_label_->setEnabled(rate);
    withdraw_pct_entry_->setEnabled(rate);
    withdraw_dollars_label_->setEnabled(dollars);
    withdraw_dollars_entry_->setEnabled(dollars);
    // The warnings depend on the mode and the use-mode boxes as well as on their entries, so they
    // have to be refreshed when no entry was edited.
    withdraw_pct_warning_->refresh();
    withdraw_dollars_warning_->refresh();
    for (const RuleRow& rule_row : rule_rows_) {
        // Visibility follows the mode alone and the enabled state follows the use-mode choice.
        // With manual expenses chosen, the rows of the selected rule therefore stay on view but
        // greyed out. A mode with several parameters matches several rows.
        const bool shown = controls_.retirement_withdraw_mode == rule_row.mode;
        rule_row.label->setVisible(shown);
        rule_row.entry->setVisible(shown);
        rule_row.label->setEnabled(automatic);
        rule_row.entry->setEnabled(automatic);
    }
}

// Despite its name it enables and disables rather than hides. The on-off state comes from the tick
// box and the timing from the controls, so the timing handler has to store its text before calling
// this.
void RetirementEditFrame::_update_sequence_risk_visibility() {
    const bool enabled = sequence_risk_box_->isChecked();
    for (QWidget* widget :
         {static_cast<QWidget*>(timing_label_), static_cast<QWidget*>(timing_menu_),
          static_cast<QWidget*>(length_label_), static_cast<QWidget*>(length_menu_),
          static_cast<QWidget*>(depth_label_), static_cast<QWidget*>(depth_menu_)}) {
        widget->setEnabled(enabled);
    }
    // The offset needs both the tick and "Custom". Clearing the tick disables it while "Custom"
    // stays stored, and ticking again brings it back.
    const bool custom = enabled && controls_.sequence_risk_timing == "Custom";
    offset_label_->setEnabled(custom);
    offset_entry_->setEnabled(custom);
}

// Enables what the stored mode uses. "Fill the bracket" gives the bracket menu, both ages and the
// surcharge box, and disables the amount; "Off" disables all of these. The disabled fields keep
// their values.
void RetirementEditFrame::_update_conversion_visibility() {
    const std::string& mode = controls_.roth_conversion_mode;
    // Goes by "not Off", so a stored mode outside the known texts leaves the ages and the
    // surcharge box usable while the amount and the bracket are both disabled.
    const bool on = mode != "Off";
    conversion_amount_label_->setEnabled(mode == "Fixed amount each year");
    conversion_amount_entry_->setEnabled(mode == "Fixed amount each year");
    conversion_bracket_label_->setEnabled(mode == "Fill the bracket");
    conversion_bracket_menu_->setEnabled(mode == "Fill the bracket");
    for (QWidget* widget :
         {static_cast<QWidget*>(conversion_from_label_),
          static_cast<QWidget*>(conversion_from_entry_),
          static_cast<QWidget*>(conversion_to_label_), static_cast<QWidget*>(conversion_to_entry_),
          static_cast<QWidget*>(conversion_cap_box_)}) {
        widget->setEnabled(on);
    }
}
