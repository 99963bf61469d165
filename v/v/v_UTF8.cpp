/*
 * Code-point operations on UTF-8 strings, built on the utf8 library's checked stepping. Its errors
 * on invalid sequences are caught by most functions and turned into an empty, zero or unchanged
 * result; UTF8Reverse lets them through. Positions are found by stepping with Skip and then become
 * byte offsets for std::string's own insert, erase and constructors. The UTF-16 conversions use
 * Poco's text encodings instead.
 */
#include "v/v_UTF8.h"

#include <cstring>

#include <Poco/TextConverter.h>
#include <Poco/TextIterator.h>
#include <Poco/UTF16Encoding.h>
#include <Poco/UTF8Encoding.h>

#include <iterator>

namespace v {

namespace {

// Steps over n code points; false when the text ends first.
bool Skip(std::string::const_iterator& it, std::string::const_iterator end, std::int64_t n) {
    // Stepping exactly to the end succeeds: with n equal to the code-point count the loop finishes
    // before testing it again, so a position just past the last code point is valid.
    for (std::int64_t i = 0; i < n; ++i) {
        if (it == end) return false;
        // Raises the utf8 library's error on an invalid sequence; callers catch it.
        utf8::next(it, end);
    }
    return true;
}

} // namespace

bool UTF8IsValid(const std::string& text) {
    // ASCII runs, the common case of log lines, are skipped eight bytes at a time; the check
    // proper starts at the first byte with its high bit set, which begins a sequence.
    const char* p = text.data();
    const char* end = p + text.size();
    while (end - p >= 8) {
        uint64_t block;
        // memcpy reads the eight bytes without assuming alignment of the text's storage.
        std::memcpy(&block, p, 8);
        if (block & 0x8080808080808080ull) break;
        p += 8;
    }
    while (p != end && static_cast<unsigned char>(*p) < 0x80) ++p;
    // An empty or all-ASCII text reaches here with p at end and is valid.
    return utf8::is_valid(p, end);
}

std::size_t UTF8Length(const std::string& text) {
    try {
        return static_cast<std::size_t>(utf8::distance(text.begin(), text.end()));
    } catch (const utf8::exception&) {
        return 0;
    }
}

UTF8Iterator UTF8Begin(std::string& text) {
    return UTF8Iterator(text.begin(), text.begin(), text.end());
}

UTF8ConstIterator UTF8Begin(const std::string& text) {
    return UTF8ConstIterator(text.begin(), text.begin(), text.end());
}

UTF8Iterator UTF8End(std::string& text) {
    return UTF8Iterator(text.end(), text.begin(), text.end());
}

UTF8ConstIterator UTF8End(const std::string& text) {
    return UTF8ConstIterator(text.end(), text.begin(), text.end());
}

std::string UTF8Substring(const std::string& text, std::int64_t start, std::int64_t count) {
    if (start < 0) return std::string();
    try {
        std::string::const_iterator it = text.begin();
        if (!Skip(it, text.end(), start)) return std::string();
        // The count is compared with the length of the whole text, not of what follows start. For
        // "héllo" (5 code points), start 3 with count 5 gives "lo", but count 4 passes on to Skip,
        // which runs out and yields empty.
        if (count < 0 || static_cast<std::uint64_t>(count) >= UTF8Length(text)) {
            return std::string(it, text.end());
        }
        std::string::const_iterator from = it;
        // For "héllo", start 1 and count 2 yields "él", three bytes.
        if (!Skip(it, text.end(), count)) return std::string();
        return std::string(from, it);
    } catch (const utf8::exception&) {
        return std::string();
    }
}

void UTF8Insert(std::string& text, const std::string& insert, std::int64_t index) {
    if (index < 0) return;
    std::string::const_iterator it = text.begin();
    try {
        // An index equal to the code-point count inserts at the end.
        if (!Skip(it, text.end(), index)) return;
    } catch (const utf8::exception&) {
        return;
    }
    // The byte offset is taken before insert changes the string.
    text.insert(static_cast<std::size_t>(it - text.cbegin()), insert);
}

void UTF8Erase(std::string& text, std::int64_t start, std::int64_t count) {
    // Only -1 stands for "to the end"; any other negative count is rejected.
    if (start < 0 || count < -1) return;
    std::string::const_iterator from = text.begin();
    std::string::const_iterator to = text.end();
    try {
        if (!Skip(from, text.end(), start)) return;
        if (count >= 0) {
            to = from;
            // A count running past the end leaves the text unchanged rather than erasing to the
            // end.
            if (!Skip(to, text.end(), count)) return;
        }
    } catch (const utf8::exception&) {
        return;
    }
    const std::size_t pos = static_cast<std::size_t>(from - text.cbegin());
    // For "héllo", start 1 and count 2 erase bytes 1 to 3 ("él", é being two bytes), leaving
    // "hlo".
    text.erase(pos, static_cast<std::size_t>(to - from));
}

std::string UTF8Reverse(const std::string& text) {
    // An empty or one-byte text is returned as it is, without validation.
    if (text.size() < 2) return text;
    std::string out;
    out.reserve(text.size());
    std::string::const_iterator it = text.end();
    while (it != text.begin()) {
        const std::uint32_t cp = utf8::prior(it, text.begin());
        // Each code point is encoded again, so its bytes keep their order while the code points
        // are reversed.
        utf8::append(cp, std::back_inserter(out));
    }
    return out;
}

std::string UTF8ReplaceInvalid(const std::string& text) {
    static const std::uint32_t kReplacement = 0xFFFD;
    std::string out;
    // U+FFFD takes three bytes, so the result can outgrow this reservation.
    out.reserve(text.size());
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(out), kReplacement);
    return out;
}

std::string UTF8ToASCII(const std::string& text) {
    std::string out;
    // The code-point count bounds the output; it is 0 for invalid text, which only costs the
    // reservation.
    out.reserve(UTF8Length(text));
    try {
        std::string::const_iterator it = text.begin();
        while (it != text.end()) {
            const std::uint32_t cp = utf8::next(it, text.end());
            if (cp < 128) out.push_back(static_cast<char>(cp));
        }
    } catch (const utf8::exception&) {
    }
    return out;
}

Poco::UTF16String UTF8ToUTF16(const std::string& text) {
    Poco::UTF8Encoding utf8Encoding;
    Poco::UTF16String out;
    // A code point never needs more UTF-16 units than it has UTF-8 bytes, so the byte count is
    // enough.
    out.reserve(text.size());
    Poco::TextIterator it(text, utf8Encoding);
    Poco::TextIterator end(text);
    for (; it != end; ++it) {
        const int cp = *it;
        if (cp <= 0xFFFF) {
            out += static_cast<Poco::UTF16Char>(cp);
        } else {
            // Surrogate pair: for U+1F600, c is 0xF600, giving 0xD83D and 0xDE00.
            const int c = cp - 0x10000;
            out += static_cast<Poco::UTF16Char>((c >> 10) + 0xD800);
            out += static_cast<Poco::UTF16Char>((c & 0x3FF) + 0xDC00);
        }
    }
    return out;
}

std::string UTF16ToUTF8(const Poco::UTF16String& text) {
    Poco::UTF16Encoding utf16Encoding(Poco::UTF16Encoding::NATIVE_BYTE_ORDER);
    Poco::UTF8Encoding utf8Encoding;
    Poco::TextConverter converter(utf16Encoding, utf8Encoding, '?');
    std::string out;
    // The converter takes the length in bytes, and units outside valid UTF-16 become '?'.
    converter.convert(text.data(), static_cast<int>(text.size() * sizeof(Poco::UTF16Char)), out);
    return out;
}

} // namespace v
