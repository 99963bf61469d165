#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace v {

// Number of leading bytes equal to c.
std::size_t CountLeadingChars(const std::string& text, char c);

// Classic string hashes over the bytes before the terminating NUL; each byte enters as a
// signed char.
std::uint32_t HashStringSDBM(const char* s);
std::uint32_t HashStringDJB2(const char* s);

// Two upper-case hex digits per byte, no separators.
std::string ToHexString(const std::string& bytes);

// Pads with fill up to width bytes, at the end or at the front.
std::string PadString(const std::string& text, char fill, std::size_t width, bool atEnd);
void PadStringInPlace(std::string& text, char fill, std::size_t width, bool atEnd);

// Replaces each tab by blanks up to the next multiple of tabWidth. Columns count bytes and
// start at startColumn; a line feed restarts them at 0.
std::string ExpandTabs(const std::string& text, std::size_t tabWidth, std::size_t startColumn);

// Consecutive pieces of size bytes, the last one possibly shorter.
std::vector<std::string> SplitIntoChunks(const std::string& text, std::size_t size);

} // namespace v
