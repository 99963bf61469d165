#pragma once

#include <vector>

namespace v {

// Font ids tried in order when a font lacks a glyph; empty at start-up. The application appends
// its monospaced font; nothing removes entries.
extern std::vector<int> FallbackFontIds;

} // namespace v
