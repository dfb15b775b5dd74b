/*
 * Builds the explorer's slider panel and turns slider moves into edits of the scenario snapshots.
 * The constructor fills the cells from the snapshots and application settings, then brings the
 * persons' benefits into line with the baseline. Each slider gets its starting value before its
 * handler is connected, so building the panel emits no value_written. Afterwards a move updates
 * the labels, writes the snapshot where the cell has a write step, and emits value_written last,
 * so a listener finds the new state in place. Values without a write step are read from the
 * sliders through values().
 */
#include "gui/explorer/gui_scenarioSliders.h"

#include "gui/widgets/tooltip.h"
#include "sim/engines/lifeTable.h"
#include "sim/engines/withdrawalRules.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>
#include <fmt/format.h>
#include <optional>

namespace {

// Range of both retirement age sliders, in years; doubles because the sliders work on continuous
// positions.
constexpr double AGE_FROM = 55.0;
constexpr double AGE_TO = 75.0;
// The oldest age at death a plan accepts.
constexpr int DEATH_AGE_TO = 119;
// The row of the ages at death, below the 3 × 3 grid.
constexpr int DEATH_AGE_ROW = 3;

QString text_of(const std::string& text) {
    return QString::fromStdString(text);
}

// Ages keep the whole-number part of the slider position.
int whole_age(double position) {
    return static_cast<int>(std::trunc(position));
}

// Nearest whole number for the share labels and the cash slider. In the default rounding mode a
// tie goes to the even neighbour: 62.5 gives 62 and 37.5 gives 38.
long long rounded(double value) {
    return static_cast<long long>(std::nearbyint(value));
}

QString age_text(const QString& who, int age) {
    return QStringLiteral("%1 Retirement Age: %2").arg(who).arg(age);
}

// An empty age means no death was entered, which is not the same as 119: the slider rests at 119
// in both cases, and only this text tells them apart.
QString death_age_text(const QString& who, std::optional<int> age) {
    return age ? QStringLiteral("%1 Age at Death: %2").arg(who).arg(*age)
               : QStringLiteral("%1 Age at Death: through the horizon").arg(who);
}

// One decimal is for display only: at 2.34 the label reads 2.3 while values() still returns 2.34.
QString inflation_text(double value) {
    return text_of(fmt::format("Inflation Rate (%): {:.1f}", value));
}

QString fund_expense_text(double value) {
    return text_of(fmt::format("Fund Expenses (%): {:.2f}", value));
}

// Cuts the fraction off, so 99.7 shows as 99 although the snapshot receives 99.7. The number is
// padded to three characters, which keeps two-digit and three-digit values the same length.
QString market_text(double value) {
    return text_of(fmt::format("Hypothetical Market Adjustment: {:>3}%",
                               static_cast<long long>(std::trunc(value))));
}

// Both forms take the slider's own units, which are percent: 4.25 reads "4.25%" as a withdrawal,
// and 120 reads "120%" as a multiplier.
QString dynamic_text(bool withdraw_pct_form, double value) {
    return withdraw_pct_form ? text_of(fmt::format("Withdrawal %: {:.2f}%", value))
                             : text_of(fmt::format("Expense Multiplier: {:.0f}%", value));
}

} // namespace

