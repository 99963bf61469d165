#pragma once

#include <Poco/Logger.h>

#include <string>
#include <vector>

// Turns "--key=value" style arguments into properties text ("key: value" lines), one option per
// key. Options are added in sorted key order, so an exact key that also begins longer keys
// ("general.update", "midi.channels.1") is always taken as itself. Rejected arguments are logged
// and skipped.
std::string MQCommandLineProperties(std::vector<std::string> keys, const std::vector<std::string>& arguments,
                                    Poco::Logger& log);
