/*
 * Keeps what it is given to show, so that a test can check which calls came and in what order.
 * Both overrides append to one call list, while the figures of a result are replaced by those of
 * the next.
 */
#pragma once

#include "sim/results/resultsPresenter.h"
#include "sim/runs/simulation.h"

#include <string>
#include <vector>

// Records what the run modes ask to show.
class RecordingPresenter : public ResultsPresenter {
public:
    std::vector<std::string> calls;
    std::vector<std::string> information;
    std::size_t recorded_paths = 0;
    std::vector<double> operating_balance;
    std::vector<double> portfolio_value;

    void present(ResultKind kind, const PipelineResult& result,
                 const PresentationContext& context) override {
        calls.emplace_back(result_kind_name(kind));
        recorded_paths = result.core.paths();
        // The balance is optional. Without it both vectors keep what an earlier result left there,
        // so they may not belong to the latest call.
        if (context.operating_balance != nullptr) {
            operating_balance = *context.operating_balance;
            portfolio_value = result.portfolio_plot_data.percentiles.median();
        }
    }
    void show_information(const std::string& title, const std::string& text) override {
        calls.push_back("information");
        information.push_back(title + ": " + text);
    }
};
