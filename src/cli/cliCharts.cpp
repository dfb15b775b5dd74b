#include "cli/cliCharts.h"

#include "charts/chartCanvas.h"
#include "charts/chartPresenter.h"
#include "charts/planReport.h"

#include <QApplication>
#include <QDate>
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

} // namespace

struct CliChartRenderer::Parts {
    OffscreenApplication application;
    std::optional<PngChartPresenter> presenter;
};

CliChartRenderer::CliChartRenderer(ResultsPresenter& others, const std::string& path, int width,
                                   int height)
    : parts_(std::make_unique<Parts>()) {
    std::optional<QSize> size;
    if (width > 0 && height > 0) {
        size = QSize(width, height);
    }
    parts_->presenter.emplace(others, path, size);
}

CliChartRenderer::~CliChartRenderer() = default;

ResultsPresenter& CliChartRenderer::presenter() {
    return *parts_->presenter;
}

int CliChartRenderer::charts_written() const {
    return parts_->presenter->charts_written();
}

void write_success_map_png(const sweep::Map& map, double target_rate,
                           std::optional<plotSuccessMap::PlanMark> plan, const std::string& market,
                           const std::string& path, int width, int height) {
    const OffscreenApplication application;
    QCustomPlot plot;
    chartCanvas::set_canvas_size(&plot,
                                 width > 0 && height > 0 ? QSize(width, height) : QSize(1100, 800));
    plotSuccessMap::draw(&plot, map, target_rate, plan, QString::fromStdString(market));
    if (!plot.savePng(QString::fromStdString(path))) {
        throw std::runtime_error("Could not write the chart image " + path);
    }
}

void write_plan_report(const ApplicationState& state, const std::string& plan_name,
                       const std::string& path) {
    const OffscreenApplication application;
    planReport::write_pdf(state,
                          planReport::Labels{.plan_name = QString::fromStdString(plan_name),
                                             .date = QDate::currentDate().toString(Qt::ISODate)},
                          path);
}
