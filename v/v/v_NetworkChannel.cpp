/*
 * Sends log messages as single escaped lines over one TCP connection, never waiting for the peer.
 * log turns a message into a line with ToLine, then under the mutex pushes the waiting buffer out
 * with Flush. It then appends the line or counts it as dropped, and flushes again. Flush must run
 * with the mutex held, as it does in log and the destructor.
 */
#include "v/v_NetworkChannel.h"

#include "v/v_Log.h"

#include <algorithm>
#include <climits>
#include <exception>

namespace v {

NetworkChannel::NetworkChannel(const std::string& host, int port) : socket(0) {
    // Nobody handles the socket's events: they stay unbound, so that they never wait in the
    // application's queue (this channel outlives the application object).
    socket.connectEvent.SetEventQueue(nullptr);
    socket.disconnectEvent.SetEventQueue(nullptr);
    socket.receiveEvent.SetEventQueue(nullptr);
    try {
        // A port outside 0..65535 names no destination: the channel stays unconnected.
        if (port >= 0 && port <= 65535) socket.Connect(host, static_cast<unsigned short>(port));
    } catch (const std::exception& e) {
        // A failed connect is logged and swallowed; log then ignores every message because the
        // socket is not connected.
        V_LOG_INFO(GetFrameworkLogger(), std::string(e.what()));
    }
}

NetworkChannel::~NetworkChannel() {
    std::lock_guard<std::mutex> lock(mutex);
    // One last attempt without waiting; any bytes the connection does not take are lost.
    Flush();
}

// Example: the text a, line feed, b, byte 0x01 becomes a\nb\x01 with literal backslashes, then a
// real line feed. Bytes 0x80 and above pass unchanged, so UTF-8 text stays intact.
std::string NetworkChannel::ToLine(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string line;
    line.reserve(text.size() + 1);
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b == '\n') {
            line += "\\n";
        } else if (b == '\r') {
            line += "\\r";
        } else if ((b < 0x20 && b != '\t') || b == 0x7F) {
            line += "\\x";
            line += hex[b >> 4];
            line += hex[b & 0xF];
        } else {
            line += c;
        }
    }
    line += '\n';
    return line;
}

std::size_t NetworkChannel::GetDroppedLines() {
    std::lock_guard<std::mutex> lock(mutex);
    return dropped;
}

void NetworkChannel::Flush() {
    std::size_t sent = 0;
    while (sent < waiting.size()) {
        const unsigned int n = socket.SendWithoutWaiting(
            waiting.data() + sent, static_cast<unsigned int>(std::min<std::size_t>(waiting.size() - sent, UINT_MAX)));
        if (n == 0) break;
        sent += n;
    }
    waiting.erase(0, sent);
}

void NetworkChannel::log(const Poco::Message& msg) {
    if (!socket.IsConnected()) return;
    // Built before locking, so escaping does not hold up other loggers.
    const std::string line = ToLine(msg.getText());
    std::lock_guard<std::mutex> lock(mutex);
    Flush();
    if (dropped > 0) {
        // Dropping goes on until everything that waited has gone out.
        if (!waiting.empty()) {
            ++dropped;
            return;
        }
        // The notice fills the now-empty buffer, and the current line follows it.
        waiting = "... " + std::to_string(dropped) + (dropped == 1 ? " line dropped\n" : " lines dropped\n");
        dropped = 0;
    } else if (!waiting.empty() && waiting.size() + line.size() > MAX_WAITING) {
        dropped = 1;
        return;
    }
    waiting += line;
    Flush();
}

} // namespace v
