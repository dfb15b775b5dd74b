/*
 * Builds the portfolio page as a grid with one column of entries per person, each entry bound to
 * one member of a live Portfolio record. The HOLDINGS table drives the advanced page: its order
 * sets the rows, and its keys name the widgets, find the record members and group the sums. A
 * committed text goes through the validation method into the record, while the statistics are
 * computed separately by parsing the entries' current texts. The column list must be filled before
 * a layout is built, and the advanced layout must be complete before an update method runs,
 * because the updates look up their output widgets by key.
 */
#include "gui/pages/gui_portfolio.h"

#include "gui/widgets/tooltip.h"
#include "utils/utilities.h"

#include <QCheckBox>
#include <QColor>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <algorithm>
#include <fmt/format.h>
#include <stdexcept>
#include <utility>

namespace {

constexpr int ENTRY_WIDTH_CHARS = 14;
constexpr int SHARE_WIDTH_CHARS = 8;
constexpr int VALUE_LABEL_WIDTH_CHARS = 12;
constexpr int CHECK_BOX_WIDTH_CHARS = 25;
constexpr int DESCRIPTION_WRAP_PX = 600;
constexpr int DERIVED_FRAME_GAP_PX = 30;
const QColor DERIVED_TEXT_COLOUR(0x55, 0x55, 0x55);
// Placeholder that derived fields start with. It returns when a single holding's text cannot be
// read, or when a breakdown has no positive sum to divide by.
const QString NO_VALUE = QStringLiteral("--");

// Heading row, first holding row and the rows under the holdings.
constexpr int HEADING_ROW = 1;
constexpr int FIRST_HOLDING_ROW = 2;
// The 10 is the number of entries in HOLDINGS, so a holding added there must also be counted here
// or its row would collide with the Total row. With the present values the holdings take rows 2 to
// 11, the totals row 12, the check box row 13 and the note row 15; row 14 stays free as a gap.
constexpr int TOTAL_ROW = FIRST_HOLDING_ROW + 10;
constexpr int CHECK_BOX_ROW = TOTAL_ROW + 1;
constexpr int NOTE_ROW = CHECK_BOX_ROW + 2;

// One holding: its key, its row label and the record member it edits. The pointer to member lets
// the same table serve the husband's and the wife's portfolio.
struct Holding {
    std::string_view key;
    const char* label;
    double Portfolio::*member;
};

// The order here is the row order on the page. Except for real_estate, each key must read asset,
// underscore, tax group, because kind_total splits it at the first underscore to decide which sums
// it belongs to.
const std::array<Holding, 10> HOLDINGS = {{
    {"equity_pre", "Stocks Pre-Tax", &Portfolio::equity_pre},
    {"equity_post", "Stocks Post-Tax", &Portfolio::equity_post},
    {"bond_pre", "Bonds Pre-Tax", &Portfolio::bond_pre},
    {"bond_post", "Bonds Post-Tax", &Portfolio::bond_post},
    {"cash_pre", "Cash Pre-Tax", &Portfolio::cash_pre},
    {"cash_post", "Cash Post-Tax", &Portfolio::cash_post},
    {"equity_roth", "Stocks Roth", &Portfolio::equity_roth},
    {"bond_roth", "Bonds Roth", &Portfolio::bond_roth},
    {"cash_roth", "Cash Roth", &Portfolio::cash_roth},
    {"real_estate", "Real Estate", &Portfolio::real_estate},
}};

// Turns a key into a pointer to member by a linear search of HOLDINGS. An unknown key throws
// instead of returning null, so callers can apply the result without checking it.
double Portfolio::*member_of(std::string_view field_name) {
    const auto found =
        std::find_if(HOLDINGS.begin(), HOLDINGS.end(),
                     [field_name](const Holding& holding) { return holding.key == field_name; });
    if (found == HOLDINGS.end()) {
        throw std::invalid_argument("Unknown field: " + std::string(field_name));
    }
    return found->member;
}

QLabel* make_heading(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(gui_utils::arial_font(12, true));
    // Level with the share columns' person headings, which stand under a heading of their own.
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return label;
}

QString whole_dollars(double value) {
    return QString::fromStdString(gui_utils::format_whole_dollars(value));
}

} // namespace

