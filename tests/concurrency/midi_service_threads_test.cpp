/*
 * Threads play messages into the input ports of a fake MIDI layer while the main thread drains the
 * EventQueue that v::PdrMIDI was built with, as a frame loop would. An mqtest::MIDIRecorder
 * listening to the inputs collects what arrives, keyed by port name, for the checks. The first
 * test checks count, order and the delivering thread. The second plugs, unplugs, enables,
 * disables, creates and destroys ports, and refreshes and sends on other threads, while messages
 * keep arriving.
 */
#include "midi_fake.h"

#include "v/native/v_MIDI_JUCE.h"

#include <gtest/gtest.h>

#include <Poco/Thread.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Three input threads play numbered messages into three ports; the main thread drains like the
// frame loop. Every message arrives once, in order, on the main thread.
TEST(MIDIServiceThreads, EveryMessageArrivesOnceAndInOrderOnTheDrainingThread) {
    mqtest::FakeMIDI fake;
    const std::vector<std::string> ids = {"a", "b", "c"};
    for (const std::string& id : ids) fake.PlugInput("port " + id, id);
    // Clearing the static settings keeps values left by other tests from applying to these ports.
    v::MIDI::settings.clear();
    v::EventQueue queue;
    {
        v::PdrMIDI midi(fake.MakeLayer(), &queue, false);
        mqtest::MIDIRecorder recorder(midi);
        for (v::MIDIEndpoint* e : midi.GetInputs()) recorder.Listen(e, true);
        const std::thread::id mainThread = std::this_thread::get_id();
        std::atomic<bool> offThread{false};
        // Sets the shared flag if any message handler runs off the main thread; the flag is atomic
        // because it is written inside the handler and read by the test.
        struct ThreadCheck {
            std::thread::id main;
            std::atomic<bool>& off;
            bool On(void*, Poco::SharedPtr<v::MIDIMessage>*) {
                if (std::this_thread::get_id() != main) off.store(true);
                return false;
            }
        } check{mainThread, offThread};
        for (v::MIDIEndpoint* e : midi.GetInputs())
            e->messageEvent.AddHandler(v::EventHandler<ThreadCheck, Poco::SharedPtr<v::MIDIMessage>>(&check, &ThreadCheck::On));

        // Each sequence number is split into data bytes i / 128 and i % 128, both below 128. For
        // example, 300 becomes 2 and 44, and 2999 becomes 23 and 55.
        const int count = 3000;
        std::atomic<int> finished{0};
        std::vector<std::thread> senders;
        for (const std::string& id : ids) {
            senders.emplace_back([&fake, &finished, id] {
                for (int i = 0; i < count; ++i) {
                    // Note on: key and velocity carry the sequence number.
                    EXPECT_TRUE(fake.Receive(id, {0x90, static_cast<uint8_t>(i / 128), static_cast<uint8_t>(i % 128)}));
                }
                finished.fetch_add(1);
            });
        }
        // A 1 ms sleep between drains gives the sender threads time to queue messages.
        while (finished.load() < static_cast<int>(ids.size())) {
            queue.Dispatch();
            Poco::Thread::sleep(1);
        }
        for (std::thread& t : senders) t.join();
        // Takes messages queued after the loop's last drain.
        queue.Dispatch();

        std::map<std::string, int> next;
        // Entries are keyed by port name, so next starts at 0 for each port and every decoded
        // number must follow the one before it.
        for (const auto& entry : recorder.messages) {
            const int n = entry.second.data1 * 128 + entry.second.data2;
            EXPECT_EQ(n, next[entry.first]) << entry.first;
            next[entry.first] = n + 1;
        }
        for (const std::string& id : ids) EXPECT_EQ(next["port " + id], count) << id;
        EXPECT_FALSE(offThread.load());
        // Detaches check before it goes out of scope, since it is destroyed before midi.
        for (v::MIDIEndpoint* e : midi.GetInputs())
            e->messageEvent.RemoveHandler(v::EventHandler<ThreadCheck, Poco::SharedPtr<v::MIDIMessage>>(&check, &ThreadCheck::On));
    }
}

