/*
 * Small byte-oriented string helpers for counting, hashing, hex output, padding, tab expansion and
 * chunking. None of them interpret multi-byte characters.
 */
#include "v/v_String.h"

namespace v {

std::size_t CountLeadingChars(const std::string& text, char c) {
    std::size_t n = 0;
    while (n < text.size() && text[n] == c) ++n;
    return n;
}

std::uint32_t HashStringSDBM(const char* s) {
    std::uint32_t h = 0;
    for (; *s; ++s) {
        // Bytes from 0x80 up are sign-extended, so 0xFF adds 0xFFFFFFFF, and all arithmetic wraps
        // modulo 2^32.
        h = h * 65599u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*s)));
    }
    return h;
}

std::uint32_t HashStringDJB2(const char* s) {
    std::uint32_t h = 5381;
    for (; *s; ++s) {
        h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*s)));
    }
    return h;
}

std::string ToHexString(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        // The high nibble comes first, so the byte 0x0A gives "0A" and the bytes 0x0A 0xFF give
        // "0AFF".
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

void PadStringInPlace(std::string& text, char fill, std::size_t width, bool atEnd) {
    // Text already at or beyond width is left untouched and is never cut.
    if (text.size() >= width) return;
    const std::size_t n = width - text.size();
    if (atEnd) {
        text.append(n, fill);
    } else {
        text.insert(0, n, fill);
    }
}

std::string PadString(const std::string& text, char fill, std::size_t width, bool atEnd) {
    std::string out = text;
    PadStringInPlace(out, fill, width, atEnd);
    return out;
}

std::string ExpandTabs(const std::string& text, std::size_t tabWidth, std::size_t startColumn) {
    std::string out;
    out.reserve(text.size());
    std::size_t column = startColumn;
    for (char c : text) {
        if (c == '\t') {
            // Adds blanks up to the next multiple: column 3 with tabWidth 4 gives 1 blank, and
            // column 4 gives 4 blanks.
            const std::size_t n = tabWidth - (column % tabWidth);
            out.append(n, ' ');
            column += n;
        } else if (c == '\n') {
            out.push_back(c);
            column = 0;
        } else {
            out.push_back(c);
            ++column;
        }
    }
    return out;
}

std::vector<std::string> SplitIntoChunks(const std::string& text, std::size_t size) {
    std::vector<std::string> out;
    // A zero size or an empty text gives no chunks.
    if (size == 0 || text.empty()) return out;
    // The reserve is the rounded-up chunk count, so 10 bytes with size 4 give chunks of 4, 4 and
    // 2, and substr shortens the last one.
    out.reserve((text.size() + size - 1) / size);
    for (std::size_t pos = 0; pos < text.size(); pos += size) out.push_back(text.substr(pos, size));
    return out;
}

} // namespace v
