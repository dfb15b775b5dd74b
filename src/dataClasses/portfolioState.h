#pragma once

// One person's holdings while a path is simulated: seven buckets grouped by tax treatment first.
// The ratio fields remember an allocation for the "dont-rebalance" strategy only.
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

    double eq_ratio_pre = 0.0;
    double bd_ratio_pre = 0.0;
    double cs_ratio_pre = 0.0;
    double eq_ratio_post = 0.0;
    double bd_ratio_post = 0.0;
    double cs_ratio_post = 0.0;

    double total_value_pre() const { return eq_pre + bd_pre + cs_pre; }
    double total_value_post() const { return eq_post + bd_post + cs_post; }
    // The six liquid buckets; real estate excluded.
    double total_value() const { return eq_pre + bd_pre + cs_pre + eq_post + bd_post + cs_post; }
    double total_value_including_real_estate() const { return total_value() + re_post; }
    double total_value_cash() const { return cs_pre + cs_post; }
    double total_value_bonds() const { return bd_pre + bd_post; }
};
