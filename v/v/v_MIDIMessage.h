#pragma once

#include <Poco/Timestamp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace v {

// One MIDI 1.0 message: channel voice, system common, system real-time or one complete
// system-exclusive message. Type 0 is the empty or unrecognised message.
class MIDIMessage {
public:
    MIDIMessage();
    MIDIMessage(const uint8_t* bytes, size_t length);
    // The four bytes of the word, lowest byte first.
    explicit MIDIMessage(uint32_t packed);
    // Hexadecimal byte pairs; characters other than letters, digits and '_' are ignored.
    explicit MIDIMessage(const std::string& hexText);
    // Stored as given.
    MIDIMessage(int channel, int type, int data1, int data2);

    // Bytes on the wire: 3, 2 or 1, the size of sysex for 0xF0, 0 for anything else.
    size_t GetLength() const;
    // Up to three bytes, the first in bits 0 to 7; 0 for system exclusive and unknown types.
    uint32_t GetPacked() const;

    bool operator==(const MIDIMessage& other) const;
    bool operator!=(const MIDIMessage& other) const { return !(*this == other); }

    // Splits a buffer of consecutive messages; stops at the first byte that starts nothing.
    static std::vector<MIDIMessage> ParseMessages(const std::vector<uint8_t>& bytes);

    int type = 0;
    int channel = 0;
    int data1 = 0;
    int data2 = 0;
    std::string sysex;
    Poco::Timestamp timestamp;
};

// One Registered or Non-Registered Parameter Number change.
class MIDIRPNMessage {
public:
    // The six control changes that send it (parameter select, data entry, null function).
    std::vector<MIDIMessage> ToMessages() const;

    int channel = 0;
    int parameterNumber = 0;
    int value = 0;
    bool isNRPN = false;
    Poco::Timestamp timestamp;
};

} // namespace v
