/*
 * Follows lessons from JSON to finished text, with the shipped files as one subject and a small
 * in-memory lesson as the other. parse_lesson turns an object into a Lesson, step_state lays a
 * step's plan over its base, step_figures measures that plan, and filled_text and claim_holds read
 * the resulting figures. Names that don't fit are reported as a LessonError, some while parsing
 * and others only once a step's plan is made or measured, so the tests differ in which call they
 * wrap. Step indexes passed to the calls start at 0, while messages count steps from 1.
 */
#include "sim/lessons/lesson.h"
#include "sim/results/pathOutcomes.h"
#include "sim/runs/sweep.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Runs while the parameterized tests are being registered as well as inside the count test, so the
// lessons folder has to be found before any test starts.
std::vector<std::string> shipped_lessons() {
    std::vector<std::string> names;
    for (const auto& file : lesson::lesson_files(lesson::lessons_folder())) {
        // The stem drops the folder and the extension, which shipped() puts back when it loads the
        // lesson.
        names.push_back(file.stem().string());
    }
    return names;
}

lesson::Lesson shipped(const std::string& name) {
    return lesson::load_lesson(lesson::lessons_folder() / (name + ".json"));
}

// The tests below cover whatever files are found, so a lost lesson would only mean one test fewer;
// the exact count makes that a failure. Adding or removing a lesson means changing the number
// here.
TEST(Lessons, SixShipWithTheResources) {
    EXPECT_EQ(shipped_lessons().size(), 6U);
}

// The parameter is a lesson's file stem. It holds no state, so each lesson is loaded and run by
// its own test and a failure carries the lesson's name.
class ShippedLesson : public testing::TestWithParam<std::string> {};

// Every lesson reads, is short, runs every plan, has every figure its texts name and every
// claim it makes holds on the engine as it is now.
TEST_P(ShippedLesson, RunsAndEveryClaimHolds) {
    const lesson::Lesson l = shipped(GetParam());
    EXPECT_FALSE(l.title.empty());
    EXPECT_GE(l.steps.size(), 5U);
    EXPECT_LE(l.steps.size(), 8U);
    EXPECT_FALSE(l.claims.empty());

    const lesson::LessonResults results = lesson::run_lesson(l);
    // An assertion rather than an expectation, because the loop below indexes results.steps by the
    // lesson's step number and a shorter result would be read past its end.
    ASSERT_EQ(results.steps.size(), l.steps.size());
    // A figure without a value reads "never" or "none"; only a claim saying so allows that.
    std::vector<std::string> may_be_none;
    // The exemption goes by figure name over the whole lesson: one is_none claim lets a figure of
    // that name stay empty in whichever step has it.
    for (const lesson::Claim& claim : l.claims) {
        if (claim.op == "is_none") {
            may_be_none.push_back(claim.left);
        }
    }
    for (std::size_t s = 0; s < l.steps.size(); ++s) {
        SCOPED_TRACE("step " + std::to_string(s + 1));
        const lesson::Step& step = l.steps[s];
        for (const lesson::Figure& figure : step.figures) {
            // Stops here if the name is absent, since at() below would throw. A name that is
            // present with an empty value is a separate matter, judged by the next check.
            ASSERT_TRUE(results.steps[s].contains(figure.name)) << figure.name;
            const bool allowed =
                std::find(may_be_none.begin(), may_be_none.end(), figure.name) != may_be_none.end();
            EXPECT_TRUE(results.steps[s].at(figure.name).has_value() || allowed)
                << figure.name << " has no value";
        }
        // Filling replaces each {name} with its figure, so a brace left in the text is a
        // placeholder that was not filled or was badly closed.
        const std::string text = lesson::filled_text(step.text, step, results.steps[s]);
        EXPECT_EQ(text.find('{'), std::string::npos) << text;
        EXPECT_EQ(text.find('}'), std::string::npos) << text;
    }
    for (std::size_t c = 0; c < l.claims.size(); ++c) {
        EXPECT_TRUE(results.claims[c])
            << l.file << ": the claim \"" << l.claims[c].text << "\" does not hold";
    }
}

