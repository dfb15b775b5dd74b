/*
 * Builds a window that presents one simulation run as text in three tabs: asset values at key
 * years, cash flow at key years, and totals over the whole run beside the inputs. The constructor
 * stores the household and a few settings, works out how many years remain until retirement, and
 * then builds the frame and the tabs. That retirement offset picks the entries of the yearly
 * series to show and which columns appear. The free functions at the top do the formatting and
 * index arithmetic without touching any widget. The frame has to exist before the tabs, because
 * each tab builder adds its page to the shared tab widget.
 */
#include "gui/summaryDialog.h"

#include "gui/widgets/gui_utils.h"
#include "sim/config/simulationObject.h"
#include "sim/engines/taxTypes.h"
#include "sim/results/estate.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <numeric>
#include <vector>

namespace summary_format {

std::string money(double value) {
    // fmt rather than "$" + text: GCC 12 at -O3 reports a false -Wrestrict overlap for that.
    return fmt::format("${}", gui_utils::format_whole_dollars(value));
}

// Takes a fraction, so 0.22 becomes "22%". NaN stands for a year without a bracket figure and
// prints as "N/A". With the default rounding mode nearbyint rounds halves to the even number, so
// 12.5 would give 12.
std::string tax_bracket(double fraction) {
    if (std::isnan(fraction)) {
        return "N/A";
    }
    return fmt::format("{:.0f}%", std::nearbyint(fraction * 100.0));
}

// Unlike tax_bracket, this expects a value that is already a percentage: 7.4 gives "7%", with no
// factor of 100. A missing value and NaN both give "N/A". The summary tab also uses it for the
// lifetime percentages, so nothing here may assume that a high value is bad.
std::string shortfall_rate(std::optional<double> percent) {
    if (!percent || std::isnan(*percent)) {
        return "N/A";
    }
    return fmt::format("{:.0f}%", std::nearbyint(*percent));
}

// Takes a fraction and keeps two decimals, so 0.07 gives "7.00%". Do not pass it a value that is
// already a percentage.
std::string rate_percent(double fraction) {
    return fmt::format("{:.2f}%", fraction * 100.0);
}

// Years from the start of the run until the last of the household retires. A husband of 60
// retiring at 65 gives 5, a wife of 58 retiring at 67 gives 9, and the result is 9. The wife
// counts only when the second person is enabled and the pointer is set. Zero or a negative result
// means that everyone counted has already retired, which the tabs test to drop columns.
int retirement_offset(const Person& husband, const Person* wife, bool second_person_enabled) {
    const int husband_offset = husband.retire_age - husband.age;
    if (second_person_enabled && wife != nullptr) {
        return std::max(husband_offset, wife->retire_age - wife->age);
    }
    return husband_offset;
}

// Indices into the yearly series for the start, retirement and the end. With 30 entries an offset
// of 9 gives 0, 9, 29, and an offset of 40 is held at the end: 0, 29, 29. The inner max keeps the
// upper bound of clamp from falling below its lower bound, which clamp does not allow. The series
// must have at least one entry for the last index to be valid.
std::array<int, 3> portfolio_offsets(int retirement_offset, int years) {
    const int last = years - 1;
    return {0, std::clamp(retirement_offset, 0, std::max(last, 0)), last};
}

// Indices for the first simulated year, the years before and after retirement, and the end. With
// 30 entries an offset of 9 gives 1, 8, 10, 29. An offset of 40 is first held at 29 and gives 1,
// 28, 29, 29. Nothing goes below 1 as long as the series has two or more entries, which callers
// must ensure because index 1 is read in each case.
std::array<int, 4> cashflow_offsets(int retirement_offset, int years) {
    const int end = years - 1;
    const int r = std::clamp(retirement_offset, 1, std::max(end, 1));
    return {1, std::max(r - 1, 1), std::min(r + 1, end), end};
}

} // namespace summary_format

