#pragma once

#include "sim/config/applicationState.h"
#include "sim/runs/sweep.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

class ResultsPresenter;

// The images of the command line (--png charts and the report's PDF) are drawn with the chart
// library and the widget toolkit, which the command line itself does not link: a plugin,
// pelmora_cli_charts.so, holds the drawing and is loaded only when a command asks for an image.
// The plugin carries its own copy of the core; the run happens in the program and the plugin only
// draws what it is handed (the report runs the plan's simulations in the plugin).
namespace cliCharts {

// Draws the run's chart into a PNG file while it passes everything on to another presenter.
// A widget application on the offscreen platform (unless the caller chose a platform) lives as
// long as the renderer.
class ChartRenderer {
public:
    virtual ~ChartRenderer() = default;
    virtual ResultsPresenter& presenter() = 0;
};

// Where the household's current plan lies on a success map, in parameter values (no y for a
// one-parameter map).
struct PlanMark {
    double x = 0.0;
    std::optional<double> y;
};

// What the plugin draws. Each call fails with std::runtime_error when its file cannot be written.
class Plugin {
public:
    // A renderer that draws the run's chart into `path` at the chosen size (0 × 0: the chart's
    // own figure size) and passes every result on to `others`.
    virtual std::unique_ptr<ChartRenderer> png_renderer(ResultsPresenter& others,
                                                        const std::string& path, int width,
                                                        int height) const = 0;

    // Draws a success map with its target contour and plan mark into a PNG image of the given
    // size (0 × 0: 1100 × 800 pixels).
    virtual void write_success_map_png(const sweep::Map& map, double target_rate,
                                       std::optional<PlanMark> plan, const std::string& market,
                                       const std::string& path, int width, int height) const = 0;

    // Writes the plan report of `state`, named `plan_name` in its footers, as a PDF file to
    // `path` (replaced only once the report is complete).
    virtual void write_plan_report(const ApplicationState& state, const std::string& plan_name,
                                   const std::string& path) const = 0;

protected:
    ~Plugin() = default;
};

// The plugin's one exported function: the plugin's drawing functions when `program_version` is
// the version it was built with, otherwise null (the objects it is handed must have the layout
// it was compiled for).
inline constexpr const char* kEntryName = "pelmora_cli_charts_plugin";
using Entry = const Plugin* (*)(const char* program_version);

// The plugin file of the program at `executable`: <prefix>/<private library folder>/
// pelmora_cli_charts.so, where the program lies in <prefix>/bin (the same in the build tree).
std::filesystem::path plugin_path(const std::filesystem::path& executable);

// Loads the plugin at `path` once a process and returns its drawing functions. Fails with
// std::runtime_error "<what> need(s) the chart plugin <path>, which is not installed ..." when the
// file is missing or is not a usable plugin of this version.
const Plugin& load(const std::filesystem::path& path, const std::string& what);

// Loads the plugin of the running program (see plugin_path).
const Plugin& load(const std::string& what);

// The plugin of the running program, or null after writing "error: <why it cannot be loaded>" to
// `err` (the command then ends with status 1, as when its run fails).
const Plugin* load_or_explain(const std::string& what, std::ostream& err);

// For a command whose option `what` (such as "--png") was given only when `wanted`: the plugin
// when wanted, null when not, and nothing after load_or_explain wrote why it cannot be loaded.
std::optional<const Plugin*> load_when(bool wanted, const std::string& what, std::ostream& err);

} // namespace cliCharts
