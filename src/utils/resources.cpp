/*
 * Finds the resource folder on first use and remembers it in one static value, which
 * set_resource_folder can fill beforehand or replace later.
 */
#include "utils/resources.h"

#include <optional>
#include <system_error>

namespace resources {
namespace {

std::optional<std::filesystem::path>& chosen_folder() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

std::filesystem::path folder_beside_executable() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        // Without a readable /proc/self/exe, the folder depends on where the program was started.
        return std::filesystem::current_path() / "share" / "pelmora";
    }
    // Drops the file name, then its folder: /opt/x/bin/app gives /opt/x/share/pelmora.
    return executable.parent_path().parent_path() / "share" / "pelmora";
}

} // namespace

std::filesystem::path resource_folder() {
    if (!chosen_folder()) {
        chosen_folder() = folder_beside_executable();
    }
    return *chosen_folder();
}

void set_resource_folder(const std::filesystem::path& folder) {
    chosen_folder() = folder;
}

} // namespace resources
