/*
 * Reads typed values from Poco DOM elements and writes simple XML elements to a stream. Each
 * reader changes its out parameter only when the value is present and parses, and reports whether
 * it stored anything. The color, alignment and sizing readers do this for each child on its own,
 * so fields that are missing keep their previous values. Writers drop characters that XML 1.0
 * forbids, then escape the text or wrap it in CDATA. Alignment codes 1 to 3 map to names and back,
 * with 0 and NONE for anything unknown.
 */
#include "v/v_XML.h"

#include "v/v_UTF8.h"

#include <Poco/NumberParser.h>

#include <iterator>

namespace v {

namespace {

using Poco::XML::Element;
using Poco::XML::Node;

std::string Attribute(const Element* element, const std::string& name) {
    // Poco returns an empty string for an absent attribute, so the readers below treat a present
    // but empty attribute as missing.
    return element ? element->getAttribute(name) : std::string();
}

// The value of the node's first child; empty when there is none.
std::string FirstChildValue(const Node* node) {
    if (!node) return std::string();
    const Node* child = node->firstChild();
    return child ? child->nodeValue() : std::string();
}

bool ParseBool(const std::string& text, bool& out) {
    bool value = false;
    if (!Poco::NumberParser::tryParseBool(text, value)) return false;
    out = value;
    return true;
}

bool ParseInt(const std::string& text, int& out) {
    int value = 0;
    // The comma is accepted as a thousands separator, so "1,024" reads as 1024.
    if (!Poco::NumberParser::tryParse(text, value, ',')) return false;
    out = value;
    return true;
}

bool ParseUInt(const std::string& text, unsigned int& out) {
    unsigned int value = 0;
    if (!Poco::NumberParser::tryParseUnsigned(text, value, ',')) return false;
    out = value;
    return true;
}

bool ParseDouble(const std::string& text, double& out) {
    return Poco::NumberParser::tryParseFloat(text, out, '.', ',');
}

bool ParseFloat(const std::string& text, float& out) {
    double value = 0.0;
    // Parsed as a double with '.' as the decimal point and ',' for thousands, then narrowed to
    // float.
    if (!Poco::NumberParser::tryParseFloat(text, value, '.', ',')) return false;
    out = static_cast<float>(value);
    return true;
}

std::string UpperASCII(std::string text) {
    // Only a to z change; the bytes of multi-byte UTF-8 characters are left alone.
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The float in a child element's first child, stored only when it parses.
bool ChildFloat(const Element* element, const std::string& name, float& out) {
    // The element must not be null. A missing child gives an empty value and returns false without
    // touching out.
    const std::string value = FirstChildValue(element->getChildElement(name));
    return !value.empty() && ParseFloat(value, out);
}

// Escapes only &, < and >, which covers element content, where XMLWriteElement places the text.
std::string EscapeMarkup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c); break;
        }
    }
    return out;
}

