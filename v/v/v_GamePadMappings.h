#pragma once

#include <cstddef>
#include <string>

namespace v {

// Prepares the text of a game-controller mappings file for the window system's mapping update:
// the text ends at its first zero byte (as the library reads it), and every mapping line whose
// last field is a hat element running to the end of the line is left out, since the library's
// parser reads past the end of such a line. Everything else is kept byte for byte. The number
// of lines left out goes to dropped when given.
std::string FilterGamePadMappings(const std::string& text, std::size_t* dropped = nullptr);

} // namespace v
