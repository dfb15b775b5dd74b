#pragma once

// One person's holdings at the start of the simulation, in start-year dollars, grouped by asset
// class. Real estate takes part in a run only when real estate is included.
struct Portfolio {
    double equity_pre;
    double equity_post;
    double bond_pre;
    double bond_post;
    double cash_pre;
    double cash_post;
    double real_estate;
    // Tax-free (Roth) accounts.
    double equity_roth = 0.0;
    double bond_roth = 0.0;
    double cash_roth = 0.0;
};
