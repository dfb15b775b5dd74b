#pragma once

#include "sim/config/settings.h"

#include <span>
#include <string_view>

class Simulation;
struct RunContext;
struct PathContext;
struct PortfolioState;
struct Person;

// The retirement withdrawal rules, each one row of the table in withdrawalRules.cpp: its mode,
// the text of its setting (retirement_withdraw_mode) and editor entry, what it reads, its amount
// function, and the parameters an editor shows for it.

// The retirement withdrawal mode, read from its setting once per run (RunContext::withdraw_mode).
enum class WithdrawalMode {
    none, // "Off", or any text that names no rule: only the RMDs
    percentage,
    percentage_inflation,
    fixed_dollars,
    fixed_dollars_inflation,
    guardrails,
    variable_percentage,
    floor_ceiling,
    cape_based,
    rule95,
};

// What an amount function reads about the year. `liquid` is the liquid holdings before the year's
// RMDs; `rmd_total` the RMDs taken this year, which a rule that adapts decides before (0 then).
struct WithdrawalInputs {
    const Simulation& sim_config;
    const RunContext& run;
    const PathContext& path;
    const PortfolioState& h_port;
    const PortfolioState& w_port;
    const Person& husband;
    double liquid;
    double rmd_total;
    int year;
};

struct WithdrawalRule {
    WithdrawalMode mode;
    std::string_view text;
    // The amount is set from retirement_withdraw_pct (the rate) or retirement_withdraw_dollars.
    bool uses_rate;
    bool uses_dollars;
    // The amount follows the path's holdings and last withdrawals (PathContext::StrategyState)
    // and is set before the year's RMDs; the other rules fix a base in the path's first
    // withdrawal year (PathContext::_ret_withdraw_base_dollars) and are set after the RMDs.
    bool adapts;
    // The year's withdrawal before RMDs, in that year's money (the RMDs still take what is due).
    double (*amount)(const WithdrawalInputs&);
};

// One parameter an editor shows for a rule: exactly one of `decimal` and `whole` is set. The
// least value an editor stores is the setting's (least_stored_value in
// sim/config/applicationState.h).
struct RuleParameter {
    WithdrawalMode mode;
    const char* key;
    const char* label;
    double SimulationControls::*decimal;
    int SimulationControls::*whole;
    const char* tooltip;
};

// The rules in the order an editor offers them, "Off" first.
std::span<const WithdrawalRule> withdrawal_rules();
const WithdrawalRule& withdrawal_rule(WithdrawalMode mode);
// The rule a setting's text names; WithdrawalMode::none for a text that names none.
WithdrawalMode withdrawal_mode_of(std::string_view text);
// The texts of the rules, in the table's order.
std::span<const std::string_view> withdrawal_mode_texts();
// The parameters of the rules that have any, rule by rule in the table's order.
std::span<const RuleParameter> rule_parameters();

// True for the modes whose amount is set from retirement_withdraw_pct or
// retirement_withdraw_dollars; false for a text that names no rule.
bool withdrawal_mode_uses_rate(std::string_view text);
bool withdrawal_mode_uses_dollars(std::string_view text);

// The price level of simulation year `year`, counted from year 0 (1 in year 0). Outside window
// inflation the factor is a power, which is not bit-identical to the cumulative factors.
double withdrawal_inflation_factor(const Simulation& sim_config, const RunContext& run,
                                   const PathContext& path, int year);
