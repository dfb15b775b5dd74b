/*
 * Writes a PDF report of a plan after running it three ways: over sampled paths, over the
 * historical windows and along one expected path. Each run goes through attempt, so a run that
 * fails leaves a reason to print instead of stopping the report. While a run presents its result,
 * a Capture callback copies the figures and draws the charts into a plain struct. The section
 * functions then write these structs and the plan's inputs through Pages, which tracks the
 * vertical position and breaks pages. The layout is done twice, first to count the pages, so the
 * sections must produce the same content both times.
 */
#include "charts/planReport.h"

#include "charts/chartCanvas.h"
#include "charts/chartStyle.h"
#include "charts/plotPortfolioProjection.h"
#include "charts/plotSpending.h"
#include "charts/plotWindows.h"
#include "charts/plotYearlyIncome.h"
#include "sim/results/pathLedger.h"
#include "sim/results/pathOutcomes.h"
#include "sim/results/resultsPresenter.h"
#include "sim/runs/runModes.h"
#include "sim/runs/runRequest.h"
#include "sim/runs/simulation.h"
#include "sim/runs/sweep.h"
#include "utils/randomStream.h"
#include "utils/version.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QSaveFile>
#include <cmath>
#include <memory>
#include <optional>
#include <qcustomplot.h>
#include <stdexcept>
#include <vector>