const std::array<std::string_view, 10>& PortfolioEditFrame::holding_keys() {
    // Built once on the first call and then shared. The views point at string literals in
    // HOLDINGS, so they stay valid for the whole run.
    static const std::array<std::string_view, 10> keys = [] {
        std::array<std::string_view, 10> all;
        std::transform(HOLDINGS.begin(), HOLDINGS.end(), all.begin(),
                       [](const Holding& holding) { return holding.key; });
        return all;
    }();
    return keys;
}

const std::array<std::string_view, 9>& PortfolioEditFrame::_percent_keys() {
    static const std::array<std::string_view, 9> keys = [] {
        std::array<std::string_view, 9> invested;
        // The copy does not check the bounds of its target, so exactly nine keys must pass the
        // filter: ten holdings less real_estate. The array size here and in the header has to
        // change together with HOLDINGS.
        std::copy_if(holding_keys().begin(), holding_keys().end(), invested.begin(),
                     [](std::string_view key) { return key != "real_estate"; });
        return invested;
    }();
    return keys;
}

PortfolioEditFrame::PortfolioEditFrame(QWidget* parent, Portfolio& husband_portfolio,
                                       Portfolio* wife_portfolio, const QString& title,
                                       const std::string& mode)
    : QWidget(parent)
    , husband_portfolio_(husband_portfolio)
    , wife_portfolio_(wife_portfolio)
    , mode_(mode) {
    setObjectName(QStringLiteral("portfolio_page"));
    setWindowTitle(title);
    // The husband always comes first, so that the layouts, which hand out grid columns in this
    // order, put his entries under the heading in column 1 and the wife's under the one in column
    // 2. Both columns must be in place before a layout is built.
    columns_.push_back({"husband", &husband_portfolio_, {}});
    if (wife_portfolio_ != nullptr) {
        columns_.push_back({"wife", wife_portfolio_, {}});
    }

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    auto* description = gui_utils::make_page_description(
        QStringLiteral(
            "Defines your starting assets and allocation inputs used by the simulation."),
        DESCRIPTION_WRAP_PX, this);
    grid->addWidget(description, 0, 0, 1, -1);

    grid->addWidget(
        make_heading(QStringLiteral("Husband"), QStringLiteral("heading_husband"), this),
        HEADING_ROW, 1);
    if (wife_portfolio_ != nullptr) {
        grid->addWidget(make_heading(QStringLiteral("Wife"), QStringLiteral("heading_wife"), this),
                        HEADING_ROW, 2);
    }

    // Any mode other than "Advanced" gives the basic page, which has neither the check box nor the
    // derived widgets.
    if (mode_ == "Advanced") {
        build_advanced_layout(grid);
    } else {
        build_basic_layout(grid);
    }
}

double PortfolioEditFrame::_parse_portfolio_field(std::string_view text) {
    // Thousands separators are accepted because the entries themselves show them: "1,250" has to
    // read back as 1250.
    return utilities::parse_decimal_field(text, {.strip_commas = true,
                                                 .blank_message = "Blank value is not allowed.",
                                                 .invalid_message = "Invalid number.",
                                                 .negative_message = "Value cannot be negative."});
}

std::string PortfolioEditFrame::_format_portfolio_field(double value) {
    return gui_utils::format_whole_dollars(value);
}