// The wife's cells need both the caller's wish and a wife snapshot; show_wife_ combines the two,
// so every later dereference of the optional is covered by testing it alone. The form of the fifth
// control is also settled here, before build_dynamic_cell() picks its range and start from it.
ScenarioSlidersFrame::ScenarioSlidersFrame(const ApplicationState& main_gui,
                                           ScenarioSnapshotSet& snapshots, bool show_wife,
                                           const Person& baseline_husband,
                                           const Person* baseline_wife, QWidget* parent)
    : QGroupBox(parent)
    , main_gui_(main_gui)
    , snapshots_(snapshots)
    , show_wife_(show_wife && snapshots.persons.wife.has_value())
    , withdraw_pct_form_(uses_withdraw_pct_form(main_gui.simulation_controls)) {
    setObjectName(QStringLiteral("scenario_sliders_frame"));
    // The caption has two lines, which a frame's title cannot show: it heads the frame instead.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(8);
    caption_ = new QLabel(QString::fromLatin1(CAPTION), this);
    caption_->setObjectName(QStringLiteral("scenario_sliders_caption"));
    outer->addWidget(caption_);
    // add_cell() puts every cell into this grid, so it has to exist before the first build call.
    // Cells name their own row and column, so the order of the build calls does not decide where
    // they appear.
    grid_ = new QGridLayout();
    outer->addLayout(grid_, 1);
    QGridLayout* grid = grid_;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Equal stretch shares the space evenly among the three columns and the first three rows. The
    // row of death ages gets its stretch only when it is built.
    for (int i = 0; i < 3; ++i) {
        grid->setColumnStretch(i, 1);
        grid->setRowStretch(i, 1);
    }

    build_dynamic_cell();
    build_age_cell(0, "tmp_ret_age_h", snapshots_.persons.husband, QStringLiteral("Husband"),
                   QStringLiteral("Adjust the husband's retirement age for the simulation. This "
                                  "affects retirement date and scales Social Security "
                                  "appropriately. Pensions/annuity amounts are not changed."),
                   husband_slider_, husband_label_);
    if (show_wife_) {
        build_age_cell(1, "tmp_ret_age_w", *snapshots_.persons.wife, QStringLiteral("Wife"),
                       QStringLiteral("Adjust the wife's retirement age for the simulation. This "
                                      "affects retirement date and scales Social Security "
                                      "appropriately. Pensions/annuity amounts are not changed."),
                       wife_slider_, wife_label_);
    }

    const ScenarioSnapshots& record = snapshots_.retirement;
    // No write function is given, so moving this slider changes the label and emits value_written,
    // but the snapshot's inflation stays as it is here.
    inflation_slider_ =
        bind_cell(add_cell(2, 0, "inflation_value", 0.0, 10.0,
                           QStringLiteral(
                               "Set a hypothetical annual inflation rate (%) for the simulation.")),
                  record.inflation, inflation_text);

    // A fund expense already held by the snapshot wins; the application's setting is used only
    // when the snapshot has none.
    const double fund_expense =
        record.fund_expense.value_or(main_gui_.simulation_settings.fund_expense);
    fund_expense_slider_ =
        bind_cell(add_cell(0, 1, "fund_expense_value", 0.0, 5.0,
                           QStringLiteral("Set the annual fund expense ratio (%) applied to "
                                          "investments in the simulation.")),
                  fund_expense, fund_expense_text);

    // The snapshot keeps this multiplier in percent, the slider's own unit, so 100 is stored as
    // 100 and not as 1.0. The expense multiplier differs: it is stored as a factor.
    market_slider_ = bind_cell(
        add_cell(
            1, 1, "market_adjustment_percent", 50.0, 200.0,
            QStringLiteral("Scale historical return assumptions to explore better/worse periods.")),
        record.historical_data_multiplier, market_text,
        [this](double value) { snapshots_.retirement.historical_data_multiplier = value; });

    build_share_cells();

    // With other lifespans the two death age sliders stay null and the grid keeps three rows.
    if (main_gui_.simulation_controls.lifespans == lifeTable::LIFESPANS_ENTERED) {
        grid->setRowStretch(DEATH_AGE_ROW, 1);
        husband_death_slider_ = build_death_age_cell(
            0, "tmp_death_age_h", snapshots_.persons.husband, QStringLiteral("Husband"));
        if (show_wife_) {
            wife_death_slider_ = build_death_age_cell(
                1, "tmp_death_age_w", *snapshots_.persons.wife, QStringLiteral("Wife"));
        }
    }

    // Changes the snapshots directly and without a signal, so the benefits are in line with the
    // baseline by the time the constructor returns.
    align_benefits(snapshots_.persons.husband, baseline_husband);
    if (show_wife_ && baseline_wife != nullptr) {
        align_benefits(*snapshots_.persons.wife, *baseline_wife);
    }
}

// Forced expense mode overrides the withdrawal mode, even one that uses a rate. The constructor
// stores the answer, so a panel keeps its form for life; a later change of the controls shows only
// in a new panel.
bool ScenarioSlidersFrame::uses_withdraw_pct_form(const SimulationControls& controls) {
    return !controls.always_use_expense_mode &&
           withdrawal_mode_uses_rate(controls.retirement_withdraw_mode);
}

