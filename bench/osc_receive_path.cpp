// The receive side's cost per datagram on the OSC path: a v::OSCUDPSocket on a loopback port, its
// message event bound to a queue that a consumer thread drains as the OSC tab does (messages
// gathered, handed back with Retire at the end of each run), "/flood ,i N" datagrams from a
// loopback sender in bursts that fit the socket's buffer, each burst waited for before the next.
// Covers everything the socket's own threads do per datagram: the system call, the sender's
// address, the parse, the message, its log line, the queued event and freeing retired messages.
//
// Prints the datagrams sent and received and the CPU time per datagram of the threads other than
// the sender and the consumer (the socket's). For counts that do not move, run it under callgrind
// with bench/osc_receive_path.sh, which prints the instructions per datagram.
//
// usage: osc_receive_path [datagrams (200000)] [burst (2000)]

#include "v/v_Event.h"
#include "v/v_OSC.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/SharedPtr.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double CPUSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Takes the messages as the OSC tab does and hands them back once per run.
class Consumer {
public:
    explicit Consumer(v::OSCUDPSocket& socket) : socket(socket) {}

    bool OnMessage(void*, Poco::SharedPtr<v::OSCReceivedMessage>* message) {
        handled.push_back(std::move(*message));
        received.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    void OnEndRun() {
        socket.Retire(handled);
        handled.clear();
    }

    std::atomic<std::size_t> received{0};

private:
    v::OSCUDPSocket& socket;
    std::vector<Poco::SharedPtr<v::OSCReceivedMessage>> handled;
};

} // namespace

int main(int argc, char** argv) {
    const long datagrams = argc > 1 ? std::atol(argv[1]) : 200000;
    const long burst = argc > 2 ? std::atol(argv[2]) : 2000;
    if (datagrams <= 0 || burst <= 0) {
        std::fprintf(stderr, "usage: %s [datagrams] [burst]\n", argv[0]);
        return 2;
    }
    v::EventQueue queue;
    v::OSCUDPSocket socket(0, 0);
    if (!socket.GetUDPSocket()->GetSocket()) {
        std::fprintf(stderr, "cannot open the OSC socket\n");
        return 1;
    }
    Consumer consumer(socket);
    socket.messageReceivedEvent.SetEventQueue(&queue);
    socket.messageReceivedEvent.AddHandler(v::EventHandler<Consumer, Poco::SharedPtr<v::OSCReceivedMessage>>(
        &consumer, &Consumer::OnMessage, &Consumer::OnEndRun));

    std::atomic<bool> running{true};
    std::atomic<double> consumerCPU{0.0};
    std::thread drain([&] {
        const double start = CPUSeconds(CLOCK_THREAD_CPUTIME_ID);
        while (running.load()) {
            queue.Dispatch();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        queue.Dispatch();
        consumerCPU.store(CPUSeconds(CLOCK_THREAD_CPUTIME_ID) - start);
    });

    const Poco::Net::SocketAddress target("127.0.0.1", socket.GetUDPSocket()->GetSocket()->address().port());
    Poco::Net::DatagramSocket sender(target.family());
    unsigned char message[16] = {'/', 'f', 'l', 'o', 'o', 'd', 0, 0, ',', 'i', 0, 0, 0, 0, 0, 0};

    const double processStart = CPUSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double senderStart = CPUSeconds(CLOCK_THREAD_CPUTIME_ID);
    const Clock::time_point wallStart = Clock::now();
    long sent = 0;
    while (sent < datagrams) {
        const long end = std::min(datagrams, sent + burst);
        for (; sent < end; ++sent) {
            const uint32_t n = static_cast<uint32_t>(sent);
            for (int i = 0; i < 4; ++i) message[12 + i] = static_cast<unsigned char>(n >> (24 - 8 * i));
            sender.sendTo(message, sizeof message, target);
        }
        // The burst fits the socket's buffer; a generous deadline covers a slow run (callgrind).
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
        while (consumer.received.load() < static_cast<std::size_t>(sent) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    const double senderCPU = CPUSeconds(CLOCK_THREAD_CPUTIME_ID) - senderStart;
    running = false;
    drain.join();
    const double processCPU = CPUSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    const std::size_t received = consumer.received.load();
    const double socketCPU = processCPU - senderCPU - consumerCPU.load();
    std::printf("sent %ld, received %zu in %.3f s\n", sent, received, wall);
    std::printf("socket threads' CPU: %.0f ns per datagram\n",
                received ? socketCPU * 1e9 / static_cast<double>(received) : 0.0);
    std::printf("datagrams: %zu\n", received);
    return 0;
}
