/*
 * Writes and reads the "midi.cfg" device set-up, an XML list of disabled input and output port
 * names. The writer puts each name in CDATA after checking that the XML can hold it unchanged. The
 * reader parses with external entities off and keeps every non-empty element text. It adds the
 * names to the caller's lists only when the whole parse succeeds.
 */
#include "v/v_MIDIDeviceSetup.h"

#include "v/v_UTF8.h"
#include "v/v_XML.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/Exception.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/XML/XMLException.h>

#include <exception>
#include <sstream>

namespace v {

const char* const kMIDIDeviceSetupHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<DEVICESETUP>\n";
const char* const kMIDIDeviceSetupFooter = "</DEVICESETUP>";

// A name is accepted only when it is valid UTF-8 and XMLSanitizeText leaves it byte for byte the
// same; any exception counts as refusal.
bool MIDIDeviceSetupCanHoldName(const std::string& name) {
    if (!UTF8IsValid(name)) return false;
    try {
        return XMLSanitizeText(name) == name;
    } catch (...) {
        return false;
    }
}

bool AppendMIDIDeviceSetupLine(std::string& text, int direction, const std::string& name) {
    if (!MIDIDeviceSetupCanHoldName(name)) return false;
    const char* tag = direction == 0 ? "input" : "output";
    text += "\t\t<";
    text += tag;
    text += " active=\"0\"><![CDATA[";
    // "]]>" would end the CDATA section, so the '>' starts a new section: "a]]>b" is written as
    // "a]]]]><![CDATA[>b", which reads back as "a]]>b".
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The carriage return goes out as a character reference between two CDATA sections.
        if (c == '\r') {
            // A parser turns a raw carriage return into a line feed.
            text += "]]>&#13;<![CDATA[";
        } else if (c == '>' && i >= 2 && name[i - 1] == ']' && name[i - 2] == ']') {
            text += "]]><![CDATA[>";
        } else {
            text += c;
        }
    }
    text += "]]></";
    text += tag;
    text += ">\n";
    return true;
}

namespace {
void ReadNames(const Poco::XML::Element* root, const std::string& name, std::list<std::string>& out) {
    for (Poco::XML::Element* element : XMLGetChildElements(root, name)) {
        std::string text;
        XMLGetText(element, text);
        // Empty elements are skipped.
        if (!text.empty()) out.push_back(text);
    }
    // list::unique drops only adjacent repeats.
    out.unique();
}
} // namespace

bool ParseMIDIDeviceSetup(const std::string& text, std::list<std::string>& disabledInputs,
                          std::list<std::string>& disabledOutputs, std::string& error) {
    std::list<std::string> inputs;
    std::list<std::string> outputs;
    try {
        Poco::XML::DOMParser parser;
        // Never reach out for external entities or document types.
        parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
        parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
        Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(text);
        const Poco::XML::Element* root = document ? document->documentElement() : nullptr;
        ReadNames(root, "input", inputs);
        ReadNames(root, "output", outputs);
    } catch (const Poco::XML::XMLException& e) {
        error = e.message();
        return false;
    } catch (const Poco::Exception& e) {
        error = e.displayText();
        return false;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // The splice moves the collected names after whatever the caller's lists already hold, and
    // only after a parse without exceptions.
    disabledInputs.splice(disabledInputs.end(), inputs);
    disabledOutputs.splice(disabledOutputs.end(), outputs);
    return true;
}

} // namespace v
