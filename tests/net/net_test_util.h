#pragma once

#include "wait_until.h"

#include "v/v_Event.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <linux/sock_diag.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mqtest {

// Records every value an event hands it, with the sender and the calling thread.
template <class T>
class Collector {
public:
    explicit Collector(bool consume = true) : consume(consume) {}

    bool OnEvent(void* sender, T* value) {
        std::lock_guard<std::mutex> lock(mutex);
        values.push_back(*value);
        senders.push_back(sender);
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
        return consume;
    }

    v::EventHandler<Collector, T> Handler() { return v::EventHandler<Collector, T>(this, &Collector::OnEvent); }

    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return values.size();
    }
    std::vector<T> Values() {
        std::lock_guard<std::mutex> lock(mutex);
        return values;
    }
    std::vector<void*> Senders() {
        std::lock_guard<std::mutex> lock(mutex);
        return senders;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }
    bool WaitForCount(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return values.size() >= n; });
    }

private:
    bool consume;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<T> values;
    std::vector<void*> senders;
    std::vector<std::thread::id> threads;
};

// A plain datagram socket for the other end of a test, bound to an ephemeral port.
inline Poco::Net::DatagramSocket PeerSocket(const std::string& host) {
    Poco::Net::SocketAddress address(host, 0);
    Poco::Net::DatagramSocket socket(address.family());
    socket.bind(address);
    socket.setReceiveTimeout(Poco::Timespan(20, 0));
    return socket;
}

// A UDP port of loopback that no socket held a moment ago, for a receiver that a test starts.
inline unsigned short FreeUdpPort() {
    Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    return socket.address().port();
}

// Whether the system holds no received datagram for the socket, read from its memory count. Not
// with available(): its ioctl moves the system's queue of a UDP socket aside while it looks, and
// a receive that is just going to sleep on another thread can then miss them until the next one.
inline bool NothingQueued(const Poco::Net::Socket& socket) {
    std::uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof info;
    if (::getsockopt(socket.impl()->sockfd(), SOL_SOCKET, SO_MEMINFO, info, &length) != 0) return false;
    return info[SK_MEMINFO_RMEM_ALLOC] == 0;
}

// Receives one datagram on the peer socket (20 s limit).
inline std::string Receive(Poco::Net::DatagramSocket& socket, Poco::Net::SocketAddress* from = nullptr) {
    std::vector<char> buffer(65536);
    Poco::Net::SocketAddress sender;
    const int n = socket.receiveFrom(buffer.data(), static_cast<int>(buffer.size()), sender);
    if (from) *from = sender;
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Runs a program from an argument vector (no shell) and waits for it; true when it exits with 0.
// The child is made from the calling thread, so it shares that thread's network namespace.
inline bool RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs body on a thread of its own inside a new network namespace that holds the loopback
// interface (up) and a veth pair mq0/mq1 (up, mq0 with 10.77.0.1/24 and the multicast route), so
// that the socket library finds a multicast interface. Sockets made on that thread, and threads
// started from it, stay in the namespace. Returns false with a reason when the system does not
// allow it; body is not run then.
inline bool RunInNetworkNamespace(const std::function<void()>& body, std::string& reason) {
    bool entered = false;
    std::thread worker([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            reason = std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
            return;
        }
        const std::vector<std::vector<std::string>> setup = {
            {"ip", "link", "set", "lo", "up"},
            {"ip", "link", "add", "mq0", "type", "veth", "peer", "name", "mq1"},
            {"ip", "addr", "add", "10.77.0.1/24", "dev", "mq0"},
            {"ip", "link", "set", "mq0", "up"},
            {"ip", "link", "set", "mq1", "up"},
            {"ip", "route", "add", "224.0.0.0/4", "dev", "mq0"},
        };
        for (const auto& command : setup) {
            if (!RunProgram(command)) {
                reason = "setting up the namespace failed at:";
                for (const std::string& a : command) reason += " " + a;
                return;
            }
        }
        entered = true;
        try {
            body();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception in the namespace: " << e.what();
        }
    });
    worker.join();
    return entered;
}

} // namespace mqtest
