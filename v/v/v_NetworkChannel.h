#pragma once

#include "v/v_TCPSocket.h"

#include <Poco/Channel.h>
#include <Poco/Message.h>

#include <string>

namespace v {

// A log channel that sends every formatted line, followed by a line feed, over one TCP
// connection. It connects once, at construction, and drops lines while not connected.
class NetworkChannel : public Poco::Channel {
public:
    NetworkChannel(const std::string& host, int port);

    void log(const Poco::Message& msg) override;

    bool IsConnected() { return socket.IsConnected(); }

    // The line as sent: control characters other than tab are written as escapes (\n, \r,
    // \xHH), so that one message stays one line and never reaches the listener's terminal as a
    // control sequence.
    static std::string ToLine(const std::string& text);

protected:
    // Disconnects and joins the socket's thread.
    ~NetworkChannel() override;

private:
    TCPClientSocket socket;
};

} // namespace v
