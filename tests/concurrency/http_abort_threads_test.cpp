// Requests on several threads wait on a server that never finishes; the exit's abort ends them
// all and refuses every later one. The abort is for good, so it runs in a child process.
#include "child_check.h"
#include "loopback_http_server.h"
#include "wait_until.h"

#include "v/v_HttpRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

void AbortChild() {
    mqtest::LoopbackHttpServer server;
    server.Stall("/stalled");
    server.Trickle("/trickled");
    server.Set("/later", 200, "answer");
    const int kThreads = 4;
    std::atomic<int> ended{0}, succeeded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            v::HttpResponse response;
            // With and without reading a body, with and without a time-out of their own (one for a
            // slow transfer). A body that trickles in for ever never ends a reader with a time-out;
            // only the one with a time-out that reads no body would end by itself, after ten seconds.
            const bool timeOut = i % 2 != 0, readBody = i < 2;
            const std::string path = timeOut && readBody ? "/trickled" : "/stalled";
            if (v::HttpGet(server.Base() + path, timeOut ? 10000 : 0, readBody, 1 << 20, response)) ++succeeded;
            ++ended;
        });
    }
    CHILD_CHECK(server.WaitForRequests(kThreads, 60));
    v::AbortHttpRequests();
    // Before, each thread stayed until the server went away; the limit only catches a hang.
    CHILD_CHECK(mqtest::WaitUntil([&] { return ended.load() == kThreads; }, std::chrono::seconds(60)));
    for (std::thread& t : threads) t.join();
    CHILD_CHECK(succeeded.load() == 0);

    // Later requests fail without reaching the server.
    v::HttpResponse response;
    CHILD_CHECK(!v::HttpGet(server.Base() + "/later", 10000, true, 1 << 20, response));
    CHILD_CHECK(server.RequestsTo("/later").empty());
    std::_Exit(0);
}

} // namespace

TEST(HttpAbortThreads, AbortEndsRequestsInFlightAndRefusesLaterOnes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!v::IsHttpAvailable()) GTEST_SKIP() << "libcurl missing";
    EXPECT_EXIT(AbortChild(), ::testing::ExitedWithCode(0), "");
}

}  // namespace MQ_TEST_FILE
