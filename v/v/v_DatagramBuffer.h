#pragma once

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace v {

// A bounded first-in first-out store of datagrams between one writing and one reading thread.
// Each datagram keeps its bytes, its sender's raw address and its arrival time in one ring of
// bytes, so a small datagram costs a few dozen bytes instead of the system's per-packet
// overhead. The writer waits while the ring is full, the reader while it is empty.
class DatagramBuffer {
public:
    struct Datagram {
        const char* data;
        std::size_t size;
        const sockaddr* sender;
        socklen_t senderLength;
        std::int64_t time;  // microseconds, as Poco::Timestamp keeps it
    };

    // The space a datagram takes: its bytes, its sender and a header, rounded up.
    static std::size_t SpaceFor(std::size_t size, socklen_t senderLength);

    // capacity: the ring's bytes, rounded up to a multiple of the alignment.
    explicit DatagramBuffer(std::size_t capacity);

    DatagramBuffer(const DatagramBuffer&) = delete;
    DatagramBuffer& operator=(const DatagramBuffer&) = delete;

    // Writer: stores the datagram, waiting for room while the ring is full. Every datagram whose
    // space (SpaceFor) is at most the capacity goes in once the reader has made room, wherever
    // the ring stands; a larger one can never go in and is refused at once. False (and nothing
    // stored) for such a datagram and once stopped. The reader is woken by Publish, so a batch
    // of pushes costs one wake.
    bool Push(const char* data, std::size_t size, const sockaddr* sender, socklen_t senderLength, std::int64_t time);
    // Writer: wakes the reader if it waits.
    void Publish();

    // Reader: waits until datagrams are there (or Wake is called), then hands each one present
    // to visit (in the order pushed), freeing its space after the call. False once stopped.
    template <class Visit>
    bool Drain(Visit&& visit);

    // Any thread: makes the reader's current or next wait in Drain return, with or without
    // datagrams.
    void Wake();

    // Any thread: wakes both sides for good; Push and Drain return false from here on.
    void Stop();

    std::size_t GetCapacity() const { return capacity; }

private:
    struct Header {
        std::uint32_t size;
        std::uint32_t senderLength;
        std::int64_t time;
    };
    static const std::size_t kAlign = 16;
    static const std::uint32_t kWrap = 0xFFFFFFFFu;
    // A writer that found the ring full waits until this share of it (1/kRefillShare) is free.
    static const std::size_t kRefillShare = 4;

    // Writer: waits until bytes are free from position at on; false once stopped.
    bool WaitForRoom(std::uint64_t at, std::size_t bytes);
    bool WaitForData();
    void Freed(std::uint64_t newHead);

    std::vector<char> ring;
    std::size_t capacity;
    // Bytes ever written and ever freed; their difference is the space in use.
    std::atomic<std::uint64_t> tail{0};
    std::atomic<std::uint64_t> head{0};
    std::atomic<bool> readerWaiting{false};
    std::atomic<bool> writerWaiting{false};
    // The room the waiting writer waits for.
    std::atomic<std::size_t> writerWants{0};
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    // Under the mutex.
    bool woken = false;
    std::condition_variable readerWake;
    std::condition_variable writerWake;
};

template <class Visit>
bool DatagramBuffer::Drain(Visit&& visit) {
    if (!WaitForData()) return false;
    std::uint64_t at = head.load(std::memory_order_relaxed);
    const std::uint64_t end = tail.load(std::memory_order_acquire);
    while (at != end && !stopped.load(std::memory_order_relaxed)) {
        const std::size_t offset = static_cast<std::size_t>(at % capacity);
        const Header* header = reinterpret_cast<const Header*>(ring.data() + offset);
        if (header->size == kWrap) {
            at += capacity - offset;
            Freed(at);
            continue;
        }
        const char* sender = ring.data() + offset + sizeof(Header);
        const Datagram datagram{sender + header->senderLength, header->size, reinterpret_cast<const sockaddr*>(sender),
                                static_cast<socklen_t>(header->senderLength), header->time};
        visit(datagram);
        at += SpaceFor(header->size, static_cast<socklen_t>(header->senderLength));
        Freed(at);
    }
    return !stopped.load(std::memory_order_relaxed);
}

} // namespace v
