/*
 * Runs whole simulations through two presenters and checks what comes out: chart windows on the
 * screen or an image file on disk. The first fixture feeds a test household to run_simulation, and
 * the presenter handed in receives the results. The second fixture skips the simulation and opens
 * one window over hand-made percentiles, so that zooming, saving and the mouse readout can be
 * checked against known numbers. Open windows are shared state of the whole QApplication, so both
 * fixtures close them after each test. Closing alone is not enough, because the deletion is a
 * posted event that has to be delivered by hand.
 */
#include "chartInspection.h"
#include "charts/chartPresenter.h"
#include "charts/chartWindow.h"
#include "charts/plotPortfolioProjection.h"
#include "sim/runs/runModes.h"
#include "support/household.h"
#include "support/recordingPresenter.h"
#include "support/simulationFixtures.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Counts hidden windows too, since topLevelWidgets does not look at visibility. A window that was
// closed but not yet deleted would still be in the list.
std::vector<ChartWindow*> chart_windows() {
    std::vector<ChartWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<ChartWindow*>(widget)) {
            windows.push_back(window);
        }
    }
    return windows;
}

void close_all_chart_windows() {
    for (ChartWindow* window : chart_windows()) {
        window->close();
    }
    // A window with WA_DeleteOnClose is deleted through a posted event. No event loop runs between
    // the steps of a test, so without this call the closed windows would live on and be counted by
    // the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The desktop program's presenter, less its dialogs.
class WindowPresenter : public ChartWindowPresenter {
public:
    void show_information(const std::string&, const std::string&) override {}

protected:
    void show_summary_dialog(const SummaryResults&, const PresentationContext&,
                             const std::string&) override {}
};

SimulationOptions run_options(const char* sim_type) {
    SimulationOptions options = test_options();
    options.sim_type = sim_type;
    return options;
}

class ChartPresenters : public ::testing::Test {
protected:
    // Runs after a failed assertion as well, so windows left by one test do not upset the window
    // counts of the next.
    void TearDown() override { close_all_chart_windows(); }

    // Builds a fresh Simulation from the options on every call, so two runs in one test share the
    // household but no simulation settings. The results reach the test only through the presenter.
    void run(const char* sim_type, ResultsPresenter& presenter) {
        run_simulation(RunRequest{.household = {.husband = household.husband,
                                                .wife = household.wife,
                                                .husband_portfolio = household.husband_portfolio,
                                                .wife_portfolio = household.wife_portfolio},
                                  .expenses = household.expenses,
                                  .sim_config = Simulation(run_options(sim_type))},
                       presenter);
    }

    TestHousehold household;
    QTemporaryDir folder;
};

struct WindowCase {
    const char* sim_type;
    const char* title;
    QSize plot_size;
};

TEST_F(ChartPresenters, EveryChartRunOpensANewNonModalWindowThatDeletesItselfOnClose) {
    const std::vector<WindowCase> cases = {
        {"portfolio_sim", "Portfolio Simulation (Nominal)", {1100, 700}},
        {"cashflow_sim", "Income-Expenses (Nominal)", {1200, 600}},
        {"operating_balance_sim", "Cumulative Household Cashflow (Nominal)", {1200, 600}},
    };
    WindowPresenter presenter;
    for (const WindowCase& c : cases) {
        run(c.sim_type, presenter);
        // The second run shows that a window is not reused: two equal runs must leave two windows.
        run(c.sim_type, presenter);
        const std::vector<ChartWindow*> windows = chart_windows();
        // An assertion that stops the test, because front() on an empty vector below would be
        // undefined.
        ASSERT_EQ(windows.size(), 2U) << c.sim_type;
        ChartWindow* window = windows.front();
        EXPECT_EQ(window->windowTitle(), QString(c.title));
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isModal());
        EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
        EXPECT_EQ(window->plot()->size(), c.plot_size) << c.sim_type;

        // QPointer turns null when its object is destroyed. The raw window pointer would dangle
        // after the deletion and could not be tested.
        QPointer<ChartWindow> closed = window;
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(closed.isNull());
        // Closes the window of the other run, so the count of the next case starts from zero and
        // can again be exactly 2.
        close_all_chart_windows();
    }
}

TEST_F(ChartPresenters, PngPresenterWritesTheChartAtItsSizeAndPassesTheRestOn) {
    RecordingPresenter others;
    const QString chosen = folder.filePath("chosen.png");
    // An explicit size replaces the chart's own one: this run would give 1100 x 700 in a window,
    // but the file must be 640 x 480.
    PngChartPresenter sized(others, chosen.toStdString(), QSize(640, 480));
    run("portfolio_sim", sized);
    EXPECT_EQ(QImage(chosen).size(), QSize(640, 480));
    EXPECT_EQ(sized.charts_written(), 1);
    EXPECT_GT(others.recorded_paths, 0U);

    const QString figure = folder.filePath("figure.png");
    // With no size given, the file takes the chart's own 1200 x 600. Both PNG presenters forward
    // to the same recorder, so its list of calls below covers the three runs in order.
    PngChartPresenter plain(others, figure.toStdString());
    run("cashflow_sim", plain);
    EXPECT_EQ(QImage(figure).size(), QSize(1200, 600));

    run("summary_sim", plain);
    EXPECT_EQ(others.calls, (std::vector<std::string>{"portfolio", "cashflow", "summary"}));
    plain.show_information("Simulation Limit", "Number of simulations limited to 100000.");
    EXPECT_EQ(others.information.back(),
              "Simulation Limit: Number of simulations limited to 100000.");
    // Writing an image must not open a window as a side effect.
    EXPECT_TRUE(chart_windows().empty());
}

