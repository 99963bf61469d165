#pragma once

#include <cstddef>
#include <string>

namespace v {

// Text from outside the program (names, strings, labels received from peers or devices) goes
// through these before it becomes part of a log line, so that it can neither start drawing
// markup (ESC), add lines, nor reorder the text around it:
// - control bytes 0-31 and 127 become "\x" with two upper-case hex digits;
// - the C1 controls U+0080-U+009F, the separators U+2028 and U+2029 and the bidirectional
//   controls U+202A-U+202E and U+2066-U+2069 become "\u" with four upper-case hex digits.
// Every other byte is kept as it is, invalid UTF-8 included (the log view repairs that).

// Appends the escaped form of size bytes at text to out.
void AppendLogText(std::string& out, const char* text, std::size_t size);
// Appends the escaped form of the bytes up to the terminating zero byte.
void AppendLogText(std::string& out, const char* text);
void AppendLogText(std::string& out, const std::string& text);

// The escaped form of text.
std::string EscapeLogText(const std::string& text);

// Whether the text holds a byte or code point that AppendLogText escapes.
bool HasLogControlChars(const std::string& text);

// The longest text a line of the program's log keeps whole, in bytes.
constexpr std::size_t kLogTextLimit = 1024;

// Text made fit for one line of the program's log (app.log, standard error, the network log
// channel): escaped as above and, when longer than kLogTextLimit bytes, cut there (never inside a
// UTF-8 character) and followed by "… (N bytes)", N being the whole text's length in bytes.
std::string BoundLogText(const std::string& text);
// Whether BoundLogText changes the text.
bool NeedsLogTextBound(const std::string& text);

// Appends the text of one log-view line: its escaped form, with every invalid UTF-8 sequence
// replaced by U+FFFD.
void AppendLogLineText(std::string& out, const std::string& text);
// The same for text in which AppendLogText has already escaped every part from outside, each part
// followed by ASCII (so that no escaped sequence can span two parts): only the repair is left.
void AppendEscapedLogLineText(std::string& out, const std::string& text);

} // namespace v
