#pragma once

#include <cstddef>

// TrueType faces embedded at build time: DejaVu Sans Mono (fonts-dejavu-core) and the IcoMoon-Free
// icon font (resources/IcoMoon-Free.ttf; licence in licences/IcoMoon-Free.txt).
extern const unsigned char mq_font_mono[];
extern const std::size_t mq_font_mono_size;
extern const unsigned char mq_font_icons[];
extern const std::size_t mq_font_icons_size;

constexpr const char* kMonoFontName = "DejaVuSansMono";
constexpr const char* kIconFontName = "IcoMoon-Free";
