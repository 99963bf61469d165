// Sends OSC messages, one per datagram, over loopback at a fixed rate to a v::OSCUDPSocket whose
// message event is drained by a consumer every 8 ms (as the frame loop does), and prints how
// many arrived.
//
//   osc_loopback [--rate N[,N...]] [--seconds S] [--rcvbuf BYTES] [--ipv6]
//
// --rcvbuf sets the socket's system receive buffer after opening (to compare sizes); the
// default keeps what v::UDPSocket asked for.
#include "v/v_Event.h"
#include "v/v_OSC.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class Counter {
public:
    bool OnMessage(void*, Poco::SharedPtr<v::OSCReceivedMessage>* message) {
        const osc::ReceivedMessage& m = (*message)->GetMessage();
        const auto arg = m.ArgumentsBegin();
        if (arg != m.ArgumentsEnd() && arg->IsInt32()) {
            const osc::int32 seq = arg->AsInt32();
            if (seq != expected) ++outOfOrder;
            expected = seq + 1;
        }
        ++received;
        return true;
    }
    std::size_t received = 0;
    std::size_t outOfOrder = 0;
    osc::int32 expected = 0;
};

struct Result {
    std::size_t sent = 0;
    std::size_t received = 0;
    std::size_t outOfOrder = 0;
    double seconds = 0;
    int receiveBuffer = 0;
};

Result Run(unsigned rate, double seconds, int rcvbuf, bool ipv6) {
    v::EventQueue queue;
    v::OSCUDPSocket socket(0, ipv6 ? 1 : 0);
    Result result;
    if (!socket.GetUDPSocket()->GetSocket()) {
        std::fprintf(stderr, "cannot open the OSC socket\n");
        return result;
    }
    if (rcvbuf > 0) socket.GetUDPSocket()->GetSocket()->setReceiveBufferSize(rcvbuf);
    result.receiveBuffer = socket.GetUDPSocket()->GetSocket()->getReceiveBufferSize();

    Counter counter;
    socket.messageReceivedEvent.SetEventQueue(&queue);
    socket.messageReceivedEvent.AddHandler(
        v::EventHandler<Counter, Poco::SharedPtr<v::OSCReceivedMessage>>(&counter, &Counter::OnMessage));

    // The consumer plays the main thread: one drain every 8 ms.
    std::atomic<bool> running{true};
    std::thread consumer([&] {
        while (running) {
            queue.Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
        queue.Dispatch();
    });

    const char* host = ipv6 ? "::1" : "127.0.0.1";
    const Poco::Net::SocketAddress target(host, socket.GetUDPSocket()->GetSocket()->address().port());
    Poco::Net::DatagramSocket sender(target.family());
    char buffer[64];
    std::memcpy(buffer, "/bench/fader\0\0\0\0,i\0\0", 20);

    const std::size_t total = static_cast<std::size_t>(rate * seconds);
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < total; ++i) {
        // Keep to the schedule: message i leaves at start + i / rate.
        const Clock::time_point due = start + std::chrono::nanoseconds(static_cast<long long>(i * 1e9 / rate));
        while (Clock::now() < due) {
        }
        const osc::uint32 seq = static_cast<osc::uint32>(i);
        buffer[20] = static_cast<char>(seq >> 24);
        buffer[21] = static_cast<char>(seq >> 16);
        buffer[22] = static_cast<char>(seq >> 8);
        buffer[23] = static_cast<char>(seq);
        sender.sendTo(buffer, 24, target);
        ++result.sent;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // Let the last datagrams through the socket and the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    running = false;
    consumer.join();
    result.received = counter.received;
    result.outOfOrder = counter.outOfOrder;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<unsigned> rates = {40000, 100000, 200000};
    double seconds = 3.0;
    int rcvbuf = 0; // 0: keep the size the socket chose
    bool ipv6 = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rate" && hasValue) {
            rates.clear();
            Poco::StringTokenizer list(argv[++i], ",", Poco::StringTokenizer::TOK_TRIM);
            for (const std::string& r : list) rates.push_back(Poco::NumberParser::parseUnsigned(r));
        } else if (arg == "--seconds" && hasValue) {
            seconds = Poco::NumberParser::parseFloat(argv[++i]);
        } else if (arg == "--rcvbuf" && hasValue) {
            rcvbuf = Poco::NumberParser::parse(argv[++i]);
        } else if (arg == "--ipv6") {
            ipv6 = true;
        } else {
            std::fprintf(stderr, "usage: %s [--rate N[,N...]] [--seconds S] [--rcvbuf BYTES] [--ipv6]\n", argv[0]);
            return 2;
        }
    }
    std::printf("%-12s %-10s %-10s %-10s %-8s %-10s %s\n", "rate(msg/s)", "sent", "received", "lost",
                "loss(%)", "achieved", "rcvbuf");
    for (unsigned rate : rates) {
        const Result r = Run(rate, seconds, rcvbuf, ipv6);
        const std::size_t lost = r.sent - r.received;
        std::printf("%-12u %-10zu %-10zu %-10zu %-8.3f %-10.0f %d%s\n", rate, r.sent, r.received, lost,
                    r.sent ? 100.0 * static_cast<double>(lost) / static_cast<double>(r.sent) : 0.0,
                    r.seconds > 0 ? static_cast<double>(r.sent) / r.seconds : 0.0, r.receiveBuffer,
                    r.outOfOrder ? " (out of order seen)" : "");
        std::fflush(stdout);
    }
    return 0;
}
