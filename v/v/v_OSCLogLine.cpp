/*
 * Builds the one-line text log of an OSC message: the direction column, the sender's endpoint, the
 * address pattern, then one group per argument, named by its type tag with the value in
 * parentheses. Integers go through std::to_chars, floats and doubles through Poco's
 * number-to-string conversion, strings through AppendLogText, and blobs, colours and MIDI messages
 * as uppercase hex. Endpoint texts are kept per thread in a RecentAddresses keyed by the raw
 * socket-address bytes, so a repeated peer costs one lookup. Every group ends in a blank, and the
 * last one is trimmed at the end.
 */
#include "v/v_OSCLogLine.h"

#include "v/v_LogText.h"
#include "v/v_OSCMessage.h"
#include "v/v_RecentAddresses.h"

#include <Poco/NumericString.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace v {

namespace {

template <class T>
void AppendInteger(std::string& line, T value) {
    // 24 characters hold any 64-bit integer in decimal (at most 20 digits, sign included), so
    // to_chars cannot run out of room and result.ptr is always the end of the digits.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    line.append(buffer, result.ptr);
}

void AppendBytes4(std::string& line, const char* format, uint32_t v) {
    char buffer[32];
    // Splits v into its four bytes, most significant first: 0xFF0080C0 with the RGBA format gives
    // "RGBA(FF0080C0) ", 15 characters, well inside the buffer.
    const int n = std::snprintf(buffer, sizeof buffer, format, (v >> 24) & 0xFFu, (v >> 16) & 0xFFu, (v >> 8) & 0xFFu,
                                v & 0xFFu);
    if (n > 0) line.append(buffer, static_cast<size_t>(n));
}

void AppendHex(std::string& line, const unsigned char* data, size_t size) {
    static const char kHex[] = "0123456789ABCDEF";
    const size_t start = line.size();
    // Grows the string once, then writes two digits per byte in place: byte 0x3A becomes '3' then
    // 'A'.
    line.resize(start + size * 2);
    char* out = &line[start];
    for (size_t i = 0; i < size; ++i) {
        *out++ = kHex[data[i] >> 4];
        *out++ = kHex[data[i] & 15];
    }
}

void AppendArgument(std::string& line, const osc::ReceivedMessageArgument& arg) {
    switch (arg.TypeTag()) {
    case osc::INT32_TYPE_TAG:
        line += "INT32(";
        AppendInteger(line, arg.AsInt32Unchecked());
        line += ") ";
        break;
    case osc::INT64_TYPE_TAG:
        line += "INT64(";
        AppendInteger(line, arg.AsInt64Unchecked());
        line += ") ";
        break;
    case osc::FLOAT_TYPE_TAG:
        line += "FLOAT(";
        AppendOSCLogFloat(line, arg.AsFloatUnchecked());
        line += ") ";
        break;
    case osc::DOUBLE_TYPE_TAG:
        line += "DOUBLE(";
        AppendOSCLogDouble(line, arg.AsDoubleUnchecked());
        line += ") ";
        break;
    case osc::STRING_TYPE_TAG:
        line += "STRING(";
        AppendLogText(line, arg.AsStringUnchecked());
        line += ") ";
        break;
    case osc::SYMBOL_TYPE_TAG:
        line += "SYMBOL(";
        AppendLogText(line, arg.AsSymbolUnchecked());
        line += ") ";
        break;
    case osc::CHAR_TYPE_TAG:
        line += "CHAR(";
        // Shown as a signed number whatever the platform's char signedness: byte 0xFF prints as
        // -1.
        AppendInteger(line, static_cast<int>(static_cast<int8_t>(arg.AsCharUnchecked())));
        line += ") ";
        break;
    case osc::BLOB_TYPE_TAG: {
        const void* data = nullptr;
        osc::osc_bundle_element_size_t size = 0;
        arg.AsBlobUnchecked(data, size);
        line += "BLOB(";
        // An empty blob writes "BLOB()"; the data pointer is read only when size is positive.
        if (size > 0) AppendHex(line, static_cast<const unsigned char*>(data), static_cast<size_t>(size));
        line += ") ";
        break;
    }
    case osc::RGBA_COLOR_TYPE_TAG:
        AppendBytes4(line, "RGBA(%02X%02X%02X%02X) ", arg.AsRgbaColorUnchecked());
        break;
    case osc::MIDI_MESSAGE_TYPE_TAG:
        AppendBytes4(line, "MIDI(%02X %02X %02X %02X) ", arg.AsMidiMessageUnchecked());
        break;
    case osc::TRUE_TYPE_TAG:
        line += "BOOL(TRUE) ";
        break;
    case osc::FALSE_TYPE_TAG:
        line += "BOOL(FALSE) ";
        break;
    case osc::NIL_TYPE_TAG:
        line += "NIL ";
        break;
    case osc::INFINITUM_TYPE_TAG:
        line += "INFINITUM ";
        break;
    case osc::TIME_TAG_TYPE_TAG:
        line += "TIMETAG(";
        // The 64-bit time tag is printed as one unsigned integer, not split into seconds and
        // fraction.
        AppendInteger(line, static_cast<uint64_t>(arg.AsTimeTagUnchecked()));
        line += ") ";
        break;
    default:
        // Array brackets write nothing; the parser lets no other tag through.
        break;
    }
}

// Drops trailing whitespace, which removes the blank after the last group; a message without
// arguments loses the one after ADDRESS(...).
void TrimEnd(std::string& line) {
    size_t n = line.size();
    while (n > 0) {
        const char c = line[n - 1];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') break;
        --n;
    }
    line.resize(n);
}

} // namespace