namespace {

const QColor DARK_BLUE(0x00, 0x00, 0x8b);

QFont title_font() {
    return gui_utils::arial_font(17, true);
}

QFont header_font() {
    return gui_utils::arial_font(14, true);
}

// The font must have a fixed pitch, since padded() lines up the values by counting characters. The
// style hint makes Qt look for another monospaced font when Courier New is not installed.
QFont body_font(bool bold = false, int points = 12) {
    QFont font(QStringLiteral("Courier New"), points);
    font.setStyleHint(QFont::Monospace);
    font.setBold(bold);
    return font;
}

// The colour goes in through the palette role that QLabel draws its text with, so no style sheet
// is needed. The parent owns the returned label. The two overloads below only convert their text
// and end up here.
QLabel* text_label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLabel* text_label(const std::string& text, const QFont& font, const QColor& colour,
                   QWidget* parent) {
    return text_label(QString::fromStdString(text), font, colour, parent);
}

// A string literal could convert to either QString or std::string, so this exact match keeps such
// calls from being ambiguous.
QLabel* text_label(const char* text, const QFont& font, const QColor& colour, QWidget* parent) {
    return text_label(QString::fromUtf8(text), font, colour, parent);
}

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A label filled up with spaces to `width` characters, then the value.
std::string padded(const std::string& label, int width, const std::string& value) {
    // The inner braces take the width from the next argument. "Wife Age:" has 9 characters, so a
    // width of 24 adds 15 spaces. A label longer than the width is not cut; its value then follows
    // directly and falls out of line, so a longer label needs a larger width for its whole column.
    return fmt::format("{:<{}}{}", label, width, value);
}

// The checked access is deliberate protection against a bad index: a negative offset turns into a
// huge unsigned number and throws std::out_of_range instead of reading outside the series.
double at(const std::vector<double>& series, int offset) {
    return series.at(static_cast<std::size_t>(offset));
}

std::string year_text(const std::vector<double>& years, int offset) {
    return fmt::format("{:.0f}", at(years, offset));
}

// An empty series counts as all zero. Rows guarded by this test therefore never read from a series
// that was not filled.
bool any_nonzero(const std::vector<double>& series) {
    return std::any_of(series.begin(), series.end(), [](double v) { return v != 0.0; });
}

QColor red_when(bool condition) {
    return condition ? QColor(Qt::red) : QColor(Qt::black);
}

// A tab's page in a scroll area, so that the dialog fits a small screen.
QScrollArea* scrolled(QWidget* page) {
    // The area is created without a parent because addTab takes it over, and setWidget hands the
    // page to the area. With setWidgetResizable the page grows with the window and scroll bars
    // appear only when it no longer fits.
    auto* area = new QScrollArea();
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}

// Adds a widget to a vertical layout with the given space above and below.
void add_spaced(QVBoxLayout* layout, QWidget* widget, int above, int below) {
    layout->addSpacing(above);
    layout->addWidget(widget);
    layout->addSpacing(below);
}

} // namespace

// The wife is copied into an optional, so the caller's pointer need not outlive the constructor
// and may be null. The braces fill assumptions_ by position: their order must follow the order in
// which its fields are declared, and swapping two of the rates would still compile. The retirement
// offset is worked out once here so that all tabs agree on it.
SummaryDialog::SummaryDialog(const SummaryResults& results, const Person& husband,
                             const Person* wife, const Simulation& sim_config, const QString& title,
                             QWidget* parent)
    : QWidget(parent, Qt::Window)
    , results_(results)
    , husband_(husband)
    , wife_(wife != nullptr ? std::optional<Person>(*wife) : std::nullopt)
    , assumptions_{sim_config.second_person_enabled,
                   sim_config.always_use_expense_mode,
                   sim_config.eq_mean,
                   sim_config.bd_mean,
                   sim_config.cs_mean,
                   sim_config.inflation_rate,
                   sim_config.fund_expense,
                   sim_config.ss_taxation == taxEngine::SS_TAXATION_FEDERAL,
                   sim_config.medicare_surcharge,
                   sim_config.heirs_tax_rate_pct}
    , retirement_offset_(
          summary_format::retirement_offset(husband, wife, sim_config.second_person_enabled)) {
    setObjectName(QStringLiteral("summary_dialog"));
    // Closing the window deletes it, so it must be created with new, and a plain pointer to it
    // must not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    // This call creates tabs_, so it has to come before the three builders. Their order is the
    // order of the tabs, which makes index 0 the portfolio tab.
    _build_ui(title);
    _build_portfolio_tab();
    _build_income_tab();
    _build_summary_tab();
    tabs_->setCurrentIndex(0);
    gui_utils::fit_to_screen(this, QSize(1100, 800));
    gui_utils::close_on_escape(this);
}

