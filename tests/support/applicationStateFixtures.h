/*
 * Gives tests a complete application state and the means to check and isolate it. A fixed set of
 * market figures feeds the default state builder, two comparison helpers check people and
 * portfolios field by field, and a scope guard redirects the home folder. The guard changes the
 * environment of the whole process, so it has to be alive around the code that looks up HOME.
 */
#pragma once

#include "sim/config/applicationState.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unistd.h>

// The "25_year_data" market dataset as the market data file holds it (percent).
inline nlohmann::ordered_json test_market_dataset() {
    return {{"eq_mean", 7.98}, {"bd_mean", 3.93}, {"cs_mean", 2.0},
            {"re_mean", 2.0},  {"eq_std", 22.0},  {"bd_std", 6.0},
            {"cs_std", 0.2},   {"re_std", 0.2},   {"inflation", 2.8}};
}

// The market figures come from the fixed set above, not from a data file, so editing that file
// does not shift the state's market figures.
inline ApplicationState test_application_state() {
    return default_application_state(test_market_dataset());
}

// Compares exactly, without tolerance, which suits values that were stored and read back. The
// checks are non-fatal, so one call reports each differing field. A field added to Person needs a
// line here, or a difference in it passes unnoticed.
inline void expect_same_person(const Person& actual, const Person& expected) {
    EXPECT_EQ(actual.age, expected.age);
    EXPECT_EQ(actual.retire_age, expected.retire_age);
    EXPECT_EQ(actual.income, expected.income);
    EXPECT_EQ(actual.ss, expected.ss);
    EXPECT_EQ(actual.ss_age, expected.ss_age);
    EXPECT_EQ(actual.pension, expected.pension);
    EXPECT_EQ(actual.pension_age, expected.pension_age);
    EXPECT_EQ(actual.annuity, expected.annuity);
    EXPECT_EQ(actual.annuity_age, expected.annuity_age);
    EXPECT_EQ(actual.annual_401k_contribution, expected.annual_401k_contribution);
    EXPECT_EQ(actual.annual_employer_match, expected.annual_employer_match);
    EXPECT_EQ(actual.pension_inflation_adjustment_pct, expected.pension_inflation_adjustment_pct);
    EXPECT_EQ(actual.roth_401k_pct, expected.roth_401k_pct);
}

// Exact and non-fatal like the comparison of people; the Roth holdings are checked as well.
inline void expect_same_portfolio(const Portfolio& actual, const Portfolio& expected) {
    EXPECT_EQ(actual.equity_pre, expected.equity_pre);
    EXPECT_EQ(actual.equity_post, expected.equity_post);
    EXPECT_EQ(actual.bond_pre, expected.bond_pre);
    EXPECT_EQ(actual.bond_post, expected.bond_post);
    EXPECT_EQ(actual.cash_pre, expected.cash_pre);
    EXPECT_EQ(actual.cash_post, expected.cash_post);
    EXPECT_EQ(actual.real_estate, expected.real_estate);
    EXPECT_EQ(actual.equity_roth, expected.equity_roth);
    EXPECT_EQ(actual.bond_roth, expected.bond_roth);
    EXPECT_EQ(actual.cash_roth, expected.cash_roth);
}

// Points $HOME at a fresh temporary folder for the life of the object, so that nothing touches
// the real Desktop; the folder is removed and $HOME restored afterwards.
class ScopedTemporaryHome {
public:
    // The process id keeps test processes that run side by side apart. Two live objects with the
    // same name in one process would share a folder, and the second would empty it.
    explicit ScopedTemporaryHome(const std::string& name)
        : folder_(std::filesystem::temp_directory_path() /
                  ("pelmora-" + name + "-" + std::to_string(getpid()))) {
        // The value is copied because setenv may invalidate the pointer from getenv. An unset HOME
        // leaves previous_ empty, which the destructor tells apart from a HOME set to an empty
        // string.
        if (const char* home = std::getenv("HOME")) {
            previous_ = home;
        }
        // Clears what an earlier process with the same id may have left, so that the folder starts
        // empty.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        setenv("HOME", folder_.c_str(), 1);
    }
    ~ScopedTemporaryHome() {
        if (previous_) {
            setenv("HOME", previous_->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        // With an error code remove_all reports a failure instead of throwing; an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // A copy would restore HOME and delete the folder a second time.
    ScopedTemporaryHome(const ScopedTemporaryHome&) = delete;
    ScopedTemporaryHome& operator=(const ScopedTemporaryHome&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::optional<std::string> previous_;
};
