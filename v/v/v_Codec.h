#pragma once

#include <Poco/Buffer.h>

#include <cstddef>
#include <string>

namespace v {

// zlib streams (RFC 1950). The inflate functions raise an I/O error for data zlib rejects.
std::string DeflateString(const std::string& bytes);
std::string InflateString(const std::string& zlibData);
std::string InflateBuffer(const void* data, std::size_t size);

// Base64 with the standard alphabet and padding, CR LF after every 72 characters. The decoder
// skips blanks, tabs and line ends.
std::string Base64Encode(const std::string& bytes);
std::string Base64EncodeBytes(const void* data, std::size_t size);
std::string Base64Decode(const std::string& text);

// Base32 with padding, no line breaks.
std::string Base32Encode(const std::string& bytes);
std::string Base32Decode(const std::string& text);

// 32 lower-case hex digits.
std::string MD5Hex(const std::string& bytes);

// A PNG file of the pixels (rows top to bottom, tightly packed, one byte per component).
// The caller owns the buffer; its size is 0 when encoding failed.
Poco::Buffer<char>* EncodePNG(const void* pixels, int width, int height, int components);

} // namespace v
