/*
 * Reads yearly history tables, market datasets and scenario JSON, and writes JSON back by
 * replacing the target file. A history file passes through get_data_file_path, read_data_file and
 * parse_history_table, whose generic column vectors are then moved into the public table types.
 * The asset and inflation loaders each keep a mutex-guarded cache of one parsed table; the CAPE
 * loader parses at each call. Table faults reach the caller as exceptions, while the JSON loaders
 * report theirs on consoleSink::out() and fall back to built-in figures or nullopt. Saving has a
 * fixed order: serialize, write a temporary file, sync, close, rename.
 */
#include "utils/io_utils.h"

#include "utils/consoleSink.h"
#include "utils/resources.h"
#include "utils/textFormat.h"
#include "utils/utilities.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <numeric>
#include <ostream>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace io_utils {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Non-blank lines, each trimmed. Line ends may be "\n", "\r\n" or "\r"; the empty pieces that
// "\r\n" leaves are blank and dropped like any other blank line.
std::vector<std::string> read_non_blank_lines(std::string_view text) {
    // A leading byte order mark is dropped so that it cannot become part of the first header cell
    // and hide the column name there.
    if (text.starts_with(BYTE_ORDER_MARK)) {
        text.remove_prefix(BYTE_ORDER_MARK.size());
    }
    std::vector<std::string> lines;
    while (!text.empty()) {
        // On a last line without a line end, `end` is npos: substr then takes all the rest, and
        // the break below ends the loop because there is nothing to step over.
        const auto end = text.find_first_of("\r\n");
        const std::string_view line = utilities::trimmed(text.substr(0, end));
        if (!line.empty()) {
            lines.emplace_back(line);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Cuts at every comma, with no quoting, and trims each cell. Empty cells are kept so that
// positions still match the header: "1999,,5," gives "1999", "", "5" and "". The last cell is the
// one with no comma after it, so the result has at least one cell.
std::vector<std::string> split_cells(std::string_view line) {
    std::vector<std::string> cells;
    while (true) {
        const auto comma = line.find(',');
        cells.emplace_back(utilities::trimmed(line.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return cells;
        }
        line.remove_prefix(comma + 1);
    }
}

// A whole number: an optional sign and decimal digits. Returns the failure's description, empty
// on success.
std::string parse_year(const std::string& cell, int& year) {
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is removed first.
    std::string_view digits = cell;
    const bool plus = digits.starts_with('+');
    if (plus) {
        digits.remove_prefix(1);
    }
    const char* end = digits.data() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.data(), end, year);
    // With the plus removed, "+-5" would read as -5; this test rejects it. Comparing ptr with end
    // rejects leftover text, as in "1999a" or "1999.5", and an empty cell fails inside from_chars.
    const bool sign_twice = plus && digits.starts_with('-');
    if (error != std::errc{} || ptr != end || sign_twice) {
        return "invalid literal for int() with base 10: " + textFormat::quoted(cell);
    }
    return {};
}

// A finite decimal number, exponent notation accepted. Returns the failure's description, empty
// on success.
std::string parse_decimal(const std::string& cell, double& value) {
    std::string_view digits = cell;
    const bool plus = digits.starts_with('+');
    if (plus) {
        digits.remove_prefix(1);
    }
    const char* end = digits.data() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.data(), end, value);
    const bool sign_twice = plus && digits.starts_with('-');
    // An out-of-range result still sets ptr past the number, so malformed text is sorted out
    // first: "1e999x" is no number at all, while "1e999" goes on to the range message below.
    if ((error != std::errc{} && error != std::errc::result_out_of_range) || ptr != end ||
        sign_twice) {
        return "could not convert string to float: " + textFormat::quoted(cell);
    }
    if (error == std::errc::result_out_of_range) {
        return "number out of range: " + textFormat::quoted(cell);
    }
    // from_chars also accepts "inf" and "nan" without an error, so they have to be caught by this
    // separate test.
    if (!std::isfinite(value)) {
        return "not a finite number: " + textFormat::quoted(cell);
    }
    return {};
}

// Describes how one column of a history file is found and converted. By default a value is taken
// as percent and divided by 100, so 7.5 is stored as 0.075. The flags of the year entry are not
// consulted, since the value checks start at column 1.
struct ColumnSpec {
    // The name a message gives the column when the header lacks it.
    std::string_view logical;
    std::array<std::string_view, 2> accepted; // in order of preference
    // Prices can fall, but not by 100 % or more: such a rate would inflate every amount of a
    // window to zero and make its real terms a division by zero. Returns may lose everything.
    bool price_change = false;
    bool percent = true; // stored as a fraction
};

// The order fixes the layout of the parsed table: entry 0 must be the year, and entry c fills
// values[c - 1], which to_asset_return_table reads by position. Reordering entries here means
// changing that function too.
constexpr std::array<ColumnSpec, 5> ASSET_RETURN_COLUMNS = {{
    {"year", {"year", "Year"}},
    {"equity", {"equity", "Equity_Return_Pct"}},
    {"bonds", {"bonds", "Bond_Return_Pct"}},
    {"cash", {"cash", "Cash_Return_Pct"}},
    {"real_estate", {"real_estate", "Real_Estate_Return_Pct"}},
}};

constexpr std::array<ColumnSpec, 2> INFLATION_COLUMNS = {{
    {"year", {"year", "Year"}},
    {"inflation", {"inflation", "Inflation_Rate_Pct"}, true},
}};

// CAPE is a ratio, so both flags are false: 30 stays 30 rather than becoming 0.3, and its lower
// bound is checked in parse_historical_cape_csv.
constexpr std::array<ColumnSpec, 2> CAPE_COLUMNS = {{
    {"year", {"year", "Year"}},
    {"cape", {"cape", "CAPE"}, false, false},
}};

// Column 0 is the year; the others are percentages stored as fractions.
template <std::size_t C>
struct HistoryTable {
    std::string file_path;
    std::vector<int> years;
    // One vector for each column after the year, parallel to `years`: values[c][i] belongs to
    // years[i].
    std::array<std::vector<double>, C - 1> values;
};

struct TableWords {
    std::string_view rows;      // "No {rows} rows found in ..."
    std::string_view file_kind; // "Duplicate years found in {file_kind} file: ..."
};

// Works in stages: find the columns by header name, convert each row, sort by year, refuse
// repeated years, then split the rows into column vectors. Nothing is returned in part, because
// the first fault throws. `path` serves the messages and the table's record and is not opened
// here.
template <std::size_t C>
HistoryTable<C> parse_history_table(std::string_view text, const std::string& path,
                                    const std::array<ColumnSpec, C>& columns,
                                    const TableWords& words) {
    HistoryTable<C> table;
    table.file_path = path;
    const std::vector<std::string> lines = read_non_blank_lines(text);
    if (lines.empty()) {
        throw std::invalid_argument("CSV file is empty: " + path);
    }

    const std::vector<std::string> header = split_cells(lines.front());
    std::array<std::size_t, C> index{};
    std::vector<std::string> missing;
    // Header names are matched exactly, including case. The loop looks up all columns before
    // failing, so that one message lists every missing name.
    for (std::size_t c = 0; c < C; ++c) {
        bool found = false;
        for (const std::string_view name : columns[c].accepted) {
            // A header name given twice resolves to its later column.
            const auto last = std::find(header.rbegin(), header.rend(), name);
            if (last != header.rend()) {
                // Turns the reverse iterator into a forward index. For the header
                // "year,equity,year" the search for "year" stops at rbegin, so rend - last is 3
                // and the index is 2.
                index[c] = static_cast<std::size_t>(header.rend() - last) - 1;
                found = true;
                break;
            }
        }
        if (!found) {
            std::vector<std::string> accepted(columns[c].accepted.begin(),
                                              columns[c].accepted.end());
            missing.push_back(fmt::format("{} (accepted: {})", columns[c].logical,
                                          textFormat::quoted_list(accepted)));
        }
    }
    if (!missing.empty()) {
        throw std::invalid_argument(
            fmt::format("Missing required columns in {}: {}. Found columns: {}", path,
                        textFormat::quoted_list(missing), textFormat::quoted_list(header)));
    }
    // A row must reach the rightmost column in use, or the cell lookups below would run past its
    // end; cells beyond that column are ignored. With indexes 0 and 4, widest is 4 and a row needs
    // at least five cells.
    const std::size_t widest = *std::max_element(index.begin(), index.end());

    // Keeps a year and its values together so that sorting moves them as one.
    struct Row {
        int year;
        std::array<double, C - 1> values;
    };
    std::vector<Row> rows;
    rows.reserve(lines.size() - 1);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t row_num = i + 1;
        const std::vector<std::string> cells = split_cells(lines[i]);
        if (cells.size() <= widest) {
            throw std::invalid_argument(
                fmt::format("Row {} in {} does not have enough columns.", row_num, path));
        }
        Row row{};
        std::string failure = parse_year(cells[index[0]], row.year);
        // Stops at the first cell that fails, in the order of `columns` rather than that of the
        // file, so the message reports that cell.
        for (std::size_t c = 1; c < C && failure.empty(); ++c) {
            failure = parse_decimal(cells[index[c]], row.values[c - 1]);
            // Checked before the division by 100 below, so the limit is in percent: -100 is
            // refused, while -99 passes and is stored as -0.99.
            if (failure.empty() && columns[c].price_change && row.values[c - 1] <= -100.0) {
                failure =
                    "a price change of -100 % or less: " + textFormat::quoted(cells[index[c]]);
            }
            if (columns[c].percent) {
                row.values[c - 1] /= 100.0;
            }
        }
        if (!failure.empty()) {
            throw std::invalid_argument(
                fmt::format("Invalid numeric value in row {} of {}: {}", row_num, path, failure));
        }
        rows.push_back(row);
    }
    // Reached when the text holds a header line and nothing after it.
    if (rows.empty()) {
        throw std::invalid_argument(fmt::format("No {} rows found in {}", words.rows, path));
    }

    // Rows may come in any order. Sorting also brings equal years next to each other, which
    // adjacent_find below relies on.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.year < b.year; });
    const auto twice = std::adjacent_find(
        rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.year == b.year; });
    if (twice != rows.end()) {
        throw std::invalid_argument(
            fmt::format("Duplicate years found in {} file: {}", words.file_kind, path));
    }

    table.years.reserve(rows.size());
    for (auto& column : table.values) {
        column.reserve(rows.size());
    }
    for (const Row& row : rows) {
        table.years.push_back(row.year);
        for (std::size_t c = 0; c + 1 < C; ++c) {
            table.values[c].push_back(row.values[c]);
        }
    }
    return table;
}

