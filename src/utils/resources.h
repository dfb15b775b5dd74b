#pragma once

#include <filesystem>

// The resource folder holds the files installed with the program: "dataFiles", "exampleFiles"
// and "docs". It is <folder of the executable>/../share/pelmora, both in the build tree and
// under an install prefix.
namespace resources {

std::filesystem::path resource_folder();

// Points the program at another resource folder (tests and the command-line runner use it).
void set_resource_folder(const std::filesystem::path& folder);

} // namespace resources
