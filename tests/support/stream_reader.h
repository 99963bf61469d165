#pragma once

// The reading end of a test's TCP connection: a thread that keeps every byte that arrives.

#include <Poco/Exception.h>
#include <Poco/Net/StreamSocket.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace mqtest {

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