// Makes one label above one slider and places them in the grid. The name is the stem of three
// object names: "inflation_value" gives "inflation_value_cell", "inflation_value_label" and
// "inflation_value_slider". The slider has no value or handler yet; the caller sets the value
// first and connects second.
ScenarioSlidersFrame::Cell ScenarioSlidersFrame::add_cell(int row, int column, const char* name,
                                                          double from, double to,
                                                          const QString& tooltip) {
    auto* cell = new QWidget(this);
    cell->setObjectName(QString::fromLatin1(name) + QStringLiteral("_cell"));
    // Equal columns whatever the labels' lengths.
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(6, 0, 6, 8);
    layout->setSpacing(2);
    auto* label = new QLabel(cell);
    label->setObjectName(QString::fromLatin1(name) + QStringLiteral("_label"));
    auto* slider = new gui_utils::ContinuousSlider(from, to, cell);
    slider->setObjectName(QString::fromLatin1(name) + QStringLiteral("_slider"));
    new Tooltip(slider, tooltip, gui_utils::arial_font(11));
    layout->addWidget(label, 0, Qt::AlignLeft);
    layout->addWidget(slider);
    // Takes up the spare height below the slider, so label and slider stay together at the top of
    // the cell.
    layout->addStretch(1);
    grid_->addWidget(cell, row, column);
    return {label, slider};
}

// The slider and label come back through the reference parameters, which are the panel's members.
// The handler keeps a reference to the person, so that object must stay in place inside the
// snapshot set as long as the panel lives; for the wife this means the optional must not be
// emptied.
void ScenarioSlidersFrame::build_age_cell(int row, const char* name, Person& snapshot,
                                          const QString& who, const QString& tooltip,
                                          gui_utils::ContinuousSlider*& slider, QLabel*& label) {
    const Cell cell = add_cell(row, 0, name, AGE_FROM, AGE_TO, tooltip);
    slider = cell.slider;
    label = cell.label;
    slider->set_double_value(snapshot.retire_age);
    label->setText(age_text(who, snapshot.retire_age));
    connect(slider, &gui_utils::ContinuousSlider::double_value_changed, this,
            [this, &snapshot, who, label = cell.label](double value) {
                const int age = whole_age(value);
                // The slider reports fractions of a year. Moving from 65.2 to 65.8 leaves the age
                // at 65, so it writes nothing and requests no recomputation; reaching 66 does
                // both.
                if (age == snapshot.retire_age) {
                    return;
                }
                snapshot.retire_age = age;
                label->setText(age_text(who, age));
                emit value_written();
            });
}

// The lower end of the range is the person's current age, so a death in the past cannot be chosen.
// As with the retirement age, the handler holds a reference into the snapshot set.
gui_utils::ContinuousSlider* ScenarioSlidersFrame::build_death_age_cell(int column,
                                                                        const char* name,
                                                                        Person& snapshot,
                                                                        const QString& who) {
    const Cell cell = add_cell(DEATH_AGE_ROW, column, name, static_cast<double>(snapshot.age),
                               static_cast<double>(DEATH_AGE_TO),
                               QStringLiteral("Adjust the age at death for the simulation: from "
                                              "the year after it the survivor lives alone."));
    // Without an entered age the person lives through the horizon until the slider moves.
    cell.slider->set_double_value(static_cast<double>(snapshot.death_age.value_or(DEATH_AGE_TO)));
    cell.label->setText(death_age_text(who, snapshot.death_age));
    connect(cell.slider, &gui_utils::ContinuousSlider::double_value_changed, this,
            [this, &snapshot, who, label = cell.label](double value) {
                const int age = whole_age(value);
                // An empty optional never equals a number, so the first reported move always
                // stores an age, even when it is 119. From then on only a change of the whole year
                // is written.
                if (snapshot.death_age == age) {
                    return;
                }
                snapshot.death_age = age;
                label->setText(death_age_text(who, age));
                emit value_written();
            });
    return cell.slider;
}