namespace planReport {

// Rounds to the nearest dollar first, so the truncation inside signed_dollars has nothing left to
// cut: 1999.6 reads $2,000. An amount of -0.4 rounds to negative zero, which does not compare
// below zero and therefore gets no minus sign.
QString money(double value) {
    return chartStyle::signed_dollars(std::round(value));
}

// Expects a value already in percent, so 87.5 reads "87.5 %". Callers that hold a fraction
// multiply it by 100 first, as the ledger table does.
QString percent(double value) {
    return QString::number(value, 'f', 1) + QStringLiteral(" %");
}

namespace {

// The size the charts are drawn at before they are scaled onto the page: the screen figures'
// proportions, small enough that their lettering stays legible on paper.
constexpr int kChartWidth = 900;

// Prints up to six significant digits without trailing zeros, so an entered 2.75 stays 2.75 and 7
// stays 7. The fixed single decimal of percent would alter such inputs.
QString number(double value) {
    return QString::number(value, 'g', 6);
}

QString input_percent(double value) {
    return number(value) + QStringLiteral(" %");
}

QString yes_no(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// A chart drawn at its canvas size, kept until it is put on a page.
using Chart = std::unique_ptr<QCustomPlot>;

// The width is fixed and the height follows the figure's proportions: 11 by 6 inches give 900 * 6
// / 11 = 490.9, so a canvas of 900 by 491 pixels.
Chart new_chart(double width_inches, double height_inches) {
    auto chart = std::make_unique<QCustomPlot>();
    const int height = static_cast<int>(std::lround(kChartWidth * height_inches / width_inches));
    chartCanvas::set_canvas_size(chart.get(), QSize(kChartWidth, height));
    return chart;
}

// Hands each result of a run to `on_result`. A run's information texts (a capped number of
// paths) are left out: the report's run settings show the paths asked for.
class Capture : public ResultsPresenter {
public:
    explicit Capture(std::function<void(const PipelineResult&, const PresentationContext&)> on)
        : on_result_(std::move(on)) {}
    void present(ResultKind /*kind*/, const PipelineResult& result,
                 const PresentationContext& context) override {
        // The callback runs once for each result the run presents and is not told its kind. Result
        // and context are passed by reference, so whatever is needed later must be copied or drawn
        // before the callback returns.
        on_result_(result, context);
    }
    void show_information(const std::string& /*title*/, const std::string& /*text*/) override {}

private:
    std::function<void(const PipelineResult&, const PresentationContext&)> on_result_;
};

// The portfolio run over sampled paths, seed kSeed.
struct SampledRun {
    // Already in percent, as it is printed without scaling.
    double success = 0.0;
    double median_final = 0.0;
    double p10_final = 0.0;
    spendingMeasures::SpendingResults spending;
    int start_year = 0;
    // Both charts are null until the callback has run. charts_section dereferences them as soon as
    // the run counts as successful, so the callback must set them.
    Chart bands;
    Chart spending_chart;
};

// The portfolio run over every historical window.
struct WindowsRun {
    double success = 0.0;
    std::size_t windows = 0;
    std::size_t lasted = 0;
    // Holds at most five windows in the order worst_paths gives them; the first is the one
    // worst_ledger describes.
    std::vector<DatedOutcome> worst;
    // Stays empty when the run yielded no worst window, and tables_section then leaves the ledger
    // out.
    std::optional<PathLedger> worst_ledger;
    Chart chart;
};

// One year of the expected (single-path) run.
struct ExpectedYear {
    int year = 0;
    // One age, or both persons' ages as in "60 / 58".
    QString ages;
    double gross_income = 0.0;
    double taxes = 0.0;
    double expenses = 0.0;
    double savings = 0.0; // 401(k) contributions
    double total_assets = 0.0;
};

struct ExpectedRun {
    std::vector<ExpectedYear> years;
    bool real_terms = false;
    int start_year = 0;
    Chart cash_flow;
};

// A run's result, or the reason it failed.
template <typename Run>
struct Outcome {
    // Set only on success; otherwise failure holds the message. Readers must test run before using
    // it.
    std::optional<Run> run;
    QString failure;
};

// Calls make and stores what it returns. If make throws, emplace is never reached, so run stays
// empty and partly collected figures are discarded with make's local struct. Only exceptions
// derived from std::exception are turned into a message; others pass through to the caller.
template <typename Run, typename Make>
Outcome<Run> attempt(Make make) {
    Outcome<Run> outcome;
    try {
        outcome.run.emplace(make());
    } catch (const std::exception& e) {
        outcome.failure = QString::fromUtf8(e.what());
    }
    return outcome;
}

// Runs the portfolio simulation on a derived state with the historical market switched off and the
// plan's own number of paths; the state passed in is not changed. The callback fills out while
// run_simulation is working, so out may only be read after that call.
SampledRun run_sampled(const ApplicationState& state) {
    const ApplicationState sampled = sweep::run_state(
        state, sweep::Market{.historical = false, .paths = state.simulation_settings.num_sims});
    RunRequest request = build_run_request(sampled, "portfolio_sim");
    // A fixed seed makes repeated reports of the same plan draw the same numbers.
    randomStream::NormalStream stream(kSeed);
    // The request holds only a pointer to this local stream, so the stream has to stay alive until
    // run_simulation has returned.
    request.random_stream = &stream;
    SampledRun out;
    Capture capture([&](const PipelineResult& result, const PresentationContext& context) {
        const PortfolioPlotData& plot = result.portfolio_plot_data;
        out.success = success_rate(path_outcomes(*plot.raw_total_assets));
        // The median and percentile series hold one value a year; back() takes the last year, the
        // end of the horizon.
        out.median_final = plot.percentiles.median().back();
        out.p10_final = plot.percentiles.at("pct10").back();
        out.spending = result.core.spending;
        out.start_year = context.sim_config.start_year;
        out.bands = new_chart(PORTFOLIO_FIGURE_WIDTH, PORTFOLIO_FIGURE_HEIGHT);
        // The false switches the annotations off, where the on-screen chart follows the
        // annotate_plots setting.
        draw_portfolio_projection(out.bands.get(), result.years_list, plot, context.sim_config,
                                  false, context.sim_config.sim_rebalance, &context.husband,
                                  context.wife);
        out.spending_chart = new_chart(plotSpending::FIGURE_WIDTH, plotSpending::FIGURE_HEIGHT);
        plotSpending::draw(out.spending_chart.get(), out.spending, out.start_year);
    });
    run_simulation(request, capture);
    return out;
}

// Runs the same portfolio simulation on the historical market, where each path is one start year.
// After the run it repeats the worst window alone to get its year-by-year ledger.
WindowsRun run_windows(const ApplicationState& state) {
    const ApplicationState historical = sweep::run_state(state, sweep::Market{.historical = true});
    const RunRequest request = build_run_request(historical, "portfolio_sim");
    WindowsRun out;
    std::optional<std::size_t> worst_index;
    Capture capture([&](const PipelineResult& result, const PresentationContext& context) {
        const std::vector<PathOutcome> outcomes =
            path_outcomes(*result.portfolio_plot_data.raw_total_assets);
        // The first simulated year is read without a check, so the run must cover at least one
        // year.
        const std::vector<DatedOutcome> windows =
            dated_outcomes(outcomes, result.core, static_cast<int>(result.core.year[0]));
        out.success = success_rate(outcomes);
        out.windows = windows.size();
        // With 120 windows of which 6 failed, lasted becomes 114, printed later as "114 of 120
        // start years lasted".
        for (const PathOutcome& o : outcomes) {
            out.lasted += o.failed ? 0 : 1;
        }
        // The indices come from outcomes but are used on windows, so dated_outcomes has to keep
        // the order of its input.
        for (const std::size_t w : worst_paths(outcomes, 5)) {
            out.worst.push_back(windows[w]);
            // value_or keeps the index once it is set: for indices 17, 4, 30 it stays 17, the
            // first in the list.
            worst_index = worst_index.value_or(w);
        }
        out.chart = new_chart(11.0, 6.0);
        plotWindows::draw(out.chart.get(), windows, result.years,
                          context.sim_config.plot_mode == "real" ? QStringLiteral("Real")
                                                                 : QStringLiteral("Nominal"));
    });
    run_simulation(request, capture);
    // path_ledger needs the index and the same request as the run, so the request must stay
    // unchanged until here. Without any window there is nothing to trace.
    if (worst_index) {
        // A window's returns are history's: the stream is handed over but never drawn from.
        randomStream::NormalStream stream(kSeed);
        out.worst_ledger = path_ledger(request, *worst_index, stream);
    }
    return out;
}

// Runs the cash flow simulation on the state as it is, without the market override the other two
// runs use, and copies one table row for each simulated year.
ExpectedRun run_expected(const ApplicationState& state) {
    const RunRequest request = build_run_request(state, "cashflow_sim");
    ExpectedRun out;
    Capture capture([&](const PipelineResult& result, const PresentationContext& context) {
        const CoreResults& core = result.core;
        // The run has a single path, so its yearly totals are row 0.
        const auto totals = result.portfolio_plot_data.raw_total_assets->row(0);
        out.real_terms = context.sim_config.plot_mode == "real";
        out.start_year = context.sim_config.start_year;
        // The same index reads each of the yearly series, so they must be at least as long as
        // core.year.
        for (std::size_t t = 0; t < core.year.size(); ++t) {
            const int offset = static_cast<int>(t);
            // Ages advance with the offset from the start: 60 and 58 at the start read "63 / 61"
            // at offset 3. A null wife leaves a single age.
            QString ages = QString::number(context.husband.age + offset);
            if (context.wife != nullptr) {
                ages += QStringLiteral(" / ") + QString::number(context.wife->age + offset);
            }
            out.years.push_back(ExpectedYear{.year = static_cast<int>(core.year[t]),
                                             .ages = ages,
                                             .gross_income = core.gross_income[t],
                                             .taxes = core.taxes[t],
                                             .expenses = core.expense_amt[t],
                                             .savings = core.ira_401k[t],
                                             .total_assets = totals[t]});
        }
        out.cash_flow = new_chart(INCOME_FIGURE_WIDTH, INCOME_FIGURE_HEIGHT);
        draw_yearly_income(out.cash_flow.get(), result.years, result.net_profit, result.net_income,
                           result.breakdown_by_class, result.taxes, result.expense_amt,
                           context.husband, context.wife, context.sim_config);
    });
    run_simulation(request, capture);
    return out;
}

// Page furniture and the flow of headings, paragraphs, tables and charts down A4 pages, in
// points (the writer's resolution is 72 dots per inch).
class Pages {
public:
    struct Column {
        QString title;
        double width; // a share of the text width
        bool right = false;
    };

    // `total` pages in all, as the footers say (0: not known yet).
    Pages(QPdfWriter& writer, QPainter& painter, QString footer, int total)
        : writer_(writer)
        , painter_(painter)
        , footer_(std::move(footer))
        , total_(total) {
        // The writer already has its first page open, so only the footer is drawn here; calling
        // next_page would leave a blank page in front.
        start_page();
    }

    // Does no check for room, because it is meant for the top of a fresh page.
    void title(const QString& line, const QString& below) {
        painter_.setFont(font(18, true));
        write_line(line, 26);
        painter_.setFont(font(10, false));
        write_line(below, 18);
        y_ += 8;
    }

    // A heading kept on one page with at least `keep_with` points of what follows it.
    void heading(const QString& line, double keep_with = 40) {
        // The 28 points are the gap of 8 and the line of 20 below. With the default 40 a heading
        // needs 68 points, so at y = 730 it would reach 798 and moves to the next page. This comes
        // before the font is set, since starting a page leaves the footer's font on the painter.
        need(28 + keep_with);
        y_ += 8;
        painter_.setFont(font(13, true));
        write_line(line, 20);
    }

    void subheading(const QString& line) {
        // The subheading itself takes 19 points (a gap of 4 and a line of 15); the remaining 21
        // keep the start of what follows on the same page.
        need(40);
        y_ += 4;
        painter_.setFont(font(10, true));
        write_line(line, kSubheadingHeight - 4);
    }

    void paragraph(const QString& words) {
        painter_.setFont(font(9.5, false));
        const QRectF room(kLeft, 0, width(), kBottom);
        // The wrapped height is measured before drawing, so a paragraph moves to the next page as
        // a whole instead of being split.
        const QRectF used = painter_.boundingRect(room, Qt::TextWordWrap, words);
        need(used.height());
        painter_.drawText(QRectF(kLeft, y_, width(), used.height()), Qt::TextWordWrap, words);
        y_ += used.height() + 6;
    }

    // Rows under a header row; the header is repeated on each page the table runs onto. A text
    // too long for its cell is cut short with an ellipsis.
    void table(const std::vector<Column>& columns, const std::vector<QStringList>& rows) {
        const QFont body = font(8, false);
        const double row = QFontMetricsF(body).height() + 4;
        // Keeps the header together with the first two rows, or with one row if there is no more,
        // so that a header does not stand alone at the foot of a page.
        need(row * std::min<double>(3.0, static_cast<double>(rows.size()) + 1.0));
        // The cells are empty because a header row takes its texts from the column titles.
        table_row(columns, {}, row, true);
        for (const QStringList& cells : rows) {
            // Checked row by row here rather than through need, because a page break has to be
            // followed by the repeated header.
            if (y_ + row > kBottom) {
                next_page();
                table_row(columns, {}, row, true);
            }
            table_row(columns, cells, row, false);
        }
        y_ += 8;
    }

    // The chart under its title, scaled to the text width, drawn as lines and text rather than
    // pixels; both go on a new page when the chart would not fit under the title.
    void chart(const QString& title, QCustomPlot& plot) {
        // Keeps the plot's proportions at the text width of 495 points: a canvas of 900 by 491
        // pixels becomes 495 * 491 / 900 = 270 points high.
        const double height = width() * plot.height() / plot.width();
        need(kSubheadingHeight + height);
        subheading(title);
        QPicture picture;
        {
            // The plot is recorded as drawing commands. The inner block ends the recorder, which
            // completes the picture before it is played back.
            QCPPainter recorder(&picture);
            plot.toPainter(&recorder, plot.width(), plot.height());
        }
        // A picture is played back scaled from the resolution it was recorded at to the page's.
        const double playback =
            static_cast<double>(writer_.logicalDpiX()) / static_cast<double>(picture.logicalDpiX());
        // Saving and restoring keeps the shift and scaling of the chart away from everything drawn
        // after it.
        painter_.save();
        painter_.translate(kLeft, y_);
        // Drawing a picture applies the playback factor by itself, so it is divided out here. For
        // a 900-pixel plot the wanted scale is 495 / 900 = 0.55; if the picture was recorded at 96
        // dots per inch, playback is 72 / 96 = 0.75, the scale set is 0.733, and 0.733 * 0.75
        // gives 0.55 on the page.
        painter_.scale(width() / plot.width() / playback, height / plot.height() / playback);
        painter_.drawPicture(0, 0, picture);
        painter_.restore();
        y_ += height + 10;
    }

    void next_page() {
        writer_.newPage();
        start_page();
    }

    // Once the last section is written, this is the total that the second layout prints in its
    // footers.
    int count() const { return page_; }

private:
    // Edges of the text area, measured from the top left corner of the A4 page of about 595 by 842
    // points. The footer uses the strip from 802 to 819, so kBottom must stay above 802 or the
    // text would run into it.
    static constexpr double kLeft = 50;
    static constexpr double kRight = 545;
    static constexpr double kTop = 50;
    static constexpr double kBottom = 790;
    static constexpr double kSubheadingHeight = 19;

    static double width() { return kRight - kLeft; }

    static QFont font(double points, bool bold) {
        QFont f;
        f.setPointSizeF(points);
        f.setBold(bold);
        return f;
    }

    // Starts a new page when the given height does not fit. At y = 750 a height of 40 ends exactly
    // at 790 and still fits; at 760 it does not. At the top of a page it never breaks, since an
    // item taller than a page would only leave a blank page before it.
    void need(double height) {
        if (y_ + height > kBottom && y_ > kTop) {
            next_page();
        }
    }

    // Draws on the current page without checking for room; callers reserve the space first.
    void write_line(const QString& line, double height) {
        painter_.drawText(QRectF(kLeft, y_, width(), height), Qt::AlignLeft | Qt::AlignVCenter,
                          line);
        y_ += height;
    }

    void table_row(const std::vector<Column>& columns, const QStringList& cells, double height,
                   bool header) {
        painter_.setFont(font(8, header));
        if (header) {
            // The grey band goes down before the texts, which it would otherwise cover.
            painter_.fillRect(QRectF(kLeft, y_, width(), height), QColor(230, 233, 238));
        }
        const QFontMetricsF metrics(painter_.font());
        double x = kLeft;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const Column& column = columns[c];
            const double w = column.width * width();
            // value() returns an empty string for an index beyond the list, so a row with fewer
            // cells than columns leaves the rest blank.
            const QString& full = header ? column.title : cells.value(static_cast<qsizetype>(c));
            // Each cell keeps 3 points of padding on both sides, hence the 6. A column with share
            // 0.09 is 44.55 points wide and has 38.55 for its text.
            const QString shown = metrics.elidedText(full, Qt::ElideRight, w - 6);
            const Qt::Alignment align = (column.right ? Qt::AlignRight : Qt::AlignLeft);
            painter_.drawText(QRectF(x + 3, y_, w - 6, height), align | Qt::AlignVCenter, shown);
            x += w;
        }
        painter_.setPen(QColor(200, 200, 200));
        painter_.drawLine(QPointF(kLeft, y_ + height), QPointF(kRight, y_ + height));
        // The pen also colours text, so it goes back to black after the grey line.
        painter_.setPen(Qt::black);
        y_ += height;
    }

    // Counts the page, puts the position back to the top and draws the footer with its line in the
    // strip beneath the text area.
    void start_page() {
        ++page_;
        y_ = kTop;
        painter_.setPen(QColor(90, 90, 90));
        painter_.setFont(font(7.5, false));
        const QRectF line(kLeft, 805, width(), 14);
        painter_.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, footer_);
        // In the counting pass the total is 0 and the text reads "Page 1 of 0"; that output is
        // thrown away.
        painter_.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                          QStringLiteral("Page %1 of %2").arg(page_).arg(total_));
        painter_.drawLine(QPointF(kLeft, 802), QPointF(kRight, 802));
        painter_.setPen(Qt::black);
    }

