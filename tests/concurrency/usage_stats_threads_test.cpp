// Events recorded on several threads while the statistics thread sends them; update checks on
// the pool while the main thread drains their outcomes.
#include "UsageStatsClient.h"

#include "loopback_http_server.h"

#include "v/v_Updater.h"
#include "fresh_directory.h"

#include <Poco/File.h>
#include <Poco/URI.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

// Four threads record fifty events each while the client sends them in batches to the loopback
// server. Every event must reach the server once, and each thread's events must arrive in the
// order they were recorded.
TEST(UsageStatsThreads, EveryEventArrivesOnceInThreadOrder) {
    mqtest::LoopbackHttpServer server;
    server.Set("/i", 200, "{}");
    const std::string dir = mqtest::FreshDirectory();
    {
        UsageStatsClient client;
        client.SetStoragePath(dir + "/");
        client.SetUpdateInterval(1);
        // A small batch limit splits the 200 events over many requests, so order is checked across
        // request boundaries.
        client.SetMaxEventsPerRequest(7);
        client.Start("key", "http://127.0.0.1", server.Port());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&client, t] {
                for (int i = 0; i < 50; ++i) {
                    client.RecordEvent("t" + std::to_string(t), {{"i", std::to_string(1000 + i)}}, 1);
                    // Changes the limit while other threads record. For i = 0, 10, 20, 30, 40 it
                    // sets 5, 6, 7, 5, 6.
                    if (i % 10 == 0) client.SetMaxEventsPerRequest(5 + i % 3);
                }
                (void)client.GetDeviceID();
            });
        }
        for (std::thread& th : threads) th.join();
        // Wait (bounded) until the server has every event.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string all;
        std::size_t count = 0;
        while (std::chrono::steady_clock::now() < end) {
            all.clear();
            for (const std::string& r : server.RequestsTo("/i"))
                for (const auto& p : Poco::URI(r).getQueryParameters())
                    if (p.first == "events") all += p.second;
            count = 0;
            // Counts events by occurrences of the quoted key field in the joined events
            // parameters; 200 is 4 threads times 50.
            for (std::size_t pos = all.find("\"key\""); pos != std::string::npos; pos = all.find("\"key\"", pos + 1)) ++count;
            if (count >= 200) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        client.Stop();
        EXPECT_EQ(count, 200u);
        for (int t = 0; t < 4; ++t) {
            std::size_t last = 0;
            for (int i = 0; i < 50; ++i) {
                // Matches one event as the client formats it. For example, thread 2's fifth event
                // carries "t2" and segmentation value "1004".
                const std::string needle = "\"key\": \"t" + std::to_string(t) + "\",\n  \"count\": 1,\n  \"segmentation\": {\n    \"i\": \"" + std::to_string(1000 + i) + "\"";
                const std::size_t at = all.find(needle);
                ASSERT_NE(at, std::string::npos) << needle;
                EXPECT_EQ(all.find(needle, at + 1), std::string::npos) << needle;
                // Requests are joined in the order the server recorded them, so rising positions
                // show that one thread's events never arrived out of order.
                EXPECT_GE(at, last);
                last = at;
            }
        }
    }
    // The storage directory is removed only after the client's scope has ended.
    Poco::File(dir).remove(true);
}

// Four checks run on the pool, and their outcomes come through the queue, which this thread
// dispatches until four are counted or 60 seconds pass.
TEST(UpdaterThreads, ChecksOnThePoolOutcomesOnTheDrainingThread) {
    mqtest::LoopbackHttpServer server;
    server.Set("/feed", 200,
               "<rss xmlns:sparkle=\"s\"><channel><item><enclosure sparkle:version=\"2.0.0.0\"/></item></channel></rss>");
    v::EventQueue queue;
    v::Updater updater(&queue, "Moniquor", v::Version(1, 0, 0, 0));
    updater.SetURL(server.Base() + "/feed");
    // The argument alternates true, false, true, false.
    for (int i = 0; i < 4; ++i) updater.Check(i % 2 == 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (updater.GetOutcomeCount() < 4 && std::chrono::steady_clock::now() < end) {
        queue.Dispatch();
        (void)updater.GetDialogState();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(updater.GetOutcomeCount(), 4);
    EXPECT_EQ(updater.updateFound.load(), 1);
    EXPECT_EQ(updater.GetDialogState().kind, v::UpdaterDialogState::NewVersion);
}

}  // namespace MQ_TEST_FILE