// Test names may hold only letters, digits and underscores, so a stem such as "a-b" becomes
// "La_b". Two stems that differ only in a dash and an underscore would give the same name, which
// the test library rejects.
INSTANTIATE_TEST_SUITE_P(Lessons, ShippedLesson, testing::ValuesIn(shipped_lessons()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return "L" + name;
                         });

// A small lesson whose second step the cases below break one member at a time.
json fixture() {
    // The cases reach into this object by position: figure 0 is count, 1 is rate and 2 is short.
    // Reordering the figures or steps would make them break a different member.
    return json::parse(R"({
      "title": "Fixture",
      "steps": [
        {"text": "Start.", "action": {"view": "cashflow_chart"}},
        {"text": "Of {count} windows, {rate} lasted.",
         "plan": {"settings": {"simulation_controls": {"retirement_withdraw_pct": 4.0}}},
         "action": {"view": "historical_windows", "window": 1966, "tab": "year_by_year"},
         "figures": [{"name": "count", "measure": "windows_count"},
                     {"name": "rate", "measure": "success_rate"},
                     {"name": "short", "measure": "years_until_short", "window": 1966}]}
      ],
      "claims": [{"text": "Most last.", "figure": "rate", "is": "greater", "than": 0}]
    })");
}

// The message a lesson object fails with, or "" when it is accepted.
std::string parse_error(const json& object) {
    // Only a LessonError becomes a message; another kind of exception leaves the helper and fails
    // the calling test.
    try {
        lesson::parse_lesson(object, "fixture", "fixture.json");
    } catch (const lesson::LessonError& e) {
        return e.what();
    }
    return "";
}

// Each case sets one value at a JSON pointer and expects the full message. A pointer to a missing
// member creates it, which is how "windw" and "figure" are added beside valid members. Pointers
// count from 0, so /steps/1 is reported as step 2; claims belong to the lesson as a whole, so
// their messages name no step.
TEST(Lessons, ATypoFailsNamingTheFileTheStepAndTheName) {
    struct Case {
        const char* what;
        json::json_pointer where;
        json value;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"measure", json::json_pointer("/steps/1/figures/1/measure"), "sucess_rate",
         "fixture.json, step 2: figure 'rate': unknown measure 'sucess_rate'"},
        {"view", json::json_pointer("/steps/1/action/view"), "historical_window",
         "fixture.json, step 2: unknown view 'historical_window'"},
        {"tab", json::json_pointer("/steps/1/action/tab"), "yearbyyear",
         "fixture.json, step 2: unknown historical windows tab 'yearbyyear'"},
        {"slider", json::json_pointer("/steps/1/action"),
         json{{"view", "explorer"}, {"slider", "fees"}},
         "fixture.json, step 2: unknown explorer slider 'fees'"},
        {"figure in the text", json::json_pointer("/steps/1/text"), "Of {cuont} windows.",
         "fixture.json, step 2: the text names unknown figure 'cuont'"},
        {"argument", json::json_pointer("/steps/1/figures/2/windw"), 1966,
         "fixture.json, step 2: figure 'short': the measure 'years_until_short' takes no "
         "'windw'"},
        {"step member", json::json_pointer("/steps/1/figure"), json::array(),
         "fixture.json, step 2: the step has an unknown member 'figure'"},
        {"claim figure", json::json_pointer("/claims/0/figure"), "rates",
         "fixture.json: claim 'Most last.': unknown figure 'rates'"},
        {"claim comparison", json::json_pointer("/claims/0/is"), "more",
         "fixture.json: claim 'Most last.': unknown comparison 'more'"},
    };
    // The untouched fixture has to parse first, otherwise a case's message could stem from
    // something other than its own change.
    ASSERT_EQ(parse_error(fixture()), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case keeps one case's change out of the next.
        json broken = fixture();
        broken[c.where] = c.value;
        EXPECT_EQ(parse_error(broken), c.message);
    }
    // A plan setting is checked as the step's plan is made.
    json setting = fixture();
    setting["steps"][1]["plan"]["settings"]["simulation_controls"] = {{"retirement_withdraw", 4}};
    // Parsing stands outside the try block, so the test also shows that an unknown setting gets
    // through parsing and is reported only by step_figures.
    const lesson::Lesson l = lesson::parse_lesson(setting, "fixture", "fixture.json");
    try {
        lesson::step_figures(l, 1);
        ADD_FAILURE() << "the unknown setting was accepted";
    } catch (const lesson::LessonError& e) {
        // Only the start of the message and the setting's name are fixed; the wording between them
        // may change freely.
        EXPECT_NE(std::string(e.what()).find("fixture.json, step 2: the plan's settings: "),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("retirement_withdraw"), std::string::npos);
    }
}

