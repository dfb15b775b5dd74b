#pragma once

#include "dataClasses/person.h"
#include "dataClasses/portfolio.h"

#include <optional>

// The persons and holdings of a run: the second person and her holdings only while the second
// person is enabled. A run works on copies of its own, as the year loop writes the persons'
// run-time Social Security start age.
struct RunCopies {
    Person husband;
    std::optional<Person> wife;
    Portfolio husband_portfolio;
    std::optional<Portfolio> wife_portfolio;

    Person* wife_or_null() { return wife ? &*wife : nullptr; }
    const Person* wife_or_null() const { return wife ? &*wife : nullptr; }
    const Portfolio* wife_portfolio_or_null() const {
        return wife_portfolio ? &*wife_portfolio : nullptr;
    }
};