    // Writer and painter are borrowed and must outlive this object, with the painter already
    // active on the writer.
    QPdfWriter& writer_;
    QPainter& painter_;
    QString footer_;
    int total_;
    int page_ = 0;
    // Top edge of the next item, in points from the top of the page; each writing method moves it
    // down by the height it used.
    double y_ = kTop;
};

using Rows = std::vector<QStringList>;

// A table of labels and values.
void values_table(Pages& pages, const Rows& rows) {
    pages.table({{QStringLiteral("Setting"), 0.45}, {QStringLiteral("Value"), 0.55}}, rows);
}

QString age_text(int age) {
    return QString::number(age);
}

// Prints the inputs straight from the state and uses no run's result, so this section is complete
// even when runs have failed.
void plan_section(Pages& pages, const ApplicationState& state) {
    const SimulationControls& c = state.simulation_controls;
    const SimulationSettings& s = state.simulation_settings;
    const bool couple = c.enable_second_person;
    pages.heading(QStringLiteral("The plan as entered"));
    pages.paragraph(QStringLiteral("Amounts are yearly dollars of the start year unless said "
                                   "otherwise. Mode: %1.")
                        .arg(text(state.mode)));

    pages.subheading(QStringLiteral("Persons and income"));
    // The shares are parts of the full text width. With one person they add up to 0.7, so the
    // right 30 percent of the table stays empty; the second person's column fills it.
    std::vector<Pages::Column> columns = {{QString(), 0.4},
                                          {QStringLiteral("Person 1"), 0.3, true}};
    if (couple) {
        columns.push_back({QStringLiteral("Person 2"), 0.3, true});
    }
    // Takes a reader for one field and returns a function that turns a label into a row, which is
    // why the calls below have two pairs of parentheses. The reader is copied into the inner
    // lambda because that lambda outlives the outer call's parameter. The second cell is added
    // under the same condition as the second column, so cells and headers stay aligned.
    const auto person_rows = [&](auto field) {
        return [&, field](const QString& label) {
            QStringList row{label, field(state.husband)};
            if (couple) {
                row << field(state.wife);
            }
            return row;
        };
    };
    Rows persons;
    persons.push_back(person_rows([](const Person& p) { return age_text(p.age); })(
        QStringLiteral("Age in the start year")));
    persons.push_back(person_rows([](const Person& p) { return age_text(p.retire_age); })(
        QStringLiteral("Retirement age")));
    persons.push_back(person_rows([](const Person& p) { return money(p.income); })(
        QStringLiteral("Gross wages")));
    persons.push_back(person_rows([](const Person& p) { return money(p.ss); })(
        QStringLiteral("Social Security")));
    persons.push_back(person_rows([](const Person& p) { return age_text(p.ss_age); })(
        QStringLiteral("Social Security from age")));
    persons.push_back(
        person_rows([](const Person& p) { return money(p.pension); })(QStringLiteral("Pension")));
    persons.push_back(person_rows([](const Person& p) { return age_text(p.pension_age); })(
        QStringLiteral("Pension from age")));
    persons.push_back(person_rows([](const Person& p) {
        return input_percent(p.pension_inflation_adjustment_pct);
    })(QStringLiteral("Pension follows inflation by")));
    persons.push_back(person_rows([](const Person& p) { return money(p.annuity); })(
        QStringLiteral("Annuity (nominal)")));
    persons.push_back(person_rows([](const Person& p) { return age_text(p.annuity_age); })(
        QStringLiteral("Annuity from age")));
    persons.push_back(person_rows([](const Person& p) {
        return money(p.annual_401k_contribution);
    })(QStringLiteral("401(k) contribution")));
    persons.push_back(person_rows([](const Person& p) { return money(p.annual_employer_match); })(
        QStringLiteral("Employer match")));
    pages.table(columns, persons);

    pages.subheading(QStringLiteral("Holdings"));
    // The pointer to member names the field, so the same holding is read from both persons'
    // portfolios.
    const auto holding = [&](const QString& label, double Portfolio::*member) {
        QStringList row{label, money(state.husband_portfolio.*member)};
        if (couple) {
            row << money(state.wife_portfolio.*member);
        }
        return row;
    };
    pages.table(columns, {holding(QStringLiteral("Equities, pre-tax"), &Portfolio::equity_pre),
                          holding(QStringLiteral("Equities, after-tax"), &Portfolio::equity_post),
                          holding(QStringLiteral("Bonds, pre-tax"), &Portfolio::bond_pre),
                          holding(QStringLiteral("Bonds, after-tax"), &Portfolio::bond_post),
                          holding(QStringLiteral("Cash, pre-tax"), &Portfolio::cash_pre),
                          holding(QStringLiteral("Cash, after-tax"), &Portfolio::cash_post),
                          holding(QStringLiteral("Real estate"), &Portfolio::real_estate)});

    pages.subheading(QStringLiteral("Expenses"));
    Rows expenses;
    for (const ExpenseEntry& e : state.expensesDict.get_expenses()) {
        // An absent year is replaced by the text given: "-" for a missing start and "open" for a
        // missing end. An absent cost also shows "-". Without any entries only the header row is
        // printed.
        const auto year = [](const std::optional<int>& y, const QString& none) {
            return y ? QString::number(*y) : none;
        };
        expenses.push_back({year(e.start_year, QStringLiteral("-")),
                            year(e.end_year, QStringLiteral("open")),
                            e.cost ? money(*e.cost) : QStringLiteral("-"), text(e.comment)});
    }
    pages.table({{QStringLiteral("From"), 0.12},
                 {QStringLiteral("To"), 0.12},
                 {QStringLiteral("A year"), 0.18, true},
                 {QStringLiteral("What"), 0.58}},
                expenses);

    pages.subheading(QStringLiteral("Taxes"));
    // The filing status and the state are printed whether or not the matching tax is switched on.
    values_table(pages,
                 {{QStringLiteral("Federal income tax"), yes_no(c.calculate_income_taxes)},
                  {QStringLiteral("Filing status"), text(c.tax_filing_status)},
                  {QStringLiteral("State income tax"), yes_no(c.calculate_state_taxes)},
                  {QStringLiteral("State of residence"), text(c.state_of_residence)},
                  {QStringLiteral("Required minimum distributions"), yes_no(c.include_rmd)}});

    pages.subheading(QStringLiteral("Retirement rule"));
    values_table(
        pages,
        {{QStringLiteral("Withdrawal rule"), text(c.retirement_withdraw_mode)},
         {QStringLiteral("Withdrawal rate"), input_percent(c.retirement_withdraw_pct)},
         {QStringLiteral("Withdrawal in dollars"), money(c.retirement_withdraw_dollars)},
         {QStringLiteral("Expenses instead of withdrawals"), yes_no(c.always_use_expense_mode)},
         {QStringLiteral("Spending floor"), input_percent(c.spending_floor_pct)}});

    pages.subheading(QStringLiteral("Market assumptions (percent a year)"));
    const MarketAssumptions& m = state.market;
    // The assumptions are stored in percent and are printed without scaling. Inflation has no
    // standard deviation here, so its last cell is blank.
    pages.table({{QStringLiteral("Asset"), 0.4},
                 {QStringLiteral("Mean return"), 0.3, true},
                 {QStringLiteral("Standard deviation"), 0.3, true}},
                {{QStringLiteral("Equities"), input_percent(m.eq_mean), input_percent(m.eq_std)},
                 {QStringLiteral("Bonds"), input_percent(m.bd_mean), input_percent(m.bd_std)},
                 {QStringLiteral("Cash"), input_percent(m.cs_mean), input_percent(m.cs_std)},
                 {QStringLiteral("Real estate"), input_percent(m.re_mean), input_percent(m.re_std)},
                 {QStringLiteral("Inflation"), input_percent(m.inflation), QString()}});

    pages.subheading(QStringLiteral("Run settings"));
    // The fund expense shows its rate only when it is switched on, otherwise "none". The custom
    // allocation is listed whatever the rebalancing choice is.
    values_table(
        pages, {{QStringLiteral("Start year"), QString::number(s.start_year)},
                {QStringLiteral("Years simulated"), QString::number(s.years_to_simulate)},
                {QStringLiteral("Sampled paths"), QString::number(s.num_sims)},
                {QStringLiteral("Fund expenses"),
                 s.use_fund_expenses ? input_percent(s.fund_expense) : QStringLiteral("none")},
                {QStringLiteral("Rebalancing"), text(s.rebalance)},
                {QStringLiteral("Custom allocation (stocks / bonds / cash)"),
                 QStringLiteral("%1 / %2 / %3")
                     .arg(input_percent(s.custom_stock), input_percent(s.custom_bonds),
                          input_percent(s.custom_cash))},
                {QStringLiteral("Amounts shown"), text(c.plot_mode)},
                {QStringLiteral("Real estate counted in the assets"), yes_no(c.include_realestate)},
                {QStringLiteral("Correlated sampled returns"), yes_no(c.use_correlated_returns)},
                {QStringLiteral("Historical returns file"), text(c.historical_asset_returns_file)},
                {QStringLiteral("Historical inflation file"), text(c.historical_inflation_file)}});
}

