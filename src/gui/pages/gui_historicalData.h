#pragma once

#include "sim/config/applicationState.h"

#include <QString>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>

class QButtonGroup;

namespace gui_utils {
class ValidatedField;
}

// "Simulation ▾" → "Assumptions": the nine market assumptions of the application state (mean
// yearly returns and standard deviations of stocks, bonds, cash and real estate, and inflation,
// all in percent) and the five named market datasets, each of which fills all nine at once. Edits
// write straight into the state; no range is enforced, so negative returns and a zero standard
// deviation are allowed. Choosing a dataset overwrites any edits; editing a number afterwards does
// not change the chosen dataset.
class HistoricalEditFrame : public QWidget {
    Q_OBJECT
public:
    // The page edits `state.market` and `state.historical_market`; an empty title shows no title
    // line.
    HistoricalEditFrame(QWidget* parent, ApplicationState& state,
                        const QString& title = QStringLiteral("Historical Data"));

    // Loads the dataset named by historical_market and shows its nine values. A dataset lacking
    // one of the nine members throws std::out_of_range naming it and changes none of them.
    void update_market_fields();

    // The nine fields' parse rule: surrounding white space is trimmed; an empty text and a lone
    // sign or point are rejected, and so is anything that is not a decimal number (an exponent is
    // allowed). Rejections throw std::invalid_argument.
    static double _parse_historical_field(std::string_view text);
    // Two decimals, then trailing zeros and a trailing point dropped: 7.99, 22.5, 2, and -0 for a
    // tiny negative value.
    static std::string _format_historical_field(double value);

    // The entry of a member such as "eq_mean".
    gui_utils::ValidatedField* entry(std::string_view key) const;

private:
    // The command of the dataset buttons: a selection that cannot be loaded is taken back whole,
    // and its error goes to the standard error stream.
    void select_dataset(const std::string& name);
    void show_dataset_selection();

    ApplicationState& state_;
    std::map<std::string, gui_utils::ValidatedField*, std::less<>> entries_;
    QButtonGroup* datasets_ = nullptr;
};