void PortfolioEditFrame::_validate_portfolio_field_on_focusout(const std::string& proposed_text,
                                                               const std::string& person_key,
                                                               const std::string& field_name) {
    // Any key but "husband" selects the wife's portfolio, which is null on a one-person page; the
    // check below turns that case into an exception before anything is dereferenced.
    Portfolio* portfolio = person_key == "husband" ? &husband_portfolio_ : wife_portfolio_;
    if (portfolio == nullptr) {
        throw std::invalid_argument("No portfolio for " + person_key);
    }
    double Portfolio::*member = member_of(field_name);
    // The parse must succeed before the assignment takes place, so a throw leaves the old value in
    // the record.
    portfolio->*member = _parse_portfolio_field(proposed_text);
}

gui_utils::ValidatedField* PortfolioEditFrame::make_entry(Column& column,
                                                          std::string_view field_name) {
    double Portfolio::*member = member_of(field_name);
    // The callbacks below capture this pointer and copies of the key and name rather than the
    // Column, so they do not depend on where the column is stored. The Portfolio records
    // themselves must outlive the page.
    const Portfolio* portfolio = column.portfolio;
    const std::string key = column.key;
    const std::string name(field_name);
    auto* entry = new gui_utils::ValidatedField(
        [portfolio, member] { return _format_portfolio_field(portfolio->*member); },
        [this, key, name](const std::string& text) {
            _validate_portfolio_field_on_focusout(text, key, name);
        },
        this);
    // Gives names such as "husband_equity_pre", unique on the page because person and holding are
    // both part of them.
    entry->setObjectName(QString::fromStdString(key + "_" + name));
    gui_utils::set_width_in_chars(entry, ENTRY_WIDTH_CHARS);
    // Registers the entry for entry() and entry_value(); a holding without an entry here counts as
    // absent in the statistics.
    column.vars.emplace(name, entry);
    return entry;
}

void PortfolioEditFrame::build_basic_layout(QGridLayout* grid) {
    auto* label = new QLabel(QStringLiteral("Savings"), this);
    label->setObjectName(QStringLiteral("label_cash_post"));
    grid->addWidget(label, FIRST_HOLDING_ROW, 0);
    int grid_column = 1;
    // Only cash_post gets an entry on this page. The other holdings in the record keep their
    // values, though they are not shown.
    for (Column& column : columns_) {
        grid->addWidget(make_entry(column, "cash_post"), FIRST_HOLDING_ROW, grid_column++);
    }
    // The empty column after the last entry takes up the spare width, which keeps the entries at
    // the left.
    grid->setColumnStretch(grid_column, 1);
}

QLineEdit* PortfolioEditFrame::make_derived_entry(const QString& name, int width_chars) {
    auto* entry = new QLineEdit(NO_VALUE, this);
    entry->setObjectName(name);
    entry->setReadOnly(true);
    // Without focus the field is skipped by the Tab key, so the user moves between the editable
    // entries only.
    entry->setFocusPolicy(Qt::NoFocus);
    QPalette palette = entry->palette();
    palette.setColor(QPalette::Text, DERIVED_TEXT_COLOUR);
    entry->setPalette(palette);
    gui_utils::set_width_in_chars(entry, width_chars);
    return entry;
}