QString failed_text(const QString& run, const QString& reason) {
    // Both texts go in with one arg call, which replaces the markers in a single pass; a "%1"
    // inside the reason would not be taken for a marker.
    return QStringLiteral("The %1 could not be made, so its figures and charts are left out: %2")
        .arg(run, reason);
}

// A failed run still gets a row in the table, saying only that it failed. The full reason follows
// as a paragraph, where it can wrap; in a table cell it would be cut short.
void headline_section(Pages& pages, const Outcome<WindowsRun>& windows,
                      const Outcome<SampledRun>& sampled) {
    pages.heading(QStringLiteral("Headline results"));
    Rows rows;
    const QString failed = QStringLiteral("run failed");
    if (windows.run) {
        rows.push_back({QStringLiteral("Success over the historical windows"),
                        QStringLiteral("%1 (%2 of %3 start years lasted)")
                            .arg(percent(windows.run->success))
                            .arg(windows.run->lasted)
                            .arg(windows.run->windows)});
    } else {
        rows.push_back({QStringLiteral("Success over the historical windows"), failed});
    }
    if (sampled.run) {
        const SampledRun& r = *sampled.run;
        rows.push_back({QStringLiteral("Success over sampled paths (seed 1)"), percent(r.success)});
        rows.push_back({QStringLiteral("Median final total assets"), money(r.median_final)});
        rows.push_back({QStringLiteral("10th-percentile final total assets"), money(r.p10_final)});
        // first_year is an offset from the start year: 4 with a start in 2026 is printed as 2030.
        // When it is empty there are no withdrawals to measure, and one explaining row replaces
        // the three figures.
        if (r.spending.first_year) {
            rows.push_back({QStringLiteral("Median real spending, first withdrawal year (%1)")
                                .arg(r.start_year + *r.spending.first_year),
                            money(r.spending.first_year_median)});
            rows.push_back({QStringLiteral("Worst single-year cut of real spending"),
                            percent(r.spending.worst_cut_pct)});
            rows.push_back({QStringLiteral("Median of each path's worst cut"),
                            percent(r.spending.median_worst_cut_pct)});
        } else {
            rows.push_back({QStringLiteral("Real spending"),
                            QStringLiteral("no retirement withdrawals in the simulated years")});
        }
    } else {
        rows.push_back({QStringLiteral("Success over sampled paths (seed 1)"), failed});
    }
    values_table(pages, rows);
    if (!windows.run) {
        pages.paragraph(
            failed_text(QStringLiteral("run over the historical windows"), windows.failure));
    }
    if (!sampled.run) {
        pages.paragraph(failed_text(QStringLiteral("run over sampled paths"), sampled.failure));
    }
    if (windows.run && !windows.run->worst.empty()) {
        pages.subheading(QStringLiteral("The five worst start years"));
        Rows worst;
        for (const DatedOutcome& d : windows.run->worst) {
            // The window's start year is an optional value. Reading it without a check relies on
            // these outcomes coming from the historical run.
            worst.push_back({QString::number(*d.window_start_year),
                             d.first_shortfall_year ? QStringLiteral("ran short in %1 (year %2)")
                                                          .arg(*d.first_shortfall_year)
                                                          .arg(*d.outcome.first_shortfall_offset)
                                                    : QStringLiteral("lasted"),
                             money(d.outcome.lowest_total_assets),
                             money(d.outcome.final_total_assets)});
        }
        pages.table({{QStringLiteral("Start year"), 0.16},
                     {QStringLiteral("Outcome"), 0.36},
                     {QStringLiteral("Lowest total assets"), 0.24, true},
                     {QStringLiteral("Final total assets"), 0.24, true}},
                    worst);
    }
}

