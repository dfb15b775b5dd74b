// The recorded results of the command-line runner, one file per run under tests/golden: the
// default household and every example file in each run type, and the portfolio run with sampled
// paths and with historical windows. Each run is repeated and its JSON compared number by number
// with the recording, so that a change anywhere in the engine shows up as the series and year it
// moved. Setting PELMORA_WRITE_GOLDENS=1 records the files afresh instead of comparing.

#include "cli/cliRunner.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Numbers agree when they differ by at most this share of the larger one ...
constexpr double kRelativeTolerance = 1e-9;
// ... or, for values near zero, by at most this much (dollars, percent or years).
constexpr double kAbsoluteTolerance = 1e-9;

const fs::path kSource = PELMORA_SOURCE_DIR;
const fs::path kGoldenFolder = kSource / "tests" / "golden";

struct Input {
    const char* name;
    const char* scenario; // under exampleFiles; null for the default household
};
constexpr Input kInputs[] = {
    {"default", nullptr},
    {"default_couple", "default_couple.json"},
    {"retired_couple", "retired_couple_pensions_rmds.json"},
    {"single_early_retiree", "single_early_retiree.json"},
    {"young_saver", "young_saver.json"},
};

// Every run starts in 2026, so that the recordings do not depend on the calendar.
struct Style {
    const char* name;
    const char* run;
    const char* state; // under tests/golden/states
};
constexpr Style kStyles[] = {
    {"portfolio", "portfolio", "start_2026.json"},
    {"cashflow", "cashflow", "start_2026.json"},
    {"summary", "summary", "start_2026.json"},
    {"operating_balance", "operating_balance", "start_2026.json"},
    {"portfolio_sampled", "portfolio", "sampled_1000.json"},
    {"portfolio_historical", "portfolio", "historical_windows.json"},
};

struct GoldenCase {
    std::string name;
    std::vector<std::string> args;
};

std::vector<GoldenCase> golden_cases() {
    std::vector<GoldenCase> cases;
    for (const Input& input : kInputs) {
        for (const Style& style : kStyles) {
            GoldenCase c{std::string(input.name) + "__" + style.name, {}};
            if (input.scenario != nullptr) {
                c.args = {"--scenario", (kSource / "exampleFiles" / input.scenario).string()};
            }
            c.args.insert(c.args.end(),
                          {"--state", (kGoldenFolder / "states" / style.state).string(), "--run",
                           style.run, "--seed", "1", "--json"});
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

bool numbers_agree(double actual, double expected) {
    const double difference = std::fabs(actual - expected);
    return difference <= kAbsoluteTolerance ||
           difference <= kRelativeTolerance * std::max(std::fabs(actual), std::fabs(expected));
}

// Every difference between two JSON values, one line each, named by its JSON pointer. Numbers
// compare within the tolerances; everything else (keys, lengths, strings, flags, null) exactly.
void collect_differences(const json& actual, const json& expected, const std::string& where,
                         std::vector<std::string>& differences) {
    constexpr std::size_t kMaxReported = 20;
    if (differences.size() >= kMaxReported) {
        return;
    }
    if (actual.is_number() && expected.is_number()) {
        const double a = actual.get<double>();
        const double e = expected.get<double>();
        if (!numbers_agree(a, e)) {
            std::ostringstream line;
            line.precision(17);
            line << where << ": calculated " << a << ", recorded " << e;
            differences.push_back(line.str());
        }
        return;
    }
    if (actual.type() != expected.type()) {
        differences.push_back(where + ": calculated " + actual.dump() + ", recorded " +
                              expected.dump());
        return;
    }
    if (actual.is_object()) {
        for (const auto& [key, value] : expected.items()) {
            if (!actual.contains(key)) {
                differences.push_back(where + "/" + key + ": missing");
            } else {
                collect_differences(actual.at(key), value, where + "/" + key, differences);
            }
        }
        for (const auto& [key, value] : actual.items()) {
            if (!expected.contains(key)) {
                differences.push_back(where + "/" + key + ": not recorded");
            }
        }
    } else if (actual.is_array()) {
        if (actual.size() != expected.size()) {
            differences.push_back(where + ": " + std::to_string(actual.size()) +
                                  " entries, recorded " + std::to_string(expected.size()));
            return;
        }
        for (std::size_t i = 0; i < actual.size(); ++i) {
            collect_differences(actual[i], expected[i], where + "/" + std::to_string(i),
                                differences);
        }
    } else if (actual != expected) {
        differences.push_back(where + ": calculated " + actual.dump() + ", recorded " +
                              expected.dump());
    }
}

json run_cli_json(const GoldenCase& c) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_cli(c.args, out, err);
    EXPECT_EQ(status, 0) << c.name << ": " << err.str();
    return json::parse(out.str());
}

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, RunRepeatsItsRecordedNumbers) {
    const GoldenCase& c = GetParam();
    const fs::path file = kGoldenFolder / (c.name + ".json");
    const json actual = run_cli_json(c);
    const char* write = std::getenv("PELMORA_WRITE_GOLDENS");
    if (write != nullptr && std::string(write) == "1") {
        std::ofstream(file) << actual.dump(1) << "\n";
        GTEST_SKIP() << "recorded " << file;
    }
    std::ifstream in(file);
    ASSERT_TRUE(in) << "no recording at " << file;
    const json expected = json::parse(in);
    std::vector<std::string> differences;
    collect_differences(actual, expected, "", differences);
    std::string report;
    for (const std::string& line : differences) {
        report += line + "\n";
    }
    EXPECT_TRUE(differences.empty()) << c.name << " differs from its recording:\n" << report;
}

INSTANTIATE_TEST_SUITE_P(Cli, Golden, testing::ValuesIn(golden_cases()),
                         [](const testing::TestParamInfo<GoldenCase>& param_info) {
                             return param_info.param.name;
                         });

// The comparison itself: a change in any number beyond the tolerance, in a flag, a string or a
// series length is reported; rounding noise is not.
TEST(GoldenComparison, ReportsRealChangesOnly) {
    const json recorded = json::parse(
        R"({"paths": 3, "rate": 12.5, "zero": 0.0, "flags": [true, false], "run": "portfolio",
            "series": [100000.0, 250000.5], "window": null})");
    struct Case {
        const char* name;
        const char* pointer;
        json value;
        bool reported;
    };
    const Case cases[] = {
        {"rounding noise in a large value", "/series/1", 250000.5 * (1 + 1e-12), false},
        {"noise around zero", "/zero", 1e-12, false},
        {"a cent in a large value", "/series/1", 250000.51, true},
        {"relative change above tolerance", "/rate", 12.5 * (1 + 1e-8), true},
        {"a flag", "/flags/1", true, true},
        {"a string", "/run", "cashflow", true},
        {"null turned into a number", "/window", 1950, true},
        {"a whole number", "/paths", 4, true},
        {"a series one longer", "/series", json::array({100000.0, 250000.5, 1.0}), true},
    };
    for (const Case& c : cases) {
        json actual = recorded;
        actual[json::json_pointer(c.pointer)] = c.value;
        std::vector<std::string> differences;
        collect_differences(actual, recorded, "", differences);
        EXPECT_EQ(!differences.empty(), c.reported) << c.name;
    }
    json missing = recorded;
    missing.erase("rate");
    std::vector<std::string> differences;
    collect_differences(missing, recorded, "", differences);
    EXPECT_EQ(differences, std::vector<std::string>{"/rate: missing"});
}

} // namespace
