#pragma once

#include <list>
#include <optional>
#include <string>
#include <vector>

// One dated yearly household expense in start-year dollars. A row the expenses editor has just
// added has no start year and no cost yet; such an entry never counts.
struct ExpenseEntry {
    std::optional<int> start_year;
    std::optional<int> end_year; // inclusive; none means the expense goes on for ever
    std::optional<double> cost;
    std::string comment;

    bool operator==(const ExpenseEntry&) const = default;
};

// The household's ordered list of dated expenses. Entries live in a list so that an editor row
// can hold on to its entry while other rows are added or removed.
class DynamicExpenses {
public:
    std::list<ExpenseEntry> expenses;

    void add_expense(int start_year, double cost, std::optional<int> end_year = std::nullopt,
                     std::string comment = "");
    // Fails with std::out_of_range "Expense index out of range"; negative indexes never count
    // from the end.
    void remove_expense(long index);
    // Sets each key whose argument is given; absent arguments leave their key unchanged.
    void update_expense(long index, std::optional<int> start_year = std::nullopt,
                        std::optional<double> cost = std::nullopt,
                        std::optional<int> end_year = std::nullopt,
                        std::optional<std::string> comment = std::nullopt);
    std::vector<ExpenseEntry> get_expenses() const;
    // Summed cost of the entries in force in a calendar year, in list order.
    double get_total_expense_for_year(int year) const;

private:
    std::list<ExpenseEntry>::iterator entry_at(long index);
};