void charts_section(Pages& pages, const Outcome<WindowsRun>& windows,
                    const Outcome<SampledRun>& sampled, const Outcome<ExpectedRun>& expected) {
    // The heading asks for 28 + 300 = 328 points, so it stays on the current page only if it
    // starts at 462 or higher up. Otherwise it could stand alone while the first chart moves to
    // the next page.
    pages.heading(QStringLiteral("Charts"), 300);
    if (sampled.run) {
        // The outcome is const, but a unique_ptr does not pass constness on to what it points to,
        // so the plot can go to chart(), which needs it non-const. The same plot is drawn again in
        // the second layout.
        pages.chart(QStringLiteral("Portfolio bands over sampled paths"), *sampled.run->bands);
        // Without a withdrawal-mode year the chart would be empty: its measures line says why.
        if (sampled.run->spending.first_year) {
            pages.chart(QStringLiteral("Real Spending"), *sampled.run->spending_chart);
        } else {
            pages.subheading(QStringLiteral("Real Spending"));
        }
        // Printed in both cases, under the chart or in place of it.
        pages.paragraph(plotSpending::measures_text(sampled.run->spending));
    } else {
        pages.paragraph(failed_text(QStringLiteral("run over sampled paths"), sampled.failure));
    }
    if (expected.run) {
        pages.chart(QStringLiteral("Cash flow of the expected run"), *expected.run->cash_flow);
    } else {
        pages.paragraph(failed_text(QStringLiteral("expected run"), expected.failure));
    }
    if (windows.run) {
        pages.chart(QStringLiteral("Historical windows"), *windows.run->chart);
    } else {
        pages.paragraph(
            failed_text(QStringLiteral("run over the historical windows"), windows.failure));
    }
}

