// MIDI bytes as a device delivers them, taken the way the program takes them: one message made
// from the bytes and their count, then its log line as the MIDI log widget writes it, in every
// data and note format, and the line's final form in the log view.

#include "v/v_LogText.h"
#include "v/v_MIDILogLine.h"
#include "v/v_MIDIMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const v::MIDIMessage one(data, size);
    Check(one.GetLength() <= size);
    bool dataBytes = true;
    for (size_t i = 1; i < one.GetLength() && i < size; ++i) dataBytes = dataBytes && data[i] < 0x80;
    // A message of data bytes packs into a word that decodes back to it.
    if (dataBytes && one.type != 0xF0 && one.type != 0) Check(v::MIDIMessage(one.GetPacked()) == one);

    std::string line, shown;
    for (int format = 0; format < 8; ++format) {
        v::FormatMIDILogLine(line, "Port \x1b[1\n", one, (format & 1) != 0, (format & 2) != 0, 3 + (format >> 2));
        const std::string head = "RECEIVE    | ENDPOINT(Port \\x1B[1\\x0A) TYPE(";
        Check(line.compare(0, head.size(), head) == 0);
        Check(line.compare(head.size(), std::strlen(v::MIDILogTypeName(one.type)), v::MIDILogTypeName(one.type)) == 0);
        Check(line.back() == ')');
        for (char c : line) Check(c >= 0x20 && c < 0x7F);
        // System exclusive shows every byte.
        if (one.type == 0xF0) Check(line.size() > 2 * one.sysex.size());
        shown.clear();
        v::AppendLogLineText(shown, line);
        Check(shown == line);
    }

    // A buffer of several messages, split the way a stream is.
    const std::vector<uint8_t> bytes(data, data + size);
    size_t total = 0;
    for (const v::MIDIMessage& m : v::MIDIMessage::ParseMessages(bytes)) {
        Check(m.type != 0 && m.GetLength() != 0);
        total += m.GetLength();
    }
    Check(total <= size);
    return 0;
}
