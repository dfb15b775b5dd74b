#pragma once

#include "sim/config/applicationState.h"

#include <QString>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;

namespace gui_utils {
class FieldWarning;
class ValidatedField;
} // namespace gui_utils

// "Simulation ▾" → "Settings": the first simulated year, the number of years and of market
// paths, whether and how much fund expense is deducted, and the rebalancing rule with its custom
// target percentages. Every change writes straight into the settings.
class PortfolioSimulationEditFrame : public QWidget {
    Q_OBJECT
public:
    PortfolioSimulationEditFrame(QWidget* parent, SimulationSettings& settings,
                                 const QString& title = QStringLiteral("Simulation Settings"));

    // The fund-expense entry takes input exactly while "Use and Show Fund Expenses" is ticked; a
    // disabled entry keeps its stored value.
    void _toggle_fund_expense_entry();
    // The three custom percentage rows are in the layout exactly while "Custom" is chosen; their
    // values stay stored either way.
    void toggle_custom_entries();

    // The parse rules of the settings: surrounding white space is trimmed and nothing else is
    // removed (so 1,000 is rejected); an empty text and a lone sign or point are rejected. The year
    // and the two counts are whole numbers greater than 0; the percentages are decimal numbers (an
    // exponent is allowed) that are not negative. Rejections throw std::invalid_argument.
    static int _parse_sim_integer(std::string_view text);
    static double _parse_sim_percent(std::string_view text);
    // The counts as plain whole numbers, the percentages in the two-decimal format.
    static std::string _format_sim_field(int value);
    static std::string _format_sim_field(double value);

    // The grid row of the fifth rebalancing choice, where the custom rows begin.
    int custom_anchor_row() const { return custom_anchor_row_; }
    QGridLayout* grid() const { return grid_; }

private:
    struct CustomRow {
        QLabel* label = nullptr;
        gui_utils::ValidatedField* entry = nullptr;
    };

    gui_utils::ValidatedField* add_integer_field(int row, const QString& label, int& value,
                                                 const QString& tooltip, const char* name);
    // A percentage row; its label is indented by `indent` pixels within the first column.
    CustomRow add_percent_row(int row, const QString& label, double& value, const QString& tooltip,
                              const char* name, int width, int indent);
    void add_separator(int row);
    void add_heading(int row, const QString& text);

    SimulationSettings& settings_;
    QGridLayout* grid_ = nullptr;
    QCheckBox* fund_expense_box_ = nullptr;
    gui_utils::ValidatedField* fund_expense_entry_ = nullptr;
    QButtonGroup* rebalance_choices_ = nullptr;
    std::vector<CustomRow> custom_rows_;
    // Beside the custom rows while their percentages do not add up to 100.
    gui_utils::FieldWarning* custom_mix_warning_ = nullptr;
    int custom_anchor_row_ = 0;
};
