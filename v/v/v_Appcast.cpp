/*
 * Turns the text of an RSS appcast into channels of items. The DOM parser builds a document, and
 * each channel element found below its root gives one AppcastChannel. Each item element found
 * below that channel gives one AppcastItem, filled from the item's direct child elements and from
 * the attributes of its enclosure.
 */
#include "v/v_Appcast.h"

#include "v/v_XML.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>

namespace v {

namespace {

// Text of the first direct child with that name, or empty when there is none; deeper elements with
// the same name are not looked at.
std::string ChildText(Poco::XML::Element* element, const std::string& name) {
    std::string text;
    if (Poco::XML::Element* child = element->getChildElement(name)) XMLGetText(child, text);
    return text;
}

std::vector<Poco::XML::Element*> Descendants(Poco::XML::Element* element, const std::string& name) {
    std::vector<Poco::XML::Element*> out;
    // The list covers all descendants at any depth, so an item inside a nested channel is listed
    // under both channels; the AutoPtr releases the list when the function returns.
    Poco::AutoPtr<Poco::XML::NodeList> list = element->getElementsByTagName(name);
    for (unsigned long i = 0; i < list->length(); ++i) {
        if (Poco::XML::Node* node = list->item(i)) {
            if (node->nodeType() == Poco::XML::Node::ELEMENT_NODE) out.push_back(static_cast<Poco::XML::Element*>(node));
        }
    }
    return out;
}

} // namespace

bool ParseAppcast(const std::string& body, std::vector<AppcastChannel>& channels) {
    // Emptied before parsing, so a false return or a parse exception never leaves channels from an
    // earlier call.
    channels.clear();
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(body);
    Poco::XML::Element* root = document ? document->documentElement() : nullptr;
    if (!root) return false;

    for (Poco::XML::Element* channelElement : Descendants(root, "channel")) {
        AppcastChannel channel;
        channel.title = ChildText(channelElement, "title");
        channel.link = ChildText(channelElement, "link");
        channel.language = ChildText(channelElement, "language");
        for (Poco::XML::Element* itemElement : Descendants(channelElement, "item")) {
            AppcastItem item;
            item.title = ChildText(itemElement, "title");
            item.releaseNotesLink = ChildText(itemElement, "sparkle:releaseNotesLink");
            item.pubDate = ChildText(itemElement, "pubDate");
            item.minimumSystemVersion = ChildText(itemElement, "sparkle:minimumSystemVersion");
            // Without an enclosure the item keeps empty strings and length 0.
            if (Poco::XML::Element* enclosure = itemElement->getChildElement("enclosure")) {
                XMLGetString(enclosure, "url", item.url);
                XMLGetString(enclosure, "sparkle:version", item.version);
                XMLGetString(enclosure, "sparkle:shortVersionString", item.shortVersion);
                XMLGetString(enclosure, "sparkle:dsaSignature", item.signature);
                XMLGetUInt(enclosure, "length", item.length);
                XMLGetString(enclosure, "type", item.type);
            }
            channel.items.push_back(item);
        }
        channels.push_back(channel);
    }
    return true;
}

} // namespace v
