#pragma once

#include <Poco/Net/SocketAddress.h>

#include <string>

// Reads the port field: an unsigned decimal number with optional leading blanks and plus sign,
// commas between digits ignored. Text that does not parse, and numbers above 65535, give false.
bool MQParsePortText(const std::string& text, unsigned int& port);
// What MQParsePortText takes, in words for the log.
constexpr const char* kMQPortTextTakes = "a port number the program takes (0 to 65535)";

// Whether a port value read from the settings names a usable UDP port (1 to 65535).
inline bool MQIsUsablePort(unsigned int port) { return port >= 1 && port <= 65535; }

// Whether sending to the address would reach a socket bound to the wildcard address on the
// given receive port of this machine (loopback, the wildcard, or an address of a local interface).
bool MQIsOwnReceiveEndpoint(const Poco::Net::SocketAddress& target, unsigned int receivePort);

// The forward destination from the host text and port setting, the host resolved when it is a
// name. Gives false with a reason for an empty or unresolvable host or a port outside 1..65535.
bool MQResolveForwardAddress(const std::string& host, unsigned int port, Poco::Net::SocketAddress& address,
                             std::string& reason);
// Makes the forward destination from the host text and port setting. Gives false with a reason
// for an empty or unresolvable host, a port outside 1..65535, or this tab's own receive endpoint.
bool MQMakeForwardAddress(const std::string& host, unsigned int port, unsigned int receivePort,
                          Poco::Net::SocketAddress& address, std::string& reason);
