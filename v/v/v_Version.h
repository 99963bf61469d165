/*
 * A plain value type for four-part version numbers; every comparison operator is derived from ==
 * and <.
 */
#pragma once

#include <cstdint>
#include <string>

namespace v {

// A four-part version number: major.minor.patch.build.
struct Version {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    uint32_t build = 1;

    Version() = default;
    Version(uint32_t ma, uint32_t mi, uint32_t pa, uint32_t bu) : major(ma), minor(mi), patch(pa), build(bu) {}

    // Never fails: unreadable parts keep their defaults.
    static Version Parse(const std::string& text);

    std::string ToString() const;

    bool operator==(const Version& o) const;
    bool operator!=(const Version& o) const { return !(*this == o); }
    bool operator<(const Version& o) const;
    bool operator>(const Version& o) const { return o < *this; }
    bool operator<=(const Version& o) const { return !(o < *this); }
    bool operator>=(const Version& o) const { return !(*this < o); }
};

} // namespace v
