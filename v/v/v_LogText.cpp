#include "v/v_LogText.h"

#include "v/v_UTF8.h"

#include <cstring>

namespace v {

namespace {

inline bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Most log lines are plain ASCII, which is valid UTF-8 and checked much faster.
bool IsAscii(const char* text, std::size_t size) {
    unsigned char any = 0;
    for (std::size_t i = 0; i < size; ++i) any |= static_cast<unsigned char>(text[i]);
    return any < 0x80;
}

} // namespace

void AppendLogText(std::string& out, const char* text, std::size_t size) {
    static const char kHex[] = "0123456789ABCDEF";
    const char* run = text;
    const char* end = text + size;
    for (const char* p = text; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!IsControl(c)) continue;
        out.append(run, static_cast<std::size_t>(p - run));
        const char escape[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
        out.append(escape, 4);
        run = p + 1;
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

void AppendLogText(std::string& out, const char* text) { AppendLogText(out, text, std::strlen(text)); }

void AppendLogText(std::string& out, const std::string& text) { AppendLogText(out, text.data(), text.size()); }

std::string EscapeLogText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    AppendLogText(out, text);
    return out;
}

bool HasLogControlChars(const std::string& text) {
    for (char c : text)
        if (IsControl(static_cast<unsigned char>(c))) return true;
    return false;
}

void AppendLogLineText(std::string& out, const std::string& text) {
    const std::size_t start = out.size();
    AppendLogText(out, text);
    if (IsAscii(out.data() + start, out.size() - start)) return;
    const std::string added = out.substr(start);
    if (UTF8IsValid(added)) return;
    out.resize(start);
    out += UTF8ReplaceInvalid(added);
}

} // namespace v
