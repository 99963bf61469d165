#pragma once

// Helpers shared by the benchmarks: a free loopback UDP port, the kernel's drop count for a
// port, the process's resident memory and a paced loopback sender.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace mqbench {

// Sleeps until the next multiple of 1/60 s, as a 60 Hz monitor's vertical blank.
inline void WaitForVerticalBlank() {
    const long long period = 1000000000LL / 60;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long next = ((now.tv_sec * 1000000000LL + now.tv_nsec) / period + 1) * period;
    const timespec until{static_cast<time_t>(next / 1000000000LL), static_cast<long>(next % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Counts the lines a log view announces (its event carries how many).
struct LineCounter {
    long lines = 0;
    bool OnLines(void*, uint64_t* n) {
        lines += static_cast<long>(*n);
        return false;
    }
};

inline unsigned short FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Datagrams the kernel dropped on a full receive buffer for the sockets bound to the port
// (the "drops" column of /proc/net/udp and udp6).
inline long SocketDrops(unsigned short port) {
    long drops = 0;
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, field;
            fields >> slot >> local;
            const size_t colon = local.rfind(':');
            if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port) continue;
            // Ten more fields, then the drop count.
            for (int i = 0; i < 10; ++i) fields >> field;
            long value = 0;
            if (fields >> value) drops += value;
        }
    }
    return drops;
}

// VmRSS (field "VmRSS") or the peak (field "VmHWM") of this process, in KiB; -1 when unknown.
inline long ResidentKiB(const char* field = "VmRSS") {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

// Sends count datagrams (the messages in turn) to the loopback port at the rate, paced by the
// clock; gives the number sent.
inline long SendPaced(unsigned short port, long rate, long count, const std::vector<std::string>& messages) {
    using Clock = std::chrono::steady_clock;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    long sent = 0;
    const auto start = Clock::now();
    while (sent < count) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const long due = std::min(count, static_cast<long>(elapsed * static_cast<double>(rate)) + 1);
        while (sent < due) {
            const std::string& m = messages[static_cast<size_t>(sent) % messages.size()];
            if (::sendto(fd, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                static_cast<ssize_t>(m.size()))
                ++sent;
            else
                std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::close(fd);
    return sent;
}

} // namespace mqbench
