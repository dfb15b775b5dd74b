// The chart plugin of the command line (pelmora_cli_charts.so): the drawing functions of
// cli/cliCharts.h with the chart library and the widget toolkit. Its only exported symbol is the
// entry that hands them to the program.

#include "charts/chartCanvas.h"
#include "charts/chartPresenter.h"
#include "charts/planReport.h"
#include "charts/plotSuccessMap.h"
#include "cli/cliCharts.h"
#include "utils/consoleSink.h"
#include "utils/version.h"

#include <QApplication>
#include <QDate>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace {

// A widget application on the offscreen platform (unless the caller chose a platform) for as
// long as the object lives. A process has one application object: a caller's own is used as it
// is.
class OffscreenApplication {
public:
    OffscreenApplication() {
        if (QCoreApplication::instance() == nullptr) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
            application_.emplace(argc_, argv_);
        }
    }

private:
    int argc_ = 1;
    char name_[12] = "pelmora-cli";
    char* argv_[2] = {name_, nullptr};
    std::optional<QApplication> application_;
};

class PngRenderer : public cliCharts::ChartRenderer {
public:
    PngRenderer(ResultsPresenter& others, const std::string& path, std::optional<QSize> size)
        : presenter_(others, path, size) {}

    ResultsPresenter& presenter() override { return presenter_; }

private:
    OffscreenApplication application_;
    PngChartPresenter presenter_;
};

class Charts final : public cliCharts::Plugin {
public:
    std::unique_ptr<cliCharts::ChartRenderer> png_renderer(ResultsPresenter& others,
                                                           const std::string& path, int width,
                                                           int height) const override {
        std::optional<QSize> size;
        if (width > 0 && height > 0) {
            size = QSize(width, height);
        }
        return std::make_unique<PngRenderer>(others, path, size);
    }

    void write_success_map_png(const sweep::Map& map, double target_rate,
                               std::optional<cliCharts::PlanMark> plan, const std::string& market,
                               const std::string& path, int width, int height) const override {
        const OffscreenApplication application;
        QCustomPlot plot;
        chartCanvas::set_canvas_size(&plot, width > 0 && height > 0 ? QSize(width, height)
                                                                    : QSize(1100, 800));
        std::optional<plotSuccessMap::PlanMark> mark;
        if (plan) {
            mark = plotSuccessMap::PlanMark{plan->x, plan->y};
        }
        plotSuccessMap::draw(&plot, map, target_rate, mark, QString::fromStdString(market));
        if (!plot.savePng(QString::fromStdString(path))) {
            throw std::runtime_error("Could not write the chart image " + path);
        }
    }

    void write_plan_report(const ApplicationState& state, const std::string& plan_name,
                           const std::string& path) const override {
        const OffscreenApplication application;
        // The report's runs happen here, in the plugin's copy of the core, whose console lines
        // go where the report command sends its own: to standard error.
        const consoleSink::Use console(std::cerr);
        planReport::write_pdf(
            state,
            planReport::Labels{.plan_name = QString::fromStdString(plan_name),
                               .date = QDate::currentDate().toString(Qt::ISODate)},
            path);
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) const cliCharts::Plugin*
pelmora_cli_charts_plugin(const char* program_version) {
    static const Charts charts;
    if (program_version == nullptr || std::strcmp(program_version, pelmora_version::full) != 0) {
        return nullptr;
    }
    return &charts;
}

// The entry has the type the program calls it through.
[[maybe_unused]] static constexpr cliCharts::Entry kEntry = &pelmora_cli_charts_plugin;
