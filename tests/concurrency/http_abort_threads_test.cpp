// Requests on several threads wait on a server that never answers; the exit's abort ends them
// all and refuses every later one. The abort is for good, so it runs in a child process.
#include "child_check.h"
#include "loopback_http_server.h"
#include "wait_until.h"

#include "v/v_HttpRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

void AbortChild() {
    mqtest::LoopbackHttpServer server;
    server.Stall("/stalled");
    server.Set("/later", 200, "answer");
    const int kThreads = 4;
    std::atomic<int> ended{0}, succeeded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            v::HttpResponse response;
            // With and without reading a body, with and without a time-out of their own.
            if (v::HttpGet(server.Base() + "/stalled", i % 2 ? 10000 : 0, i < 2, 1 << 20, response)) ++succeeded;
            ++ended;
        });
    }
    CHILD_CHECK(server.WaitForRequests(kThreads, 60));
    const auto start = std::chrono::steady_clock::now();
    v::AbortHttpRequests();
    // Before, each thread stayed until the server went away.
    CHILD_CHECK(mqtest::WaitUntil([&] { return ended.load() == kThreads; }, std::chrono::seconds(20)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 2.0) fprintf(stderr, "the requests took %.3f s to end\n", seconds);
    CHILD_CHECK(seconds <= 2.0);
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
