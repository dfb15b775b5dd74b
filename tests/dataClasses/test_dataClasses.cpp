/*
 * Checks the list of dated expenses and the portfolio's buckets on their own, with figures small
 * enough to add by hand. The expense tests mostly start from the same two entries, built afresh
 * for each test, then change the list and look at year totals or at copies of the entries. The
 * portfolio tests fill the buckets with 1 to 7, so that each sum shows which buckets went into it.
 */
#include "dataClasses/dynamicExpenses.h"
#include "dataClasses/portfolioState.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

namespace {

// The first entry has no end year and goes on for good; the second stops after 2030. Every call
// builds a new list, so a test can also use it as the untouched original to compare with.
DynamicExpenses two_entries() {
    DynamicExpenses list;
    list.add_expense(2026, 75000.0);
    list.add_expense(2026, 5000.0, 2030, "car");
    return list;
}

TEST(DynamicExpenses, YearTotalsFollowStartAndInclusiveEndYears) {
    const DynamicExpenses list = two_entries();
    struct Case {
        int year;
        double total;
    };
    // The years sit on both sides of each edge: 2026 and 2030 count both entries (75000 + 5000),
    // 2031 has lost the car, and 2100 still has the open-ended entry.
    for (const Case c : {Case{2025, 0.0}, Case{2026, 80000.0}, Case{2030, 80000.0},
                         Case{2031, 75000.0}, Case{2100, 75000.0}}) {
        EXPECT_EQ(list.get_total_expense_for_year(c.year), c.total) << c.year;
    }
}

TEST(DynamicExpenses, EntriesThatCanNeverCountAddNothing) {
    DynamicExpenses list;
    list.add_expense(2030, 1000.0, 2028);    // ends before it starts
    list.expenses.push_back(ExpenseEntry{}); // a row just added in the editor
    list.expenses.push_back(ExpenseEntry{2026, {}, {}, "no cost yet"});
    // Covers both years of the reversed entry and the one between them, 2026 for the entry without
    // a cost, and a later year.
    for (int year : {2026, 2028, 2029, 2030, 2040}) {
        EXPECT_EQ(list.get_total_expense_for_year(year), 0.0) << year;
    }
}

TEST(DynamicExpenses, IndexesOutsideTheListFailAndChangeNothing) {
    DynamicExpenses list = two_entries();
    // With two entries the valid indexes are 0 and 1, so these are the nearest ones outside at
    // either end.
    for (long index : {-1L, 2L}) {
        // Caught by hand because the message is checked as well as the type.
        try {
            list.remove_expense(index);
            FAIL() << "remove_expense(" << index << ") did not fail";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "Expense index out of range");
        }
        EXPECT_THROW(list.update_expense(index, 2027), std::out_of_range);
    }
    EXPECT_EQ(list.get_expenses(), two_entries().get_expenses());
}

TEST(DynamicExpenses, UpdateSetsOnlyTheGivenKeys) {
    DynamicExpenses list = two_entries();
    const auto before = list.get_expenses();
    list.update_expense(0);
    EXPECT_EQ(list.get_expenses(), before);

    // An empty optional means "leave as it is": only the cost is given, so the years and the
    // comment must survive.
    list.update_expense(1, std::nullopt, 6000.0);
    const ExpenseEntry updated = list.get_expenses()[1];
    EXPECT_EQ(updated.cost, 6000.0);
    EXPECT_EQ(updated.start_year, 2026);
    EXPECT_EQ(updated.end_year, 2030);
    EXPECT_EQ(updated.comment, "car");

    // The later entry moves up, so the car is now at index 0.
    list.remove_expense(0);
    ASSERT_EQ(list.expenses.size(), 1u);
    EXPECT_EQ(list.expenses.front().comment, "car");
}

TEST(DynamicExpenses, GetExpensesReturnsIndependentCopies) {
    DynamicExpenses list = two_entries();
    auto copies = list.get_expenses();
    copies[0].cost = 1.0;
    EXPECT_EQ(list.expenses.front().cost, 75000.0);
}

TEST(PortfolioState, DerivedTotalsGroupTheBuckets) {
    // The arguments are stocks, bonds and cash before tax (1, 2, 3), the same after tax (4, 5, 6),
    // then real estate (7). Cash is therefore 3 + 6 and bonds 2 + 5, and real estate counts only
    // in the total that names it.
    const PortfolioState s(1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(s.total_value(), 21);
    EXPECT_EQ(s.total_value_including_real_estate(), 28);
    EXPECT_EQ(s.total_value_pre(), 6);
    EXPECT_EQ(s.total_value_post(), 15);
    EXPECT_EQ(s.total_value_cash(), 9);
    EXPECT_EQ(s.total_value_bonds(), 7);
}

// Code that loops over the groups reaches the buckets only through group() and shares(): a view
// that mixes up a group's buckets or the groups moves money between tax treatments.
TEST(PortfolioState, EachGroupViewReadsAndWritesItsOwnBuckets) {
    // Pointers to members let a case name the fields a view should reach, so the views are checked
    // against the fields themselves.
    struct Case {
        TaxGroup group;
        double PortfolioState::*eq;
        double PortfolioState::*bd;
        double PortfolioState::*cs;
        double PortfolioState::*eq_share;
        double PortfolioState::*bd_share;
        double PortfolioState::*cs_share;
    };
    const Case cases[] = {
        {TaxGroup::pre_tax, &PortfolioState::eq_pre, &PortfolioState::bd_pre,
         &PortfolioState::cs_pre, &PortfolioState::eq_ratio_pre, &PortfolioState::bd_ratio_pre,
         &PortfolioState::cs_ratio_pre},
        {TaxGroup::after_tax, &PortfolioState::eq_post, &PortfolioState::bd_post,
         &PortfolioState::cs_post, &PortfolioState::eq_ratio_post, &PortfolioState::bd_ratio_post,
         &PortfolioState::cs_ratio_post},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.group));
        PortfolioState s(1, 2, 3, 4, 5, 6, 7);
        const PortfolioState before = s;
        EXPECT_EQ(std::as_const(s).group(c.group).total(), s.*c.eq + s.*c.bd + s.*c.cs);

        // The view has to write through to the state; scaling a copy would leave the fields read
        // below unchanged.
        s.group(c.group).scale(10.0);
        s.shares(c.group).eq = 0.5;
        s.shares(c.group).bd = 0.25;
        s.shares(c.group).cs = 0.125;
        EXPECT_EQ(s.*c.eq, 10 * (before.*c.eq));
        EXPECT_EQ(s.*c.bd, 10 * (before.*c.bd));
        EXPECT_EQ(s.*c.cs, 10 * (before.*c.cs));
        EXPECT_EQ(s.*c.eq_share, 0.5);
        EXPECT_EQ(s.*c.bd_share, 0.25);
        EXPECT_EQ(s.*c.cs_share, 0.125);
        // Nothing outside the group moved.
        EXPECT_EQ(s.total_value_including_real_estate() - s.group(c.group).total(),
                  before.total_value_including_real_estate() - before.group(c.group).total());
    }
}

} // namespace