// The text of a history table and its resolved path.
std::pair<std::string, std::string> read_history_table(const std::string& filename) {
    const std::string path = get_data_file_path(filename);
    std::error_code error;
    // Tested before reading so that a missing file gives FileNotFoundError; a folder or device at
    // that path gives the same error, since neither is a regular file.
    if (!fs::is_regular_file(path, error)) {
        throw FileNotFoundError("CSV file not found: " + path);
    }
    std::string text = read_data_file(path);
    return {std::move(text), path};
}

// The last table read from one file, parsed. A run reads the file afresh and parses it only when
// its text differs from the last text parsed, so a corrected file is picked up by the next run
// while repeated runs over the same file skip the parsing. Runs on several threads share it.
template <typename Table>
class ParsedTableCache {
public:
    template <typename Parse>
    Table get(const std::string& text, const std::string& path, Parse parse) {
        {
            // The lock covers the comparison and the copy of the table, and is released before
            // parsing. The path is compared too because the table carries it: the same text under
            // another path must not return a record naming the first.
            const std::lock_guard lock(mutex_);
            if (table_ && path == path_ && text == text_) {
                return *table_;
            }
        }
        // Parsing runs without the lock, so two threads that miss together both parse, and the one
        // that stores last stays in the cache. If parse throws, the earlier entry remains as it
        // was.
        Table table = parse();
        const std::lock_guard lock(mutex_);
        path_ = path;
        text_ = text;
        // The cache keeps a copy of its own, so a caller may change or move from the table it
        // receives.
        table_ = table;
        return table;
    }

private:
    // Guards the three members below, which change together: path_ and text_ describe the table in
    // table_, and table_ is empty until a first parse succeeds.
    std::mutex mutex_;
    std::string path_;
    std::string text_;
    std::optional<Table> table_;
};