// Three grid rows: heading, tabs and buttons. Only row 1 has a stretch factor, so extra height
// goes to the tabs. The title argument is not used, since the constructor sets the window title
// and the heading text is fixed.
void SummaryDialog::_build_ui(const QString& /*title*/) {
    auto* frame = new QGridLayout(this);
    frame->setContentsMargins(20, 20, 20, 20);
    frame->setColumnStretch(0, 1);
    frame->setColumnStretch(1, 1);
    frame->setRowStretch(1, 1);

    auto* heading = new QLabel(QStringLiteral("Simulation Summary"), this);
    heading->setObjectName(QStringLiteral("summary_title"));
    heading->setFont(title_font());
    heading->setAlignment(Qt::AlignCenter);
    frame->addWidget(heading, 0, 0, 1, 2);
    // The size hint is read after the font is set; before that it would reflect the smaller or
    // larger default font.
    frame->setRowMinimumHeight(0, heading->sizeHint().height() + 15);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("summary_tabs"));
    tabs_->setTabPosition(QTabWidget::North);
    tabs_->tabBar()->setStyleSheet(QStringLiteral(
        "QTabBar::tab { font-family: Arial; font-size: 14pt; padding: 5px 20px; "
        "background: #f0f0f0; border: 1px solid #c0c0c0; border-bottom: none; "
        "margin-right: 2px; }"
        "QTabBar::tab:selected { font-weight: bold; padding: 5px 40px; color: darkblue; "
        "background: white; }"));
    frame->addWidget(tabs_, 1, 0, 1, 2);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    compare_ = new QPushButton(QStringLiteral("Roth Conversions Compared…"), this);
    compare_->setObjectName(QStringLiteral("summary_compare_conversions"));
    compare_->setToolTip(QStringLiteral("The plan run with conversions off and filling the 12, 22 "
                                        "and 24 % brackets: lifetime taxes, estate and success"));
    // The button stays hidden until set_compare_conversions gives it something to open, so a
    // window without that callback offers no dead button.
    compare_->hide();
    buttons->addWidget(compare_);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("summary_close"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close);
    buttons->addStretch(1);
    frame->setRowMinimumHeight(2, close->sizeHint().height() + 20);
    frame->addLayout(buttons, 2, 0, 1, 2, Qt::AlignBottom);
}

// The callback moves into the connection and lives as long as the window. Connections add up: a
// second call would make one click run both callbacks, so call this once per window. It must hold
// a callable, because the click invokes it without a check.
void SummaryDialog::set_compare_conversions(std::function<void()> open) {
    connect(compare_, &QPushButton::clicked, this, [open = std::move(open)] { open(); });
    compare_->show();
}

