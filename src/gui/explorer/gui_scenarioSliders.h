#pragma once

#include "gui/explorer/gui_scenarioSnapshots.h"
#include "gui/widgets/gui_utils.h"

#include <QGroupBox>
#include <QString>
#include <functional>

class QGridLayout;
class QLabel;

// The slider panel of the scenario explorer: nine cells in a 3 × 3 grid for the retirement ages,
// inflation, fund expenses, the market multiplier, the expense multiplier (or the withdrawal
// percentage) and the stock, bond and cash shares. Moving a slider rewrites its label and, where
// the value has a home in the snapshots (the ages, the market multiplier, the fifth control),
// writes it there at once; everything else reaches the snapshots through the apply step.
//
// When the plan's lifespans are "Ages entered", a fourth row holds each person's age at death
// (the wife's only for a couple), from the person's current age to 119, written into the
// snapshots at once like the retirement ages.
//
// The fifth control is the withdrawal percentage when the household lives on automatic
// withdrawals in retirement (expense mode not forced and a percentage withdrawal mode), where
// the expense multiplier would change the working years only; otherwise it is the expense
// multiplier.
class ScenarioSlidersFrame : public QGroupBox {
    Q_OBJECT
public:
    static constexpr const char* CAPTION =
        "Scenario assumptions for educational exploration only.\n"
        "These settings do not change saved data";

    // Keeps references to the snapshots and the application state, which must outlive the panel.
    // `show_wife` needs a wife snapshot; `baseline_wife` is the application's wife when shown.
    ScenarioSlidersFrame(const ApplicationState& main_gui, ScenarioSnapshotSet& snapshots,
                         bool show_wife, const Person& baseline_husband,
                         const Person* baseline_wife, QWidget* parent = nullptr);

    // True when the fifth control sets the withdrawal percentage.
    static bool uses_withdraw_pct_form(const SimulationControls& controls);

    ScenarioSliderValues values() const;

    // The values behind the two check boxes the control window shows beside the panel.
    bool enable_annotations() const { return enable_annotations_; }
    bool adjust_hist_for_infl_delta() const { return adjust_hist_for_infl_delta_; }
    void set_enable_annotations(bool on);
    void set_adjust_hist_for_infl_delta(bool on);

    QLabel* caption() const { return caption_; }
    // The 3 × 3 grid of slider cells.
    QGridLayout* grid() const { return grid_; }
    gui_utils::ContinuousSlider* husband_slider() const { return husband_slider_; }
    gui_utils::ContinuousSlider* wife_slider() const { return wife_slider_; }
    gui_utils::ContinuousSlider* inflation_slider() const { return inflation_slider_; }
    gui_utils::ContinuousSlider* fund_expense_slider() const { return fund_expense_slider_; }
    gui_utils::ContinuousSlider* market_slider() const { return market_slider_; }
    gui_utils::ContinuousSlider* dynamic_slider() const { return dynamic_slider_; }
    gui_utils::ContinuousSlider* stocks_slider() const { return stocks_slider_; }
    gui_utils::ContinuousSlider* bonds_slider() const { return bonds_slider_; }
    gui_utils::ContinuousSlider* cash_slider() const { return cash_slider_; }
    // The ages at death; null unless the lifespans are "Ages entered" (and, for the wife's, the
    // wife is shown).
    gui_utils::ContinuousSlider* husband_death_slider() const { return husband_death_slider_; }
    gui_utils::ContinuousSlider* wife_death_slider() const { return wife_death_slider_; }

    // Keep the three shares adding up to 100 after a move of the stock or the bond share: the
    // other share gives way when the two exceed 100, and cash is the rest, rounded.
    void _update_stocks_label();
    void _update_bonds_label();

signals:
    // A value the explorer watches was written: a slider moved or a check box changed.
    void value_written();

private:
    struct Cell {
        QLabel* label;
        gui_utils::ContinuousSlider* slider;
    };
    Cell add_cell(int row, int column, const char* name, double from, double to,
                  const QString& tooltip);
    void build_age_cell(int row, const char* name, Person& snapshot, const QString& who,
                        const QString& tooltip, gui_utils::ContinuousSlider*& slider,
                        QLabel*& label);
    gui_utils::ContinuousSlider* build_death_age_cell(int column, const char* name,
                                                      Person& snapshot, const QString& who);
    void build_dynamic_cell();
    // Sets the cell's slider to `start` and its label to `text(start)`; every move shows the new
    // text, hands the value to `write` (when given) and tells the explorer.
    gui_utils::ContinuousSlider* bind_cell(const Cell& cell, double start,
                                           std::function<QString(double)> text,
                                           std::function<void(double)> write = {});
    void build_share_cells();
    void align_benefits(Person& snapshot, const Person& baseline);
    void write_share_labels(double stocks, double bonds, double cash);
    // The work of the two above: `moved` is the slider the user moved.
    void take_share_move(gui_utils::ContinuousSlider* moved, gui_utils::ContinuousSlider* other);

    const ApplicationState& main_gui_;
    ScenarioSnapshotSet& snapshots_;
    bool show_wife_;
    bool withdraw_pct_form_;
    bool enable_annotations_ = true;
    bool adjust_hist_for_infl_delta_ = true;

    gui_utils::ContinuousSlider* husband_slider_ = nullptr;
    gui_utils::ContinuousSlider* wife_slider_ = nullptr;
    gui_utils::ContinuousSlider* inflation_slider_ = nullptr;
    gui_utils::ContinuousSlider* fund_expense_slider_ = nullptr;
    gui_utils::ContinuousSlider* market_slider_ = nullptr;
    gui_utils::ContinuousSlider* dynamic_slider_ = nullptr;
    gui_utils::ContinuousSlider* stocks_slider_ = nullptr;
    gui_utils::ContinuousSlider* bonds_slider_ = nullptr;
    gui_utils::ContinuousSlider* cash_slider_ = nullptr;
    gui_utils::ContinuousSlider* husband_death_slider_ = nullptr;
    gui_utils::ContinuousSlider* wife_death_slider_ = nullptr;
    QLabel* caption_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QLabel* husband_label_ = nullptr;
    QLabel* wife_label_ = nullptr;
    QLabel* stocks_label_ = nullptr;
    QLabel* bonds_label_ = nullptr;
    QLabel* cash_label_ = nullptr;
};
