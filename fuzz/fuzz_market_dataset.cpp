// The market-dataset file's text. Reading never fails: every name asked for by the program
// yields the file's member or the built-in set. A dataset is then taken into the state's market
// assumptions, which either holds nine finite numbers or is refused with std::out_of_range.

#include "fuzzSupport.h"
#include "sim/config/applicationState.h"
#include "utils/io_utils.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSupport::silence_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* name :
         {"25_year_data", "50_year_data", "100_year_data", "depression", "irrational_exuberance"}) {
        const std::optional<nlohmann::ordered_json> dataset =
            io_utils::select_market_dataset(text, name);
        FUZZ_REQUIRE(dataset.has_value());
        try {
            const MarketAssumptions market = market_assumptions_from_dataset(*dataset);
            for (const double value :
                 {market.eq_mean, market.bd_mean, market.cs_mean, market.re_mean, market.eq_std,
                  market.bd_std, market.cs_std, market.re_std, market.inflation}) {
                FUZZ_REQUIRE(std::isfinite(value));
            }
        } catch (const std::out_of_range&) {
        }
    }
    // A name the file may hold but no built-in set has.
    (void)io_utils::select_market_dataset(text, "roaring_twenties");
    return 0;
}
