#pragma once

#include "dataClasses/portfolio.h"
#include "gui/widgets/gui_utils.h"

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;

// The "Portfolio" page: each person's starting holdings, edited straight into the live records.
// "Basic" shows one "Savings" field per person, the after-tax cash; "Advanced" shows all ten
// holdings (stocks, bonds and cash before tax, after tax and in Roth accounts, and real estate)
// and, while "Derived Statistics" is ticked, each holding's share of the household
// portfolio, the totals, and the splits by tax treatment and by investment type.
//
// The statistics are worked out from the entries' texts, so that they always describe what the
// page shows.
class PortfolioEditFrame : public QWidget {
    Q_OBJECT
public:
    // The ten holdings in page order, and the nine of them (all but real estate) that count in
    // the shares.
    static const std::array<std::string_view, 10>& holding_keys();
    static const std::array<std::string_view, 9>& _percent_keys();

    // Without a wife's portfolio the page has one column of entries. The title is not displayed.
    PortfolioEditFrame(QWidget* parent, Portfolio& husband_portfolio, Portfolio* wife_portfolio,
                       const QString& title = QString(), const std::string& mode = "Advanced");

    // Commas removed and blanks trimmed; a decimal number, exponent notation allowed, not
    // negative. A rejected text throws std::invalid_argument.
    static double _parse_portfolio_field(std::string_view text);
    // Whole dollars with thousands separators.
    static std::string _format_portfolio_field(double value);

    // Parses the text and stores it into the field of the husband's portfolio ("husband") or the
    // wife's (any other key); a rejected text throws std::invalid_argument and changes nothing.
    void _validate_portfolio_field_on_focusout(const std::string& proposed_text,
                                               const std::string& person_key,
                                               const std::string& field_name);

    void _on_derived_stats_toggled();

    struct PortfolioTotals {
        double total = 0.0; // the nine share-counting holdings of both persons
        double husband = 0.0;
        double wife = 0.0;
    };
    PortfolioTotals _get_portfolio_totals() const;
    void _update_pct_of_total();
    void _update_totals();
    void _update_portfolio_totals();
    void _update_tax_pct();
    void _update_investment_type_pct();

    // A share in percent: one decimal, right-aligned in five characters, then "%" (" 33.3%").
    static QString format_percent(double share);

    const std::string& mode() const { return mode_; }
    // The entry of a person's holding; absent when the page does not show it.
    gui_utils::ValidatedField* entry(const std::string& person_key,
                                     std::string_view field_name) const;
    QCheckBox* derived_stats_box() const { return _show_derived_stats_box; }

private:
    struct Column {
        std::string key; // "husband" or "wife"
        Portfolio* portfolio;
        std::map<std::string, gui_utils::ValidatedField*, std::less<>> vars;
    };

    void build_basic_layout(QGridLayout* grid);
    void build_advanced_layout(QGridLayout* grid);
    void _build_derived_layout();
    gui_utils::ValidatedField* make_entry(Column& column, std::string_view field_name);
    // The entry text of a holding read as a number, or absent when it does not read.
    std::optional<double> entry_value(const Column& column, std::string_view field_name) const;
    double entry_value_or_zero(std::string_view field_name) const;
    // The household's share-counting holdings of one asset ("equity", "bond", "cash") and tax
    // group ("pre", "post", "roth"); an empty name takes every asset or group.
    double kind_total(std::string_view asset, std::string_view group) const;
    QLineEdit* make_derived_entry(const QString& name, int width_chars);

    Portfolio& husband_portfolio_;
    Portfolio* wife_portfolio_;
    std::string mode_;
    std::vector<Column> columns_; // h_vars, then w_vars with two persons

    QCheckBox* _show_derived_stats_box = nullptr;
    std::map<std::string, QLineEdit*, std::less<>> _total_vars;
    // Per percent key, per person key.
    std::map<std::string, std::map<std::string, QLineEdit*>, std::less<>> _pct_labels;
    // "husband", "wife" and "total" of the Total row ("wife" and "total" with two persons).
    std::map<std::string, QLineEdit*> _portfolio_total_vars;
    std::map<std::string, QLabel*> _tax_pct_vars;      // "pre", "post", "roth"
    std::map<std::string, QLabel*> _inv_type_pct_vars; // "equities", "bonds", "cash"
    // The statistics beside the entries and their headings: placed while the box is ticked.
    std::vector<QWidget*> inline_derived_widgets_;
    QWidget* derived_frame = nullptr;
    std::vector<QWidget*> _portfolio_total_widgets;
};
