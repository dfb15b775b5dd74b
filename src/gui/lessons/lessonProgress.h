#pragma once

#include <filesystem>
#include <set>
#include <string>

// The lessons the user has finished, by name, kept among the program's own files (beside the list
// of recent files) so that the lesson list can tick them in later sessions.
class LessonProgress {
public:
    // Reads the record of `file`; a missing or unreadable record means no lesson is finished.
    explicit LessonProgress(std::filesystem::path file = default_file());

    // "finishedLessons.json" in the application-data folder.
    static std::filesystem::path default_file();

    bool finished(const std::string& name) const { return finished_.contains(name); }
    const std::set<std::string>& finished_names() const { return finished_; }

    // Records the lesson as finished and writes the record; a record that cannot be written
    // keeps the tick for this session only.
    void mark_finished(const std::string& name);

private:
    std::filesystem::path file_;
    std::set<std::string> finished_;
};
