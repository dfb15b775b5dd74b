/*
 * Maps each result kind to a fixed lower-case name, returned as a string literal that callers must
 * not free.
 */
#include "sim/results/resultsPresenter.h"

const char* result_kind_name(ResultKind kind) {
    switch (kind) {
    case ResultKind::portfolio:
        return "portfolio";
    case ResultKind::cashflow:
        return "cashflow";
    case ResultKind::operating_balance:
        return "operating_balance";
    case ResultKind::summary:
        return "summary";
    }
    // Reached only by a value outside the enumerators; callers then get an empty string, not null.
    return "";
}
