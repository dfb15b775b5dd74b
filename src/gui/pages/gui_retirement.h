#pragma once

#include "gui/widgets/gui_utils.h"
#include "sim/config/applicationState.h"

#include <QString>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;

// The "Retirement" page (Advanced mode only): whether retirement spends the entered expenses or
// automatic withdrawals from the portfolio, the withdrawal mode and amounts, required minimum
// distributions, the optional sequence-of-returns downturn, and the Roth accounts: whether Roth
// money is drawn before pre-tax money and the yearly Roth conversions. Every control writes its
// key of the controls at once; controls that do not apply are greyed and keep their values.
class RetirementEditFrame : public QWidget {
    Q_OBJECT
public:
    RetirementEditFrame(QWidget* parent, SimulationControls& controls);

    // Blanks trimmed, commas kept (and so refused); a decimal number, exponent notation allowed,
    // not negative. A rejected text throws std::invalid_argument "Blank" or "Invalid".
    static double _parse_retirement_field(std::string_view text);
    // Two decimals without trailing zeros (4.0 shows as 4).
    static std::string _format_retirement_field(double value);
    // Stores the parsed text into `retirement_withdraw_pct` or `retirement_withdraw_dollars`.
    void _validate_retirement_field(const std::string& proposed_text, const std::string& key);

    // Blanks trimmed; an integer that is not negative, else std::invalid_argument.
    static int _parse_sequence_start_year_offset(std::string_view text);
    void _validate_sequence_start_year_offset(const std::string& proposed_text);

    // A parameter of an adaptive withdrawal rule: a decimal number of at least `least`, or above
    // -100 where negatives are allowed (the real returns); std::invalid_argument "Blank" or
    // "Invalid" otherwise.
    static double _parse_rule_parameter(std::string_view text, double least, bool allow_negative);

    // The withdrawal rows take input only with automatic withdrawals, and each amount only while
    // the withdrawal mode reads it: the percentage for the modes of a rate, the dollars for the
    // fixed-dollar modes, neither for "Off", "Variable Percentage (VPW)" and "CAPE-Based". A
    // note beside an amount the mode reads warns when it is 0. The parameter rows of an adaptive
    // rule are shown only while that rule is the withdrawal mode.
    void _update_withdrawal_visibility();
    // The downturn's rows take input only while its box is ticked, the start offset only with the
    // timing "Custom" as well.
    void _update_sequence_risk_visibility();

    // Blanks trimmed; a whole number from 0 to 120, else std::invalid_argument "Blank" or
    // "Invalid".
    static int _parse_conversion_age(std::string_view text);
    // The conversion rows take input only while conversions are on: the amount only for a fixed
    // amount, the bracket only for filling the bracket.
    void _update_conversion_visibility();

    QCheckBox* use_expenses_box() const { return use_expenses_box_; }
    QCheckBox* use_withdrawals_box() const { return use_withdrawals_box_; }

private:
    void _add_use_mode_checkboxes(QGridLayout* grid, int& row);
    void _add_withdrawal_controls(QGridLayout* grid, int& row);
    void _add_rule_parameters(QGridLayout* grid, int& row);
    void _add_include_rmd(QGridLayout* grid, int& row);
    void _add_sequence_risk_controls(QGridLayout* grid);
    void _add_roth_controls(QGridLayout* grid, int row);
    void on_use_mode_clicked(QCheckBox* clicked, QCheckBox* other, bool expenses);
    QComboBox* make_option_menu(const QStringList& choices, const std::string& value,
                                const QString& name, const QString& tooltip);
    QLabel* make_row_label(const QString& text, const QString& name);
    // The runs read the withdrawal rows (not the manually entered expenses).
    bool automatic_withdrawals() const { return !controls_.always_use_expense_mode; }

    SimulationControls& controls_;

    QCheckBox* use_expenses_box_ = nullptr;
    QCheckBox* use_withdrawals_box_ = nullptr;
    QLabel* withdraw_mode_label_ = nullptr;
    QComboBox* withdraw_mode_menu_ = nullptr;
    QLabel* withdraw_pct_label_ = nullptr;
    gui_utils::ValidatedField* withdraw_pct_entry_ = nullptr;
    QLabel* withdraw_dollars_label_ = nullptr;
    gui_utils::ValidatedField* withdraw_dollars_entry_ = nullptr;
    gui_utils::FieldWarning* withdraw_pct_warning_ = nullptr;
    gui_utils::FieldWarning* withdraw_dollars_warning_ = nullptr;
    struct RuleRow {
        std::string_view mode;
        QLabel* label;
        gui_utils::ValidatedField* entry;
    };
    std::vector<RuleRow> rule_rows_;
    QCheckBox* include_rmd_box_ = nullptr;

    QCheckBox* sequence_risk_box_ = nullptr;
    QLabel* timing_label_ = nullptr;
    QComboBox* timing_menu_ = nullptr;
    QLabel* offset_label_ = nullptr;
    gui_utils::ValidatedField* offset_entry_ = nullptr;
    QLabel* length_label_ = nullptr;
    QComboBox* length_menu_ = nullptr;
    QLabel* depth_label_ = nullptr;
    QComboBox* depth_menu_ = nullptr;

    QCheckBox* roth_first_box_ = nullptr;
    QComboBox* conversion_mode_menu_ = nullptr;
    QLabel* conversion_amount_label_ = nullptr;
    gui_utils::ValidatedField* conversion_amount_entry_ = nullptr;
    QLabel* conversion_bracket_label_ = nullptr;
    QComboBox* conversion_bracket_menu_ = nullptr;
    QLabel* conversion_from_label_ = nullptr;
    gui_utils::ValidatedField* conversion_from_entry_ = nullptr;
    QLabel* conversion_to_label_ = nullptr;
    gui_utils::ValidatedField* conversion_to_entry_ = nullptr;
    QCheckBox* conversion_cap_box_ = nullptr;
};
