#include "v/v_DatagramBuffer.h"

#include <cstring>

namespace v {

std::size_t DatagramBuffer::SpaceFor(std::size_t size, socklen_t senderLength) {
    const std::size_t bytes = sizeof(Header) + static_cast<std::size_t>(senderLength) + size;
    return (bytes + kAlign - 1) / kAlign * kAlign;
}

DatagramBuffer::DatagramBuffer(std::size_t bytes) : capacity((bytes + kAlign - 1) / kAlign * kAlign) {
    if (capacity < kAlign) capacity = kAlign;
    ring.resize(capacity);
}

// Both sides store their position and then look at the other's waiting flag, and a side that is
// about to wait sets its flag and then looks at the position: with all four sequentially
// consistent, at least one of them sees the other, so no wake is lost.
bool DatagramBuffer::Push(const char* data, std::size_t size, const sockaddr* sender, socklen_t senderLength,
                          std::int64_t time) {
    const std::size_t need = SpaceFor(size, senderLength);
    if (need > capacity || size >= kWrap) return false;
    std::uint64_t at = tail.load(std::memory_order_relaxed);
    std::size_t offset = static_cast<std::size_t>(at % capacity);
    if (capacity - offset < need) {
        // An entry is never split: the rest of the ring is skipped first, as an entry of its own
        // once it is free, so that the entry then only needs its own room from the start.
        const std::size_t skip = capacity - offset;
        if (!WaitForRoom(at, skip)) return false;
        const Header wrap{kWrap, 0, 0};
        std::memcpy(ring.data() + offset, &wrap, sizeof wrap);
        at += skip;
        offset = 0;
        tail.store(at, std::memory_order_release);
    }
    if (!WaitForRoom(at, need)) return false;
    const Header header{static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(senderLength), time};
    char* out = ring.data() + offset;
    std::memcpy(out, &header, sizeof header);
    if (senderLength) std::memcpy(out + sizeof header, sender, senderLength);
    if (size) std::memcpy(out + sizeof header + senderLength, data, size);
    tail.store(at + need, std::memory_order_release);
    return true;
}

bool DatagramBuffer::WaitForRoom(std::uint64_t at, std::size_t bytes) {
    auto room = [&] { return capacity - (at - head.load(std::memory_order_seq_cst)); };
    if (room() < bytes) {
        // Whatever is written so far must reach the reader before this side waits for it.
        Publish();
        // Waits for a good part of the ring, not for the bare entry: the reader then frees many
        // entries before it wakes this side, instead of waking it (and giving up its processor
        // to it) for every entry it frees.
        const std::size_t want = bytes > capacity / kRefillShare ? bytes : capacity / kRefillShare;
        std::unique_lock<std::mutex> lock(mutex);
        writerWants.store(want, std::memory_order_seq_cst);
        writerWaiting.store(true, std::memory_order_seq_cst);
        writerWake.wait(lock, [&] { return stopped.load(std::memory_order_relaxed) || room() >= want; });
        writerWaiting.store(false, std::memory_order_relaxed);
    }
    return !stopped.load(std::memory_order_relaxed);
}

void DatagramBuffer::Publish() {
    // The position again, sequentially consistent this time (the writer alone stores it): the
    // pushes store it with release only, and the look at the reader's flag below must not come
    // before it.
    tail.store(tail.load(std::memory_order_relaxed), std::memory_order_seq_cst);
    if (readerWaiting.load(std::memory_order_seq_cst)) {
        std::lock_guard<std::mutex> lock(mutex);
        readerWake.notify_one();
    }
}

bool DatagramBuffer::WaitForData() {
    auto hasData = [&] {
        return tail.load(std::memory_order_seq_cst) != head.load(std::memory_order_relaxed);
    };
    if (stopped.load(std::memory_order_relaxed)) return false;
    if (hasData()) return true;
    std::unique_lock<std::mutex> lock(mutex);
    readerWaiting.store(true, std::memory_order_seq_cst);
    readerWake.wait(lock, [&] { return stopped.load(std::memory_order_relaxed) || woken || hasData(); });
    readerWaiting.store(false, std::memory_order_relaxed);
    woken = false;
    return !stopped.load(std::memory_order_relaxed);
}

void DatagramBuffer::Freed(std::uint64_t newHead) {
    head.store(newHead, std::memory_order_seq_cst);
    // A waiting writer stands at the tail: it is woken once the room it waits for is free.
    if (writerWaiting.load(std::memory_order_seq_cst) &&
        capacity - (tail.load(std::memory_order_seq_cst) - newHead) >= writerWants.load(std::memory_order_seq_cst)) {
        std::lock_guard<std::mutex> lock(mutex);
        writerWake.notify_one();
    }
}

void DatagramBuffer::Wake() {
    std::lock_guard<std::mutex> lock(mutex);
    woken = true;
    readerWake.notify_one();
}

void DatagramBuffer::Stop() {
    std::lock_guard<std::mutex> lock(mutex);
    stopped.store(true);
    readerWake.notify_all();
    writerWake.notify_all();
}

} // namespace v
