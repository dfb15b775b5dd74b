// A CAPE table's bytes, parsed as the CAPE-based withdrawal rule reads its table. The table either
// loads with its rows sorted by unique years, one ratio per year, every ratio a finite number of
// at least 1, the least constant CAPE an editor stores (so that the rule's share cape_b / CAPE
// stays finite), or is refused with std::invalid_argument naming the file; any other exception,
// crash or sanitizer report is a finding.

#include "fuzzSupport.h"
#include "utils/io_utils.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

const std::string kPath = "/fuzz/cape.csv";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSupport::silence_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const io_utils::CapeTable table = io_utils::parse_historical_cape_csv(text, kPath);
        FUZZ_REQUIRE(table.file_path == kPath);
        FUZZ_REQUIRE(!table.years.empty());
        FUZZ_REQUIRE(table.cape.size() == table.years.size());
        for (std::size_t i = 1; i < table.years.size(); ++i) {
            FUZZ_REQUIRE(table.years[i - 1] < table.years[i]);
        }
        for (const double cape : table.cape) {
            FUZZ_REQUIRE(std::isfinite(cape) && cape >= 1.0);
        }
    } catch (const std::invalid_argument& e) {
        FUZZ_REQUIRE(std::string_view(e.what()).find(kPath) != std::string_view::npos);
    }
    return 0;
}
