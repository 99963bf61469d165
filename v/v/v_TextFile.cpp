/*
 * Keeps text in memory with LF line ends and converts to and from the platform newline only when
 * that newline is not LF. Files are read and written whole through ReadFile and WriteFile. A small
 * hash for five-integer keys sits here as well.
 */
#include "v/v_TextFile.h"

#include "v/v_File.h"
#include "v/v_Log.h"

#include <Poco/LineEndingConverter.h>

#include <sstream>

namespace v {

namespace {

bool NativeIsLF() {
    // Compares the string contents rather than the pointers.
    return std::string(Poco::LineEnding::NEWLINE_DEFAULT) == Poco::LineEnding::NEWLINE_LF;
}

} // namespace

std::string ReadFileText(const std::string& path) {
    std::string text = ReadFile(path);
    if (NativeIsLF()) return text;
    V_LOG_DEBUG(GetFrameworkLogger(), "v::ReadFileText: Converting line endings");
    return ConvertLineEndingsToLF(text);
}

void WriteFileText(const std::string& text, const std::string& path) {
    if (NativeIsLF()) {
        WriteFile(text, path);
        return;
    }
    V_LOG_DEBUG(GetFrameworkLogger(), "v::WriteFileText: Converting line endings");
    WriteFile(ConvertLineEndingsToNative(text), path);
}

std::string ConvertLineEndingsToLF(const std::string& text) {
    std::string out = text;
    ConvertLineEndingsToLFInPlace(out);
    return out;
}

void ConvertLineEndingsToLFInPlace(std::string& text) {
    // Text without any CR is returned at once, untouched.
    std::size_t from = text.find('\r');
    if (from == std::string::npos) return;
    std::size_t to = from;
    const std::size_t size = text.size();
    // The write index never passes the read index, so the text can be overwritten in place:
    // "a\r\nb" becomes "a\nb", and the size drops from 4 to 3.
    while (from < size) {
        const char c = text[from++];
        if (c == '\r') {
            text[to++] = '\n';
            // An LF right after a CR is consumed with it, so CR LF gives a single LF.
            if (from < size && text[from] == '\n') ++from;
        } else {
            text[to++] = c;
        }
    }
    text.resize(to);
}

std::string ConvertLineEndingsToNative(const std::string& text) {
    std::ostringstream out;
    {
        // The converter is scoped and flushed so that every byte reaches the stream before str()
        // reads it.
        Poco::OutputLineEndingConverter converter(out, Poco::LineEnding::NEWLINE_DEFAULT);
        converter << text;
        converter.flush();
    }
    return out.str();
}

std::uint64_t HashCombine5(std::int32_t x0, std::int32_t x1, std::int32_t x2, std::int32_t x3,
                           std::int32_t x4) {
    const std::uint64_t kMul = 2654435761ull;
    const std::uint64_t kAdd = 0x9E3779B9ull;
    const std::int32_t values[5] = {x0, x1, x2, x3, x4};
    std::uint64_t h = 0;
    for (std::int32_t x : values) {
        // Widening through int64 sign-extends, so -1 becomes all 64 bits set.
        const std::uint64_t xi = static_cast<std::uint64_t>(static_cast<std::int64_t>(x));
        // Each step mixes in h shifted both ways, so swapping two values changes the result.
        h ^= xi * kMul + kAdd + (h << 6) + (h >> 2);
    }
    return h;
}

} // namespace v
