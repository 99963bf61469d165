// MIDI bytes as a device delivers them: one message, and a buffer split into messages.

#include "v/v_MIDIMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const v::MIDIMessage one(data, size);
    if (one.GetLength() > size) std::abort();
    bool dataBytes = true;
    for (size_t i = 1; i < one.GetLength() && i < size; ++i) dataBytes = dataBytes && data[i] < 0x80;
    // A message of data bytes packs into a word that decodes back to it.
    if (dataBytes && one.type != 0xF0 && one.type != 0 && v::MIDIMessage(one.GetPacked()) != one) std::abort();

    const std::vector<uint8_t> bytes(data, data + size);
    size_t total = 0;
    for (const v::MIDIMessage& m : v::MIDIMessage::ParseMessages(bytes)) {
        if (m.type == 0 || m.GetLength() == 0) std::abort();
        total += m.GetLength();
    }
    if (total > size) std::abort();

    const v::MIDIMessage hex(std::string(reinterpret_cast<const char*>(data), size));
    (void)hex.GetPacked();
    return 0;
}
