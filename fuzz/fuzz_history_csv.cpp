// Both history tables parsed from the same bytes. A table either loads with its rows sorted by
// unique years, aligned lists and finite returns, or is refused with std::invalid_argument; any
// other exception, crash or sanitizer report is a finding.

#include "fuzzSupport.h"
#include "utils/io_utils.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string kPath = "/fuzz/table.csv";

void check_years(const std::vector<int>& years, int num_years) {
    FUZZ_REQUIRE(!years.empty());
    FUZZ_REQUIRE(static_cast<std::size_t>(num_years) == years.size());
    for (std::size_t i = 1; i < years.size(); ++i) {
        FUZZ_REQUIRE(years[i - 1] < years[i]);
    }
}

void check_column(const std::vector<double>& column, const std::vector<int>& years) {
    FUZZ_REQUIRE(column.size() == years.size());
    for (const double value : column) {
        FUZZ_REQUIRE(std::isfinite(value));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSupport::silence_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const io_utils::AssetReturnTable table =
            io_utils::parse_historical_asset_returns_csv(text, kPath);
        FUZZ_REQUIRE(table.file_path == kPath);
        check_years(table.years, table.num_years);
        for (const auto* column : {&table.eq, &table.bd, &table.cs, &table.re}) {
            check_column(*column, table.years);
        }
    } catch (const std::invalid_argument& e) {
        FUZZ_REQUIRE(std::string_view(e.what()).find(kPath) != std::string_view::npos);
    }
    try {
        const io_utils::InflationTable table =
            io_utils::parse_historical_inflation_csv(text, kPath);
        check_years(table.years, table.num_years);
        check_column(table.inflation, table.years);
    } catch (const std::invalid_argument& e) {
        FUZZ_REQUIRE(std::string_view(e.what()).find(kPath) != std::string_view::npos);
    }
    return 0;
}