void tables_section(Pages& pages, const Outcome<WindowsRun>& windows,
                    const Outcome<ExpectedRun>& expected) {
    pages.next_page();
    pages.heading(QStringLiteral("The expected run year by year"));
    if (expected.run) {
        const ExpectedRun& r = *expected.run;
        pages.paragraph(
            QStringLiteral("One path on the mean returns and inflation of the assumptions, in %1.")
                .arg(r.real_terms ? QStringLiteral("dollars of %1").arg(r.start_year)
                                  : QStringLiteral("the nominal dollars of each year")));
        Rows rows;
        for (const ExpectedYear& y : r.years) {
            rows.push_back({QString::number(y.year), y.ages, money(y.gross_income), money(y.taxes),
                            money(y.expenses), money(y.savings), money(y.total_assets)});
        }
        pages.table({{QStringLiteral("Year"), 0.09},
                     {QStringLiteral("Age"), 0.11},
                     {QStringLiteral("Gross income"), 0.16, true},
                     {QStringLiteral("Taxes"), 0.15, true},
                     {QStringLiteral("Expenses"), 0.15, true},
                     {QStringLiteral("401(k)"), 0.14, true},
                     {QStringLiteral("Total assets"), 0.20, true}},
                    rows);
    } else {
        pages.paragraph(failed_text(QStringLiteral("expected run"), expected.failure));
    }
    // Ends without a message, because the reason for a failed historical run already stands in the
    // headline and charts sections.
    if (!windows.run || !windows.run->worst_ledger) {
        return;
    }
    const PathLedger& ledger = *windows.run->worst_ledger;
    // Both window years are optional values and are read without a check, which relies on the
    // ledger describing a historical window.
    pages.heading(QStringLiteral("Ledger of the worst historical window, %1 to %2")
                      .arg(*ledger.window_start_year)
                      .arg(*ledger.window_end_year));
    pages.paragraph(QStringLiteral("Each year on the returns and inflation of its history year, "
                                   "in the nominal dollars of each year."));
    Rows rows;
    for (const LedgerRow& row : ledger.rows) {
        // The ledger holds returns and inflation as fractions: 0.074 is multiplied to 7.4 and
        // reads "7.4 %".
        rows.push_back({QString::number(row.calendar_year), QString::number(row.age),
                        percent(100.0 * row.equity_return), percent(100.0 * row.inflation),
                        money(row.expenses), money(row.withdrawals), money(row.taxes),
                        money(row.total_assets_end)});
    }
    pages.table({{QStringLiteral("Year"), 0.09},
                 {QStringLiteral("Age"), 0.07},
                 {QStringLiteral("Equities"), 0.11, true},
                 {QStringLiteral("Inflation"), 0.11, true},
                 {QStringLiteral("Expenses"), 0.15, true},
                 {QStringLiteral("Withdrawals"), 0.15, true},
                 {QStringLiteral("Taxes"), 0.14, true},
                 {QStringLiteral("Total assets"), 0.18, true}},
                rows);
}

