#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

// Width and height from a PNG file's header, or 0 × 0 when it is not a PNG file.
inline std::pair<std::uint32_t, std::uint32_t> png_size(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string header(24, '\0');
    file.read(header.data(), 24);
    if (!file || header.compare(1, 3, "PNG") != 0) {
        return {0, 0};
    }
    const auto big_endian = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = (value << 8) | static_cast<unsigned char>(header[at + i]);
        }
        return value;
    };
    return {big_endian(16), big_endian(20)};
}
