/*
 * Shows the market assumptions as editable fields beside radio buttons that load a named dataset
 * over them. Two tables drive the page: one maps each field to a member of MarketAssumptions, the
 * other maps each button to a dataset name. A click goes to select_dataset, which stores the name,
 * has update_market_fields load the values and refresh the entries, and puts the old name back if
 * that throws. The application state is shared with the caller and changed directly, so it must
 * outlive the page.
 */
#include "gui/pages/gui_historicalData.h"

#include "gui/widgets/gui_utils.h"
#include "gui/widgets/tooltip.h"
#include "utils/io_utils.h"
#include "utils/textFormat.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>
#include <exception>
#include <fmt/format.h>
#include <iostream>
#include <stdexcept>

namespace {

// Describes one field of the page. The pointer to member lets the constructor and
// update_market_fields run the same loop over the table without naming the members again.
struct MarketField {
    const char* key;
    const char* label;
    double MarketAssumptions::*member;
    const char* tooltip;
};

// The order here is the order on the page from top to bottom, and each key is also the name under
// which entry() finds the field. The array size must match the number of rows: a missing one would
// be filled with null pointers, which the loops then use.
const std::array<MarketField, 9> MARKET_FIELDS = {{
    {"eq_mean", "Stock Yearly Gains %", &MarketAssumptions::eq_mean,
     "Historical average yearly return for stocks over the chosen timespan"},
    {"bd_mean", "Bond Yearly Gains %", &MarketAssumptions::bd_mean,
     "Historical average yearly return for bonds over the chosen timespan"},
    {"cs_mean", "Cash Yearly Gains %", &MarketAssumptions::cs_mean,
     "Historical average yearly return for cash over the chosen timespan"},
    {"re_mean", "Real Estate Yearly Gains %", &MarketAssumptions::re_mean,
     "Historical average yearly return for real estate over the chosen timespan"},
    {"eq_std", "Stock STD %", &MarketAssumptions::eq_std,
     "Historical standard deviation (volatility) for stocks over the chosen timespan"},
    {"bd_std", "Bond STD %", &MarketAssumptions::bd_std,
     "Historical standard deviation (volatility) for bonds over the chosen timespan"},
    {"cs_std", "Cash STD %", &MarketAssumptions::cs_std,
     "Historical standard deviation (volatility) for cash over the chosen timespan"},
    {"re_std", "Real Estate STD %", &MarketAssumptions::re_std,
     "Historical standard deviation (volatility) for real estate over the chosen timespan"},
    {"inflation", "Inflation Rate %", &MarketAssumptions::inflation,
     "Historical average yearly inflation rate over the chosen timespan"},
}};

// The label is what the user sees. The name serves three purposes: it is stored in
// historical_market, passed to load_market_data, and used after "dataset_" as the button's object
// name.
struct Dataset {
    const char* label;
    const char* name;
};

const std::array<Dataset, 5> DATASETS = {{
    {"25 Year Data", "25_year_data"},
    {"50 Year Data", "50_year_data"},
    {"100 Year Data", "100_year_data"},
    {"Depression (1929-1940)", "depression"},
    {"Irrational Exuberance (1990-2000)", "irrational_exuberance"},
}};

constexpr int ENTRY_WIDTH = 14;

} // namespace

double _parse_historical_field(std::string_view text) {
    return gui_utils::parse_decimal_text(text).value();
}

std::string _format_historical_field(double value) {
    // Unlike the shared two-decimal format, a tiny negative value keeps its sign here.
    return gui_utils::format_two_decimals_signed(value);
}

