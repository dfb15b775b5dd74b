/*
 * Keeps a sorted set of lesson names in memory, loaded from a JSON array at construction and
 * written back whole each time a new name is added.
 */
#include "gui/lessons/lessonProgress.h"

#include "gui/fileDialogs.h"
#include "utils/io_utils.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <utility>

LessonProgress::LessonProgress(std::filesystem::path file)
    : file_(std::move(file)) {
    // With an error code, exists() returns false on failure instead of throwing.
    std::error_code error;
    if (!std::filesystem::exists(file_, error)) {
        return;
    }
    const std::optional<nlohmann::ordered_json> names =
        io_utils::load_financial_data_from_json(file_.string());
    if (names && names->is_array()) {
        for (const auto& name : *names) {
            // Entries that are not strings are skipped and the rest still count.
            if (name.is_string()) {
                finished_.insert(name.get<std::string>());
            }
        }
    }
}

std::filesystem::path LessonProgress::default_file() {
    return fileDialogs::program_file("finishedLessons.json");
}

void LessonProgress::mark_finished(const std::string& name) {
    // A name already in the set leaves the file untouched.
    if (!finished_.insert(name).second) {
        return;
    }
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    for (const std::string& finished : finished_) {
        names.push_back(finished);
    }
    try {
        // A failure here is ignored; the save that follows decides.
        std::error_code error;
        std::filesystem::create_directories(file_.parent_path(), error);
        io_utils::save_financial_data_to_file(file_.string(), names);
    } catch (const std::exception&) {
        // The tick then lasts until the program ends.
    }
}