// Moves the vectors out, so `table` must not be used for its data afterwards. Positions 0 to 3
// follow ASSET_RETURN_COLUMNS after the year.
AssetReturnTable to_asset_return_table(HistoryTable<5>&& table) {
    AssetReturnTable out;
    out.file_path = std::move(table.file_path);
    out.years = std::move(table.years);
    out.eq = std::move(table.values[0]);
    out.bd = std::move(table.values[1]);
    out.cs = std::move(table.values[2]);
    out.re = std::move(table.values[3]);
    // Counted from out.years, because table.years has already been moved from.
    out.num_years = static_cast<int>(out.years.size());
    return out;
}

InflationTable to_inflation_table(HistoryTable<2>&& table) {
    InflationTable out;
    out.file_path = std::move(table.file_path);
    out.years = std::move(table.years);
    out.inflation = std::move(table.values[0]);
    out.num_years = static_cast<int>(out.years.size());
    return out;
}

constexpr TableWords ASSET_RETURN_WORDS = {"historical asset return", "historical asset returns"};
constexpr TableWords INFLATION_WORDS = {"historical inflation", "historical inflation"};
constexpr TableWords CAPE_WORDS = {"CAPE", "CAPE"};

// Position links a name to a figure: entry i names values[i] in each BuiltInDataset, so both lists
// must keep the same order and length.
constexpr std::array<const char*, 9> DATASET_MEMBERS = {"eq_mean", "bd_mean", "cs_mean",
                                                        "re_mean", "eq_std",  "bd_std",
                                                        "cs_std",  "re_std",  "inflation"};