// The plan is laid over a copy: a step's overrides never reach the next step's plan, an
// example file is the base it names, and a step without a plan shows the one before it.
TEST(Lessons, PlansAreCopiesOfTheBaseWithTheStepsOverrides) {
    json object = fixture();
    object["steps"][0]["plan"] = {{"base", "retired_couple_pensions_rmds"},
                                  {"household", {{"DEFAULT_HUSBAND_AGE", 70}}}};
    // Without a plan of its own, step 2 has to show step 1's, including the age of 70 checked
    // below.
    object["steps"][1].erase("plan");
    // The third step names its own base, so it must start over: its husband is 55 again, not the
    // 70 laid over the example in step 1.
    object["steps"].push_back({{"text", "Default."},
                               {"plan", {{"base", "default"}}},
                               {"action", {{"view", "real_spending"}}}});
    const lesson::Lesson l = lesson::parse_lesson(object, "fixture", "fixture.json");
    const ApplicationState example = lesson::step_state(l, 0);
    EXPECT_EQ(example.husband.age, 70);
    EXPECT_EQ(example.wife.age, 74); // from the example file
    EXPECT_EQ(example.simulation_settings.years_to_simulate, 25);
    EXPECT_EQ(lesson::step_state(l, 1).husband.age, 70);
    const ApplicationState plain = lesson::step_state(l, 2);
    EXPECT_EQ(plain.husband.age, 55);
    EXPECT_EQ(plain.mode, "Advanced");
    // A figure's own overrides go over the step's plan and only for it.
    const ApplicationState with = lesson::step_state(
        l, 0, {{"settings", {{"simulation_settings", {{"years_to_simulate", 12}}}}}});
    EXPECT_EQ(with.simulation_settings.years_to_simulate, 12);
    EXPECT_EQ(with.husband.age, 70);
    // Asked again after the call with overrides: 25 rather than 12 shows that they were not kept
    // in the lesson.
    EXPECT_EQ(lesson::step_state(l, 0).simulation_settings.years_to_simulate, 25);

    json unknown = fixture();
    unknown["steps"][1]["plan"]["base"] = "retired_coupel";
    try {
        // Parsing and plan making share the try block, so either may report the unknown base.
        lesson::step_state(lesson::parse_lesson(unknown, "fixture", "fixture.json"), 1);
        ADD_FAILURE() << "the unknown base was accepted";
    } catch (const lesson::LessonError& e) {
        EXPECT_NE(std::string(e.what()).find("fixture.json, step 2: unknown plan base "
                                             "'retired_coupel'"),
                  std::string::npos)
            << e.what();
    }
}