// One column of labels for each point in time, each column in its own box with its own vertical
// layout. The boxes line up because they hold the same rows in the same order.
void SummaryDialog::_build_portfolio_tab() {
    auto* tab = new QWidget();
    tab->setObjectName(QStringLiteral("portfolio_tab"));
    auto* grid = new QGridLayout(tab);
    grid->setContentsMargins(15, 15, 15, 15);

    const int years = static_cast<int>(results_.year.size());
    const auto offsets = summary_format::portfolio_offsets(retirement_offset_, years);
    const char* titles[] = {"Start of Simulation", "Retirement", "End of Simulation"};
    // For a household already retired, the clamped retirement index would be 0 and the middle
    // column would repeat the first. It is left out and a note takes its place.
    const bool retired = retirement_offset_ <= 0;
    const std::vector<int> kinds = retired ? std::vector<int>{0, 2} : std::vector<int>{0, 1, 2};
    for (int column = 0; column < static_cast<int>(kinds.size()); ++column) {
        // The kind, not the column position, selects the title, the index and the object name.
        // When the middle column is dropped, the end of the simulation sits in grid column 1 but
        // is still portfolio_column_2.
        const int kind = kinds[static_cast<std::size_t>(column)];
        const int offset = offsets[static_cast<std::size_t>(kind)];
        auto* box = new QWidget(tab);
        box->setObjectName(QStringLiteral("portfolio_column_%1").arg(kind));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(0);
        const double pre_tax = at(results_.pre_tax_assets, offset);
        const double post_tax = at(results_.post_tax_assets, offset);
        // A run without Roth data may leave this series empty, and at() would throw on it. Zero
        // keeps the total equal to pre-tax plus post-tax.
        const double roth = results_.roth_assets.empty() ? 0.0 : at(results_.roth_assets, offset);
        const double total_portfolio = pre_tax + post_tax + roth;
        // Read from its own series, not added up from the lines shown, so the total and its parts
        // agree only as far as the results do.
        const double total_assets = at(results_.total_assets, offset);
        add_spaced(layout, text_label(titles[kind], header_font(), Qt::black, box), 0, 8);
        layout->addWidget(text_label("Portfolio Value in " + year_text(results_.year, offset),
                                     header_font(), Qt::black, box));
        layout->addWidget(text_label(std::string(), body_font(), Qt::black, box));
        layout->addWidget(text_label(padded("Pre-Tax Assets:", 18, summary_format::money(pre_tax)),
                                     body_font(), Qt::black, box));
        layout->addWidget(
            text_label(padded("Post-Tax Assets:", 18, summary_format::money(post_tax)), body_font(),
                       Qt::black, box));
        // The test covers the whole run, not just this year. Either each column has the Roth row
        // or none has, which keeps the rows below at the same height across the columns.
        if (any_nonzero(results_.roth_assets)) {
            layout->addWidget(text_label(padded("Roth Assets:", 18, summary_format::money(roth)),
                                         body_font(), Qt::black, box));
        }
        add_spaced(layout, separator(box), 4, 4);
        // Red marks a portfolio that is exactly zero. A remainder of a few cents stays black.
        layout->addWidget(
            text_label(padded("Total Portfolio:", 18, summary_format::money(total_portfolio)),
                       body_font(true), red_when(total_portfolio == 0.0), box));
        layout->addWidget(text_label(std::string(), body_font(), Qt::black, box));
        layout->addWidget(text_label(
            padded("Real Estate:", 18, summary_format::money(at(results_.real_estate, offset))),
            body_font(), Qt::black, box));
        add_spaced(layout, separator(box), 4, 4);
        layout->addWidget(
            text_label(padded("Total Assets:", 18, summary_format::money(total_assets)),
                       body_font(true), red_when(total_assets == 0.0), box));
        add_spaced(layout, separator(box), 4, 4);
        layout->addStretch(1);
        grid->addWidget(box, 0, column);
        grid->setColumnStretch(column, 1);
    }
    auto* note = text_label(
        QStringLiteral("There are three tabs on top: one for Portfolio, one for Income and one "
                       "for Summary.\n\nIf enabled, the portfolio sustained fund expenses "
                       "throughout the full simulation period.\nAssets are shown in real "
                       "(inflation-adjusted) or nominal terms,\n  depending on the simulation "
                       "settings.\nRetirement year is the later of the husband's or wife's, if "
                       "applicable."),
        body_font(), DARK_BLUE, tab);
    note->setObjectName(QStringLiteral("portfolio_note"));
    // Row 1 is either a plain gap of 40 pixels or the already retired note, so the general note
    // can stay in row 2 in both cases. The stretch on row 3 pushes everything to the top.
    grid->setRowMinimumHeight(1, 40);
    if (retired) {
        _add_already_retired_note(tab, grid, 1, static_cast<int>(kinds.size()));
    }
    grid->addWidget(note, 2, 0, 1, static_cast<int>(kinds.size()));
    grid->setRowStretch(3, 1);
    tabs_->addTab(scrolled(tab), QStringLiteral("Portfolio (Simulated) Tab"));
}