TEST_F(ChartPresenters, PngPresenterFailsWhenTheFileCannotBeWritten) {
    RecordingPresenter others;
    // The folders in this path do not exist, so the file cannot be created.
    const std::string path = folder.filePath("missing/folder/chart.png").toStdString();
    PngChartPresenter presenter(others, path);
    try {
        run("operating_balance_sim", presenter);
        // Reached only if the run returns normally, which would mean that the failed write went
        // unreported.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not write the chart image " + path);
    }
}

// A chart window over percentile bands of a rising median.
class ChartWindowTest : public ::testing::Test {
protected:
    ChartWindowTest()
        : sim(options()) {
        // Each series is its level times 1000, 1100, 1200, 1300 and 1400. The value of a series in
        // a given year can thus be worked out by hand: pct60 in year 3 is 60 x 1300 = 78,000.
        data.years = {0, 1, 2, 3, 4};
        for (std::size_t k = 0; k < statsCollector::PercentileRecord::size; ++k) {
            const double level = statsCollector::PercentileRecord::levels[k];
            data.percentiles.series[k] = {level * 1000, level * 1100, level * 1200, level * 1300,
                                          level * 1400};
        }
        window = plot_portfolio_projection(data.years, data, sim);
        // Delivers the pending window events first, so that the tests turn coordinates into pixels
        // on a plot that has its size.
        QCoreApplication::processEvents();
    }
    ~ChartWindowTest() override { close_all_chart_windows(); }

    static SimulationOptions options() {
        SimulationOptions o = test_options();
        o.subplot_mode = "monte_carlo";
        // The data holds no shortfall rate, and drawing the label without one throws.
        o.show_simulated_shortfall_rate = false;
        return o;
    }

    // Uses the axis ranges of the moment, so a point is only right until the view is zoomed or
    // panned.
    QPointF pixel_of(double year, double value) const {
        return {window->plot()->xAxis->coordToPixel(year),
                window->plot()->yAxis->coordToPixel(value)};
    }

    Simulation sim;
    PortfolioPlotData data;
    ChartWindow* window = nullptr;
};

TEST_F(ChartWindowTest, ResetViewReturnsToTheDrawnRangesAfterZoomingAndPanning) {
    QCustomPlot* plot = window->plot();
    EXPECT_TRUE(plot->interactions().testFlag(QCP::iRangeZoom));
    EXPECT_TRUE(plot->interactions().testFlag(QCP::iRangeDrag));
    const QCPRange x = plot->xAxis->range();
    const QCPRange y = plot->yAxis->range();
    // Halving one range and shifting the other by 1000 makes both differ from the stored ranges,
    // so the action has to restore each axis.
    plot->xAxis->scaleRange(0.5);
    plot->yAxis->moveRange(1000.0);
    window->findChild<QAction*>("resetViewAction")->trigger();
    EXPECT_EQ(plot->xAxis->range(), x);
    EXPECT_EQ(plot->yAxis->range(), y);
}

TEST_F(ChartWindowTest, SavesPngAndPdf) {
    QTemporaryDir folder;
    ASSERT_TRUE(window->save_image(folder.filePath("chart.png")));
    EXPECT_EQ(QImage(folder.filePath("chart.png")).size(), window->plot()->size());
    // The upper-case suffix checks that the format is chosen without regard to case. The first
    // four bytes then prove that a PDF was written, not a PNG under another name.
    ASSERT_TRUE(window->save_image(folder.filePath("chart.PDF")));
    QFile pdf(folder.filePath("chart.PDF"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.read(4), QByteArray("%PDF"));
}

// "Save Image…" never proposes the program's working folder.
TEST_F(ChartWindowTest, SaveImageStartsInPicturesOrElseHome) {
    QTemporaryDir home;
    const QByteArray saved_home = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const QString name = window->windowTitle() + QStringLiteral(".png");
    EXPECT_EQ(window->proposed_image_path(), QDir(home.path()).filePath(name));
    // The same call must give a different answer once the folder exists, so the path has to be
    // worked out anew each time.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Pictures")));
    EXPECT_EQ(window->proposed_image_path(), QDir(home.path()).filePath("Pictures/" + name));
    // The environment belongs to the whole process. Later tests would otherwise take a deleted
    // temporary folder for the home.
    qputenv("HOME", saved_home);
}

TEST_F(ChartWindowTest, ReadoutNamesTheYearAndTheNearestSeriesValue) {
    QCustomPlot* plot = window->plot();
    // Year 3.2 rounds to 3. The value 78,500 lies nearest to pct60 at 78,000, as pct70 is at
    // 91,000; the readout gives the value of the series, not that of the mouse.
    EXPECT_EQ(chart_readout(*plot, pixel_of(3.2, 60 * 1300 + 500)),
              QString("Year 3 | pct60: 78,000"));
    EXPECT_EQ(chart_readout(*plot, pixel_of(1.0, 99 * 1100 - 100)),
              QString("Year 1 | pct99: 108,900"));
    // A point in the corner of the widget is outside the plotting area and has no readout.
    EXPECT_TRUE(chart_readout(*plot, QPointF(2, 2)).isEmpty());

    // Sends a real mouse event to check the path from the plot to the label. In year 2 the value
    // 1,200 is pct1, since 1 x 1200 = 1,200.
    QMouseEvent move(QEvent::MouseMove, pixel_of(2.0, 1200.0), plot->mapToGlobal(QPoint()),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &move);
    EXPECT_EQ(window->findChild<QLabel*>("chartReadout")->text(), QString("Year 2 | pct1: 1,200"));
}

} // namespace
