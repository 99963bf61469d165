/*
 * Checks port text and forward targets. `MQParsePortText` turns typed text into a port number.
 * `MQResolveForwardAddress` checks host and port before resolving them with Poco, reporting the
 * cause through `reason`. `MQMakeForwardAddress` adds a refusal when the result points back at the
 * receive port on this machine.
 */
#include "MQPortRules.h"

#include <Poco/Exception.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetworkInterface.h>

#include <cctype>

// Accepts leading blanks or tabs, one optional '+', then digits with commas allowed after the
// first digit. Anything else, including trailing blanks, fails. " +9,000" gives 9000, ",80" fails,
// and "0" gives 0. Stopping as soon as the value passes 65535 keeps it from overflowing.
bool MQParsePortText(const std::string& text, unsigned int& port) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    unsigned long value = 0;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',' && digits) continue;
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        digits = true;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535) return false;
    }
    if (!digits) return false;
    port = static_cast<unsigned int>(value);
    return true;
}

namespace {
// An IPv4-mapped IPv6 address becomes the IPv4 address in its last 4 bytes, so it compares equal
// to the interface's IPv4 address.
Poco::Net::IPAddress Unmapped(const Poco::Net::IPAddress& address) {
    if (address.family() == Poco::Net::IPAddress::IPv6 && address.isIPv4Mapped()) {
        const auto* bytes = static_cast<const unsigned char*>(address.addr());
        return Poco::Net::IPAddress(bytes + 12, 4);
    }
    return address;
}
} // namespace

// A different port rejects first, without scanning interfaces. Loopback and wildcard hosts always
// count as this machine. If listing the interfaces throws, the host is treated as not local.
bool MQIsOwnReceiveEndpoint(const Poco::Net::SocketAddress& target, unsigned int receivePort) {
    if (target.port() != receivePort) return false;
    const Poco::Net::IPAddress host = Unmapped(target.host());
    if (host.isLoopback() || host.isWildcard()) return true;
    try {
        for (const auto& entry : Poco::Net::NetworkInterface::map(false, false)) {
            for (const auto& addressTuple : entry.second.addressList()) {
                if (Unmapped(addressTuple.get<Poco::Net::NetworkInterface::IP_ADDRESS>()) == host) return true;
            }
        }
    } catch (const Poco::Exception&) {
    }
    return false;
}

// An empty host or unusable port is rejected before any lookup. Poco exceptions and standard
// exceptions from building the address become the reason text, and the function returns false.
bool MQResolveForwardAddress(const std::string& host, unsigned int port, Poco::Net::SocketAddress& address,
                             std::string& reason) {
    if (host.empty()) {
        reason = "no host";
        return false;
    }
    if (!MQIsUsablePort(port)) {
        reason = "port " + std::to_string(port) + " outside 1..65535";
        return false;
    }
    try {
        address = Poco::Net::SocketAddress(host, static_cast<Poco::UInt16>(port));
    } catch (const Poco::Exception& e) {
        reason = e.displayText();
        return false;
    } catch (const std::exception& e) {
        reason = e.what();
        return false;
    }
    return true;
}

// Fails with the resolver's reason first, and only then checks whether the address is the receive
// endpoint.
bool MQMakeForwardAddress(const std::string& host, unsigned int port, unsigned int receivePort,
                          Poco::Net::SocketAddress& address, std::string& reason) {
    if (!MQResolveForwardAddress(host, port, address, reason)) return false;
    if (MQIsOwnReceiveEndpoint(address, receivePort)) {
        reason = "it is this tab's own receive endpoint " + address.toString();
        return false;
    }
    return true;
}
