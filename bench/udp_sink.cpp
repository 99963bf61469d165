// A receiver that does nothing with what it reads, to set the program's share against: binds UDP
// PORT on the wildcard address, asks for the same receive buffer as the program's OSC socket
// (SO_RCVBUF), and reads as the program's receive thread does (batches of 16 with recvmmsg,
// waiting for the first), counting datagrams, until SIGTERM or SIGINT. Then prints
// "sink: received N datagrams" on standard output.
//
// usage: udp_sink PORT

#include "v/v_UDPSocket.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
volatile sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: udp_sink PORT\n");
        return 2;
    }
    const int fd = socket(AF_INET6, SOCK_DGRAM, 0);
    const int off = 0, one = 1, size = v::UDPSocket::RECEIVE_QUEUE_BYTES;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    address.sin6_addr = in6addr_any;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("udp_sink: bind");
        return 1;
    }
    // No SA_RESTART: the blocked read returns at the signal.
    struct sigaction action {};
    action.sa_handler = Stop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    const int kBatch = v::UDPSocket::kReceiveBatch;
    const std::size_t kBytes = v::UDPSocket::RECEIVE_BUFFER_SIZE;
    std::vector<char> buffers(kBatch * kBytes);
    std::vector<iovec> data(kBatch);
    std::vector<sockaddr_storage> senders(kBatch);
    std::vector<mmsghdr> headers(kBatch);
    for (int i = 0; i < kBatch; ++i) {
        data[i].iov_base = buffers.data() + i * kBytes;
        data[i].iov_len = kBytes;
        headers[i].msg_hdr.msg_name = &senders[i];
        headers[i].msg_hdr.msg_iov = &data[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    unsigned long long received = 0;
    while (!g_stop) {
        for (int i = 0; i < kBatch; ++i) headers[i].msg_hdr.msg_namelen = sizeof senders[i];
        const int n = recvmmsg(fd, headers.data(), kBatch, MSG_WAITFORONE, nullptr);
        if (n > 0) received += static_cast<unsigned long long>(n);
        else if (n < 0 && errno != EINTR) break;
    }
    std::printf("sink: received %llu datagrams\n", received);
    close(fd);
    return 0;
}