// Chooses range, start and destination by the form of the control: 0 to 10 percent for
// withdrawals, 50 to 150 percent for the expense multiplier.
void ScenarioSlidersFrame::build_dynamic_cell() {
    const ScenarioSnapshots& record = snapshots_.retirement;
    const double from = withdraw_pct_form_ ? 0.0 : 50.0;
    const double to = withdraw_pct_form_ ? 10.0 : 150.0;
    const Cell cell = add_cell(2, 1, "dynamic_value", from, to,
                               QStringLiteral("Adjusts either withdrawal percentage or expense "
                                              "multiplier depending on Retirement mode."));
    // A value already in the snapshot wins. Otherwise withdrawals start at the plan's percentage
    // and the multiplier at 100, meaning unchanged expenses. A stored factor of 1.2 becomes slider
    // position 120, and the write step below divides by 100 to return it to 1.2.
    const double start =
        withdraw_pct_form_
            ? record.scenario_withdraw_pct.value_or(
                  main_gui_.simulation_controls.retirement_withdraw_pct)
            : (record.scenario_expense_multiplier ? *record.scenario_expense_multiplier * 100.0
                                                  : 100.0);
    dynamic_slider_ = bind_cell(
        cell, start, [this](double value) { return dynamic_text(withdraw_pct_form_, value); },
        [this](double value) {
            if (withdraw_pct_form_) {
                snapshots_.retirement.scenario_withdraw_pct = value;
            } else {
                snapshots_.retirement.scenario_expense_multiplier = value / 100.0;
            }
        });
}

// The starting value is shown but not passed to the write function, so an optional field in the
// snapshot stays empty until the user moves the slider.
gui_utils::ContinuousSlider* ScenarioSlidersFrame::bind_cell(const Cell& cell, double start,
                                                             std::function<QString(double)> text,
                                                             std::function<void(double)> write) {
    cell.slider->set_double_value(start);
    cell.label->setText(text(start));
    connect(
        cell.slider, &gui_utils::ContinuousSlider::double_value_changed, this,
        [this, label = cell.label, text = std::move(text), write = std::move(write)](double value) {
            label->setText(text(value));
            if (write) {
                write(value);
            }
            emit value_written();
        });
    return cell.slider;
}

// The starting shares come from the portfolios combined. Moves of these sliders are not written to
// the snapshots; values() hands the shares over.
void ScenarioSlidersFrame::build_share_cells() {
    const PortfolioPercents start =
        scenario_snapshots::_compute_initial_portfolio_percents(snapshots_.portfolios);
    const Cell stocks =
        add_cell(0, 2, "stocks_percent", 0.0, 100.0,
                 QStringLiteral("Adjust stock percentage in the combined portfolio."));
    const Cell bonds =
        add_cell(1, 2, "bonds_percent", 0.0, 100.0,
                 QStringLiteral("Adjust bond percentage in the combined portfolio."));
    const Cell cash = add_cell(2, 2, "cash_percent", 0.0, 100.0,
                               QStringLiteral("Cash = 100% - (Stock % + Bonds %)."));
    stocks_slider_ = stocks.slider;
    bonds_slider_ = bonds.slider;
    cash_slider_ = cash.slider;
    stocks_label_ = stocks.label;
    bonds_label_ = bonds.label;
    cash_label_ = cash.label;
    stocks_slider_->set_double_value(start.stocks);
    bonds_slider_->set_double_value(start.bonds);
    cash_slider_->set_double_value(start.cash);
    // Cash is always the remainder of the other two shares, so the user can see it but not move
    // it.
    cash_slider_->setEnabled(false);
    write_share_labels(start.stocks, start.bonds, start.cash);
    // Run once before the connections exist, these two calls derive cash from the actual slider
    // positions, so the panel starts with the same rule that later moves follow.
    _update_stocks_label();
    _update_bonds_label();
    connect(stocks_slider_, &gui_utils::ContinuousSlider::double_value_changed, this, [this] {
        _update_stocks_label();
        emit value_written();
    });
    connect(bonds_slider_, &gui_utils::ContinuousSlider::double_value_changed, this, [this] {
        _update_bonds_label();
        emit value_written();
    });
}

