#include "wait_until.h"

#include "v/v_DatagramBuffer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

struct Stored {
    std::string bytes;
    std::string sender;
    std::int64_t time;
};

sockaddr_in6 Address(int port) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<std::uint16_t>(port));
    a.sin6_addr.s6_addr[15] = 1;
    return a;
}

bool Push(v::DatagramBuffer& buffer, const std::string& bytes, int port, std::int64_t time) {
    const sockaddr_in6 a = Address(port);
    return buffer.Push(bytes.data(), bytes.size(), reinterpret_cast<const sockaddr*>(&a), sizeof a, time);
}

// An entry of exactly the given space (a multiple of 16, at least 16), without a sender.
bool PushSpace(v::DatagramBuffer& buffer, std::size_t space, char fill = 's') {
    const std::string bytes(space - v::DatagramBuffer::SpaceFor(0, 0), fill);
    return buffer.Push(bytes.data(), bytes.size(), nullptr, 0, 0);
}

std::vector<Stored> DrainAll(v::DatagramBuffer& buffer) {
    std::vector<Stored> out;
    buffer.Drain([&](const v::DatagramBuffer::Datagram& d) {
        out.push_back({std::string(d.data, d.size), std::string(reinterpret_cast<const char*>(d.sender), d.senderLength),
                       d.time});
    });
    return out;
}

std::string SenderBytes(int port) {
    const sockaddr_in6 a = Address(port);
    return std::string(reinterpret_cast<const char*>(&a), sizeof a);
}

}  // namespace

// Datagrams of every size pass through a small ring many times over: each comes out whole, in
// order, with its own sender and time, wherever the ring wraps.
TEST(DatagramBuffer, KeepsBytesSenderAndTimeAcrossWraps) {
    const std::size_t sizes[] = {0, 1, 15, 16, 17, 60, 100, 3};
    v::DatagramBuffer buffer(512);
    int sequence = 0;
    for (int round = 0; round < 40; ++round) {
        // Pushes as many as fit without waiting, then drains them.
        std::vector<Stored> expected;
        std::size_t used = 0;
        for (std::size_t size : sizes) {
            const std::size_t space = v::DatagramBuffer::SpaceFor(size, sizeof(sockaddr_in6));
            // Room for the entry and for skipping a short end of the ring.
            if (used + space + space > buffer.GetCapacity()) break;
            used += space;
            std::string bytes(size, '\0');
            for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (sequence + i) % 26);
            ASSERT_TRUE(Push(buffer, bytes, 1000 + sequence, sequence * 7));
            expected.push_back({bytes, SenderBytes(1000 + sequence), sequence * 7});
            ++sequence;
        }
        buffer.Publish();
        const std::vector<Stored> got = DrainAll(buffer);
        ASSERT_EQ(got.size(), expected.size()) << "round " << round;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].bytes, expected[i].bytes) << "round " << round << " datagram " << i;
            EXPECT_EQ(got[i].sender, expected[i].sender);
            EXPECT_EQ(got[i].time, expected[i].time);
        }
    }
}

