// Appcast bytes as the update server would send them: parsed into channels and items, and each
// item's version read.
#include "v/v_Appcast.h"
#include "v/v_Version.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<v::AppcastChannel> channels;
    try {
        if (!v::ParseAppcast(std::string(reinterpret_cast<const char*>(data), size), channels)) return 0;
    } catch (const Poco::Exception&) {
        return 0;
    }
    for (const v::AppcastChannel& channel : channels)
        for (const v::AppcastItem& item : channel.items) (void)v::Version::Parse(item.version).ToString();
    return 0;
}
