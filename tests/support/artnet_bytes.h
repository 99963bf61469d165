#pragma once

// Art-Net packets as a peer sends them, built byte by byte.

#include <string>
#include <vector>

namespace mqtest {

// An ArtDmx packet (protocol 14) for the universe with the given sequence number.
inline std::string ArtDmx(int universe, const std::vector<unsigned char>& data, int sequence = 1) {
    std::string b = std::string("Art-Net\0", 8) + std::string("\x00\x50\x00\x0E", 4);
    b += static_cast<char>(sequence);
    b += '\0';
    b += static_cast<char>(universe & 0xFF);
    b += static_cast<char>((universe >> 8) & 0x7F);
    b += static_cast<char>(data.size() >> 8);
    b += static_cast<char>(data.size() & 0xFF);
    b.append(data.begin(), data.end());
    return b;
}

} // namespace mqtest
