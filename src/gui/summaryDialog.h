#pragma once

#include "dataClasses/person.h"
#include "sim/runs/simulation.h"

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>

class QGridLayout;
class QPushButton;
class QTabWidget;
class Simulation;

// The summary of one deterministic run as text in three tabs: the portfolio at the start, at
// retirement and at the end; the cash flow in the first simulated year, the years around
// retirement and the last year; and the run's sums beside its main assumptions. A household
// already retired at the start has no retirement columns; a line says so instead. Not modal:
// several may be open beside the main window. It shows the run that opened it and is never updated
// (it keeps its own copy of the figures); it is destroyed when closed.
class SummaryDialog : public QWidget {
    Q_OBJECT
public:
    SummaryDialog(const SummaryResults& results, const Person& husband, const Person* wife,
                  const Simulation& sim_config, const QString& title = QStringLiteral("Summary"),
                  QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }

    // Shows "Roth Conversions Compared…", which calls `open` (the plan's comparison window).
    void set_compare_conversions(std::function<void()> open);

private:
    void _build_ui(const QString& title);
    void _build_portfolio_tab();
    void _build_income_tab();
    void _build_summary_tab();

    // What the tabs read of the configuration (rates as fractions).
    struct Assumptions {
        bool second_person_enabled;
        bool always_use_expense_mode;
        double eq_mean;
        double bd_mean;
        double cs_mean;
        double inflation_rate;
        double fund_expense;
        bool ss_federal_rules;
        bool medicare_surcharge;
        double heirs_tax_rate_pct;
    };

    // Adds the line that tells a household already retired at the start why the tab has no
    // retirement columns.
    void _add_already_retired_note(QWidget* tab, QGridLayout* grid, int row, int columns);

    SummaryResults results_;
    Person husband_;
    std::optional<Person> wife_;
    Assumptions assumptions_;
    // Years from the start to the last retirement; at most 0 for a household already retired,
    // whose tabs leave the retirement columns out.
    int retirement_offset_;
    QTabWidget* tabs_ = nullptr;
    QPushButton* compare_ = nullptr;
};

// The texts and year offsets the dialog is made of.
namespace summary_format {

// "$" and whole dollars with thousands separators; a negative amount keeps its sign after the
// dollar sign ($-1,234). Halves round to even.
std::string money(double value);
// The fraction × 100 as a whole percentage ("22%"), "N/A" for a missing bracket (NaN).
std::string tax_bracket(double fraction);
// The percentage rounded to a whole number ("38%"), "N/A" when the run computed none.
std::string shortfall_rate(std::optional<double> percent);
// The fraction × 100 with two decimals: "7.98%".
std::string rate_percent(double fraction);

// Years from the start to the last retirement: the husband's, or the larger of both persons'
// when the second person is enabled.
int retirement_offset(const Person& husband, const Person* wife, bool second_person_enabled);
// Start, retirement and end columns of the portfolio tab, for a run with `years` entries (N + 1).
std::array<int, 3> portfolio_offsets(int retirement_offset, int years);
// Start, year before, year after and end columns of the cash-flow tab.
std::array<int, 4> cashflow_offsets(int retirement_offset, int years);

} // namespace summary_format
