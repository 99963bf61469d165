#pragma once

#include <list>
#include <string>

namespace v {

// The MIDI device set-up text ("midi.cfg"): the names of the disabled ports.
//
//   <?xml version="1.0" encoding="UTF-8"?>\n\n<DEVICESETUP>\n
//   \t\t<input active="0"><![CDATA[name]]></input>\n   (one line per disabled input)
//   \t\t<output active="0"><![CDATA[name]]></output>\n (one line per disabled output)
//   </DEVICESETUP>
extern const char* const kMIDIDeviceSetupHeader;
extern const char* const kMIDIDeviceSetupFooter;

// Whether a port name can be written into the set-up and read back unchanged: valid UTF-8
// holding only code points XML 1.0 allows.
bool MIDIDeviceSetupCanHoldName(const std::string& name);

// Appends one "input" (direction 0) or "output" line. A "]]>" in the name is split across two
// character-data sections and a carriage return goes between sections as a character
// reference, so the name reads back unchanged. Returns false, writing nothing, for a name
// MIDIDeviceSetupCanHoldName refuses.
bool AppendMIDIDeviceSetupLine(std::string& text, int direction, const std::string& name);

// Reads the text of every direct "input" and "output" child of the document element into the
// lists, in document order, skipping empty names and dropping neighbouring duplicates. The root
// element's name and the "active" attribute are not looked at. Returns false and sets error
// (the lists untouched) when the text is not well-formed XML or cannot be read.
bool ParseMIDIDeviceSetup(const std::string& text, std::list<std::string>& disabledInputs,
                          std::list<std::string>& disabledOutputs, std::string& error);

} // namespace v
