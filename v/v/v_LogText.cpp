#include "v/v_LogText.h"

#include "v/v_UTF8.h"

#include <cstring>

namespace v {

namespace {

const char kHex[] = "0123456789ABCDEF";

// The escaped character at p: its length in bytes (0 when none) and its code point. The lead
// bytes 0xC2 and 0xE2 never continue a sequence, so wherever they stand they start a code point,
// in valid text and in a repair of invalid text alike.
inline std::size_t EscapedAt(const unsigned char* p, const unsigned char* end, unsigned& code) {
    const unsigned char c = *p;
    if (c < 0x20 || c == 0x7F) {
        code = c;
        return 1;
    }
    if (c == 0xC2 && end - p >= 2 && p[1] >= 0x80 && p[1] <= 0x9F) {
        code = p[1];  // U+0080-U+009F
        return 2;
    }
    if (c == 0xE2 && end - p >= 3 && ((p[1] == 0x80 && p[2] >= 0xA8 && p[2] <= 0xAE) ||
                                      (p[1] == 0x81 && p[2] >= 0xA6 && p[2] <= 0xA9))) {
        code = 0x2000u + ((p[1] & 0x3Fu) << 6) + (p[2] & 0x3Fu);
        return 3;
    }
    return 0;
}

// Most log lines are plain ASCII, which is valid UTF-8 and checked much faster.
bool IsAscii(const char* text, std::size_t size) {
    unsigned char any = 0;
    for (std::size_t i = 0; i < size; ++i) any |= static_cast<unsigned char>(text[i]);
    return any < 0x80;
}

} // namespace

void AppendLogText(std::string& out, const char* text, std::size_t size) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text);
    const auto* end = begin + size;
    const unsigned char* run = begin;
    for (const unsigned char* p = begin; p != end;) {
        unsigned code = 0;
        const std::size_t n = EscapedAt(p, end, code);
        if (n == 0) {
            ++p;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (n == 1) {
            const char escape[4] = {'\\', 'x', kHex[code >> 4], kHex[code & 15]};
            out.append(escape, 4);
        } else {
            const char escape[6] = {'\\', 'u', kHex[code >> 12], kHex[(code >> 8) & 15], kHex[(code >> 4) & 15],
                                    kHex[code & 15]};
            out.append(escape, 6);
        }
        p += n;
        run = p;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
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
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    unsigned code = 0;
    for (; p != end; ++p)
        if (EscapedAt(p, end, code) != 0) return true;
    return false;
}

std::string BoundLogText(const std::string& text) {
    if (text.size() <= kLogTextLimit) return EscapeLogText(text);
    // Cut before the first byte left out; when that byte continues a character, cut before the
    // character's lead byte instead.
    std::size_t cut = kLogTextLimit;
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        for (std::size_t back = 1; back <= 3 && back <= cut; ++back) {
            const auto c = static_cast<unsigned char>(text[cut - back]);
            if (c >= 0xC0) {
                cut -= back;
                break;
            }
            if (c < 0x80) break;  // a stray continuation byte: cut where the limit is
        }
    }
    std::string out;
    out.reserve(cut + 32);
    AppendLogText(out, text.data(), cut);
    out += "\xE2\x80\xA6 (";
    out += std::to_string(text.size());
    out += " bytes)";
    return out;
}

bool NeedsLogTextBound(const std::string& text) {
    return text.size() > kLogTextLimit || HasLogControlChars(text);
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

void AppendEscapedLogLineText(std::string& out, const std::string& text) {
    if (IsAscii(text.data(), text.size()) || UTF8IsValid(text)) {
        out += text;
        return;
    }
    out += UTF8ReplaceInvalid(text);
}

} // namespace v
