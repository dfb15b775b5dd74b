/*
 * Keeps dated yearly expenses in a list and sums those in force in a given year. Removing and
 * updating find their entry through entry_at, which refuses a bad position before anything
 * changes.
 */
#include "dataClasses/dynamicExpenses.h"

#include <iterator>
#include <stdexcept>

void DynamicExpenses::add_expense(int start_year, double cost, std::optional<int> end_year,
                                  std::string comment) {
    expenses.push_back(ExpenseEntry{start_year, end_year, cost, std::move(comment)});
}

std::list<ExpenseEntry>::iterator DynamicExpenses::entry_at(long index) {
    if (index < 0 || index >= static_cast<long>(expenses.size())) {
        throw std::out_of_range("Expense index out of range");
    }
    return std::next(expenses.begin(), index);
}

void DynamicExpenses::remove_expense(long index) {
    expenses.erase(entry_at(index));
}

// An absent argument means unchanged, so an end year, once set, cannot be cleared through this
// method.
void DynamicExpenses::update_expense(long index, std::optional<int> start_year,
                                     std::optional<double> cost, std::optional<int> end_year,
                                     std::optional<std::string> comment) {
    ExpenseEntry& entry = *entry_at(index);
    if (start_year) {
        entry.start_year = start_year;
    }
    if (cost) {
        entry.cost = cost;
    }
    if (end_year) {
        entry.end_year = end_year;
    }
    if (comment) {
        entry.comment = std::move(*comment);
    }
}

std::vector<ExpenseEntry> DynamicExpenses::get_expenses() const {
    return {expenses.begin(), expenses.end()};
}

double DynamicExpenses::get_total_expense_for_year(int year) const {
    double total = 0.0;
    for (const ExpenseEntry& entry : expenses) {
        if (!entry.start_year || !entry.cost) {
            continue;
        }
        // Both ends count: an expense from 2030 to 2032 is added in 2030, 2031 and 2032, and one
        // without an end year from 2030 on.
        if (*entry.start_year <= year && (!entry.end_year || year <= *entry.end_year)) {
            total += *entry.cost;
        }
    }
    return total;
}