// A CDATA section cannot hold "]]>": end the section between "]]" and ">".
std::string SplitCDATAEnd(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    // "a]]>b" becomes "a]]]]><![CDATA[>b"; inside the CDATA wrapper it reads back as "a]]>b". The
    // search resumes after each "]]>" it has handled.
    for (std::size_t pos = text.find("]]>"); pos != std::string::npos;
         pos = text.find("]]>", pos + 3)) {
        out.append(text, from, pos + 2 - from);
        out += "]]><![CDATA[";
        from = pos + 2;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// The inverse of the mapping in XMLGetAlignment, so codes written here read back as the same code.
const char* HorizontalName(int value) {
    switch (value) {
    case 1: return "LEFT";
    case 2: return "CENTER";
    case 3: return "RIGHT";
    default: return "NONE";
    }
}

const char* VerticalName(int value) {
    switch (value) {
    case 1: return "TOP";
    case 2: return "MIDDLE";
    case 3: return "BOTTOM";
    default: return "NONE";
    }
}

} // namespace

bool XMLGetString(const Element* element, const std::string& name, std::string& out) {
    const std::string value = Attribute(element, name);
    if (value.empty()) return false;
    out = value;
    return true;
}

bool XMLGetBool(const Element* element, const std::string& name, bool& out) {
    const std::string value = Attribute(element, name);
    return !value.empty() && ParseBool(value, out);
}

bool XMLGetInt(const Element* element, const std::string& name, int& out) {
    const std::string value = Attribute(element, name);
    return !value.empty() && ParseInt(value, out);
}

bool XMLGetUInt(const Element* element, const std::string& name, unsigned int& out) {
    const std::string value = Attribute(element, name);
    return !value.empty() && ParseUInt(value, out);
}

bool XMLGetDouble(const Element* element, const std::string& name, double& out) {
    const std::string value = Attribute(element, name);
    return !value.empty() && ParseDouble(value, out);
}

bool XMLGetFloat(const Element* element, const std::string& name, float& out) {
    const std::string value = Attribute(element, name);
    return !value.empty() && ParseFloat(value, out);
}

bool XMLGetValueBool(const Node* node, bool& out) {
    const std::string value = FirstChildValue(node);
    return !value.empty() && ParseBool(value, out);
}

bool XMLGetValueInt(const Node* node, int& out) {
    const std::string value = FirstChildValue(node);
    return !value.empty() && ParseInt(value, out);
}

bool XMLGetValueUInt(const Node* node, unsigned int& out) {
    const std::string value = FirstChildValue(node);
    return !value.empty() && ParseUInt(value, out);
}

bool XMLGetValueDouble(const Node* node, double& out) {
    const std::string value = FirstChildValue(node);
    return !value.empty() && ParseDouble(value, out);
}

bool XMLGetValueFloat(const Node* node, float& out) {
    const std::string value = FirstChildValue(node);
    return !value.empty() && ParseFloat(value, out);
}

bool XMLGetText(const Node* node, std::string& out) {
    // Poco's innerText joins the text of all descendants. The call returns true for any non-null
    // node, even when the text is empty.
    if (!node) return false;
    out = node->innerText();
    return true;
}

// Looks at direct children only and compares the full node name, so every matching child is
// returned, not just the first.
std::vector<Element*> XMLGetChildElements(const Element* element, const std::string& name) {
    std::vector<Element*> out;
    if (!element) return out;
    for (Node* child = element->firstChild(); child; child = child->nextSibling()) {
        if (child->nodeType() == Node::ELEMENT_NODE && child->nodeName() == name) {
            out.push_back(static_cast<Element*>(child));
        }
    }
    return out;
}

bool XMLGetColor(const Element* element, Color& out) {
    if (!element || !element->hasChildNodes()) return false;
    bool stored = false;
    // Each channel is stored on its own, and the result is true if any one parsed. A block with
    // only <a> changes only the alpha.
    stored |= ChildFloat(element, "r", out.r);
    stored |= ChildFloat(element, "g", out.g);
    stored |= ChildFloat(element, "b", out.b);
    stored |= ChildFloat(element, "a", out.a);
    return stored;
}

bool XMLGetAlignment(const Element* element, GUILayoutAlignment& out) {
    if (!element || !element->hasChildNodes()) return false;
    bool found = false;
    if (const Element* h = element->getChildElement("h")) {
        const std::string text = UpperASCII(h->innerText());
        // Matching ignores ASCII case. Unknown text stores 0 and still counts as found.
        out.horizontal = text == "LEFT" ? 1 : text == "CENTER" ? 2 : text == "RIGHT" ? 3 : 0;
        found = true;
    }
    if (const Element* v = element->getChildElement("v")) {
        const std::string text = UpperASCII(v->innerText());
        out.vertical = text == "TOP" ? 1 : text == "MIDDLE" ? 2 : text == "BOTTOM" ? 3 : 0;
        found = true;
    }
    return found;
}

bool XMLGetSizing(const Element* element, GUILayoutSizing& out) {
    if (!element || !element->hasChildNodes()) return false;
    bool stored = false;
    if (const Element* h = element->getChildElement("h")) {
        out.horizontalMode = ParseSizingMode(h->innerText());
        stored = true;
    }
    if (const Element* v = element->getChildElement("v")) {
        out.verticalMode = ParseSizingMode(v->innerText());
        stored = true;
    }
    // A mode is stored as soon as its child exists, even when its text maps to 0; the weights are
    // stored only when they parse as floats.
    stored |= ChildFloat(element, "hw", out.horizontalWeight);
    stored |= ChildFloat(element, "vw", out.verticalWeight);
    return stored;
}

// Unknown or empty text maps to 0.
int ParseSizingMode(const std::string& text) {
    const std::string upper = UpperASCII(text);
    if (upper == "FIXED") return 1;
    if (upper == "FILL") return 2;
    if (upper == "WRAP") return 3;
    return 0;
}

std::string XMLSanitizeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::string::const_iterator it = text.begin();
    while (it != text.end()) {
        // Each code point is decoded and appended again, so kept characters come out as UTF-8.
        const std::uint32_t cp = utf8::next(it, text.end());
        // Keeps tab, line feed, carriage return and everything from 0x20 up except surrogates and
        // U+FFFE and U+FFFF, which is the XML 1.0 character set. A 0x01 control byte, for example,
        // is dropped.
        const bool allowed = cp == 0x09 || cp == 0x0A || cp == 0x0D ||
                             (cp >= 0x20 && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE &&
                              cp != 0xFFFF);
        if (allowed) utf8::append(cp, std::back_inserter(out));
    }
    return out;
}

void XMLWriteElement(const std::string& name, const std::string& text, std::ostream& out,
                     const std::string& lineEnd) {
    // The element name is written as given, without escaping, so it must already be a valid XML
    // name.
    out << "<" << name << ">";
    out << EscapeMarkup(XMLSanitizeText(text));
    out << "</" << name << ">" << lineEnd;
}

void XMLWriteCDATAElement(const std::string& name, const std::string& text, std::ostream& out,
                          const std::string& lineEnd) {
    out << "<" << name << "><![CDATA[";
    out << SplitCDATAEnd(XMLSanitizeText(text));
    out << "]]></" << name << ">" << lineEnd;
}

void XMLWriteFloatElement(const std::string& name, float value, std::ostream& out,
                          const std::string& lineEnd) {
    // Written with the stream's current formatting. At the default precision of six significant
    // digits, 0.123456789 is written as 0.123457.
    out << "<" << name << ">" << value << "</" << name << ">" << lineEnd;
}

void XMLWriteColor(const std::string& name, const Color& color, std::ostream& out,
                   const std::string& lineEnd) {
    // The r, g, b and a children match what XMLGetColor reads back.
    out << "<" << name << ">" << lineEnd;
    XMLWriteFloatElement("r", color.r, out, lineEnd);
    XMLWriteFloatElement("g", color.g, out, lineEnd);
    XMLWriteFloatElement("b", color.b, out, lineEnd);
    XMLWriteFloatElement("a", color.a, out, lineEnd);
    out << "</" << name << ">" << lineEnd;
}

void XMLWriteAlignment(const std::string& name, const GUILayoutAlignment& alignment,
                       std::ostream& out, const std::string& lineEnd) {
    out << "<" << name << ">" << lineEnd;
    XMLWriteElement("h", HorizontalName(alignment.horizontal), out, lineEnd);
    XMLWriteElement("v", VerticalName(alignment.vertical), out, lineEnd);
    out << "</" << name << ">" << lineEnd;
}

} // namespace v
