/*
 * Builds the one-line text that logs a received MIDI message. FormatMIDILogLine names the type
 * through MIDILogTypeName, asks GroupsOf which bracketed groups that type carries, and appends
 * each group followed by a blank. TrimRight then removes the last blank, so types with no groups
 * end at "TYPE(...)". Data values go through AppendData, and note numbers go through kNoteNames.
 */
#include "v/v_MIDILogLine.h"

#include "v/v_LogText.h"
#include "v/v_MIDIMessage.h"

#include <cstdio>

namespace v {

namespace {

// Indexed by note % 12, where 0 is C.
const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Which groups follow TYPE.
enum Groups { kNone, kChannelData1Data2, kChannelData, kData, kSysEx };

// Types not listed here, including the real-time ones and unknown values, get kNone and print only
// TYPE.
Groups GroupsOf(int type) {
    switch (type) {
    case 128: case 144: case 160: case 176: return kChannelData1Data2;
    case 192: case 208: case 224: return kChannelData;
    case 240: return kSysEx;
    case 241: case 242: case 243: return kData;
    default: return kNone;
    }
}

void TrimRight(std::string& s) {
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
    s.resize(n);
}

// Hex pads to two digits but widens for larger values: 7 gives "0x07", and a pitch-bend value of
// 8192 gives "0x2000".
void AppendData(std::string& line, int value, bool hexData) {
    char buffer[24];
    if (hexData)
        std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(value));
    else
        std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(value));
    line += buffer;
}

} // namespace

const char* MIDILogTypeName(int type) {
    switch (type) {
    case 128: return "NOTE_OFF";
    case 144: return "NOTE_ON";
    case 160: return "POLYPRESSURE";
    case 176: return "CONTROLCHANGE";
    case 192: return "PROGRAMCHANGE";
    case 208: return "CHANNELPRESSURE";
    case 224: return "PITCHBEND";
    case 240: return "SYSTEMEXCLUSIVE";
    case 241: return "QUARTERFRAME";
    case 242: return "SONGPOSITION";
    case 243: return "SONGSELECT";
    case 246: return "TUNEREQUEST";
    case 248: return "CLOCK";
    case 250: return "START";
    case 251: return "CONTINUE";
    case 252: return "STOP";
    case 254: return "ACTIVESENSING";
    case 255: return "SYSTEMRESET";
    default: return "UNKNOWN";
    }
}

void FormatMIDILogLine(std::string& line, const std::string& endpointName, const MIDIMessage& m, bool hexData,
                       bool noteNames, int middleC) {
    line = "RECEIVE    | ENDPOINT(";
    AppendLogText(line, endpointName);
    line += ") TYPE(";
    line += MIDILogTypeName(m.type);
    line += ") ";
    const Groups groups = GroupsOf(m.type);
    if (groups == kChannelData1Data2 || groups == kChannelData) {
        line += "CHANNEL(";
        // Channels are stored as 0 to 15 and shown as 1 to 16.
        line += std::to_string(m.channel + 1);
        line += ") ";
    }
    if (groups == kChannelData1Data2) {
        line += "DATA1(";
        if (noteNames && (m.type == 128 || m.type == 144)) {
            const int note = m.data1;
            // Example with middleC 4: note 69 gives "A" (69 % 12 = 9) and octave 4 + 69 / 12 - 5 =
            // 4, so "A4"; note 60 gives "C4".
            line += kNoteNames[static_cast<unsigned>(note) % 12];
            line += std::to_string(middleC + note / 12 - 5);
        } else {
            AppendData(line, m.data1, hexData);
        }
        line += ") DATA2(";
        AppendData(line, m.data2, hexData);
        line += ") ";
    } else if (groups == kChannelData || groups == kData) {
        line += "DATA(";
        AppendData(line, m.data1, hexData);
        line += ") ";
    } else if (groups == kSysEx) {
        static const char kHex[] = "0123456789ABCDEF";
        line += "DATA(";
        // Each byte of sysex becomes two upper-case hex digits with no separator, so the bytes F0
        // 7E 7F F7 give F07E7FF7.
        for (unsigned char c : m.sysex) {
            line += kHex[c >> 4];
            line += kHex[c & 15];
        }
        line += ") ";
    }
    TrimRight(line);
}

} // namespace v
