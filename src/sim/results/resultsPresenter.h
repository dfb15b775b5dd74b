#pragma once

#include "dataClasses/person.h"

#include <string>
#include <vector>

class Simulation;
struct PathReplay;
struct PipelineResult;
struct SummaryResults;

// The kinds of result a run shows, one per run type.
enum class ResultKind { portfolio, cashflow, operating_balance, summary };

// "portfolio", "cashflow", "operating_balance" or "summary".
const char* result_kind_name(ResultKind kind);

// What a presenter needs besides the pipeline result: the run's configuration and its copies of
// the persons (the second is null for a single person) and, for the operating-balance run only,
// the cumulative net profit it charts and writes. A portfolio run of sampled paths also hands
// what its paths are replayed from, so that any one of them can be told year by year.
struct PresentationContext {
    const Simulation& sim_config;
    const Person& husband;
    const Person* wife;
    const std::vector<double>* operating_balance = nullptr;
    const PathReplay* replay = nullptr;
};

// Where the run modes put what they show. The desktop program shows chart windows, the summary
// dialog and message boxes; the command-line runner writes text or JSON; tests record calls.
// A new result kind is a new ResultKind value that each presenter handles in present().
class ResultsPresenter {
public:
    virtual ~ResultsPresenter() = default;

    // Shows one run's result: the chart or dialog of its kind. Each run calls it once, after the
    // pipeline and before any file is written.
    virtual void present(ResultKind kind, const PipelineResult& result,
                         const PresentationContext& context) = 0;

    virtual void show_information(const std::string& title, const std::string& text) = 0;
};