HistoricalEditFrame::HistoricalEditFrame(QWidget* parent, ApplicationState& state,
                                         const QString& title)
    : QWidget(parent)
    , state_(state) {
    setObjectName(QStringLiteral("historical_page"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(0);
    // Without a title, row 0 of the grid stays empty and the content still begins in row 1.
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("page_heading"));
        heading->setFont(gui_utils::arial_font(12, true));
        grid->addWidget(heading, 0, 0, 1, 3, Qt::AlignLeft);
        // The row is made 10 pixels taller than the heading, and the heading is aligned to its
        // top, so the spare height becomes a gap beneath it.
        grid->setRowMinimumHeight(0, heading->sizeHint().height() + 10);
        grid->setAlignment(heading, Qt::AlignLeft | Qt::AlignTop);
    }

    auto* fields = new QWidget(this);
    auto* field_grid = new QGridLayout(fields);
    field_grid->setContentsMargins(0, 0, 20, 0);
    field_grid->setVerticalSpacing(4);
    const QFont tip_font = gui_utils::arial_font(11);
    int row = 0;
    for (const MarketField& field : MARKET_FIELDS) {
        // Refers to the member inside state_.market, not to a copy.
        double& value = state_.market.*field.member;
        auto* label = new QLabel(QString::fromUtf8(field.label), fields);
        auto* entry = gui_utils::make_validated_field(value, _parse_historical_field,
                                                      _format_historical_field, fields);
        entry->setObjectName(QString::fromLatin1(field.key) + QStringLiteral("_entry"));
        // Until the first edit the entry shows the value as it is stored, e.g. 22.0.
        entry->setText(QString::fromStdString(textFormat::shortest_decimal(value)));
        gui_utils::set_width_in_chars(entry, ENTRY_WIDTH);
        new Tooltip(entry, QString::fromUtf8(field.tooltip), tip_font);
        field_grid->addWidget(label, row, 0, Qt::AlignLeft);
        field_grid->addWidget(entry, row, 1, Qt::AlignLeft);
        // Every key of the table gets an entry here, which is what lets update_market_fields use
        // at() without a missing key.
        entries_.emplace(field.key, entry);
        ++row;
    }
    grid->addWidget(fields, 1, 0, Qt::AlignTop);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    grid->addWidget(separator, 1, 1);

    auto* choices = new QWidget(this);
    auto* choice_layout = new QVBoxLayout(choices);
    choice_layout->setContentsMargins(10, 0, 0, 0);
    choice_layout->setSpacing(4);
    auto* choices_heading = new QLabel(QStringLiteral("Historical Market Data"), choices);
    choices_heading->setFont(gui_utils::arial_font(12, true));
    choice_layout->addWidget(choices_heading);
    datasets_ = new QButtonGroup(this);
    for (const Dataset& dataset : DATASETS) {
        const QString label = QString::fromUtf8(dataset.label);
        auto* button = new QRadioButton(label, choices);
        button->setObjectName(QStringLiteral("dataset_") + QString::fromLatin1(dataset.name));
        new Tooltip(button, QStringLiteral("Select historical market dataset: ") + label, tip_font);
        datasets_->addButton(button);
        choice_layout->addWidget(button);
        // A click on the dataset already chosen loads it again, discarding the edits.
        const std::string name = dataset.name;
        // clicked is used and not toggled because setChecked does not emit it: ticking a button in
        // show_dataset_selection therefore loads nothing and cannot overwrite the user's numbers.
        connect(button, &QRadioButton::clicked, this, [this, name] { select_dataset(name); });
    }
    choice_layout->addStretch(1);
    grid->addWidget(choices, 1, 2, Qt::AlignTop);
    // The empty fourth column takes up all spare width, keeping the fields and the choices
    // together on the left.
    grid->setColumnStretch(3, 1);
    // Must follow the loop above, since it ticks the button matching the stored name among those
    // already in the group.
    show_dataset_selection();
}

gui_utils::ValidatedField* HistoricalEditFrame::entry(std::string_view key) const {
    // The map compares with std::less<>, so a string_view is looked up without building a
    // std::string. An unknown key gives null.
    const auto found = entries_.find(key);
    return found != entries_.end() ? found->second : nullptr;
}

// Takes the dataset's name from the state, so a caller must set historical_market first. An
// unknown name throws before the assumptions or the entries are touched.
void HistoricalEditFrame::update_market_fields() {
    const std::string& name = state_.historical_market;
    const auto dataset = io_utils::load_market_data(name);
    if (!dataset) {
        throw std::out_of_range("Unknown market dataset: " + name);
    }
    // The conversion finishes before the assignment, so if it throws the old assumptions remain.
    // Assigning into the existing struct also keeps its members at the same addresses, which the
    // references taken in the constructor rely on.
    state_.market = market_assumptions_from_dataset(*dataset);
    for (const MarketField& field : MARKET_FIELDS) {
        entries_.at(field.key)->setText(
            QString::fromStdString(_format_historical_field(state_.market.*field.member)));
    }
}

// Switches to a dataset, or stays with the old one if loading fails. Only the name and the ticked
// button need restoring, because a failed load leaves the assumptions as they were.
void HistoricalEditFrame::select_dataset(const std::string& name) {
    // A copy, not a reference, since the next line overwrites the original.
    const std::string previous = state_.historical_market;
    state_.historical_market = name;
    try {
        update_market_fields();
    } catch (const std::exception& error) {
        state_.historical_market = previous;
        // The click has already ticked the new button, so the tick must be moved back to match the
        // restored name.
        show_dataset_selection();
        std::cerr << "Error: " << error.what() << std::endl;
    }
}

void HistoricalEditFrame::show_dataset_selection() {
    // No button is ticked while the stored name is none of the five.
    datasets_->setExclusive(false);
    for (QAbstractButton* button : datasets_->buttons()) {
        button->setChecked(button->objectName().toStdString() ==
                           "dataset_" + state_.historical_market);
    }
    datasets_->setExclusive(true);
}
