#pragma once

#include <Poco/UTFString.h>

#include <utf8.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace v {

// Validating code-point iterators over a whole text. Stepping over or reading an invalid
// sequence raises the utf8 library's error.
using UTF8Iterator = utf8::iterator<std::string::iterator>;
using UTF8ConstIterator = utf8::iterator<std::string::const_iterator>;

bool UTF8IsValid(const std::string& text);

// Number of code points; 0 when the text holds an invalid sequence.
std::size_t UTF8Length(const std::string& text);

UTF8Iterator UTF8Begin(std::string& text);
UTF8ConstIterator UTF8Begin(const std::string& text);
UTF8Iterator UTF8End(std::string& text);
UTF8ConstIterator UTF8End(const std::string& text);

// Positions and counts are in code points. A negative count means "to the end"; so does a
// count not below the code-point count of the whole text. Empty on any failure.
std::string UTF8Substring(const std::string& text, std::int64_t start, std::int64_t count);

// Inserts after the index-th code point; leaves the text unchanged when the index is out of
// range or an invalid sequence lies before it.
void UTF8Insert(std::string& text, const std::string& insert, std::int64_t index);

// Erases count code points from start (-1: to the end); leaves the text unchanged when the
// range is out of the text or crosses an invalid sequence.
void UTF8Erase(std::string& text, std::int64_t start, std::int64_t count);

// The code points in reverse order. Raises the utf8 library's error on invalid text.
std::string UTF8Reverse(const std::string& text);

// A copy with every invalid sequence replaced by U+FFFD.
std::string UTF8ReplaceInvalid(const std::string& text);

// Only the code points below 128; stops at the first invalid sequence.
std::string UTF8ToASCII(const std::string& text);

Poco::UTF16String UTF8ToUTF16(const std::string& text);
std::string UTF16ToUTF8(const Poco::UTF16String& text);

} // namespace v