// Wherever the ring stands, an entry that fits the whole ring goes in once the reader has taken
// what is there, and one that does not is refused at once. A wrong wait fails the case (the
// buffer is stopped after a deadline) instead of hanging.
TEST(DatagramBuffer, EveryEntryThatFitsTheRingGoesInAtAnyOffset) {
    struct Case {
        std::size_t ring, offset, entry;
        bool fits;
    } cases[] = {
        {4096, 1536, 2640, true}, {96, 48, 80, true},     {96, 48, 96, true},   {96, 80, 96, true},
        {96, 0, 96, true},        {96, 16, 48, true},     {96, 0, 112, false},  {96, 48, 112, false},
        {4096, 4080, 4096, true}, {4096, 2048, 4112, false}, {4096, 16, 4080, true}, {16, 0, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ring " + std::to_string(c.ring) + ", offset " + std::to_string(c.offset) + ", entry " +
                     std::to_string(c.entry));
        v::DatagramBuffer buffer(c.ring);
        ASSERT_EQ(buffer.GetCapacity(), c.ring);
        // Brings the ring to the offset, empty.
        if (c.offset) {
            ASSERT_TRUE(PushSpace(buffer, c.offset));
            buffer.Publish();
            ASSERT_EQ(DrainAll(buffer).size(), 1u);
        }
        std::atomic<bool> pushed{false};
        std::atomic<int> result{-1};
        std::thread writer([&] {
            result = PushSpace(buffer, c.entry, 'e') ? 1 : 0;
            buffer.Publish();
            pushed = true;
        });
        std::vector<std::size_t> got;
        const bool ended = mqtest::WaitUntil([&] {
            buffer.Wake();  // the drain below returns even while nothing comes
            buffer.Drain([&](const v::DatagramBuffer::Datagram& d) { got.push_back(d.size); });
            return pushed.load();
        });
        if (!ended) buffer.Stop();
        writer.join();
        ASSERT_TRUE(ended) << "the writer still waits";
        EXPECT_EQ(result.load(), c.fits ? 1 : 0);
        if (c.fits) {
            if (got.empty()) {
                buffer.Wake();
                buffer.Drain([&](const v::DatagramBuffer::Datagram& d) { got.push_back(d.size); });
            }
            EXPECT_EQ(got, std::vector<std::size_t>({c.entry - v::DatagramBuffer::SpaceFor(0, 0)}));
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
}

// A full ring makes the writer wait, not drop: everything the writer pushes arrives once the
// reader, which starts late, takes it.
TEST(DatagramBuffer, WriterWaitsForRoomWhileTheReaderIsLate) {
    v::DatagramBuffer buffer(1024);
    const int kCount = 2000;
    std::atomic<int> pushed{0};
    std::thread writer([&] {
        for (int i = 0; i < kCount; ++i) {
            if (!Push(buffer, std::to_string(i), i % 7, i)) return;
            ++pushed;
            if (i % 5 == 0) buffer.Publish();
        }
        buffer.Publish();
    });
    // The writer stops at a full ring until the reader begins.
    ASSERT_TRUE(mqtest::WaitUntil([&] { return pushed.load() > 0; }));
    std::vector<Stored> got;
    const bool all = mqtest::WaitUntil([&] {
        buffer.Wake();
        const std::vector<Stored> more = DrainAll(buffer);
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= static_cast<std::size_t>(kCount);
    });
    buffer.Stop();
    writer.join();
    ASSERT_TRUE(all) << got.size();
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(got[i].bytes, std::to_string(i));
        ASSERT_EQ(got[i].sender, SenderBytes(i % 7));
    }
}

// Wake lets a waiting reader go without datagrams, and a reader that comes later once.
TEST(DatagramBuffer, WakeEndsOneWaitWithoutDatagrams) {
    v::DatagramBuffer buffer(256);
    std::atomic<long> tid{0};
    std::atomic<int> drains{0};
    std::thread reader([&] {
        tid = mqtest::ThreadId();
        while (buffer.Drain([](const v::DatagramBuffer::Datagram&) { ADD_FAILURE() << "a datagram from nowhere"; }))
            ++drains;
    });
    ASSERT_TRUE(mqtest::WaitUntil([&] { return tid.load() != 0 && mqtest::SleepsInFutex(tid.load()); }));
    EXPECT_EQ(drains.load(), 0);
    buffer.Wake();
    EXPECT_TRUE(mqtest::WaitUntil([&] { return drains.load() == 1; }));
    EXPECT_TRUE(mqtest::WaitUntil([&] { return mqtest::SleepsInFutex(tid.load()); }));
    EXPECT_EQ(drains.load(), 1);
    buffer.Stop();
    reader.join();
}

// Stop wakes a reader waiting on an empty ring and a writer waiting on a full one (both seen
// waiting first); both report the stop, and nothing passes after it.
TEST(DatagramBuffer, StopWakesBothSides) {
    v::DatagramBuffer empty(256), full(256);
    ASSERT_TRUE(PushSpace(full, 256));
    full.Publish();
    std::atomic<long> readerId{0}, writerId{0};
    std::atomic<int> drained{-1}, pushed{-1};
    std::thread reader([&] {
        readerId = mqtest::ThreadId();
        drained = empty.Drain([](const v::DatagramBuffer::Datagram&) {}) ? 1 : 0;
    });
    std::thread writer([&] {
        writerId = mqtest::ThreadId();
        pushed = PushSpace(full, 16) ? 1 : 0;
    });
    const bool waiting = mqtest::WaitUntil([&] {
        return readerId.load() && writerId.load() && mqtest::SleepsInFutex(readerId.load()) &&
               mqtest::SleepsInFutex(writerId.load());
    });
    empty.Stop();
    full.Stop();
    reader.join();
    writer.join();
    EXPECT_TRUE(waiting);
    EXPECT_EQ(drained.load(), 0);
    EXPECT_EQ(pushed.load(), 0);
    EXPECT_FALSE(Push(full, "z", 1, 0));
    EXPECT_FALSE(full.Drain([](const v::DatagramBuffer::Datagram&) { ADD_FAILURE() << "drained after the stop"; }));
    EXPECT_FALSE(empty.Drain([](const v::DatagramBuffer::Datagram&) {}));
}

}  // namespace MQ_TEST_FILE
