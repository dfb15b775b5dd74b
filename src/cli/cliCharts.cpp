#include "cli/cliCharts.h"

#include "charts/chartPresenter.h"

#include <QApplication>
#include <optional>

struct CliChartRenderer::Parts {
    // A process has one application object: a caller's own is used as it is.
    int argc = 1;
    char name[12] = "pelmora-cli";
    char* argv[2] = {name, nullptr};
    std::optional<QApplication> application;
    std::optional<PngChartPresenter> presenter;
};

CliChartRenderer::CliChartRenderer(ResultsPresenter& others, const std::string& path, int width,
                                   int height)
    : parts_(std::make_unique<Parts>()) {
    if (QCoreApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        parts_->application.emplace(parts_->argc, parts_->argv);
    }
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
