#pragma once

#include "v/v_Color.h"
#include "v/v_GUILayoutTypes.h"

#include <Poco/DOM/Element.h>
#include <Poco/DOM/Node.h>

#include <ostream>
#include <string>
#include <vector>

namespace v {

// Attribute readers: false, with out untouched, for a null element or a missing, empty or
// unreadable value. Integers may hold "," as thousands separators.
bool XMLGetString(const Poco::XML::Element* element, const std::string& name, std::string& out);
bool XMLGetBool(const Poco::XML::Element* element, const std::string& name, bool& out);
bool XMLGetInt(const Poco::XML::Element* element, const std::string& name, int& out);
bool XMLGetUInt(const Poco::XML::Element* element, const std::string& name, unsigned int& out);
// Stores whatever the number parser produced (NaN, infinity) even when it returns false.
bool XMLGetDouble(const Poco::XML::Element* element, const std::string& name, double& out);
bool XMLGetFloat(const Poco::XML::Element* element, const std::string& name, float& out);

// Readers of the value of a node's first child.
bool XMLGetValueBool(const Poco::XML::Node* node, bool& out);
bool XMLGetValueInt(const Poco::XML::Node* node, int& out);
bool XMLGetValueUInt(const Poco::XML::Node* node, unsigned int& out);
bool XMLGetValueDouble(const Poco::XML::Node* node, double& out);
bool XMLGetValueFloat(const Poco::XML::Node* node, float& out);

// The node's inner text; false only for a null node.
bool XMLGetText(const Poco::XML::Node* node, std::string& out);

// The direct child elements of that name, in document order.
std::vector<Poco::XML::Element*> XMLGetChildElements(const Poco::XML::Element* element,
                                                     const std::string& name);

// Compound readers over child elements "r", "g", "b", "a" / "h", "v" / "h", "v", "hw", "vw".
bool XMLGetColor(const Poco::XML::Element* element, Color& out);
bool XMLGetAlignment(const Poco::XML::Element* element, GUILayoutAlignment& out);
bool XMLGetSizing(const Poco::XML::Element* element, GUILayoutSizing& out);

// "FIXED" 1, "FILL" 2, "WRAP" 3 (any case), anything else 0.
int ParseSizingMode(const std::string& text);

// Writers; lineEnd follows every closing tag and the opening tag of a compound element.
// Element text is sanitised and its markup characters are written as entities; a CDATA text
// has every "]]>" split across two sections.
void XMLWriteElement(const std::string& name, const std::string& text, std::ostream& out,
                     const std::string& lineEnd);
void XMLWriteCDATAElement(const std::string& name, const std::string& text, std::ostream& out,
                          const std::string& lineEnd);
void XMLWriteFloatElement(const std::string& name, float value, std::ostream& out,
                          const std::string& lineEnd);
void XMLWriteColor(const std::string& name, const Color& color, std::ostream& out,
                   const std::string& lineEnd);
void XMLWriteAlignment(const std::string& name, const GUILayoutAlignment& alignment,
                       std::ostream& out, const std::string& lineEnd);

// Drops the code points XML 1.0 does not allow. Raises the utf8 library's error for invalid
// UTF-8.
std::string XMLSanitizeText(const std::string& text);

} // namespace v
