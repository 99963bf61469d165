#pragma once

// The other end of a test's TCP connections: a listener whose peers can stop reading, and a
// thread that keeps every byte that arrives.

#include <Poco/Exception.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <cstdlib>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace mqtest {

// A listener on 127.0.0.1 whose connections take little before a peer that does not read stalls
// them (they inherit its small receive buffer).
inline Poco::Net::ServerSocket StallingListener() {
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    listener.setReceiveBufferSize(4096);
    return listener;
}

// Closes with the unread bytes: the connection is reset, which fails a send that waits for it.
inline void ResetConnection(Poco::Net::StreamSocket& s) {
    try {
        s.setLinger(true, 0);
        s.close();
    } catch (const Poco::Exception&) {
    }
}

// The count of a network log channel's line "... N lines dropped" (or "... 1 line dropped");
// -1 for any other line.
inline int DroppedNote(const std::string& line) {
    if (line.compare(0, 4, "... ") != 0) return -1;
    const int n = std::atoi(line.c_str() + 4);
    return n > 0 && line == "... " + std::to_string(n) + (n == 1 ? " line dropped" : " lines dropped") ? n : -1;
}

class StreamReader {
public:
    // Starts reading the connection at once.
    explicit StreamReader(Poco::Net::StreamSocket connection) : socket(connection) {
        socket.setReceiveTimeout(Poco::Timespan(0, 100000));
        worker = std::thread([this] { Run(); });
    }
    ~StreamReader() {
        stop = true;
        worker.join();
    }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    std::string Text() {
        std::lock_guard<std::mutex> lock(mutex);
        return text;
    }
    bool Contains(const std::string& part) { return Text().find(part) != std::string::npos; }

private:
    void Run() {
        char buffer[65536];
        while (!stop) {
            try {
                const int n = socket.receiveBytes(buffer, sizeof(buffer));
                if (n <= 0) return;
                std::lock_guard<std::mutex> lock(mutex);
                text.append(buffer, static_cast<std::size_t>(n));
            } catch (const Poco::TimeoutException&) {
            } catch (const Poco::Exception&) {
                return;
            }
        }
    }

    Poco::Net::StreamSocket socket;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::string text;
    std::thread worker;
};

} // namespace mqtest