struct BuiltInDataset {
    std::string_view name;
    std::array<double, 9> values; // in the order of DATASET_MEMBERS, percent
};

constexpr std::array<BuiltInDataset, 5> BUILT_IN_DATASETS = {{
    {"25_year_data", {7.98, 3.93, 2.0, 2.0, 22.0, 6.0, 0.2, 0.2, 2.8}},
    {"50_year_data", {12.2, 6.7, 3.5, 3.5, 18.0, 7.0, 0.3, 0.3, 3.5}},
    {"100_year_data", {10.52, 5.5, 3.5, 3.5, 19.0, 7.0, 0.4, 0.4, 3.9}},
    {"depression", {-12.1, 4.7, 2.0, 2.0, 26.95, 5.92, 1.0, 1.0, -1.6}},
    {"irrational_exuberance", {16.1, 7.7, 7.46, 7.46, 13.3, 9.7, 0.5, 0.5, 3.0}},
}};

// Pairs names and figures by index. For "25_year_data", i = 0 gives eq_mean 7.98 and i = 8 gives
// inflation 2.8. An unknown name gives nullopt without a message.
std::optional<nlohmann::ordered_json> built_in_dataset(std::string_view name) {
    for (const BuiltInDataset& dataset : BUILT_IN_DATASETS) {
        if (dataset.name == name) {
            nlohmann::ordered_json members = nlohmann::ordered_json::object();
            for (std::size_t i = 0; i < DATASET_MEMBERS.size(); ++i) {
                members[DATASET_MEMBERS[i]] = dataset.values[i];
            }
            return members;
        }
    }
    return std::nullopt;
}