// Input threads keep playing while ports are disabled, enabled, pulled out and plugged in again
// and refreshes run on two threads. Closing an input waits for its running callback, so a
// callback that took the service's lock would dead-lock here; handlers read every endpoint they
// are given, so one deleted too early is caught by the sanitizers.
TEST(MIDIServiceThreads, PortChurnWhileMessagesArrive) {
    mqtest::FakeMIDI fake;
    const std::vector<std::string> ids = {"a", "b", "c"};
    for (const std::string& id : ids) fake.PlugInput("port " + id, id);
    fake.PlugOutput("out", "o");
    v::MIDI::settings.clear();
    v::EventQueue queue;
    std::atomic<long> sent{0};
    size_t received = 0;
    {
        v::PdrMIDI midi(fake.MakeLayer(), &queue, false);
        mqtest::MIDIRecorder recorder(midi);
        // Makes ports plugged in or created during the churn get recorded as well.
        recorder.listenToNewInputs = true;
        for (v::MIDIEndpoint* e : midi.GetInputs()) recorder.Listen(e, true);

        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (const std::string& id : ids) {
            threads.emplace_back([&, id] {
                // In MIDI terms these are control changes, a note on and a system exclusive
                // message. The last message starts with a data byte, which is running status.
                const std::vector<std::vector<uint8_t>> pattern = {
                    {0xB2, 101, 0}, {0xB2, 100, 1}, {0xB2, 6, 64}, {0x90, 60, 100}, {0xF0, 1, 2, 0xF7}, {0x3C, 0}};
                for (size_t i = 0; !stop.load(); ++i) {
                    // Counts only the messages that Receive accepted, since a port may be
                    // unplugged or disabled at that moment.
                    if (fake.Receive(id, pattern[i % pattern.size()])) sent.fetch_add(1);
                    if (i % 64 == 0) std::this_thread::yield();
                }
            });
        }
        threads.emplace_back([&] {
            while (!stop.load()) {
                midi.RefreshDevices();
                Poco::Thread::sleep(1);
            }
        });
        threads.emplace_back([&] {
            v::MIDIMessage note(0, 0x90, 1, 1);
            while (!stop.load()) {
                midi.SendToAll(note);
                Poco::Thread::sleep(1);
            }
        });

        // The port index cycles mod 3 and the action mod 5. Because 3 and 5 are coprime, every
        // port meets every action within 15 rounds.
        for (int round = 0; round < 300; ++round) {
            const std::string& id = ids[round % ids.size()];
            switch (round % 5) {
            case 0: fake.UnplugInput(id); break;
            case 1: fake.PlugInput("port " + id, id); break;
            case 2:
                if (v::MIDIEndpoint* e = midi.FindInput("port " + id)) e->enabled.store(false);
                break;
            case 3:
                if (v::MIDIEndpoint* e = midi.FindInput("port " + id)) e->enabled.store(true);
                break;
            case 4:
                // Rounds 4, 9, 14, 19 and so on reach this case with alternating parity, so the
                // input is destroyed and created in turn.
                if (round % 2) midi.CreateInput("Moniquor"); else midi.DestroyInput("Moniquor");
                break;
            }
            if (round % 3 == 0) midi.RefreshDevices();
            queue.Dispatch();
            Poco::Thread::sleep(1);
        }
        stop.store(true);
        for (std::thread& t : threads) t.join();
        // Several drains take whatever the stopped threads left queued.
        for (int i = 0; i < 4; ++i) queue.Dispatch();
        received = recorder.messages.size();
        EXPECT_FALSE(midi.GetDeviceSetupXML().empty());
    }
    EXPECT_GT(sent.load(), 0);
    EXPECT_GT(received, 0u);
    // Running-status bytes are dropped, so fewer arrive than were played.
    EXPECT_LT(static_cast<long>(received), sent.load());
}

} // namespace

}  // namespace MQ_TEST_FILE
