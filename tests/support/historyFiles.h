/*
 * Turns one combined history table into two CSV files in a new temporary folder and hands out
 * their paths. The constructor does all the writing and the destructor deletes the folder, so the
 * object must outlive each use of the paths.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// History tables written for one case: rows "year,equity,bonds,cash,real_estate,inflation" in
// percent, split into the two files the market model reads. Removed afterwards.
class HistoryFiles {
public:
    explicit HistoryFiles(const std::string& rows) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelmora-decisions-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs a writable string.
        folder_ = ::mkdtemp(pattern.data());
        // Both streams are local, so they are flushed and closed when the constructor returns.
        std::ofstream returns(folder_ / "returns.csv");
        std::ofstream inflation(folder_ / "inflation.csv");
        returns << "year,equity,bonds,cash,real_estate\n";
        inflation << "year,inflation\n";
        std::istringstream lines(rows);
        for (std::string line; std::getline(lines, line);) {
            // The row "2000,1,2,3,4,5" is cut at its last comma into "2000,1,2,3,4" for the
            // returns; the text before the first comma joined to the text from the last gives
            // "2000,5" for inflation. A row without a comma makes substr throw.
            const std::size_t last = line.rfind(',');
            const std::size_t first = line.find(',');
            returns << line.substr(0, last) << '\n';
            inflation << line.substr(0, first) << line.substr(last) << '\n';
        }
    }
    ~HistoryFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    HistoryFiles(const HistoryFiles&) = delete;
    HistoryFiles& operator=(const HistoryFiles&) = delete;

    std::string returns() const { return (folder_ / "returns.csv").string(); }
    std::string inflation() const { return (folder_ / "inflation.csv").string(); }

private:
    std::filesystem::path folder_;
};
