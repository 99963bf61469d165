/*
 * Reads and writes four-part dotted version numbers and compares them field by field, from major
 * down to build.
 */
#include "v/v_Version.h"

#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <tuple>

namespace v {

Version Version::Parse(const std::string& text) {
    Version result;
    // Only the text before the first blank is read, so "1.2.3 beta" parses as 1.2.3.1.
    std::string s = Poco::trim(text);
    std::string::size_type blank = s.find(' ');
    if (blank != std::string::npos) s.erase(blank);

    // Dot-separated parts fill major, minor, patch and build in order; parts after the fourth are
    // ignored.
    uint32_t* fields[4] = {&result.major, &result.minor, &result.patch, &result.build};
    std::size_t index = 0;
    std::string::size_type start = 0;
    while (index < 4) {
        std::string::size_type dot = s.find('.', start);
        std::string part = s.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        unsigned value = 0;
        // A part that is empty or will not parse leaves its field at the default, so "1.x.3" gives
        // 1.0.3.1. The comma is taken as a thousands separator, so "1,000" reads as 1000.
        if (!part.empty() && Poco::NumberParser::tryParseUnsigned(part, value, ',')) *fields[index] = value;
        ++index;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return result;
}

std::string Version::ToString() const {
    return Poco::format("%?d.%?d.%?d.%?d", major, minor, patch, build);
}

bool Version::operator==(const Version& o) const {
    return major == o.major && minor == o.minor && patch == o.patch && build == o.build;
}

bool Version::operator<(const Version& o) const {
    return std::tie(major, minor, patch, build) < std::tie(o.major, o.minor, o.patch, o.build);
}

} // namespace v