// The figures are the engine's own answers for the step's plan, not numbers of their own.
TEST(Lessons, FiguresAreTheEnginesAnswersForTheStepsPlan) {
    json object = fixture();
    // The "at" values go over the step's plan for this figure alone, so rate keeps the plan's 4.0
    // percent while cell is measured at 5.5.
    object["steps"][1]["figures"].push_back(
        {{"name", "cell"}, {"measure", "map_success_rate"}, {"at", {{"withdrawal_pct", 5.5}}}});
    object["steps"][1]["figures"].push_back({{"name", "worst"}, {"measure", "worst_window"}});
    // The order of "of" matters: the difference is the first figure minus the second, here rate
    // minus cell.
    object["steps"][1]["figures"].push_back(
        {{"name", "gap"}, {"measure", "difference"}, {"of", {"rate", "cell"}}});
    const lesson::Lesson l = lesson::parse_lesson(object, "fixture", "fixture.json");
    const lesson::Figures figures = lesson::step_figures(l, 1);

    const ApplicationState plan = lesson::step_state(l, 1);
    const sweep::Market history{.historical = true};
    // The expected value comes from running the engine on the same plan and the same historical
    // market, so the test holds when the engine's results change, as long as both routes agree.
    EXPECT_DOUBLE_EQ(*figures.at("rate"), sweep::run_cell(plan, history).success_rate);
    const sweep::Cell cell =
        sweep::run_cell(sweep::with_param(plan, sweep::Param::withdrawal_pct, 5.5), history);
    EXPECT_DOUBLE_EQ(*figures.at("cell"), cell.success_rate);
    EXPECT_DOUBLE_EQ(*figures.at("gap"), *figures.at("rate") - *figures.at("cell"));
    // A lower bound instead of an exact count, so a longer history does not break the test.
    EXPECT_GT(*figures.at("count"), 100.0);
    // The worst window ran short, and the 1966 window's shortfall is in its years.
    ASSERT_TRUE(figures.at("short").has_value());
    EXPECT_GT(*figures.at("short"), 0.0);
    EXPECT_LE(*figures.at("short"), plan.simulation_settings.years_to_simulate);
    EXPECT_GE(*figures.at("worst"), 1871.0);

    // Asking about a window history does not have fails naming the step and figure.
    json missing = fixture();
    // Index 2 is the short figure, the one in the fixture that asks for a particular window.
    missing["steps"][1]["figures"][2]["window"] = 2200;
    try {
        lesson::step_figures(lesson::parse_lesson(missing, "fixture", "fixture.json"), 1);
        ADD_FAILURE() << "a window of 2200 was found";
    } catch (const lesson::LessonError& e) {
        EXPECT_STREQ(e.what(), "fixture.json, step 2: figure 'short': no historical window "
                               "starts in 2200");
    }
}

// A claim compares its left figure with the right figure multiplied by times, or with value when
// no right figure is given. An empty figure on either side makes a comparison false, whichever way
// it points.
TEST(Lessons, ClaimsCompareFiguresAndAMissingValueSatisfiesOnlyIsNone) {
    // The figure "none" is present but empty, which is not the same as a name the figures lack.
    const lesson::Figures figures = {{"a", 10.0}, {"b", 4.0}, {"none", std::nullopt}};
    struct Case {
        lesson::Claim claim;
        bool holds;
    };
    const auto claim = [](const char* left, const char* op, std::optional<std::string> right,
                          double value = 0.0, double times = 1.0) {
        return lesson::Claim{"", left, op, std::move(right), value, times};
    };
    // Equal values separate the strict comparisons from the others: b is 4, so "less than 4" fails
    // and "at most 4" holds, just as a against 2.5 times b does at 10.
    const std::vector<Case> cases = {
        {claim("a", "greater", "b"), true},
        {claim("a", "greater", "b", 0.0, 2.5), false}, // 10 > 4 x 2.5 is false
        {claim("a", "at_least", "b", 0.0, 2.5), true},
        {claim("b", "less", std::nullopt, 4.0), false},
        {claim("b", "at_most", std::nullopt, 4.0), true},
        {claim("none", "less", "a"), false},
        {claim("a", "greater", "none"), false},
        {claim("none", "is_none", std::nullopt), true},
        {claim("a", "is_none", std::nullopt), false},
        {claim("a", "is_some", std::nullopt), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.claim.left + " " + c.claim.op);
        EXPECT_EQ(lesson::claim_holds(c.claim, figures), c.holds);
    }
}

// The figures are written by hand, so no engine run is involved. The text uses rate twice to show
// that a repeated placeholder is filled each time; 95.87 rounds to 95.9, and an empty figure
// counted in years reads "never".
TEST(Lessons, TextsReadTheFiguresInTheirFormats) {
    json object = fixture();
    object["steps"][1]["text"] = "{count} windows, {rate} lasted, short after {short}; {rate}.";
    const lesson::Lesson l = lesson::parse_lesson(object, "fixture", "fixture.json");
    const lesson::Figures figures = {{"count", 121.0}, {"rate", 95.87}, {"short", std::nullopt}};
    EXPECT_EQ(lesson::filled_text(l.steps[1].text, l.steps[1], figures),
              "121 windows, 95.9 % lasted, short after never; 95.9 %.");
    // The sign goes before the dollar sign and cents are rounded away; exactly one year takes the
    // singular.
    EXPECT_EQ(lesson::format_value(-1234567.4, lesson::Format::dollars), "-$1,234,567");
    EXPECT_EQ(lesson::format_value(1.0, lesson::Format::years), "1 year");
}

} // namespace