// A table with the titles in grid column 0 and one column of values for each chosen year. The
// helper lambdas below share the row counter, so the order of the calls is the order of the rows
// on screen.
void SummaryDialog::_build_income_tab() {
    auto* tab = new QWidget();
    tab->setObjectName(QStringLiteral("cashflow_tab"));
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(15, 15, 15, 15);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(40);
    grid->setVerticalSpacing(0);
    outer->addLayout(grid);

    const int years = static_cast<int>(results_.year.size());
    const auto all_offsets = summary_format::cashflow_offsets(retirement_offset_, years);
    // Entry 0 is the starting state, which has no cash flow: the first column is the first
    // simulated year.
    const QString header_texts[] = {QStringLiteral("First Year\nSimulated\n(%1)"),
                                    QStringLiteral("Year Before \nRetirement\n(%1)"),
                                    QStringLiteral("Year After \nRetirement\n(%1)"),
                                    QStringLiteral("End\nSimulation\n(%1)")};
    const bool retired = retirement_offset_ <= 0;
    // Retiring in the first simulated year: the year before is the starting state, which has no
    // cash flow, so the first column stands for it.
    const bool retiring_first = retirement_offset_ == 1;
    // With 30 entries an offset of 9 shows the indices 1, 8, 10 and 29. An offset of 1 shows 1, 2
    // and 29, and a retired household sees only 1 and 29. As in the portfolio tab, kinds index the
    // full set of headings and offsets, while the loop position gives the grid column.
    const std::vector<int> kinds = retired          ? std::vector<int>{0, 3}
                                   : retiring_first ? std::vector<int>{0, 2, 3}
                                                    : std::vector<int>{0, 1, 2, 3};
    std::vector<int> offsets;
    for (const int kind : kinds) {
        offsets.push_back(all_offsets[static_cast<std::size_t>(kind)]);
    }
    const int columns = static_cast<int>(kinds.size());
    if (retired) {
        _add_already_retired_note(tab, grid, 0, columns + 1);
    }
    // The note for a retired household takes row 0, so the headings and all rows below move down
    // by one.
    const int header_row = retired ? 1 : 0;
    grid->addWidget(text_label(QString(), header_font(), Qt::black, tab), header_row, 0);
    for (int column = 0; column < columns; ++column) {
        const int offset = offsets[static_cast<std::size_t>(column)];
        auto* header = text_label(header_texts[kinds[static_cast<std::size_t>(column)]].arg(
                                      QString::fromStdString(year_text(results_.year, offset))),
                                  header_font(), Qt::black, tab);
        header->setAlignment(Qt::AlignCenter);
        header->setContentsMargins(0, 5, 0, 5);
        grid->addWidget(header, header_row, column + 1);
    }

    const bool expense_mode = assumptions_.always_use_expense_mode;
    int row = header_row + 1;
    // Adds a title and one cell per year, then moves the row counter on. value_of and colour_of
    // are called with the index into the yearly series, not with the column number. They are
    // generic parameters because each caller passes a lambda of its own type.
    const auto add_row = [&](const char* title, auto value_of, bool bold, auto colour_of) {
        auto* row_title = text_label(title, body_font(true, 14), Qt::black, tab);
        row_title->setContentsMargins(0, 2, 0, 2);
        grid->addWidget(row_title, row, 0);
        for (int column = 0; column < columns; ++column) {
            const int offset = offsets[static_cast<std::size_t>(column)];
            auto* cell = text_label(value_of(offset), body_font(bold), colour_of(offset), tab);
            cell->setObjectName(QStringLiteral("cashflow_cell"));
            grid->addWidget(cell, row, column + 1);
        }
        ++row;
    };
    const auto black = [](int) { return QColor(Qt::black); };
    // The returned lambda keeps a reference to the series, not a copy. Pass it something that
    // outlives the add_row call, such as a member of results_, and never a temporary. The same
    // holds for sum_of and optional_money_of.
    const auto money_of = [](const std::vector<double>& series) {
        return [&series](int offset) { return summary_format::money(at(series, offset)); };
    };
    const auto sum_of = [](const std::vector<double>& a, const std::vector<double>& b) {
        return
            [&a, &b](int offset) { return summary_format::money(at(a, offset) + at(b, offset)); };
    };
    // The grid has no vertical spacing, so the holder supplies 6 pixels above and below. It spans
    // the title column too, hence columns + 1.
    const auto add_gap = [&](bool with_line) {
        QWidget* gap = with_line ? static_cast<QWidget*>(separator(tab))
                                 : text_label(QString(), body_font(), Qt::black, tab);
        auto* holder = new QWidget(tab);
        auto* holder_layout = new QVBoxLayout(holder);
        holder_layout->setContentsMargins(0, 6, 0, 6);
        holder_layout->addWidget(gap);
        grid->addWidget(holder, row++, 0, 1, columns + 1);
    };

    add_row("Wages", money_of(results_.wages), false, black);
    add_row("RMD", money_of(results_.rmd), false, black);
    add_row("Social Security", money_of(results_.social_security), false, black);
    // For series that a run may leave empty: the cell then reads "N/A", where money_of would
    // throw. A series that is not empty must still reach the chosen index.
    const auto optional_money_of = [](const std::vector<double>& series) {
        return [&series](int offset) {
            return series.empty() ? std::string("N/A") : summary_format::money(at(series, offset));
        };
    };
    // Both tests are needed: a wife may have been passed in while the second person is switched
    // off, and the flag may be set without one.
    if (assumptions_.second_person_enabled && wife_) {
        add_row("  Husband's Benefit", optional_money_of(results_.ss_husband), false, black);
        add_row("  Wife's Benefit", optional_money_of(results_.ss_wife), false, black);
    }
    if (assumptions_.ss_federal_rules) {
        add_row("  Taxable Part (federal)", optional_money_of(results_.ss_taxable), false, black);
    }
    add_row("Pensions & Annuities", sum_of(results_.pensions, results_.annuities), false, black);
    // Taxable income of the after-tax holdings that stays invested: part of their total return,
    // not money to spend.
    add_row(
        "Interest & Dividends (reinvested)",
        [this](int offset) {
            return summary_format::money(at(results_.bond_interest, offset) +
                                         at(results_.cash_interest, offset) +
                                         at(results_.qualified_dividends, offset));
        },
        false, black);
    // With the expense mode on, the plan is judged as income against expenses. Otherwise
    // withdrawals count as money received: a gross income of 40,000 and a withdrawal of 25,000
    // show as 65,000 before tax. The total after tax further down follows the same split, so
    // change both together.
    if (expense_mode) {
        add_row("Gross Income", money_of(results_.gross_income), true, black);
    } else {
        add_row("Portfolio Withdrawals", money_of(results_.withdrawal), false, black);
        add_row("Cash Outflows (Pre-Tax)", sum_of(results_.gross_income, results_.withdrawal), true,
                black);
    }
    add_gap(true);
    add_row("401k or IRA Contribution", money_of(results_.ira_401k), false, black);
    add_row("Taxes", money_of(results_.taxes), false, black);
    // Shown as soon as any year of the run has a conversion, even if the years displayed here have
    // none.
    if (any_nonzero(results_.roth_conversions)) {
        add_row("  Roth Conversion", money_of(results_.roth_conversions), false, black);
        add_row("  Conversion's Tax", optional_money_of(results_.roth_conversion_tax), false,
                black);
    }
    add_row(
        "Tax Bracket",
        [this](int offset) {
            return summary_format::tax_bracket(at(results_.tax_bracket, offset));
        },
        false, black);
    if (expense_mode) {
        add_row("Net Income", money_of(results_.net_income), true, black);
    } else {
        add_row("Cash Outflows (Post-Tax)", sum_of(results_.net_income, results_.withdrawal), true,
                black);
    }
    add_gap(true);
    if (expense_mode) {
        add_row("Household Expenses", money_of(results_.expenses), false, black);
    }
    add_gap(true);
    if (expense_mode) {
        // The only row with a colour rule: each cell turns red on its own when that year spends
        // more than it brings in. Zero stays black.
        add_row("Net Cash Flow", money_of(results_.net_cash_flow), true,
                [this](int offset) { return red_when(at(results_.net_cash_flow, offset) < 0.0); });
    }
    if (assumptions_.medicare_surcharge) {
        add_row("Medicare Surcharge", optional_money_of(results_.medicare_surcharge), false, black);
    }
    add_gap(false);
    add_row("Fund Expenses", money_of(results_.fund_expenses), false, black);

    auto* note = text_label(
        expense_mode
            ? QStringLiteral("All income amounts are shown in real (inflation-adjusted) or "
                             "nominal terms\ndepending on the simulation settings.\nFund expenses "
                             "are cash flows out of the portfolio, and are shown here for "
                             "reference only.\nWages and expenses are increased yearly by "
                             "inflation.")
            : QStringLiteral("All cash outflows are shown in real (inflation-adjusted) or "
                             "nominal terms\ndepending on simulation settings. Total Cash "
                             "Outflows include all income sources\nand portfolio withdrawals as "
                             "simulated, before and after estimated taxes.\n\n"),
        body_font(), DARK_BLUE, tab);
    note->setObjectName(QStringLiteral("cashflow_note"));
    outer->addSpacing(15);
    outer->addWidget(note);
    outer->addSpacing(10);
    outer->addStretch(1);
    tabs_->addTab(scrolled(tab), QStringLiteral("Cash Flow (Simulated) Tab"));
}

