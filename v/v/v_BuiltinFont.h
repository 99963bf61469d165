#pragma once

#include <cstddef>

namespace v {

// The built-in TrueType face (DejaVu Sans), embedded at build time.
extern const unsigned char kBuiltinFontData[];
extern const std::size_t kBuiltinFontDataSize;

} // namespace v