[[noreturn]] void fail_to_save(const std::string& file_path, int error_number) {
    throw std::runtime_error(fmt::format("Could not save {}: {}", file_path,
                                         std::generic_category().message(error_number)));
}

// Ends a failed save: closes the descriptor, removes the temporary file, then throws. The errno
// value comes in as an argument, so it is taken before close and unlink can overwrite it. An fd of
// -1 means there is nothing left to close.
[[noreturn]] void abandon_temporary(int fd, const std::string& temporary,
                                    const std::string& file_path, int error_number) {
    if (fd >= 0) {
        ::close(fd);
    }
    ::unlink(temporary.c_str());
    fail_to_save(file_path, error_number);
}

// Creates a new file beside `target` that no other file occupies.
int create_temporary_beside(const fs::path& target, std::string& temporary) {
    static unsigned counter = 0;
    // A bare file name has no parent path; "." then stands for the current folder.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Each attempt takes the next counter value: saving "plan.json" in process 4321 may try
        // ".plan.json.tmp-4321-0" and then ".plan.json.tmp-4321-1". Staying in the target's folder
        // matters because rename cannot move a file across file systems.
        temporary = (folder / fmt::format(".{}.tmp-{}-{}", target.filename().string(), ::getpid(),
                                          counter++))
                        .string();
        // O_EXCL makes open fail rather than reuse an existing file, and only that failure is
        // worth another name. Other errors return at once, with errno left for the caller.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    // The caller builds its message from errno, so it is set explicitly before returning -1.
    errno = EEXIST;
    return -1;
}

} // namespace

std::string get_data_file_path(const std::string& filename) {
    if (fs::path(filename).is_absolute()) {
        return filename;
    }
    return (resources::resource_folder() / "dataFiles" / filename).string();
}

std::string read_data_file(const std::string& path) {
    std::error_code error;
    // The file type is checked before opening, because opening a pipe can block. A missing path
    // passes both tests below and fails at the open, where errno gives the reason.
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) {
        throw std::runtime_error(fmt::format("Is a directory: {}", textFormat::quoted(path)));
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        throw std::runtime_error(fmt::format("Not a regular file: {}", textFormat::quoted(path)));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(fmt::format("Cannot open {}: {}", textFormat::quoted(path),
                                             std::generic_category().message(errno)));
    }
    std::string text;
    std::array<char, 65536> buffer{};
    // The last read usually comes up short and makes the stream false, yet gcount still counts its
    // bytes. For 70000 bytes the reads give 65536, then 4464 with a failed stream, then 0, which
    // ends the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
        // Tested after each block, so the text exceeds the limit by at most one buffer before the
        // read is given up.
        if (text.size() > MAX_DATA_FILE_BYTES) {
            throw std::runtime_error(fmt::format("File larger than {} bytes: {}",
                                                 MAX_DATA_FILE_BYTES, textFormat::quoted(path)));
        }
    }
    // Reaching the end of the file sets eofbit and failbit; badbit means that reading itself
    // failed and the text may be cut short.
    if (in.bad()) {
        throw std::runtime_error(fmt::format("Cannot read {}", textFormat::quoted(path)));
    }
    return text;
}

// The file is read at each call, before the cache is asked. The lambda may hold references to the
// local `file` because get runs it before returning and does not keep it.
AssetReturnTable load_historical_asset_returns_csv(const std::string& filename) {
    static ParsedTableCache<AssetReturnTable> cache;
    // Named references rather than structured bindings: a lambda may not capture the latter.
    const std::pair<std::string, std::string> file = read_history_table(filename);
    const std::string& text = file.first;
    const std::string& path = file.second;
    return cache.get(text, path, [&text, &path] {
        return to_asset_return_table(
            parse_history_table(text, path, ASSET_RETURN_COLUMNS, ASSET_RETURN_WORDS));
    });
}