// Shared by the portfolio and cash flow tabs. The caller must pass a free row and the number of
// columns to span. The year comes from entry 0, the starting state.
void SummaryDialog::_add_already_retired_note(QWidget* tab, QGridLayout* grid, int row,
                                              int columns) {
    auto* note = text_label(QStringLiteral("Already retired when the simulation starts (%1).")
                                .arg(QString::fromStdString(year_text(results_.year, 0))),
                            header_font(), DARK_BLUE, tab);
    note->setObjectName(QStringLiteral("already_retired_note"));
    note->setContentsMargins(0, 5, 0, 10);
    grid->addWidget(note, row, 0, 1, columns);
}

// The left column reports the run and the right one repeats the inputs behind it. Both are filled
// from top to bottom through the small lambdas below, so the call order is the reading order.
void SummaryDialog::_build_summary_tab() {
    auto* tab = new QWidget();
    tab->setObjectName(QStringLiteral("summary_tab"));
    auto* grid = new QGridLayout(tab);
    grid->setContentsMargins(15, 15, 15, 15);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    const auto make_column = [tab](const char* name) {
        auto* box = new QWidget(tab);
        box->setObjectName(QString::fromLatin1(name));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(0);
        return std::pair{box, layout};
    };
    const auto line = [](QVBoxLayout* layout, QWidget* box, const std::string& text,
                         const QColor& colour = Qt::black) {
        add_spaced(layout, text_label(text, body_font(), colour, box), 2, 2);
    };
    const auto spacer = [](QVBoxLayout* layout, QWidget* box, int pixels) {
        add_spaced(layout, text_label(std::string(), body_font(), Qt::black, box), pixels, pixels);
    };

    // Left: the run's results.
    auto [left, left_layout] = make_column("summary_results_column");
    // Adds pre-tax and post-tax assets year by year. The post-tax series must be at least as long
    // as the pre-tax one, because transform reads as many entries from it. There must also be at
    // least one year, since the first, last, largest and smallest values are read below without a
    // check.
    std::vector<double> portfolio(results_.pre_tax_assets.size());
    std::transform(results_.pre_tax_assets.begin(), results_.pre_tax_assets.end(),
                   results_.post_tax_assets.begin(), portfolio.begin(), std::plus<>());
    // Roth assets join only when their series covers the same years; an empty one is skipped and
    // the portfolio stays the sum of the other two.
    if (results_.roth_assets.size() == portfolio.size()) {
        std::transform(portfolio.begin(), portfolio.end(), results_.roth_assets.begin(),
                       portfolio.begin(), std::plus<>());
    }
    // Adds the whole series, entry 0 included. An empty series sums to 0, so an amount that reads
    // "N/A" in the cash flow tab appears here as zero dollars.
    const auto sum = [](const std::vector<double>& series) {
        return std::accumulate(series.begin(), series.end(), 0.0);
    };
    const double net_cash_flow_sum = sum(results_.net_cash_flow);
    add_spaced(left_layout, text_label("Results/ Simulation Sums", header_font(), Qt::black, left),
               0, 8);
    line(left_layout, left,
         padded("Portfolio Start:", 26, summary_format::money(portfolio.front())));
    line(left_layout, left, padded("Portfolio End:", 26, summary_format::money(portfolio.back())));
    line(left_layout, left,
         padded("Maximum Portfolio:", 26,
                summary_format::money(*std::max_element(portfolio.begin(), portfolio.end()))));
    line(left_layout, left,
         padded("Minimum Portfolio:", 26,
                summary_format::money(*std::min_element(portfolio.begin(), portfolio.end()))));
    add_spaced(left_layout, separator(left), 4, 4);
    spacer(left_layout, left, 6);
    line(left_layout, left,
         padded("Taxes Paid (sum):", 26,
                summary_format::money(estate::lifetime_taxes(results_.taxes))));
    if (any_nonzero(results_.roth_conversions)) {
        line(left_layout, left,
             padded("Roth Conversions (sum):", 26,
                    summary_format::money(sum(results_.roth_conversions))));
        line(left_layout, left,
             padded("  their tax (sum):", 26,
                    summary_format::money(sum(results_.roth_conversion_tax))));
    }
    if (assumptions_.medicare_surcharge) {
        line(left_layout, left,
             padded("Medicare Surcharge (sum):", 26,
                    summary_format::money(sum(results_.medicare_surcharge))));
    }
    line(left_layout, left,
         padded("Household Expenses (sum):", 26, summary_format::money(sum(results_.expenses))));
    line(left_layout, left,
         padded("Net Cash Flow (sum):", 26, summary_format::money(net_cash_flow_sum)),
         red_when(net_cash_flow_sum < 0.0));
    // A negative heirs' rate in the settings means that none was set, and the text in brackets
    // then names last year's bracket as the source. Zero counts as a rate that was set.
    const estate::Estate end = estate::final_estate(results_, assumptions_.heirs_tax_rate_pct);
    line(left_layout, left, padded("Estate After Tax:", 26, summary_format::money(end.value)));
    // The rate comes back as a fraction, and the g format drops trailing zeros: 0.24 prints as
    // "24%" and 0.225 as "22.5%".
    line(left_layout, left,
         padded("  Heirs' Rate:", 26,
                fmt::format("{:g}% ({})", end.heirs_rate * 100.0,
                            assumptions_.heirs_tax_rate_pct >= 0.0 ? "set in the plan"
                                                                   : "last year's bracket")));
    add_spaced(left_layout, separator(left), 4, 4);
    spacer(left_layout, left, 6);
    left_layout->addWidget(
        text_label(summary_format::shortfall_rate(results_.simulated_shortfall_rate) +
                       " of modeled scenarios resulted\n    in the portfolio falling to $0.",
                   body_font(), Qt::black, left));
    // Only runs that carry lifetime measures get this block. The percentages inside are success
    // and survival figures; shortfall_rate serves purely as their formatter.
    if (results_.lifetimes) {
        // How the money and the lives compared over the run's paths.
        const LifetimeMeasures& lives = *results_.lifetimes;
        spacer(left_layout, left, 4);
        line(left_layout, left,
             padded("Lasted While Alive:", 26,
                    summary_format::shortfall_rate(lives.success_while_alive_pct)));
        line(left_layout, left,
             padded("Someone Alive at End:", 26,
                    summary_format::shortfall_rate(lives.someone_alive_at_horizon_pct)));
        line(left_layout, left,
             padded("Median Age at Last Death:", 26,
                    lives.median_age_at_last_death
                        ? fmt::format("{:.0f}", *lives.median_age_at_last_death)
                        : std::string("N/A")));
        // Left out altogether when absent, unlike the median age above, which keeps its row and
        // says "N/A".
        if (lives.path0_survivor_tax_change) {
            line(left_layout, left,
                 padded("Survivor's Tax Change:", 26,
                        summary_format::money(*lives.path0_survivor_tax_change)));
        }
    }
    spacer(left_layout, left, 4);
    line(left_layout, left,
         padded("Fund Expenses (sum):", 26, summary_format::money(sum(results_.fund_expenses))));
    left_layout->addStretch(1);
    grid->addWidget(left, 0, 0);

    // Right: the inputs and assumptions.
    auto [right, right_layout] = make_column("summary_inputs_column");
    add_spaced(right_layout,
               text_label("Simulation Inputs / Assumptions", header_font(), Qt::black, right), 0,
               8);
    line(right_layout, right, padded("Husband Age:", 24, std::to_string(husband_.age)));
    line(right_layout, right,
         padded("Husband Retirement Age:", 24, std::to_string(husband_.retire_age)));
    if (assumptions_.second_person_enabled && wife_) {
        line(right_layout, right, padded("Wife Age:", 24, std::to_string(wife_->age)));
        line(right_layout, right,
             padded("Wife Retirement Age:", 24, std::to_string(wife_->retire_age)));
    } else {
        // Two lines of blanks stand in for the wife's two ages, so the rates below sit at the same
        // height with or without a second person. Add a line here whenever one is added to the
        // branch above.
        line(right_layout, right, std::string(16, ' '));
        line(right_layout, right, std::string(4, ' '));
    }
    add_spaced(right_layout, separator(right), 4, 4);
    spacer(right_layout, right, 6);
    line(right_layout, right,
         padded("Stocks Yearly Gains:", 24, summary_format::rate_percent(assumptions_.eq_mean)));
    line(right_layout, right,
         padded("Bonds Yearly Gains:", 24, summary_format::rate_percent(assumptions_.bd_mean)));
    line(right_layout, right,
         padded("Cash Yearly Gains:", 24, summary_format::rate_percent(assumptions_.cs_mean)));
    line(right_layout, right,
         padded("Inflation Rate:", 24, summary_format::rate_percent(assumptions_.inflation_rate)));
    add_spaced(right_layout, separator(right), 4, 4);
    line(right_layout, right,
         padded("Fund Expense Rate:", 24, summary_format::rate_percent(assumptions_.fund_expense)));
    // As in the left column, the final stretch takes up the spare height, so the shorter column
    // keeps its lines at the top instead of spreading them out.
    right_layout->addStretch(1);
    grid->addWidget(right, 0, 1);

    auto* note = text_label(
        QStringLiteral("Values shown are outputs of the simulation based on the user's inputs "
                       "and assumptions.\nAll amounts are displayed in real (inflation-adjusted) "
                       "or nominal terms as selected.\nTotals represent the sum of the item "
                       "across the simulation period.\n\n"),
        body_font(), DARK_BLUE, tab);
    note->setObjectName(QStringLiteral("summary_note"));
    grid->setRowMinimumHeight(1, 20);
    grid->addWidget(note, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    tabs_->addTab(scrolled(tab), QStringLiteral("Summary (Simulated) Tab"));
}
