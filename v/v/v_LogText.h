#pragma once

#include <cstddef>
#include <string>

namespace v {

// Text from outside the program (names, strings, labels received from peers or devices) goes
// through these before it becomes part of a log line. Every control character (bytes 0-31 and
// 127) is written as a visible escape "\x" with two upper-case hex digits, so such text can
// neither start drawing markup (ESC) nor add lines; every other byte is kept as it is.

// Appends the escaped form of size bytes at text to out.
void AppendLogText(std::string& out, const char* text, std::size_t size);
// Appends the escaped form of the bytes up to the terminating zero byte.
void AppendLogText(std::string& out, const char* text);
void AppendLogText(std::string& out, const std::string& text);

// The escaped form of text.
std::string EscapeLogText(const std::string& text);

// Whether the text holds a byte that AppendLogText escapes.
bool HasLogControlChars(const std::string& text);

// Appends the text of one log-view line: its escaped form, with every invalid UTF-8 sequence
// replaced by U+FFFD.
void AppendLogLineText(std::string& out, const std::string& text);

} // namespace v