// Works as the asset loader does, with a cache of its own, so loading one kind of table does not
// displace the other.
InflationTable load_historical_inflation_csv(const std::string& filename) {
    static ParsedTableCache<InflationTable> cache;
    // Named references rather than structured bindings: a lambda may not capture the latter.
    const std::pair<std::string, std::string> file = read_history_table(filename);
    const std::string& text = file.first;
    const std::string& path = file.second;
    return cache.get(text, path, [&text, &path] {
        return to_inflation_table(
            parse_history_table(text, path, INFLATION_COLUMNS, INFLATION_WORDS));
    });
}

CapeTable load_historical_cape_csv(const std::string& filename) {
    const auto [text, path] = read_history_table(filename);
    return parse_historical_cape_csv(text, path);
}

// Takes the same parser and conversion as the file loader but goes past its cache, so each call
// parses.
AssetReturnTable parse_historical_asset_returns_csv(std::string_view text,
                                                    const std::string& file_path) {
    return to_asset_return_table(
        parse_history_table(text, file_path, ASSET_RETURN_COLUMNS, ASSET_RETURN_WORDS));
}

InflationTable parse_historical_inflation_csv(std::string_view text, const std::string& file_path) {
    return to_inflation_table(
        parse_history_table(text, file_path, INFLATION_COLUMNS, INFLATION_WORDS));
}

CapeTable parse_historical_cape_csv(std::string_view text, const std::string& file_path) {
    HistoryTable<2> table = parse_history_table(text, file_path, CAPE_COLUMNS, CAPE_WORDS);
    // The CAPE-based rule adds cape_b / CAPE to its rate: a ratio near 0 (1e-320 parses as a
    // positive number) would make that share of the holdings infinite. Held to the least constant
    // CAPE an editor stores, a price of one year's earnings, far below any market's history.
    constexpr double least_cape = 1.0;
    for (std::size_t i = 0; i < table.years.size(); ++i) {
        // Written as a negated >= so that a NaN would fail it as well. Exactly 1.0 passes and 0.99
        // is refused.
        if (!(table.values[0][i] >= least_cape)) {
            throw std::invalid_argument(fmt::format("The CAPE of {} in {} is below {}: {}",
                                                    table.years[i], file_path, least_cape,
                                                    table.values[0][i]));
        }
    }
    // The moves come after the loop because its messages still read the years and ratios from
    // `table`.
    return CapeTable{.file_path = std::move(table.file_path),
                     .years = std::move(table.years),
                     .cape = std::move(table.values[0])};
}

nlohmann::ordered_json parse_json_text(std::string_view text) {
    using json = nlohmann::ordered_json;
    // The callback sees each container open at the number of containers already open around it.
    const json::parser_callback_t limit_depth = [](int depth, json::parse_event_t event, json&) {
        // The outermost container is seen at depth 0, so with a limit of 256 the depths 0 to 255
        // pass and the 257th nested container throws.
        if ((event == json::parse_event_t::object_start ||
             event == json::parse_event_t::array_start) &&
            depth >= MAX_JSON_DEPTH) {
            throw JsonTooDeepError(
                fmt::format("arrays and objects nested deeper than {} levels", MAX_JSON_DEPTH));
        }
        // Returning true keeps the parsed value; false would drop it from the result.
        return true;
    };
    return json::parse(text.begin(), text.end(), limit_depth);
}

std::optional<nlohmann::ordered_json> select_market_dataset(std::string_view text,
                                                            const std::string& default_dataset) {
    nlohmann::ordered_json data;
    try {
        data = parse_json_text(text);
        // Valid JSON of another kind, such as an array, is turned into an exception so that it
        // takes the path of a parse error: one message, then the built-in set.
        if (!data.is_object()) {
            throw std::runtime_error("the market history file does not hold an object");
        }
    } catch (const std::exception&) {
        consoleSink::out() << "Error parsing market history file.\n\n";
        return built_in_dataset(default_dataset);
    }
    // The member is returned as it stands, whatever its type; its contents are not checked here.
    if (const auto member = data.find(default_dataset); member != data.end()) {
        return *member;
    }
    return built_in_dataset(default_dataset);
}

