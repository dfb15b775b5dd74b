#pragma once

#include "sim/config/applicationState.h"

#include <QString>
#include <functional>
#include <string>

// The plan report: a PDF of a few pages to keep and share, made from the household as entered.
// It holds the plan in tables, the headline results of the historical windows and of sampled
// paths (seed 1, so that the same plan gives the same report), the portfolio bands, cash flow,
// historical windows and real spending charts as vector drawings, the expected run year by year,
// the ledger of the worst historical window, the method and the data it rests on, and the
// educational notice. A run that fails is named with its reason in place of its results.
namespace planReport {

// The seed the sampled paths of a report are drawn with.
inline constexpr std::uint64_t kSeed = 1;

// What the page footers name: the plan's file name (or a description of the plan) and the date.
struct Labels {
    QString plan_name;
    QString date; // e.g. "2026-12-17"
};

// Called with the steps done and the steps in all while the report is made.
using Progress = std::function<void(int done, int steps)>;

// Runs the plan of `state` and writes its report to `path`. The file is replaced only when the
// report is complete: it is written to a temporary file in the same folder and renamed. Needs a
// running application object (for fonts). Fails with std::runtime_error naming the path and the
// reason when the file cannot be written; a failing run is told in the report instead.
void write_pdf(const ApplicationState& state, const Labels& labels, const std::string& path,
               const Progress& progress = {});

// The report's headline figures as text: whole dollars ("$1,234", "-$56") and percentages with
// one decimal ("93.4 %").
QString money(double value);
QString percent(double value);

} // namespace planReport