void PortfolioEditFrame::build_advanced_layout(QGridLayout* grid) {
    const bool couple = columns_.size() == 2;
    // For a couple the columns are label 0, husband 1, wife 2, total 3, shares 4 and 5, breakdown
    // 6. For one person they are label 0, husband 1, share 2, breakdown 3; the -1 is then never
    // passed to the grid, since each use of it is guarded by couple.
    const int total_column = couple ? 3 : -1;
    const int first_share_column = couple ? 4 : 2;
    const int derived_column = first_share_column + static_cast<int>(columns_.size());

    // Places a widget that belongs to the statistics, hides it and records it, so that the toggle
    // handler can show or hide the whole group. A widget added to the grid without this would stay
    // visible with the box unticked.
    const auto place_inline = [&](QWidget* widget, int row, int column, int column_span = 1) {
        grid->addWidget(widget, row, column, 1, column_span);
        widget->hide();
        inline_derived_widgets_.push_back(widget);
    };
    if (couple) {
        place_inline(make_heading(QStringLiteral("Total"), QStringLiteral("heading_total"), this),
                     HEADING_ROW, total_column);
    }
    // "% of Full Portfolio" spans the share columns at the top of the heading row; each share
    // column's person stands under it, kept clear of it by a top margin of its height.
    QLabel* pct_heading = make_heading(QStringLiteral("% of Full Portfolio"),
                                       QStringLiteral("heading_pct_of_total"), this);
    place_inline(pct_heading, HEADING_ROW, first_share_column, static_cast<int>(columns_.size()));
    grid->setAlignment(pct_heading, Qt::AlignLeft | Qt::AlignTop);
    int person_column = first_share_column;
    for (const Column& column : columns_) {
        QLabel* person_heading =
            make_heading(column.key == "wife" ? QStringLiteral("Wife") : QStringLiteral("Husband"),
                         QString::fromStdString("heading_pct_" + column.key), this);
        // Both headings share one grid row. The top margin equals the height of the spanning
        // heading, so the person's name is drawn beneath it without needing a second row.
        person_heading->setContentsMargins(0, pct_heading->sizeHint().height(), 0, 0);
        place_inline(person_heading, HEADING_ROW, person_column++);
    }

    int row = FIRST_HOLDING_ROW;
    for (const Holding& holding : HOLDINGS) {
        const std::string key(holding.key);
        auto* label = new QLabel(QString::fromUtf8(holding.label), this);
        label->setObjectName(QString::fromStdString("label_" + key));
        grid->addWidget(label, row, 0);
        int grid_column = 1;
        for (Column& column : columns_) {
            gui_utils::ValidatedField* entry = make_entry(column, holding.key);
            // Both updates are needed: the first refreshes the shares, the per-holding totals and
            // the breakdowns, the second the Total row. They look up widgets that are created
            // further down in this function, so the follow-up must not run before the layout is
            // finished.
            entry->set_follow_up([this] {
                _update_pct_of_total();
                _update_portfolio_totals();
            });
            grid->addWidget(entry, row, grid_column++);
        }
        if (couple) {
            QLineEdit* total =
                make_derived_entry(QString::fromStdString("total_" + key), ENTRY_WIDTH_CHARS);
            place_inline(total, row, total_column);
            _total_vars.emplace(key, total);
        }
        // Real estate is not among the percent keys, so its row gets a household total but no
        // share field, and the cells under the share heading stay empty.
        if (std::find(_percent_keys().begin(), _percent_keys().end(), holding.key) !=
            _percent_keys().end()) {
            int share_column = first_share_column;
            for (const Column& column : columns_) {
                QLineEdit* share = make_derived_entry(
                    QString::fromStdString("pct_" + column.key + "_" + key), SHARE_WIDTH_CHARS);
                place_inline(share, row, share_column++);
                _pct_labels[key][column.key] = share;
            }
        }
        ++row;
    }

    auto* total_label = new QLabel(QStringLiteral("Total"), this);
    total_label->setObjectName(QStringLiteral("label_portfolio_total"));
    grid->addWidget(total_label, TOTAL_ROW, 0);
    _portfolio_total_widgets.push_back(total_label);
    // The key is both the end of the object name and the lookup key for _update_portfolio_totals,
    // which expects one field per column key and, for a couple, one more called "total".
    const auto add_total = [&](const std::string& key, int column) {
        QLineEdit* total =
            make_derived_entry(QString::fromStdString("portfolio_total_" + key), ENTRY_WIDTH_CHARS);
        grid->addWidget(total, TOTAL_ROW, column);
        _portfolio_total_vars[key] = total;
        _portfolio_total_widgets.push_back(total);
    };
    add_total("husband", 1);
    if (couple) {
        add_total("wife", 2);
        add_total("total", total_column);
    }
    // This row has its own list because its label and fields are hidden here in one pass, not one
    // by one as place_inline does. The toggle handler goes through both lists.
    for (QWidget* widget : _portfolio_total_widgets) {
        widget->hide();
    }

    _show_derived_stats_box = new QCheckBox(QStringLiteral("Derived Statistics"), this);
    _show_derived_stats_box->setObjectName(QStringLiteral("derived_stats_box"));
    _show_derived_stats_box->setFont(gui_utils::arial_font(12));
    gui_utils::set_width_in_chars(_show_derived_stats_box, CHECK_BOX_WIDTH_CHARS);
    new Tooltip(_show_derived_stats_box,
                QStringLiteral("Toggle display of derived statistics: percentages of portfolio "
                               "total and investment type breakdowns. Real estate is included in "
                               "totals but not percentages."),
                gui_utils::arial_font(11));
    // The signal fires on each change of state, whether by a click or from code. The handler uses
    // derived_frame, which is created only below, so the box must not be toggled before this
    // function ends.
    connect(_show_derived_stats_box, &QCheckBox::toggled, this,
            [this] { _on_derived_stats_toggled(); });
    grid->addWidget(_show_derived_stats_box, CHECK_BOX_ROW, 0, 1, -1);

    // Keeps the row between check box and note one text line high although it holds no widget.
    grid->setRowMinimumHeight(CHECK_BOX_ROW + 1, fontMetrics().height());
    auto* note = new QLabel(QStringLiteral("Note: 'Stocks' are ownership in companies.\n"
                                           "          'Bonds' are debt investments that pay "
                                           "interest.\n"
                                           "          'Cash' includes savings, CDs and money "
                                           "market funds.\n"
                                           "          'Roth' holdings are tax-free: withdrawals "
                                           "are untaxed and owe no RMDs."),
                            this);
    note->setObjectName(QStringLiteral("portfolio_note"));
    note->setTextFormat(Qt::PlainText);
    QFont note_font = gui_utils::arial_font(12);
    note_font.setItalic(true);
    note->setFont(note_font);
    QPalette note_palette = note->palette();
    note_palette.setColor(QPalette::WindowText, DERIVED_TEXT_COLOUR);
    note->setPalette(note_palette);
    grid->addWidget(note, NOTE_ROW, 0, 1, -1);

    _build_derived_layout();
    derived_frame->setContentsMargins(DERIVED_FRAME_GAP_PX, 0, 0, 0);
    // The frame spans from the heading row down to the check box row, 13 rows with the present
    // constants, so its height is spread over them and does not stretch a single row.
    grid->addWidget(derived_frame, HEADING_ROW, derived_column, CHECK_BOX_ROW - HEADING_ROW + 1, 1,
                    Qt::AlignTop | Qt::AlignLeft);
    derived_frame->hide();
    grid->setColumnStretch(derived_column + 1, 1);
}