std::optional<nlohmann::ordered_json> load_market_data(const std::string& default_dataset) {
    const std::string path = get_data_file_path("financialMarketHistory.json");
    std::error_code error;
    // The error_code form returns false instead of throwing, so a lookup that fails is treated
    // like a missing file.
    if (!fs::exists(path, error)) {
        consoleSink::out() << "Did not find market history file.\n\n";
        return built_in_dataset(default_dataset);
    }
    std::string text;
    try {
        text = read_data_file(path);
    } catch (const std::exception&) {
        consoleSink::out() << "Error parsing market history file.\n\n";
        return built_in_dataset(default_dataset);
    }
    return select_market_dataset(text, default_dataset);
}

std::optional<nlohmann::ordered_json> load_financial_data_from_json(const std::string& file_path) {
    // The specific handlers stand before the one for std::exception, since their types derive from
    // it and the first match wins. A number beyond a double raises nlohmann's out_of_range rather
    // than parse_error, so it ends in the "Unexpected error" branch. The handlers all fall through
    // to the nullopt at the end.
    try {
        std::error_code error;
        if (!fs::exists(file_path, error)) {
            consoleSink::out() << "[ERROR] File not found: " << file_path << '\n';
            return std::nullopt;
        }
        return parse_json_text(read_data_file(file_path));
    } catch (const nlohmann::ordered_json::parse_error& e) {
        consoleSink::out() << "[ERROR] JSON decode error in " << file_path << ": " << e.what()
                           << '\n';
    } catch (const JsonTooDeepError& e) {
        consoleSink::out() << "[ERROR] JSON decode error in " << file_path << ": " << e.what()
                           << '\n';
    } catch (const std::exception& e) {
        consoleSink::out() << "[ERROR] Unexpected error loading " << file_path << ": " << e.what()
                           << '\n';
    } catch (...) {
        consoleSink::out() << "[ERROR] Unexpected error loading " << file_path
                           << ": unknown error\n";
    }
    return std::nullopt;
}

void save_financial_data_to_file(const std::string& file_path, const nlohmann::ordered_json& data) {
    std::string text;
    // Serializing comes first, so data that cannot be dumped, such as a string that is not valid
    // UTF-8, fails before any file is touched.
    try {
        text = data.dump(4, ' ', true);
    } catch (const nlohmann::ordered_json::exception& e) {
        throw std::runtime_error(fmt::format("Could not save {}: {}", file_path, e.what()));
    }

    // Replace what a link points to, not the link itself.
    fs::path target(file_path);
    std::error_code error;
    // canonical follows a whole chain of links, and the temporary file is then created in the real
    // file's folder rather than the link's.
    if (fs::is_symlink(target, error)) {
        if (fs::path resolved = fs::canonical(target, error); !error) {
            target = std::move(resolved);
        }
    }

    std::string temporary;
    const int fd = create_temporary_beside(target, temporary);
    if (fd < 0) {
        fail_to_save(file_path, errno);
    }
    // The replacement keeps the permissions of the file it replaces.
    struct stat existing {};
    // With no file there yet, stat fails and the new file keeps the mode it was created with. The
    // mask removes the file type bits: 0100640 becomes 0640.
    if (::stat(target.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        abandon_temporary(fd, temporary, file_path, errno);
    }
    std::string_view rest = text;
    // write may take only part of the text, so the loop drops what was written and goes on; a call
    // interrupted by a signal is repeated.
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            abandon_temporary(fd, temporary, file_path, errno);
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(fd) != 0) {
        abandon_temporary(fd, temporary, file_path, errno);
    }
    // Passes -1 on failure because the descriptor must not be closed a second time, even when
    // close reports an error.
    if (::close(fd) != 0) {
        abandon_temporary(-1, temporary, file_path, errno);
    }
    // rename replaces the name in one step, so another process opening the target finds either the
    // old file or the complete new one.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        abandon_temporary(-1, temporary, file_path, errno);
    }
}

} // namespace io_utils
