/*
 * Prints the list of lessons, or one lesson with figures computed by running it now. Arguments are
 * parsed first, then the name is matched to a file, the lesson is loaded and run, and its results
 * are formatted as text or JSON. Steps and claims are paired with their results by index
 * throughout. The output is built whole before it is written, so a failure leaves the output
 * stream empty and puts the reason on the error stream.
 */
#include "cli/cliLesson.h"

#include "cli/cliCommon.h"
#include "sim/lessons/lesson.h"
#include "utils/consoleSink.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

namespace cliLesson {
namespace {

using cliCommon::InputError;
using nlohmann::ordered_json;

constexpr const char* kHelp =
    "usage: pelmora-cli lesson --list\n"
    "       pelmora-cli lesson NAME [--json]\n"
    "       pelmora-cli lesson --help\n"
    "\n"
    "Lessons walk through the program step by step. Every number in them is computed\n"
    "from runs made now, and each lesson's claims are checked against those runs.\n"
    "\n"
    "  --list         print each lesson's name and title, separated by a tab\n"
    "  NAME           print the lesson of that name with its numbers\n"
    "  --json         print the lesson as one JSON object instead\n"
    "  -h, --help     print this help and exit\n";

constexpr const char* kHelpCommand = "pelmora-cli lesson --help";

struct Options {
    bool list = false;
    bool json = false;
    bool help = false;
    std::optional<std::string> name;
};

// The loop only records what was given; combinations are judged after it, so the order of the
// arguments does not matter.
Options parse(const std::vector<std::string>& args) {
    Options options;
    // Starts at 1 because args[0] is the command word "lesson".
    for (cliCommon::Arguments arguments(args, 1); arguments.next();) {
        const std::string& arg = arguments.current();
        if (arg == "--list") {
            options.list = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--help" || arg == "-h") {
            // Parsing goes on after a request for help, so an unknown argument beside --help is
            // still refused.
            options.help = true;
        } else if (arg.starts_with("-")) {
            throw InputError("unknown argument '" + arg + "'");
        } else if (options.name) {
            throw InputError("give one lesson name, got '" + *options.name + "' and '" + arg + "'");
        } else {
            options.name = arg;
        }
    }
    // The two flags must differ. Both true means --list with a name, both false means neither was
    // given, and each case has its own message. Past this point, without --help, a missing --list
    // guarantees that name is set.
    if (!options.help && options.list == options.name.has_value()) {
        throw InputError(options.list ? "--list takes no lesson name"
                                      : "give a lesson name or --list");
    }
    if (options.list && options.json) {
        throw InputError("--json prints one lesson; --list prints their names");
    }
    return options;
}

// The file of the lesson NAME; an unknown name is a bad argument naming the lessons there are.
std::filesystem::path lesson_file(const std::string& name) {
    const auto files = lesson::lesson_files(lesson::lessons_folder());
    // The names passed on the way are collected so that, when nothing matches, the message can
    // offer the full list, such as "a, b, c".
    std::string names;
    for (const auto& file : files) {
        // A lesson's name is its file name without the extension, and it must match exactly,
        // including case.
        if (file.stem() == name) {
            return file;
        }
        names += (names.empty() ? "" : ", ") + file.stem().string();
    }
    throw InputError(fmt::format("unknown lesson '{}'; the lessons are: {}", name, names));
}

// A figure without a value becomes an explicit null, so its key still appears in the object.
ordered_json value_json(const lesson::Value& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

ordered_json lesson_json(const lesson::Lesson& l, const lesson::LessonResults& results) {
    ordered_json json;
    json["name"] = l.name;
    json["title"] = l.title;
    ordered_json steps = ordered_json::array();
    for (std::size_t s = 0; s < l.steps.size(); ++s) {
        ordered_json step;
        // The text holds places for figures, which are filled with this step's own results; the
        // same values follow under "figures" for programs to read.
        step["text"] = lesson::filled_text(l.steps[s].text, l.steps[s], results.steps[s]);
        ordered_json figures = ordered_json::object();
        for (const lesson::Figure& figure : l.steps[s].figures) {
            // Figures are looked up by name, in the order the lesson defines them, which
            // ordered_json keeps in the output.
            figures[figure.name] = value_json(results.steps[s].at(figure.name));
        }
        step["figures"] = std::move(figures);
        steps.push_back(std::move(step));
    }
    json["steps"] = std::move(steps);
    ordered_json claims = ordered_json::array();
    for (std::size_t c = 0; c < l.claims.size(); ++c) {
        // The claim's text comes from the lesson and its truth from the run, both at index c.
        claims.push_back({{"text", l.claims[c].text}, {"holds", results.claims[c]}});
    }
    json["claims"] = std::move(claims);
    return json;
}

std::string lesson_text(const lesson::Lesson& l, const lesson::LessonResults& results) {
    // The title is underlined with as many "=" as it has characters in the string.
    std::string text = l.title + "\n" + std::string(l.title.size(), '=') + "\n";
    for (std::size_t s = 0; s < l.steps.size(); ++s) {
        const lesson::Step& step = l.steps[s];
        text += fmt::format("\nStep {} of {} ({})\n", s + 1, l.steps.size(),
                            lesson::view_name(step.action.view));
        text += lesson::filled_text(step.text, step, results.steps[s]) + "\n";
        if (step.question) {
            // The question and its choices may contain figures as well, so they pass through
            // filled_text with the same step and results.
            text +=
                "\nQuestion: " + lesson::filled_text(step.question->text, step, results.steps[s]) +
                "\n";
            for (std::size_t c = 0; c < step.question->choices.size(); ++c) {
                text += fmt::format(
                    "  {}) {}\n", c + 1,
                    lesson::filled_text(step.question->choices[c], step, results.steps[s]));
            }
            // Choices are stored from 0 and printed from 1, so a stored answer of 0 is shown as
            // "(answer: 1)", matching the first printed choice.
            text += fmt::format("  (answer: {})\n", step.question->answer + 1);
        }
    }
    if (!l.claims.empty()) {
        text += "\nWhat this lesson says, checked against the runs above:\n";
        for (std::size_t c = 0; c < l.claims.size(); ++c) {
            // A claim that fails is printed like the others and does not change the exit status.
            text += fmt::format("  [{}] {}\n", results.claims[c] ? "holds" : "does not hold",
                                l.claims[c].text);
        }
    }
    return text;
}

} // namespace

// The status tells whose problem it was: 2 for arguments and lesson files, 1 for a run that fails.
int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options;
    try {
        options = parse(args);
    } catch (const std::exception& e) {
        return cliCommon::usage_error(err, e.what(), kHelpCommand);
    }
    if (options.help) {
        out << kHelp;
        return 0;
    }
    if (options.list) {
        // The list is gathered first, so one lesson file that cannot be loaded gives an error
        // alone and not half a list.
        std::string text;
        try {
            // While this object lives, console lines from the core go to the error stream, which
            // leaves the output stream to the list itself.
            const consoleSink::Use console(err);
            for (const auto& file : lesson::lesson_files(lesson::lessons_folder())) {
                text += file.stem().string() + "\t" + lesson::load_lesson(file).title + "\n";
            }
        } catch (const std::exception& e) {
            err << "error: " << e.what() << "\n";
            return 2;
        }
        out << text;
        return 0;
    }
    std::optional<lesson::Lesson> lesson;
    try {
        // lesson_file throws InputError for an unknown name, which is answered with a pointer to
        // the help. A known file that fails to load gives a plain error; both end with status 2.
        lesson = lesson::load_lesson(lesson_file(*options.name));
    } catch (const InputError& e) {
        return cliCommon::usage_error(err, e.what(), kHelpCommand);
    } catch (const std::exception& e) {
        err << "error: " << e.what() << "\n";
        return 2;
    }
    std::string output;
    try {
        const consoleSink::Use console(err);
        const lesson::LessonResults results = lesson::run_lesson(*lesson);
        // Both formats are made inside the try, so an exception while filling in texts is reported
        // like one from the run.
        output = options.json ? lesson_json(*lesson, results).dump(2) + "\n"
                              : lesson_text(*lesson, results);
    } catch (const lesson::LessonError& e) {
        // A LessonError counts as a lesson that cannot be used and gives 2, while other exceptions
        // count as a failed run and give 1.
        err << "error: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "error: " << e.what() << "\n";
        return 1;
    }
    out << output;
    return 0;
}

} // namespace cliLesson
