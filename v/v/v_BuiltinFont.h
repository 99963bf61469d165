#pragma once

#include <cstddef>

// The built-in TrueType face (DejaVu Sans), embedded at build time.
extern const unsigned char mq_builtin_font[];
extern const std::size_t mq_builtin_font_size;
