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
// "bare" measures the least any receiver pays instead: a thread that only takes the datagrams off
// a socket of the same buffer size, 16 per system call, and counts them.
//
// SENDERS=N in the environment sends from N sockets in turn, datagram by datagram, as several
// consoles or an osc_program_flood.sh run with several senders do (default 1).
//
// usage: osc_receive_path [datagrams (200000)] [burst (2000)] [bare]

#include "v/v_Event.h"
#include "v/v_OSC.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/SharedPtr.h>

#include <sys/socket.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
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

// The do-nothing receiver: datagrams taken and counted.
void BareReceive(int fd, std::atomic<bool>& stopping, std::atomic<std::size_t>& received) {
    const int batch = v::UDPSocket::kReceiveBatch;
    std::vector<char> buffers(static_cast<std::size_t>(batch) * v::UDPSocket::RECEIVE_BUFFER_SIZE);
    std::vector<iovec> data(batch);
    std::vector<mmsghdr> headers(batch);
    while (!stopping.load()) {
        for (int i = 0; i < batch; ++i) {
            data[i].iov_base = buffers.data() + static_cast<std::size_t>(i) * v::UDPSocket::RECEIVE_BUFFER_SIZE;
            data[i].iov_len = v::UDPSocket::RECEIVE_BUFFER_SIZE;
            std::memset(&headers[i], 0, sizeof headers[i]);
            headers[i].msg_hdr.msg_iov = &data[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int count = ::recvmmsg(fd, headers.data(), batch, MSG_WAITFORONE, nullptr);
        if (count > 0 && !stopping.load()) received.fetch_add(static_cast<std::size_t>(count));
    }
}

// Sends the datagrams in bursts, each waited for until received says it arrived (or a generous
// deadline passes, for a slow run under callgrind). The wall time taken.
double Send(const Poco::Net::SocketAddress& target, long datagrams, long burst, const std::atomic<std::size_t>& received) {
    const char* count = std::getenv("SENDERS");
    std::vector<Poco::Net::DatagramSocket> senders(static_cast<std::size_t>(count && std::atoi(count) > 0 ? std::atoi(count) : 1),
                                                   Poco::Net::DatagramSocket(target.family()));
    for (std::size_t i = 1; i < senders.size(); ++i) senders[i] = Poco::Net::DatagramSocket(target.family());
    unsigned char message[16] = {'/', 'f', 'l', 'o', 'o', 'd', 0, 0, ',', 'i', 0, 0, 0, 0, 0, 0};
    const Clock::time_point wallStart = Clock::now();
    long sent = 0;
    while (sent < datagrams) {
        const long end = std::min(datagrams, sent + burst);
        for (; sent < end; ++sent) {
            const uint32_t n = static_cast<uint32_t>(sent);
            for (int i = 0; i < 4; ++i) message[12 + i] = static_cast<unsigned char>(n >> (24 - 8 * i));
            senders[static_cast<std::size_t>(sent) % senders.size()].sendTo(message, sizeof message, target);
        }
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
        while (received.load() < static_cast<std::size_t>(sent) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::chrono::duration<double>(Clock::now() - wallStart).count();
}

void Report(long sent, std::size_t received, double wall, double receiverCPU) {
    std::printf("sent %ld, received %zu in %.3f s\n", sent, received, wall);
    std::printf("receiving threads' CPU: %.0f ns per datagram\n",
                received ? receiverCPU * 1e9 / static_cast<double>(received) : 0.0);
    std::printf("datagrams: %zu\n", received);
}

int RunBare(long datagrams, long burst) {
    Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    socket.setReceiveBufferSize(v::UDPSocket::RECEIVE_QUEUE_BYTES);
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> received{0};
    std::thread receiver(BareReceive, socket.impl()->sockfd(), std::ref(stopping), std::ref(received));
    const double processStart = CPUSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double senderStart = CPUSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double wall = Send(socket.address(), datagrams, burst, received);
    const double senderCPU = CPUSeconds(CLOCK_THREAD_CPUTIME_ID) - senderStart;
    const double processCPU = CPUSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    stopping = true;
    // Wakes the receive; an unconnected socket reports ENOTCONN all the same.
    ::shutdown(socket.impl()->sockfd(), SHUT_RDWR);
    receiver.join();
    Report(datagrams, received.load(), wall, processCPU - senderCPU);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const long datagrams = argc > 1 ? std::atol(argv[1]) : 200000;
    const long burst = argc > 2 ? std::atol(argv[2]) : 2000;
    const bool bare = argc > 3 && std::string(argv[3]) == "bare";
    if (datagrams <= 0 || burst <= 0 || (argc > 3 && !bare)) {
        std::fprintf(stderr, "usage: %s [datagrams] [burst] [bare]\n", argv[0]);
        return 2;
    }
    if (bare) return RunBare(datagrams, burst);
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
    const double processStart = CPUSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double senderStart = CPUSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double wall = Send(target, datagrams, burst, consumer.received);
    const double senderCPU = CPUSeconds(CLOCK_THREAD_CPUTIME_ID) - senderStart;
    running = false;
    drain.join();
    const double processCPU = CPUSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    Report(datagrams, consumer.received.load(), wall, processCPU - senderCPU - consumerCPU.load());
    return 0;
}
