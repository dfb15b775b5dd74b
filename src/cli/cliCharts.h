#pragma once

#include <memory>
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
