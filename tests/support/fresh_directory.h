#pragma once

// A new, empty directory of a name no other process has: names made from the process id (as
// Poco::TemporaryFile::tempName makes them) come round again once process ids do, and a directory
// an earlier test left under such a name is then not fresh.

#include <Poco/Path.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace mqtest {

inline std::string FreshDirectory() {
    std::string pattern = Poco::Path::temp() + "mq-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a directory like " + pattern);
    return std::string(name.data());
}

} // namespace mqtest
