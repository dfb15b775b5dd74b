#pragma once

#include "charts/plotSuccessMap.h"
#include "sim/applicationState.h"

#include <memory>
#include <optional>
#include <string>

class ResultsPresenter;

// The chart image of a command-line run: a widget application on the offscreen platform (unless
// the caller chose a platform) for as long as the renderer lives, and a presenter that draws the
// run's chart with the chart library into a PNG file of the chosen size (0 × 0: the chart's own
// figure size), passing everything else on to `others`. Built only with the chart library.
class CliChartRenderer {
public:
    CliChartRenderer(ResultsPresenter& others, const std::string& path, int width, int height);
    ~CliChartRenderer();
    CliChartRenderer(const CliChartRenderer&) = delete;
    CliChartRenderer& operator=(const CliChartRenderer&) = delete;

    ResultsPresenter& presenter();
    int charts_written() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Draws a success map with its target contour and plan mark into a PNG image of the given size
// (0 × 0: 1100 × 800 pixels), on the offscreen platform unless the caller chose a platform. Fails
// with std::runtime_error when the image cannot be written.
void write_success_map_png(const sweep::Map& map, double target_rate,
                           std::optional<plotSuccessMap::PlanMark> plan, const std::string& market,
                           const std::string& path, int width, int height);

// Writes the plan report of `state`, named `plan_name` in its footers, as a PDF file to `path`
// (replaced only once the report is complete), on the offscreen platform unless the caller chose
// a platform. Fails with std::runtime_error when the file cannot be written.
void write_plan_report(const ApplicationState& state, const std::string& plan_name,
                       const std::string& path);
