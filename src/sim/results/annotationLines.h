#pragma once

#include <optional>
#include <string>
#include <vector>

// Annotation lines: a list of lines drawn top to bottom, each a list of coloured text spans drawn
// side by side. An absent text draws nothing; an absent or empty colour means "black".
struct AnnotationSpan {
    std::optional<std::string> text;
    std::optional<std::string> color;

    bool operator==(const AnnotationSpan&) const = default;
};

using AnnotationLine = std::vector<AnnotationSpan>;
using AnnotationLines = std::vector<AnnotationLine>;
