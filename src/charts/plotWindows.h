#pragma once

#include "sim/results/pathLedger.h"
#include "sim/results/pathOutcomes.h"

#include <QString>
#include <optional>
#include <qcustomplot.h>
#include <vector>

// The historical windows as a chart: one bar per start year. A window that lasted stands up to
// its total assets at the end; one that ran short hangs below the axis in red, as long as the
// years it fell short of the horizon (on the right-hand axis), with its failure year above it.
// The median of the final total assets is a dashed line across.
namespace plotWindows {

// Draws `windows` (historical windows, in start-year order) of a horizon of `years` into `plot`,
// cleared first. `value_type` ("Real" or "Nominal") names the money in the axis label.
void draw(QCustomPlot* plot, const std::vector<DatedOutcome>& windows, int years,
          const QString& value_type);

// The window whose bar lies under a position in plot coordinates, or none.
std::optional<std::size_t> window_at(const std::vector<DatedOutcome>& windows, double x);

// The readout of a window: its years, how it ended, its lowest and final total assets.
QString window_text(const DatedOutcome& window);

// Marks one window's bar as selected (none: no mark) and replots.
void select(QCustomPlot* plot, const std::vector<DatedOutcome>& windows,
            std::optional<std::size_t> window);

// One path's ledger as two small charts: `assets` the total assets from the start to each year's
// end, in the nominal dollars of each year and in start-year dollars; `cash_flow` each year's
// income (every source), expenses, taxes and withdrawals from the investments, in nominal
// dollars. Both are cleared first; an empty ledger leaves them empty.
void draw_ledger(QCustomPlot* assets, QCustomPlot* cash_flow, const PathLedger& ledger);

} // namespace plotWindows
