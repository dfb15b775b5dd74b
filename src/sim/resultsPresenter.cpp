/*
 * Supplies an empty default for record_results, so a presenter that keeps no results need not
 * override it.
 */
#include "sim/resultsPresenter.h"

void ResultsPresenter::record_results(const PipelineResult& /*result*/) {}
