#pragma once

#include "sim/config/applicationState.h"

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Lessons: guided walks through the program whose numbers come from runs made as a step opens.
// A lesson file (lessons/NAME.json, described in lessons/README.md) holds a title, steps and
// claims. A step has a text with {figure} places, the plan it shows (overrides of a copy of the
// default household or of an example file), the view it opens, the figures it computes and
// optionally a question. A claim compares figures, so that the tests can hold every lesson to
// what the engine does.
namespace lesson {

// A lesson file that cannot be used: the message names the file, the step (from 1) when the
// fault is in one, and the name found wrong.
struct LessonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The views a step can open.
enum class View {
    portfolio_chart,    // the portfolio chart in a band style
    cashflow_chart,     // the cash-flow chart of the expected run
    historical_windows, // every historical window, one selected, on a tab
    success_map,        // the success map with its axes
    explorer,           // the scenario explorer with one slider highlighted
    real_spending,      // the real spending chart of the historical windows
};

// "portfolio_chart", ... as written in lesson files.
const char* view_name(View view);

struct Action {
    View view = View::portfolio_chart;
    std::string style;         // portfolio_chart: "fill", "line" or "all_lines"
    std::optional<int> window; // historical_windows: the start year selected
    std::string tab;           // historical_windows: "windows" or "year_by_year"
    std::string x_axis;        // success_map: "PARAM:FROM:TO:STEP", as sweep::parse_axis
    std::optional<std::string> y_axis;
    std::string slider; // explorer: one of kSliders
};

// The explorer sliders a step can point at.
inline const std::vector<std::string> kSliders = {
    "retirement_age", "inflation", "fund_expense", "market", "withdrawal", "stocks", "bonds"};

// The kinds of run a figure reads.
enum class RunKind {
    windows,  // the portfolio run over every historical window
    sampled,  // the portfolio run over sampled paths (seed 1)
    expected, // the single path of the mean returns, year by year
    map_cell, // one cell of the success map over the historical windows
    solve,    // the solver over the historical windows
    derived,  // computed from other figures of the step
};

// How a figure reads in a text.
enum class Format { percent, dollars, year, years, count, ratio };

struct Figure {
    std::string name;
    std::string measure;
    RunKind run = RunKind::windows;
    Format format = Format::count;
    nlohmann::json args; // the measure's own arguments ("window", "target", "of", ...)
    nlohmann::json with; // plan overrides laid over the step's plan for this figure alone
};

struct Question {
    std::string text;
    std::vector<std::string> choices;
    std::size_t answer = 0;
};

struct Step {
    std::string text;
    nlohmann::json plan; // {"base", "household", "settings"}
    Action action;
    std::vector<Figure> figures;
    std::optional<Question> question;
};

// "left OP right": right is a figure or a number, multiplied by `times`; "is_none" and
// "is_some" test whether a figure has a value (a window that never ran short has no
// shortfall year).
struct Claim {
    std::string text;
    std::string left;
    std::string op;
    std::optional<std::string> right_figure;
    double right_value = 0.0;
    double times = 1.0;
};

struct Lesson {
    std::string name; // the file's stem
    std::string title;
    std::string file; // as messages name it
    std::vector<Step> steps;
    std::vector<Claim> claims;
};

// The measures a figure may name.
std::vector<std::string> measure_names();

// Reads a lesson object; `file` names it in messages. Fails with LessonError on an unknown or
// missing member, an unknown view, measure, slider, style or tab, a text naming a figure its
// step does not compute, or a claim naming a figure the lesson does not compute.
Lesson parse_lesson(const nlohmann::json& object, const std::string& name, const std::string& file);

// Reads and parses lessons/NAME.json; fails with LessonError for a file that cannot be read.
Lesson load_lesson(const std::filesystem::path& path);

// The lessons folder in the resource folder.
std::filesystem::path lessons_folder();

// The lesson files of a folder, sorted by name.
std::vector<std::filesystem::path> lesson_files(const std::filesystem::path& folder);

// The application state a step shows: the default household (in "Advanced" mode) or the
// example file its plan names, with the plan's household and settings laid over it, then the
// figure's own overrides when given. Fails with LessonError naming the file and step.
ApplicationState step_state(const Lesson& lesson, std::size_t step,
                            const nlohmann::json& with = nullptr);

// A figure's value; none where the measure has none (a window that lasted has no shortfall
// year).
using Value = std::optional<double>;
using Figures = std::map<std::string, Value>;

// Runs what the step's figures need and returns them by name.
Figures step_figures(const Lesson& lesson, std::size_t step);

// The figure as text: "87.5 %", "$1,234,567", "1966", "12 years", "never", ...
std::string format_value(const Value& value, Format format);

// The step's text (or the question's, with `question_text`) with every {figure} filled.
std::string filled_text(const std::string& text, const Step& step, const Figures& figures);

// Whether the claim holds over the figures of every step.
bool claim_holds(const Claim& claim, const Figures& figures);

// Every step's figures and every claim's verdict.
struct LessonResults {
    std::vector<Figures> steps;
    std::vector<bool> claims;
};
LessonResults run_lesson(const Lesson& lesson);

} // namespace lesson