void AppendOSCLogFloat(std::string& line, float value) {
    // The comparison is also true for -0.0f, and assigning +0.0f drops the sign.
    if (value == 0.0f) value = 0.0f;  // no "-0"
    char buffer[64];
    Poco::floatToStr(buffer, sizeof buffer, value);
    line += buffer;
}

void AppendOSCLogDouble(std::string& line, double value) {
    if (value == 0.0) value = 0.0;
    char buffer[64];
    Poco::doubleToStr(buffer, sizeof buffer, value);
    line += buffer;
}

void AppendOSCLogEndpoint(std::string& line, const Poco::Net::SocketAddress& address) {
    // Messages mostly come from the same few peers, often in turn: their texts are kept, per thread.
    static thread_local RecentAddresses<std::string> texts;
    // The cache key is the raw address bytes, so the same host with another port is a separate
    // entry.
    const void* raw = address.addr();
    const std::size_t rawSize = static_cast<std::size_t>(address.length());
    // On a hit the kept text is appended and the host-to-string conversion is skipped.
    if (const std::string* kept = texts.Find(raw, rawSize)) {
        line += *kept;
        return;
    }
    const size_t start = line.size();
    if (address.family() == Poco::Net::SocketAddress::IPv6) {
        line += '[';
        line += address.host().toString();
        line += ']';
    } else {
        line += address.host().toString();
    }
    line += ':';
    AppendInteger(line, static_cast<unsigned>(address.port()));
    // Keeps only what this call appended, from start onward, not what line held before.
    texts.Keep(raw, rawSize, line.substr(start));
}

void FormatOSCLogLine(std::string& line, const osc::ReceivedMessage& message, const Poco::Net::SocketAddress& peer,
                      bool received) {
    // Clearing rather than replacing lets a reused buffer keep its capacity.
    line.clear();
    line += received ? "RECEIVE    | " : "SEND       | ";
    line += "ENDPOINT(";
    AppendOSCLogEndpoint(line, peer);
    line += ") ADDRESS(";
    AppendLogText(line, message.AddressPattern());
    line += ") ";
    try {
        // If oscpack throws while reading an argument, the groups already written stay and the
        // line is still trimmed.
        for (auto it = message.ArgumentsBegin(); it != message.ArgumentsEnd(); ++it) AppendArgument(line, *it);
    } catch (const osc::Exception&) {
        // Unreachable for parsed messages; the groups written so far stay.
    }
    TrimEnd(line);
}

void FormatOSCLogLine(std::string& line, const OSCReceivedMessage& message, bool received) {
    FormatOSCLogLine(line, message.GetMessage(), message.GetPeer(), received);
}

} // namespace v