// Rounds Social Security to whole cents, so 1234.567 becomes 1234.57, takes pension and annuity
// amounts from the baseline person, and starts all three benefits at the snapshot's retirement
// age.
void ScenarioSlidersFrame::align_benefits(Person& snapshot, const Person& baseline) {
    snapshot.ss = std::nearbyint(snapshot.ss * 100.0) / 100.0;
    snapshot.pension = baseline.pension;
    snapshot.annuity = baseline.annuity;
    snapshot.ss_age = snapshot.retire_age;
    snapshot.pension_age = snapshot.retire_age;
    snapshot.annuity_age = snapshot.retire_age;
}

void ScenarioSlidersFrame::write_share_labels(double stocks, double bonds, double cash) {
    stocks_label_->setText(QStringLiteral("Percent Stock: %1%").arg(rounded(stocks)));
    bonds_label_->setText(QStringLiteral("Percent Bonds: %1%").arg(rounded(bonds)));
    cash_label_->setText(QStringLiteral("Percent Cash (calculated): %1%").arg(rounded(cash)));
}

void ScenarioSlidersFrame::_update_stocks_label() {
    take_share_move(stocks_slider_, bonds_slider_);
}

void ScenarioSlidersFrame::_update_bonds_label() {
    take_share_move(bonds_slider_, stocks_slider_);
}

// The moved slider keeps its position and the other gives way only when the sum exceeds 100. With
// stocks moved to 80 and bonds at 40, cash would be -20, so bonds drop to 20 and cash becomes 0.
// With 80 and 15, bonds stay and cash is 5.
void ScenarioSlidersFrame::take_share_move(gui_utils::ContinuousSlider* moved,
                                           gui_utils::ContinuousSlider* other) {
    double cash = 100.0 - (moved->double_value() + other->double_value());
    if (cash < 0.0) {
        // Without the block, the other slider's handler would run inside this one and emit
        // value_written a second time for a single move. Its label is therefore refreshed by the
        // call below, which reads both positions again.
        const QSignalBlocker quiet(other);
        other->set_double_value(100.0 - moved->double_value());
        cash = 0.0;
    }
    write_share_labels(stocks_slider_->double_value(), bonds_slider_->double_value(), cash);
    const QSignalBlocker quiet(cash_slider_);
    // The slider takes the whole number the label shows: stocks at 60.4 and bonds at 20.3 leave
    // 19.3, set as 19. The block keeps this derived change from being announced as a move of its
    // own.
    cash_slider_->set_double_value(static_cast<double>(rounded(cash)));
}

// Emits even when the value is unchanged, so each call counts as a change for whoever listens.
void ScenarioSlidersFrame::set_enable_annotations(bool on) {
    enable_annotations_ = on;
    emit value_written();
}

void ScenarioSlidersFrame::set_adjust_hist_for_infl_delta(bool on) {
    adjust_hist_for_infl_delta_ = on;
    emit value_written();
}

// Reads the current slider positions, not the snapshots. Death ages are not included because their
// handlers have already stored them in the snapshots.
ScenarioSliderValues ScenarioSlidersFrame::values() const {
    ScenarioSliderValues values;
    values.tmp_ret_age_h = whole_age(husband_slider_->double_value());
    // Without a wife's slider the field keeps the default of a fresh ScenarioSliderValues.
    if (wife_slider_ != nullptr) {
        values.tmp_ret_age_w = whole_age(wife_slider_->double_value());
    }
    values.inflation_value = inflation_slider_->double_value();
    values.fund_expense_value = fund_expense_slider_->double_value();
    values.market_adjustment_percent = market_slider_->double_value();
    // In slider units, so a multiplier of 1.2 is returned as 120. The withdraw_pct_form flag set
    // below tells the reader whether the number is a withdrawal percentage or an expense
    // multiplier.
    values.dynamic_value = dynamic_slider_->double_value();
    values.stocks_percent = stocks_slider_->double_value();
    values.bonds_percent = bonds_slider_->double_value();
    values.cash_percent = cash_slider_->double_value();
    values.enable_annotations = enable_annotations_;
    values.adjust_hist_for_infl_delta = adjust_hist_for_infl_delta_;
    values.withdraw_pct_form = withdraw_pct_form_;
    return values;
}
