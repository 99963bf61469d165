#pragma once

// A service as the ZeroConf browser reports it.

#include "v/v_ZeroConf.h"

#include <string>
#include <vector>

namespace mqtest {

// An "_osc._udp" service in "local" with the given addresses.
inline v::ZeroConfServiceInfo OSCService(const std::string& name, const std::vector<std::string>& addresses) {
    v::ZeroConfServiceInfo info;
    info.type = "_osc._udp";
    info.name = name;
    info.domain = "local";
    for (const std::string& a : addresses) info.addresses.emplace_back(a);
    return info;
}

} // namespace mqtest
