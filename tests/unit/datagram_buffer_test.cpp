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

TEST(DatagramBuffer, DatagramLargerThanTheRingIsRefused) {
    v::DatagramBuffer buffer(256);
    EXPECT_FALSE(Push(buffer, std::string(256, 'x'), 1, 0));
    EXPECT_TRUE(Push(buffer, std::string(256 - v::DatagramBuffer::SpaceFor(0, sizeof(sockaddr_in6)), 'y'), 1, 0));
    buffer.Publish();
    const std::vector<Stored> got = DrainAll(buffer);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, std::string(256 - v::DatagramBuffer::SpaceFor(0, sizeof(sockaddr_in6)), 'y'));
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
    while (got.size() < static_cast<std::size_t>(kCount)) {
        const std::vector<Stored> more = DrainAll(buffer);
        got.insert(got.end(), more.begin(), more.end());
    }
    writer.join();
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(got[i].bytes, std::to_string(i));
        ASSERT_EQ(got[i].sender, SenderBytes(i % 7));
    }
}

// Stop wakes a reader waiting on an empty ring and a writer waiting on a full one, whether they
// wait already or come later; both report the stop, and nothing passes after it.
TEST(DatagramBuffer, StopWakesBothSides) {
    v::DatagramBuffer buffer(256);
    ASSERT_TRUE(Push(buffer, std::string(100, 'x'), 1, 0));
    // Holds the 100 bytes back from the reader: it waits as on an empty ring.
    v::DatagramBuffer empty(256);
    bool drained = true;
    bool pushed = true;
    std::thread reader([&] { drained = empty.Drain([](const v::DatagramBuffer::Datagram&) {}); });
    std::thread writer([&] { pushed = Push(buffer, std::string(200, 'y'), 1, 0); });
    empty.Stop();
    buffer.Stop();
    reader.join();
    writer.join();
    EXPECT_FALSE(drained);
    EXPECT_FALSE(pushed);
    EXPECT_FALSE(Push(buffer, "z", 1, 0));
    EXPECT_FALSE(buffer.Drain([](const v::DatagramBuffer::Datagram&) { ADD_FAILURE() << "drained after the stop"; }));
}

}  // namespace MQ_TEST_FILE
