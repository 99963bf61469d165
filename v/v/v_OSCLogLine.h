#pragma once

#include <oscpack/osc/OscReceivedElements.h>

#include <Poco/Net/SocketAddress.h>

#include <string>

namespace v {

class OSCReceivedMessage;

// Writes the log line of one OSC message into line (replacing its contents): the direction
// column, ENDPOINT(peer) ADDRESS(address), then one group per argument, separated by single
// blanks, no blank at the end. Strings, symbols and the address appear as received, with
// control characters written as visible escapes. Never throws for a message the OSC parser
// accepted; an argument oscpack cannot read ends the line there.
void FormatOSCLogLine(std::string& line, const osc::ReceivedMessage& message, const Poco::Net::SocketAddress& peer,
                      bool received);
void FormatOSCLogLine(std::string& line, const OSCReceivedMessage& message, bool received);

// The socket-address text of a log line: "host:port", with the host in square brackets for IPv6.
void AppendOSCLogEndpoint(std::string& line, const Poco::Net::SocketAddress& address);

// The shortest text that reads back as the same value: plain notation from 1e-6 (float) or
// 1e-15 (double) up to below 1e6 or 1e15, otherwise "1e+6" style; "inf", "-inf", "nan"; -0 is "0".
void AppendOSCLogFloat(std::string& line, float value);
void AppendOSCLogDouble(std::string& line, double value);

} // namespace v