void PortfolioEditFrame::_build_derived_layout() {
    derived_frame = new QWidget(this);
    derived_frame->setObjectName(QStringLiteral("derived_frame"));
    auto* grid = new QGridLayout(derived_frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    int row = 0;
    // Adds a caption and its value label in the next free row and returns the value label for the
    // caller to store. It advances the same row counter that the headings and the gap use, so the
    // order of the calls is the order on the page.
    const auto add_row = [&](const QString& text, const QString& name) {
        grid->addWidget(new QLabel(text, derived_frame), row, 0);
        auto* value = new QLabel(NO_VALUE, derived_frame);
        value->setObjectName(name);
        gui_utils::set_width_in_chars(value, VALUE_LABEL_WIDTH_CHARS);
        grid->addWidget(value, row++, 1);
        return value;
    };
    grid->addWidget(make_heading(QStringLiteral("Percent by Tax Treatment"),
                                 QStringLiteral("heading_tax_pct"), derived_frame),
                    row++, 0, 1, 2);
    // These keys must match the group names in _update_tax_pct, which looks them up with at() and
    // would throw on a missing one. They also equal the part of a holding's key after the
    // underscore.
    _tax_pct_vars["pre"] = add_row(QStringLiteral("% Before Tax"), QStringLiteral("tax_pct_pre"));
    _tax_pct_vars["post"] = add_row(QStringLiteral("% After Tax"), QStringLiteral("tax_pct_post"));
    _tax_pct_vars["roth"] = add_row(QStringLiteral("% Roth"), QStringLiteral("tax_pct_roth"));
    grid->setRowMinimumHeight(row++, fontMetrics().height());
    grid->addWidget(make_heading(QStringLiteral("Investment Types by Percent"),
                                 QStringLiteral("heading_inv_type_pct"), derived_frame),
                    row++, 0, 1, 2);
    _inv_type_pct_vars["equities"] =
        add_row(QStringLiteral("Stocks"), QStringLiteral("inv_type_pct_equities"));
    _inv_type_pct_vars["bonds"] =
        add_row(QStringLiteral("Bonds"), QStringLiteral("inv_type_pct_bonds"));
    _inv_type_pct_vars["cash"] =
        add_row(QStringLiteral("Cash"), QStringLiteral("inv_type_pct_cash"));
}

void PortfolioEditFrame::_on_derived_stats_toggled() {
    const bool shown = _show_derived_stats_box->isChecked();
    for (QWidget* widget : inline_derived_widgets_) {
        widget->setVisible(shown);
    }
    for (QWidget* widget : _portfolio_total_widgets) {
        widget->setVisible(shown);
    }
    derived_frame->setVisible(shown);
    // The values are worked out again when the statistics appear, so they match the texts in the
    // entries from the first moment. Nothing needs computing when they are being hidden.
    if (shown) {
        _update_pct_of_total();
        _update_portfolio_totals();
    }
}

gui_utils::ValidatedField* PortfolioEditFrame::entry(const std::string& person_key,
                                                     std::string_view field_name) const {
    for (const Column& column : columns_) {
        if (column.key == person_key) {
            // The map's transparent comparison allows a lookup by string_view without building a
            // string.
            const auto found = column.vars.find(field_name);
            return found == column.vars.end() ? nullptr : found->second;
        }
    }
    return nullptr;
}

std::optional<double> PortfolioEditFrame::entry_value(const Column& column,
                                                      std::string_view field_name) const {
    const auto found = column.vars.find(field_name);
    if (found == column.vars.end()) {
        return std::nullopt;
    }
    // The entry may hold text that is not a number, for instance while it is being edited. Such
    // text becomes an absent value here, so one unreadable entry does not stop the other
    // statistics from updating.
    try {
        return utilities::parse_decimal_text(found->second->text().toStdString(),
                                             {.strip_commas = true});
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// Adds the holding over both persons. An unreadable or absent entry counts as zero, so with 5,000
// for the husband and unreadable text for the wife the result is 5,000.
double PortfolioEditFrame::entry_value_or_zero(std::string_view field_name) const {
    double sum = 0.0;
    for (const Column& column : columns_) {
        sum += entry_value(column, field_name).value_or(0.0);
    }
    return sum;
}

QString PortfolioEditFrame::format_percent(double share) {
    return QString::fromStdString(fmt::format("{:5.1f}%", share));
}

PortfolioEditFrame::PortfolioTotals PortfolioEditFrame::_get_portfolio_totals() const {
    PortfolioTotals totals;
    for (const Column& column : columns_) {
        double sum = 0.0;
        // Runs over the percent keys, so real estate stays out of the base on which the shares are
        // worked out.
        for (std::string_view key : _percent_keys()) {
            sum += entry_value(column, key).value_or(0.0);
        }
        (column.key == "husband" ? totals.husband : totals.wife) = sum;
    }
    totals.total = totals.husband + totals.wife;
    return totals;
}

void PortfolioEditFrame::_update_pct_of_total() {
    const double total = _get_portfolio_totals().total;
    for (std::string_view key : _percent_keys()) {
        for (const Column& column : columns_) {
            const std::optional<double> value = entry_value(column, key);
            QString text = NO_VALUE;
            if (value) {
                // The base is the household, not the person: with 300 in one of the husband's
                // holdings and 100 in one of the wife's, the shares are 75.0% and 25.0%. With a
                // total of zero the division is skipped and readable entries show 0.0%, whereas
                // the breakdowns show the placeholder.
                text = format_percent(total > 0.0 ? *value / total * 100.0 : 0.0);
            }
            _pct_labels.find(key)->second.at(column.key)->setText(text);
        }
    }
    // The per-holding totals and both breakdowns depend on the same entry texts, so they are
    // refreshed from here; the Total row is not and needs its own call.
    _update_totals();
    _update_tax_pct();
    _update_investment_type_pct();
}

void PortfolioEditFrame::_update_totals() {
    // A one-person page has no per-holding total fields, so the lookups below would find nothing
    // to dereference.
    if (columns_.size() < 2) {
        return;
    }
    for (std::string_view key : holding_keys()) {
        _total_vars.find(key)->second->setText(whole_dollars(entry_value_or_zero(key)));
    }
}

void PortfolioEditFrame::_update_portfolio_totals() {
    double household = 0.0;
    for (const Column& column : columns_) {
        double sum = 0.0;
        // Real estate is included here, unlike in the share base. With 100,000 in cash and 200,000
        // in real estate the Total row shows 300,000, while the cash share is 100.0%.
        for (std::string_view key : holding_keys()) {
            sum += entry_value(column, key).value_or(0.0);
        }
        _portfolio_total_vars.at(column.key)->setText(whole_dollars(sum));
        household += sum;
    }
    // The household field exists only for a couple, so it is searched for rather than taken for
    // granted.
    if (const auto total = _portfolio_total_vars.find("total");
        total != _portfolio_total_vars.end()) {
        total->second->setText(whole_dollars(household));
    }
}

double PortfolioEditFrame::kind_total(std::string_view asset, std::string_view group) const {
    double sum = 0.0;
    for (std::string_view key : _percent_keys()) {
        // For "equity_pre" the split is at 6, which gives the asset "equity" and the group "pre".
        // An asset of "equity" with an empty group therefore adds equity_pre, equity_post and
        // equity_roth over both persons.
        const std::size_t split = key.find('_');
        if ((asset.empty() || key.substr(0, split) == asset) &&
            (group.empty() || key.substr(split + 1) == group)) {
            sum += entry_value_or_zero(key);
        }
    }
    return sum;
}

void PortfolioEditFrame::_update_tax_pct() {
    // Two empty names select all percent keys, which gives the household's total without real
    // estate. With 60,000 before tax, 30,000 after tax and 10,000 in Roth, the three labels read
    // 60.0%, 30.0% and 10.0%.
    const double sum = kind_total({}, {});
    for (const char* group : {"pre", "post", "roth"}) {
        _tax_pct_vars.at(group)->setText(
            sum <= 0.0 ? NO_VALUE : format_percent(kind_total({}, group) / sum * 100.0));
    }
}

void PortfolioEditFrame::_update_investment_type_pct() {
    const double stocks = kind_total("equity", {});
    const double bonds = kind_total("bond", {});
    const double cash = kind_total("cash", {});
    const double sum = stocks + bonds + cash;
    // The label keys "equities" and "bonds" differ from the asset names "equity" and "bond" used
    // in the holdings' keys, so the pairs here connect the two sets of names.
    const std::pair<const char*, double> shares[] = {
        {"equities", stocks}, {"bonds", bonds}, {"cash", cash}};
    for (const auto& [key, value] : shares) {
        _inv_type_pct_vars.at(key)->setText(sum <= 0.0 ? NO_VALUE
                                                       : format_percent(value / sum * 100.0));
    }
}
