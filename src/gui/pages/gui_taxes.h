#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

struct SimulationControls;
class QCheckBox;
class QComboBox;
class QGridLayout;

// The "Taxes" page: federal and state income tax switched on or off, the filing status, how the
// federal tax counts Social Security, the Medicare premium surcharge switched on or off, and the
// state of residence. Every change is written into the
// live controls at once.
class TaxesEditFrame : public QWidget {
    Q_OBJECT
public:
    static const QStringList FILING_STATUSES;
    // The empty choice first, then the two-letter codes.
    static const QStringList US_STATES;
    static const QStringList SS_TAXATIONS;

    TaxesEditFrame(QWidget* parent, SimulationControls& controls, const QString& title);

    QCheckBox* income_taxes_box() const { return income_taxes_box_; }
    QComboBox* filing_status_combo() const { return filing_status_combo_; }
    QCheckBox* state_taxes_box() const { return state_taxes_box_; }
    QComboBox* state_combo() const { return state_combo_; }
    QComboBox* ss_taxation_combo() const { return ss_taxation_combo_; }
    QCheckBox* medicare_surcharge_box() const { return medicare_surcharge_box_; }

    // The state selector is usable exactly while income taxes are calculated.
    void _sync_state_tax_enabled();

private:
    void _add_calculate_income_taxes();
    void _add_filing_status();
    void _add_ss_taxation();
    void _add_medicare_surcharge();
    void _add_calculate_state_taxes();
    void _add_state_selector();
    void _add_section_header(const QString& text);
    void _add_text(const QString& text);
    void _add_separator();
    // Places a widget on the next free row, left-aligned.
    void _add_row(QWidget* widget);
    int _next_row();

    SimulationControls& controls_;
    QGridLayout* grid_ = nullptr;
    int row_ = 0;
    QCheckBox* income_taxes_box_ = nullptr;
    QComboBox* filing_status_combo_ = nullptr;
    QCheckBox* state_taxes_box_ = nullptr;
    QComboBox* state_combo_ = nullptr;
    QComboBox* ss_taxation_combo_ = nullptr;
    QCheckBox* medicare_surcharge_box_ = nullptr;
};
