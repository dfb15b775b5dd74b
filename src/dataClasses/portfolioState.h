#pragma once

#include <array>
#include <type_traits>

// The tax treatment of a person's holdings. Each group holds equities, bonds and cash; money
// never crosses between groups.
enum class TaxGroup {
    // Tax-deferred accounts: deposits come out of the year's wages, every draw is taxable income.
    pre_tax,
    // Taxable holdings: bought with taxed money, so a draw is not income; their interest and
    // dividends are.
    after_tax,
    // Tax-free (Roth) accounts: deposits and conversions are taxed on the way in, so neither a
    // draw nor what the holdings earn is income, and no RMD is due.
    roth,
};

// Every group, for work done on each of them alike.
inline constexpr std::array<TaxGroup, 3> kTaxGroups = {TaxGroup::pre_tax, TaxGroup::after_tax,
                                                       TaxGroup::roth};

// The order in which a year's withdrawal and a deficit draw on each person's groups: after-tax
// money first, then pre-tax money, taxed when drawn, and tax-free money last, as it is the most
// valuable to keep.
inline constexpr std::array<TaxGroup, 3> kDrawOrder = {TaxGroup::after_tax, TaxGroup::pre_tax,
                                                       TaxGroup::roth};
// The same with the tax-free money drawn before the pre-tax money (draw_roth_before_pre_tax).
inline constexpr std::array<TaxGroup, 3> kDrawOrderRothFirst = {TaxGroup::after_tax, TaxGroup::roth,
                                                                TaxGroup::pre_tax};

// The drawing order a run uses.
inline constexpr const std::array<TaxGroup, 3>& draw_order(bool roth_before_pre_tax) {
    return roth_before_pre_tax ? kDrawOrderRothFirst : kDrawOrder;
}

// A tax group's three buckets (or its three allocation shares), as references into a
// PortfolioState.
template <class Amount>
struct GroupBuckets {
    Amount& eq;
    Amount& bd;
    Amount& cs;

    double total() const { return eq + bd + cs; }
    // Keeps the fraction `keep` of every bucket.
    void scale(double keep) const requires(!std::is_const_v<Amount>) {
        eq *= keep;
        bd *= keep;
        cs *= keep;
    }
};

// One person's holdings while a path is simulated: ten buckets grouped by tax treatment first
// (the constructor takes the seven of a household without Roth accounts; the Roth buckets are
// set apart). The ratio fields remember an allocation for the "dont-rebalance" strategy only. The
// groups are also reached by group(TaxGroup), so that code working on every group is a loop over
// them.
struct PortfolioState {
    PortfolioState(double eq_pre, double bd_pre, double cs_pre, double eq_post, double bd_post,
                   double cs_post, double re_post)
        : eq_pre(eq_pre)
        , bd_pre(bd_pre)
        , cs_pre(cs_pre)
        , eq_post(eq_post)
        , bd_post(bd_post)
        , cs_post(cs_post)
        , re_post(re_post) {}

    double eq_pre;
    double bd_pre;
    double cs_pre;
    double eq_post;
    double bd_post;
    double cs_post;
    double re_post;
    double eq_roth = 0.0;
    double bd_roth = 0.0;
    double cs_roth = 0.0;

    double eq_ratio_pre = 0.0;
    double bd_ratio_pre = 0.0;
    double cs_ratio_pre = 0.0;
    double eq_ratio_post = 0.0;
    double bd_ratio_post = 0.0;
    double cs_ratio_post = 0.0;
    double eq_ratio_roth = 0.0;
    double bd_ratio_roth = 0.0;
    double cs_ratio_roth = 0.0;

private:
    // The buckets of group g of `state`, writable when `state` is.
    template <typename State>
    static auto group_of(State& state, TaxGroup g) {
        using Bucket = std::remove_reference_t<decltype((state.eq_pre))>;
        switch (g) {
        case TaxGroup::pre_tax:
            return GroupBuckets<Bucket>{state.eq_pre, state.bd_pre, state.cs_pre};
        case TaxGroup::roth:
            return GroupBuckets<Bucket>{state.eq_roth, state.bd_roth, state.cs_roth};
        case TaxGroup::after_tax:
            break;
        }
        return GroupBuckets<Bucket>{state.eq_post, state.bd_post, state.cs_post};
    }

public:
    GroupBuckets<double> group(TaxGroup g) { return group_of(*this, g); }
    GroupBuckets<const double> group(TaxGroup g) const { return group_of(*this, g); }
    // The group's remembered allocation shares.
    GroupBuckets<double> shares(TaxGroup g) {
        switch (g) {
        case TaxGroup::pre_tax:
            return {eq_ratio_pre, bd_ratio_pre, cs_ratio_pre};
        case TaxGroup::roth:
            return {eq_ratio_roth, bd_ratio_roth, cs_ratio_roth};
        case TaxGroup::after_tax:
            break;
        }
        return {eq_ratio_post, bd_ratio_post, cs_ratio_post};
    }

    double total_value_pre() const { return eq_pre + bd_pre + cs_pre; }
    double total_value_post() const { return eq_post + bd_post + cs_post; }
    double total_value_roth() const { return eq_roth + bd_roth + cs_roth; }
    // The nine liquid buckets; real estate excluded. The Roth buckets are added last, so that a
    // household without them sums exactly as before.
    double total_value() const {
        return eq_pre + bd_pre + cs_pre + eq_post + bd_post + cs_post + total_value_roth();
    }
    double total_value_including_real_estate() const { return total_value() + re_post; }
    double total_value_cash() const { return cs_pre + cs_post + cs_roth; }
    double total_value_bonds() const { return bd_pre + bd_post + bd_roth; }
};