// Mostly fixed text; only the start year, the number of years and the two file names come from the
// state. The seed is written out as 1 here and in the headline table rather than read from kSeed,
// so these texts must be changed together with that constant.
void method_section(Pages& pages, const ApplicationState& state) {
    pages.next_page();
    pages.heading(QStringLiteral("Method and assumptions"));
    pages.paragraph(
        QStringLiteral(
            "The household is simulated year by year from %1 for %2 years. Each year its wages, "
            "Social Security, pensions and annuities come in, its expenses and taxes go out, a "
            "surplus is saved and a shortfall is drawn from the holdings. From retirement the "
            "withdrawal rule sets what is drawn from the portfolio.")
            .arg(state.simulation_settings.start_year)
            .arg(state.simulation_settings.years_to_simulate));
    pages.paragraph(QStringLiteral(
        "Returns are total returns: the interest and dividends of every holding are part of "
        "them and are reinvested. The interest and dividends of after-tax holdings are also "
        "taxed as income in the year they are earned."));
    pages.paragraph(QStringLiteral(
        "Taxes follow the federal and state rules of 2026; their brackets and amounts are raised "
        "along each path with that path's inflation."));
    pages.paragraph(QStringLiteral(
        "The expected run is one path on the mean returns and inflation of the market "
        "assumptions. The historical windows start the plan in each year of history whose "
        "following years cover the whole horizon and apply the returns and inflation of those "
        "years in order. The sampled paths draw each year's returns at random (seed 1, so that "
        "the same plan gives the same report) with the means and standard deviations of the "
        "market assumptions. A path or window succeeds when its total assets stay above zero "
        "in every year. Real spending is what the retirement withdrawals let the household "
        "spend, in today's dollars."));
    pages.subheading(QStringLiteral("Data"));
    // These entries are literals and do not follow the files named below the table. Cells are cut
    // rather than wrapped, so a source text must fit into 0.78 * 495 - 6 = 380 points.
    pages.table(
        {{QStringLiteral("Series"), 0.22}, {QStringLiteral("Years and sources"), 0.78}},
        {{QStringLiteral("Equities"),
          QStringLiteral("1876-1927 Shiller (monthly, Dec/Dec); 1928-2025 Damodaran")},
         {QStringLiteral("Bonds"),
          QStringLiteral("1876-1927 Shiller long rate, par-bond formula; 1928-2025 Damodaran")},
         {QStringLiteral("Cash"),
          QStringLiteral("1876-1927 Goyal-Welch risk-free rate, compounded; 1928-2025 Damodaran")},
         {QStringLiteral("Real estate"),
          QStringLiteral("1876-1890 set equal to inflation; 1891-1927 Shiller home prices; "
                         "1928-2025 Damodaran")},
         {QStringLiteral("Inflation"),
          QStringLiteral("1876-1912 Shiller CPI; 1913-2025 BLS CPI-U, December to December")},
         {QStringLiteral("CAPE"), QStringLiteral("1881-2025, from Shiller's data")}});
    pages.paragraph(QStringLiteral("The historical windows use %1 and %2.")
                        .arg(text(state.simulation_controls.historical_asset_returns_file),
                             text(state.simulation_controls.historical_inflation_file)));
    pages.subheading(QStringLiteral("Educational use only"));
    pages.paragraph(QStringLiteral(
        "This report comes from an educational simulator. It does not give financial, "
        "investment, tax, legal or retirement advice, and it is not a basis for any financial "
        "decision. All results are hypothetical: they rest on the assumptions above and on "
        "simplified models, they are highly sensitive to their inputs, and they are neither "
        "predictions nor guarantees."));
}

} // namespace

