#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mqtest {

// Builds raw OSC bytes, well-formed or not.
class OSCBytes {
public:
    // A string with its zero terminator, padded to a multiple of 4.
    OSCBytes& Str(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        do {
            bytes.push_back('\0');
        } while (bytes.size() % 4 != 0);
        return *this;
    }
    // Raw bytes, no padding; a literal's embedded zero bytes are kept.
    template <std::size_t N>
    OSCBytes& Raw(const char (&s)[N]) {
        return Raw(std::string(s, N - 1));
    }
    OSCBytes& Raw(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    OSCBytes& Int(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(v >> shift));
        return *this;
    }
    OSCBytes& Blob(const std::string& data) {
        Int(static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        while (bytes.size() % 4 != 0) bytes.push_back('\0');
        return *this;
    }
    // A bundle element: its size, then its bytes.
    OSCBytes& Element(const OSCBytes& e) {
        Int(static_cast<std::uint32_t>(e.bytes.size()));
        bytes.insert(bytes.end(), e.bytes.begin(), e.bytes.end());
        return *this;
    }
    // "#bundle" and a time tag.
    OSCBytes& Bundle(std::uint64_t timeTag = 1) {
        Str("#bundle");
        Int(static_cast<std::uint32_t>(timeTag >> 32));
        Int(static_cast<std::uint32_t>(timeTag));
        return *this;
    }

    static OSCBytes Message(const std::string& address, std::int32_t value) {
        OSCBytes m;
        m.Str(address).Str(",i").Int(static_cast<std::uint32_t>(value));
        return m;
    }

    std::size_t size() const { return bytes.size(); }
    const char* data() const { return bytes.data(); }

    std::vector<char> bytes;
};

} // namespace mqtest
