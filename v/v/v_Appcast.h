#pragma once

#include <string>
#include <vector>

namespace v {

// One item of an RSS appcast with the Sparkle extensions; every field empty (length 0) when
// its element or attribute is missing.
struct AppcastItem {
    std::string title;
    std::string releaseNotesLink;
    std::string pubDate;
    std::string minimumSystemVersion;
    std::string url;
    std::string version;
    std::string shortVersion;
    std::string signature;
    unsigned int length = 0;
    std::string type;
};

struct AppcastChannel {
    std::string title;
    std::string link;
    std::string language;
    std::vector<AppcastItem> items;
};

// Reads every "channel" element at any depth and, per channel, every "item" at any depth below
// it, in document order. Names are matched with their "sparkle:" prefix. Raises
// Poco::XML::XMLException (or a Poco exception derived from it) for text that is not
// well-formed XML; false for a document without document element.
bool ParseAppcast(const std::string& body, std::vector<AppcastChannel>& channels);

} // namespace v
