#include "v/v_GamePadMappings.h"

#include <cstring>

namespace v {

namespace {

// The fields of a mapping line whose value is a button, axis or hat element.
const char* const kElementFields[] = {
    "a",           "b",          "x",          "y",           "back",        "start",
    "guide",       "leftshoulder", "rightshoulder", "leftstick", "rightstick", "dpup",
    "dpright",     "dpdown",     "dpleft",     "lefttrigger", "righttrigger", "leftx",
    "lefty",       "rightx",     "righty"};

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks that a number reader may skip in any locale.
bool IsBlank(char c) { return c != '\0' && std::strchr(" \t\v\f\r\n\x85\xA0", c) != nullptr; }

// True when a decimal number read from text ends exactly at its end (or there is nothing to
// read): leading blanks, an optional sign, then digits up to the end.
bool NumberRunsToEnd(const char* p, const char* end) {
    if (p == end) return true;
    while (p < end && IsBlank(*p)) ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !IsDigit(*p)) return false;
    while (p < end && IsDigit(*p)) ++p;
    return p == end;
}

// A line whose last field is an element field with a hat value whose hat number runs to the end
// of the line: the library then reads the bit number after the line's end.
bool HatRunsToLineEnd(const char* begin, const char* end) {
    const char* seg = end;
    while (seg > begin && seg[-1] != ',') --seg;
    if (seg == begin) return false;
    const char* colon = static_cast<const char*>(std::memchr(seg, ':', static_cast<std::size_t>(end - seg)));
    if (!colon) return false;
    const std::size_t nameLength = static_cast<std::size_t>(colon - seg);
    bool known = false;
    for (const char* field : kElementFields) {
        if (std::strlen(field) == nameLength && std::memcmp(field, seg, nameLength) == 0) {
            known = true;
            break;
        }
    }
    if (!known) return false;
    const char* p = colon + 1;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p >= end || *p != 'h') return false;
    return NumberRunsToEnd(p + 1, end);
}

} // namespace

std::string FilterGamePadMappings(const std::string& input, std::size_t* dropped) {
    const std::size_t n = std::strlen(input.c_str());
    const char* text = input.data();
    std::string out;
    out.reserve(n);
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < n) {
        std::size_t lineEnd = pos;
        while (lineEnd < n && text[lineEnd] != '\r' && text[lineEnd] != '\n') ++lineEnd;
        const std::size_t length = lineEnd - pos;
        // The library parses only lines that begin with a hexadecimal digit and are shorter
        // than 1024 bytes.
        if (length > 0 && length < 1024 && IsHexDigit(text[pos]) &&
            HatRunsToLineEnd(text + pos, text + lineEnd)) {
            ++count;
        } else {
            out.append(text + pos, length);
        }
        std::size_t next = lineEnd;
        while (next < n && (text[next] == '\r' || text[next] == '\n')) ++next;
        out.append(text + lineEnd, next - lineEnd);
        pos = next;
    }
    if (dropped) *dropped = count;
    return out;
}

} // namespace v
