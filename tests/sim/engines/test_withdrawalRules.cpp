#include "sim/config/applicationState.h"
#include "sim/engines/withdrawalRules.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The retirement page binds each parameter's entry to its member and names the entry after its
// key; a row whose key and member disagree would edit one setting under another's name.
TEST(RuleParameters, EachKeyIsTheStoredKeyOfItsMember) {
    for (const RuleParameter& parameter : rule_parameters()) {
        SCOPED_TRACE(parameter.key);
        SimulationControls controls;
        if (parameter.decimal != nullptr) {
            controls.*parameter.decimal = 1234.5;
            EXPECT_EQ(to_json(controls)[parameter.key], 1234.5);
        } else {
            controls.*parameter.whole = 1234;
            EXPECT_EQ(to_json(controls)[parameter.key], 1234);
        }
    }
}

// Each text names its own rule, so reading a saved mode back gives the mode it was saved from;
// a text that names no rule withdraws only the RMDs.
TEST(WithdrawalRules, EachTextReadsBackAsItsMode) {
    for (const WithdrawalRule& rule : withdrawal_rules()) {
        EXPECT_EQ(withdrawal_mode_of(rule.text), rule.mode) << rule.text;
        EXPECT_EQ(&withdrawal_rule(rule.mode), &rule) << rule.text;
    }
    for (const char* unnamed : {"None", "", "percentage", "Percentage+Inflation"}) {
        EXPECT_EQ(withdrawal_mode_of(unnamed), WithdrawalMode::none) << unnamed;
        EXPECT_FALSE(withdrawal_mode_uses_rate(unnamed)) << unnamed;
        EXPECT_FALSE(withdrawal_mode_uses_dollars(unnamed)) << unnamed;
    }
}

} // namespace
