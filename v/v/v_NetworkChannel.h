#pragma once

#include "v/v_TCPSocket.h"

#include <Poco/Channel.h>
#include <Poco/Message.h>

#include <cstddef>
#include <mutex>
#include <string>

namespace v {

// A log channel that sends every formatted line, followed by a line feed, over one TCP
// connection. It connects once, at construction, and drops lines while not connected. A log call
// never waits for the peer: lines the connection does not take at once wait in a bounded buffer,
// and while that is full (a peer that does not read) lines are dropped and counted; the count is
// sent as one line of its own ("... N lines dropped") once the peer has caught up.
class NetworkChannel : public Poco::Channel {
public:
    // Bytes of lines that may wait for a slow peer.
    static const std::size_t MAX_WAITING = 65536;

    NetworkChannel(const std::string& host, int port);

    void log(const Poco::Message& msg) override;

    bool IsConnected() { return socket.IsConnected(); }

    // The line as sent: control characters other than tab are written as escapes (\n, \r,
    // \xHH), so that one message stays one line and never reaches the listener's terminal as a
    // control sequence.
    static std::string ToLine(const std::string& text);

    // Lines dropped since the peer stopped reading, not yet reported.
    std::size_t GetDroppedLines();

protected:
    // Disconnects and joins the socket's thread.
    ~NetworkChannel() override;

private:
    // Hands the connection as much of the waiting bytes as it takes without waiting.
    void Flush();

    TCPClientSocket socket;
    std::mutex mutex;
    std::string waiting;
    std::size_t dropped = 0;
};

} // namespace v
