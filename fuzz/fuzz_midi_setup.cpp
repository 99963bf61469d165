// The MIDI device set-up ("midi.cfg") reader: any text is read or refused without crashing, and
// whatever it reads is written back into a text that reads back to the same names.

#include "v/v_MIDIDeviceSetup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

namespace {
std::list<std::string> Writable(std::list<std::string> names) {
    names.remove_if([](const std::string& n) { return !v::MIDIDeviceSetupCanHoldName(n); });
    names.unique();
    return names;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::list<std::string> inputs, outputs;
    std::string error;
    if (!v::ParseMIDIDeviceSetup(text, inputs, outputs, error)) {
        if (!inputs.empty() || !outputs.empty()) std::abort();
        return 0;
    }
    std::string written = v::kMIDIDeviceSetupHeader;
    for (const std::string& name : inputs) v::AppendMIDIDeviceSetupLine(written, 0, name);
    for (const std::string& name : outputs) v::AppendMIDIDeviceSetupLine(written, 1, name);
    written += v::kMIDIDeviceSetupFooter;

    std::list<std::string> inputsBack, outputsBack;
    if (!v::ParseMIDIDeviceSetup(written, inputsBack, outputsBack, error)) std::abort();
    if (inputsBack != Writable(inputs) || outputsBack != Writable(outputs)) std::abort();
    return 0;
}
