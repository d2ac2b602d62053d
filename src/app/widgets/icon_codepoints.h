#pragma once

// The icon font's glyphs by Material name, sorted by name (generated at build time from the font's
// list by cmake/material_icons.cmake).

#include <cstddef>

struct IconCodepoint {
    const char* name;
    char32_t point;
};

extern const IconCodepoint iconCodepoints[];
extern const std::size_t iconCodepointCount;
