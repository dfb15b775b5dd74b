/*
 * Supplies a couple, one portfolio for each and an expense list as a starting point for tests.
 * People and holdings come from the application's default constants, so a changed default reaches
 * the tests that use them. The members are public and not constant, so a test can adjust its own
 * object.
 */
#pragma once

#include "dataClasses/dynamicExpenses.h"
#include "dataClasses/person.h"
#include "dataClasses/portfolio.h"
#include "utils/constants.h"

// The default couple and their holdings, with the start-up expense list of the application.
struct TestHousehold {
    // The arguments go by position and are plain numbers, so a swapped pair would still compile.
    // Nothing is passed for roth_401k_pct, which stays at Person's own default.
    Person husband{
        constants::DEFAULT_HUSBAND_AGE,         constants::DEFAULT_HUSBAND_RETIRE,
        constants::DEFAULT_HUSBAND_INCOME,      constants::DEFAULT_HUSBAND_SOC,
        constants::DEFAULT_HUSBAND_SOC_AGE,     constants::DEFAULT_HUSBAND_PENSION,
        constants::DEFAULT_HUSBAND_PENSION_AGE, constants::DEFAULT_HUSBAND_ANNUITY,
        constants::DEFAULT_HUSBAND_ANNUITY_AGE, constants::DEFAULT_HUSBAND_401K_CONTRIB,
        constants::DEFAULT_HUSBAND_401K_MATCH,  constants::DEFAULT_HUSBAND_PENSION_INFLATION_ADJ};
    Person wife{constants::DEFAULT_WIFE_AGE,         constants::DEFAULT_WIFE_RETIRE,
                constants::DEFAULT_WIFE_INCOME,      constants::DEFAULT_WIFE_SOC,
                constants::DEFAULT_WIFE_SOC_AGE,     constants::DEFAULT_WIFE_PENSION,
                constants::DEFAULT_WIFE_PENSION_AGE, constants::DEFAULT_WIFE_ANNUITY,
                constants::DEFAULT_WIFE_ANNUITY_AGE, constants::DEFAULT_WIFE_401K_CONTRIB,
                constants::DEFAULT_WIFE_401K_MATCH,  constants::DEFAULT_WIFE_PENSION_INFLATION_ADJ};
    // By position: pre-tax and after-tax equity, bonds and cash, then real estate. The Roth
    // holdings are left at Portfolio's defaults.
    Portfolio husband_portfolio{constants::DEFAULT_EQUITY_PRE_H, constants::DEFAULT_EQUITY_POST_H,
                                constants::DEFAULT_BOND_PRE_H,   constants::DEFAULT_BOND_POST_H,
                                constants::DEFAULT_CASH_PRE_H,   constants::DEFAULT_CASH_POST_H,
                                constants::DEFAULT_REAL_ESTATE_H};
    Portfolio wife_portfolio{constants::DEFAULT_EQUITY_PRE_W, constants::DEFAULT_EQUITY_POST_W,
                             constants::DEFAULT_BOND_PRE_W,   constants::DEFAULT_BOND_POST_W,
                             constants::DEFAULT_CASH_PRE_W,   constants::DEFAULT_CASH_POST_W,
                             constants::DEFAULT_REAL_ESTATE_W};
    DynamicExpenses expenses;

    TestHousehold() {
        // The nullopt stands where the next entry has 2030: this expense has no end year.
        expenses.add_expense(2026, 75000.0, std::nullopt, "Initial yearly expense");
        expenses.add_expense(2026, 5000.0, 2030, "Car or something");
    }
};
