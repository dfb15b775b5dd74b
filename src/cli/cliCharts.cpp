/*
 * Finds, opens and checks the shared library that draws images for the command line. Commands come
 * in through load_when or load_or_explain, which turn a failure into an error line; beneath them
 * one load derives the file from the running program's own path and the other opens it and asks
 * its entry for the drawing functions. Failures travel upward as exceptions until load_or_explain
 * catches them.
 */
#include "cli/cliCharts.h"

#include "utils/version.h"

#include <dlfcn.h>
#include <ostream>
#include <stdexcept>
#include <system_error>

namespace cliCharts {

std::filesystem::path plugin_path(const std::filesystem::path& executable) {
    // For /opt/tool/bin/pelmora-cli the two parent_path calls give /opt/tool, and the plugin
    // folder is looked up below that.
    return executable.parent_path().parent_path() / PELMORA_CLI_PLUGIN_SUBDIR /
           "pelmora_cli_charts.so";
}

const Plugin& load(const std::filesystem::path& path, const std::string& what) {
    const std::string needs = what + " needs the chart plugin " + path.string();
    std::error_code error;
    // The error_code overload makes an unreadable path count as not installed instead of throwing
    // a filesystem_error with another message.
    if (!std::filesystem::is_regular_file(path, error)) {
        throw std::runtime_error(needs + ", which is not installed");
    }
    // The handle stays open for the rest of the process: the plugin's objects and the toolkit's
    // process-wide state outlive any one image. Loading the same file again returns the same
    // handle.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw std::runtime_error(
            needs + ", which cannot be loaded: " + (reason != nullptr ? reason : "unknown reason"));
    }
    void* symbol = dlsym(handle, kEntryName);
    if (symbol == nullptr) {
        throw std::runtime_error(needs + ", which is not a chart plugin of pelmora-cli");
    }
    // POSIX guarantees that a function's address survives the round trip through void*.
    const auto entry = reinterpret_cast<Entry>(symbol);
    const Plugin* plugin = entry(pelmora_version::full);
    if (plugin == nullptr) {
        throw std::runtime_error(needs + ", which belongs to another version of pelmora-cli");
    }
    return *plugin;
}

const Plugin& load(const std::string& what) {
    std::error_code error;
    // The link gives the program's real file, even when it was started through PATH or a symbolic
    // link.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw std::runtime_error(what +
                                 " needs the chart plugin, and the program cannot find its "
                                 "own folder: " +
                                 error.message());
    }
    return load(plugin_path(executable), what);
}

const Plugin* load_or_explain(const std::string& what, std::ostream& err) {
    try {
        return &load(what);
    } catch (const std::exception& e) {
        err << "error: " << e.what() << "\n";
        return nullptr;
    }
}

std::optional<const Plugin*> load_when(bool wanted, const std::string& what, std::ostream& err) {
    if (!wanted) {
        // A null pointer inside a filled optional: not wanting the plugin is no failure, so a
        // caller tests the optional before the pointer.
        return nullptr;
    }
    const Plugin* plugin = load_or_explain(what, err);
    if (plugin == nullptr) {
        return std::nullopt;
    }
    return plugin;
}

} // namespace cliCharts
