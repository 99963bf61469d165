#pragma once

#include <cstdint>
#include <string>

namespace v {

// The whole file; on Linux the bytes come back unchanged.
std::string ReadFileText(const std::string& path);

// Creates or truncates the file and writes the text (platform line ends).
void WriteFileText(const std::string& text, const std::string& path);

// Every CR LF, lone CR and LF becomes one LF (or one platform newline).
std::string ConvertLineEndingsToLF(const std::string& text);
std::string ConvertLineEndingsToNative(const std::string& text);
// The same to LF, in place and in one pass: the text is never copied.
void ConvertLineEndingsToLFInPlace(std::string& text);

// Hash of a five-integer cache key; the order of the values matters.
std::uint64_t HashCombine5(std::int32_t x0, std::int32_t x1, std::int32_t x2, std::int32_t x3,
                           std::int32_t x4);

} // namespace v
