/*
 * Runs the lesson command through cli() and checks its exit status, output and error text. The
 * expected output is mostly built by calling the lesson functions directly on the same files, so
 * the tests follow the lessons when their texts or figures change. A few literal names and titles
 * tie them to the real lesson files.
 */
#include "sim/lessons/lesson.h"
#include "support/cliRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

// One line a lesson: its name, a tab and its title, in the order of the files.
TEST(CliLesson, ListNamesEveryLessonWithItsTitle) {
    const CliRun run = cli({"lesson", "--list"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string expected;
    // The order of lesson_files is the expected order of the output, and the file name without its
    // extension is the lesson's name.
    for (const auto& file : lesson::lesson_files(lesson::lessons_folder())) {
        expected += file.stem().string() + "\t" + lesson::load_lesson(file).title + "\n";
    }
    EXPECT_EQ(run.out, expected);
    // rfind from position 0 tests for a beginning. It also keeps the test from passing on an empty
    // folder, where both texts above would be empty and equal.
    EXPECT_EQ(run.out.rfind("1-first-plan\tYour first plan\n", 0), 0U) << run.out;
}

// The JSON object holds the name, the title, each step's filled text with its figures, and each
// claim with its verdict; the figures are those of the lesson's own runs.
TEST(CliLesson, JsonGivesStepsFiguresAndClaims) {
    const CliRun run = cli({"lesson", "1-first-plan", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    const lesson::Lesson l = lesson::load_lesson(lesson::lessons_folder() / "1-first-plan.json");
    // The lesson is run a second time here, apart from the command's run, so the comparisons below
    // rely on a lesson giving the same figures on every run.
    const lesson::LessonResults results = lesson::run_lesson(l);
    EXPECT_EQ(json.at("name"), "1-first-plan");
    EXPECT_EQ(json.at("title"), l.title);
    ASSERT_EQ(json.at("steps").size(), l.steps.size());
    for (std::size_t s = 0; s < l.steps.size(); ++s) {
        const nlohmann::json& step = json.at("steps")[s];
        EXPECT_EQ(step.at("text"),
                  lesson::filled_text(l.steps[s].text, l.steps[s], results.steps[s]));
        // With equal sizes and each expected name looked up by at(), which throws on a missing
        // one, the JSON can hold no extra figure either.
        ASSERT_EQ(step.at("figures").size(), l.steps[s].figures.size());
        for (const lesson::Figure& figure : l.steps[s].figures) {
            const lesson::Value& value = results.steps[s].at(figure.name);
            // A figure may have no value. It must then still be in the JSON under its name, as
            // null.
            if (value) {
                EXPECT_DOUBLE_EQ(step.at("figures").at(figure.name).get<double>(), *value);
            } else {
                EXPECT_TRUE(step.at("figures").at(figure.name).is_null());
            }
        }
    }
    ASSERT_EQ(json.at("claims").size(), l.claims.size());
    for (std::size_t c = 0; c < l.claims.size(); ++c) {
        EXPECT_EQ(json.at("claims")[c].at("text"), l.claims[c].text);
        EXPECT_EQ(json.at("claims")[c].at("holds"), results.claims[c]);
    }
    // The text form tells the same lesson.
    const CliRun text = cli({"lesson", "1-first-plan"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The first step's text has to appear in the text form exactly as in the JSON, without line
    // breaks put into it.
    EXPECT_NE(text.out.find(json.at("steps")[0].at("text").get<std::string>()), std::string::npos);
}

TEST(CliLesson, UnknownLessonsAndBadArgumentsExitWithStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The first message stops after the first lesson's name, so lessons can be added behind it
    // without touching this case. The others cover no name, a name next to --list, two names, an
    // unknown option, and --json together with --list.
    const std::vector<Case> cases = {
        {{"lesson", "first-plan"},
         "error: unknown lesson 'first-plan'; the lessons are: "
         "1-first-plan, "},
        {{"lesson"}, "error: give a lesson name or --list"},
        {{"lesson", "--list", "1-first-plan"}, "error: --list takes no lesson name"},
        {{"lesson", "1-first-plan", "2-order-of-returns"}, "error: give one lesson name"},
        {{"lesson", "1-first-plan", "--pdf"}, "error: unknown argument '--pdf'"},
        {{"lesson", "--list", "--json"}, "error: --json prints one lesson"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        expect_usage_error(cli(c.args), c.message, "pelmora-cli lesson --help");
    }
}

} // namespace
