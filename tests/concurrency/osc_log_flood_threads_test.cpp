/*
 * Sender threads send OSC messages over loopback UDP to the sockets of a GUIOSCLogView, while the
 * test thread drains the queue those sockets' messageReceivedEvent is bound to, using small and
 * large budgets in turn. The log view's lineAppendedEvent feeds LineCounter, whose count both ends
 * the drain loop and throttles the senders. The address filter keeps every second message, and the
 * view's text is parsed line by line to check each kept line's sender, order and contents.
 */
#include "v/v_Event.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIOSCLogView.h"
#include "v/v_OSC.h"

#include "osc_bytes.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <Poco/Net/DatagramSocket.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

struct LineCounter {
    // The event carries the number of lines appended, which may be more than one.
    bool OnLine(void*, uint64_t* n) {
        lines += static_cast<long>(*n);
        return false;
    }
    // Atomic because the sender threads read it to throttle themselves while this thread updates
    // it.
    std::atomic<long> lines{0};
};

// Splits on '\n' without adding an empty entry for a trailing newline. For example, "a\nb\n" gives
// {"a","b"} and "a\n\nb" gives {"a","","b"}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            out.push_back(text.substr(pos));
            break;
        }
        out.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

// Senders flood the widget's sockets while their delivery threads write the lines and this
// thread drains in budgeted runs: every kept message arrives as its line, in each sender's
// order, counted once.
TEST(OSCLogFloodThreads, LinesWrittenOnDeliveryThreadsArriveWholeAndInOrder) {
    const int kSenders = 3;
    const int kEach = 1500;
    v::EventQueue queue;
    std::vector<std::unique_ptr<v::OSCUDPSocket>> sockets;
    auto* w = new v::GUIOSCLogView(false);
    LineCounter counter;
    w->logView->lineAppendedEvent.AddHandler(
        v::EventHandler<LineCounter, uint64_t>(&counter, &LineCounter::OnLine));
    w->SetEventFilter(0, false);
    w->SetEventFilter(1, false);
    // Messages to /skip/ (odd i) fail this filter and produce no line.
    w->addressFilter = "/keep";
    // Every second message is filtered out: half of them stay.
    const long kept = kSenders * kEach / 2;
    // A limit equal to the 3 * 1500 / 2 = 2250 kept lines, so no line is trimmed before GetText is
    // read.
    w->logView->SetMaxLines(static_cast<size_t>(kept));
    for (int s = 0; s < kSenders; ++s) {
        sockets.emplace_back(new v::OSCUDPSocket(0, 0));
        ASSERT_NE(sockets.back()->GetUDPSocket()->GetSocket(), nullptr);
        // Binding to the queue makes the messages reach the widget only when this thread drains.
        sockets.back()->messageReceivedEvent.SetEventQueue(&queue);
        w->AddSocket(sockets.back().get());
    }
    w->SetActive(true);

    std::atomic<long> sent{0};
    std::vector<std::string> from(kSenders);
    std::vector<std::thread> senders;
    std::vector<Poco::Net::DatagramSocket> peers;
    for (int s = 0; s < kSenders; ++s) {
        // Port 0 gives each peer an ephemeral loopback port; from[s] records it to match the
        // ENDPOINT part of the lines.
        peers.emplace_back(Poco::Net::SocketAddress("127.0.0.1", 0));
        from[s] = "127.0.0.1:" + std::to_string(peers[s].address().port());
    }
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            const Poco::Net::SocketAddress to("127.0.0.1", sockets[s]->GetUDPSocket()->GetSocket()->address().port());
            for (int i = 0; i < kEach; ++i) {
                // A few in flight at a time: the kernel's receive buffer never overflows.
                mqtest::WaitUntil([&] { return sent.load() - counter.lines.load() * 2 < 48; });
                const std::string address = (i % 2 ? "/skip/" : "/keep/") + std::to_string(s);
                const mqtest::OSCBytes m = mqtest::OSCBytes::Message(address, i);
                peers[s].sendTo(m.data(), static_cast<int>(m.size()), to);
                ++sent;
            }
        });
    }
    std::size_t run = 0;
    const bool all = mqtest::WaitUntil(
        [&] {
            // Small budgets leave values behind for the next drain.
            v::DispatchBudget budget = v::DispatchBudget::Values(++run % 3 == 0 ? 1000 : 7);
            queue.Dispatch(budget);
            // A drain must leave no lines waiting in the log view.
            EXPECT_EQ(w->logView->GetQueuedLineCount(), 0u);
            return counter.lines.load() >= kept;
        },
        std::chrono::seconds(60));
    for (std::thread& t : senders) t.join();
    ASSERT_TRUE(all) << counter.lines.load() << " of " << kept;
    queue.Dispatch();

    EXPECT_EQ(counter.lines.load(), kept);
    EXPECT_EQ(w->logView->lineCount, static_cast<uint64_t>(kept));
    uint64_t dropped = 0;
    for (auto& s : sockets) dropped += s->messageReceivedEvent.GetDroppedCount();
    EXPECT_EQ(dropped, 0u);

    // Each sender's lines in its order; the senders' lines interleave as they arrived.
    std::map<int, int> next;
    const std::vector<std::string> lines = Lines(w->logView->GetText());
    ASSERT_EQ(lines.size(), static_cast<size_t>(kept));
    for (const std::string& line : lines) {
        const size_t at = line.find("ADDRESS(/keep/");
        ASSERT_NE(at, std::string::npos) << line;
        // "ADDRESS(/keep/" is 14 characters long, so the sender digit follows it; with 3 senders
        // it is always one digit.
        const int s = line[at + 14] - '0';
        ASSERT_TRUE(s >= 0 && s < kSenders) << line;
        const int i = next[s];
        EXPECT_EQ(line, "RECEIVE    | ENDPOINT(" + from[s] + ") ADDRESS(/keep/" + std::to_string(s) + ") INT32(" +
                            std::to_string(i) + ")");
        // Only even i are kept, so lines step by 2, and the last one, 1498, leaves next at 1500 =
        // kEach.
        next[s] = i + 2;
    }
    for (int s = 0; s < kSenders; ++s) EXPECT_EQ(next[s], kEach);

    // Deactivates the view and detaches the sockets before the view is released.
    w->SetActive(false);
    w->RemoveAllSockets();
    w->release();
}

} // namespace

}  // namespace MQ_TEST_FILE