// Finishes all three runs before it opens the file, then lays out the same results twice. A failed
// run ends up as text in the report, while a file that cannot be opened or committed throws.
// Progress goes from 0 to 4: one step after each run, and the last only once the file is in place.
void write_pdf(const ApplicationState& state, const Labels& labels, const std::string& path,
               const Progress& progress) {
    const int steps = 4;
    const auto step = [&](int done) {
        // An unset callback is skipped.
        if (progress) {
            progress(done, steps);
        }
    };
    step(0);
    const Outcome<SampledRun> sampled = attempt<SampledRun>([&] { return run_sampled(state); });
    step(1);
    const Outcome<WindowsRun> windows = attempt<WindowsRun>([&] { return run_windows(state); });
    step(2);
    const Outcome<ExpectedRun> expected = attempt<ExpectedRun>([&] { return run_expected(state); });
    step(3);

    const QString target = QString::fromStdString(path);
    // QSaveFile writes to a temporary file and replaces the target on commit. If anything throws
    // before that, an earlier report at this path stays as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("Could not write the report " + path + ": " +
                                 file.errorString().toStdString());
    }
    // The footers say "Page N of M": the pages are laid out once to count them, into a writer
    // whose output is thrown away, then again into the file.
    const auto render = [&](QIODevice& sink, int total) {
        QPdfWriter writer(&sink);
        // At 72 dots per inch one painter unit is one point, which the positions and sizes in
        // Pages rely on.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Pages measures its own margins from the edge of the paper, so the writer must not add
        // any.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(QStringLiteral("Plan report: ") + labels.plan_name);
        writer.setCreator(QStringLiteral("Pelmora ") + pelmora_version::full);
        // Declared after the writer and so destroyed first, which ends the painting while the
        // writer still exists. The PDF is therefore finished when this lambda returns, before the
        // file is committed.
        QPainter painter(&writer);
        Pages pages(writer, painter,
                    QStringLiteral("%1  |  Pelmora %2  |  %3")
                        .arg(labels.plan_name, pelmora_version::full, labels.date),
                    total);
        pages.title(QStringLiteral("Plan report: ") + labels.plan_name,
                    QStringLiteral("Made on %1 with Pelmora %2. For education only; not advice.")
                        .arg(labels.date, pelmora_version::full));
        headline_section(pages, windows, sampled);
        plan_section(pages, state);
        charts_section(pages, windows, sampled, expected);
        tables_section(pages, windows, expected);
        method_section(pages, state);
        return pages.count();
    };
    QBuffer draft;
    draft.open(QIODevice::WriteOnly);
    // The inner call runs first and returns the page count; for 9 pages the outer call then prints
    // "Page 1 of 9". The count holds because the total appears only in the footer strip and cannot
    // move a page break.
    render(file, render(draft, 0));
    // A write error that occurred while the pages were being drawn also surfaces here, because
    // commit then fails.
    if (!file.commit()) {
        throw std::runtime_error("Could not write the report " + path + ": " +
                                 file.errorString().toStdString());
    }
    step(4);
}

} // namespace planReport
