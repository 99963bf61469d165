#pragma once

#include <string>

namespace v {

class MIDIMessage;

// The line name of a message type, "UNKNOWN" for none of the known ones.
const char* MIDILogTypeName(int type);

// Writes the MIDI log line of one received message into line (replacing its contents): the
// direction column, ENDPOINT(name) with the name's control characters escaped, TYPE(name), then
// the groups the type carries (CHANNEL, DATA1 and DATA2, or DATA; system exclusive as
// upper-case hex), no blank at the end. Data values in hex ("0x%02X") or decimal; the notes of
// note-on and note-off as names with octaves counted from middleC (C<middleC> is note 60).
void FormatMIDILogLine(std::string& line, const std::string& endpointName, const MIDIMessage& message, bool hexData,
                       bool noteNames, int middleC);

} // namespace v
