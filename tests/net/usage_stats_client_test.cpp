// The statistics client against a recording HTTP server on 127.0.0.1, with the clock injected.
#include "UsageStatsClient.h"

#include "loopback_http_server.h"
#include "../unit/scratch_dir.h"

#include <Poco/URI.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace MQ_TEST_FILE {

namespace {

std::atomic<uint64_t> g_now{1000000};
uint64_t FakeNow() { return g_now.load(); }

// The decoded query parameters of a recorded request.
std::map<std::string, std::string> Query(const std::string& target) {
    std::map<std::string, std::string> out;
    for (const auto& p : Poco::URI(target).getQueryParameters()) out[p.first] = p.second;
    return out;
}

class UsageStatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UsageStatsSetClock(&FakeNow);
        server.Set("/i", 200, "{\"result\":\"Success\"}");
        store.SetStoragePath(dir.Path() + "/");
    }
    void TearDown() override { UsageStatsSetClock(nullptr); }

    std::unique_ptr<UsageStatsSession> NewSession(const std::string& key = "k") {
        std::unique_ptr<UsageStatsSession> s(new UsageStatsSession());
        s->SetAppKey(key);
        s->SetHost("http://127.0.0.1", server.Port());
        return s;
    }

    ScratchDir dir;
    mqtest::LoopbackHttpServer server;
    UsageStatsEventStore store;
};

} // namespace

// Begin with the metrics (quotes in a value survive), events in batches of the limit in queue
// order, no duration request while events wait or before 30 s, then one after; the end request
// when the session goes.
TEST_F(UsageStatsTest, BeginEventsDurationEnd) {
    auto session = NewSession("key&=x");
    session->SetMetrics("Linux", "Debian \"12\"", "x86_64", "1024x768", "", "0.6.5.136");
    session->SetMaxEventsPerRequest(40);
    for (int i = 0; i < 100; ++i) store.AddEvent("{\"n\":" + std::to_string(i) + "}");

    EXPECT_TRUE(session->UpdateSession(store));
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    std::map<std::string, std::string> begin = Query(requests[0]);
    EXPECT_EQ(begin["app_key"], "key&=x");
    EXPECT_EQ(begin["device_id"], store.GetDeviceID());
    EXPECT_EQ(begin["sdk_version"], "16.02");
    EXPECT_EQ(begin["begin_session"], "1");
    EXPECT_EQ(begin["metrics"], "{\n\"_os\":\"Linux\",\n\"_os_version\":\"Debian \\\"12\\\"\",\n\"_device\":\"x86_64\",\n"
                                "\"_resolution\":\"1024x768\",\n\"_app_version\":\"0.6.5.136\"\n}");
    std::string expected = "[";
    for (int i = 0; i < 40; ++i) expected += (i ? ",{\"n\":" : "{\"n\":") + std::to_string(i) + "}";
    EXPECT_EQ(Query(requests[1])["events"], expected + "]");
    EXPECT_EQ(store.Count(), 60u);

    EXPECT_TRUE(session->UpdateSession(store));
    EXPECT_TRUE(session->UpdateSession(store));
    EXPECT_EQ(store.Count(), 0u);
    requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(Query(requests[2])["events"].substr(0, 8), "[{\"n\":40");
    EXPECT_EQ(Query(requests[3])["events"].substr(0, 8), "[{\"n\":80");
    EXPECT_EQ(Query(requests[3])["events"].find("{\"n\":99}]"), Query(requests[3])["events"].size() - 9);

    // Nothing queued, 30 s not yet passed: nothing sent.
    g_now += 30000;
    session->UpdateSession(store);
    EXPECT_EQ(server.Requests().size(), 4u);
    g_now += 1;
    session->UpdateSession(store);
    ASSERT_EQ(server.Requests().size(), 5u);
    EXPECT_EQ(Query(server.Requests()[4])["session_duration"], "30");
    session->UpdateSession(store);
    EXPECT_EQ(server.Requests().size(), 5u);

    session.reset();
    ASSERT_EQ(server.Requests().size(), 6u);
    EXPECT_EQ(Query(server.Requests()[5])["end_session"], "1");
    EXPECT_EQ(Query(server.Requests()[5])["app_key"], "key&=x");
}

// A failed begin ends the pass and is retried; failed events stay queued and hold back the
// duration request; nothing is ended when nothing began.
TEST_F(UsageStatsTest, FailuresAreRetried) {
    auto session = NewSession();
    store.AddEvent("{}");
    server.Set("/i", 500, "");
    EXPECT_FALSE(session->UpdateSession(store));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(session->HasBegun());
    EXPECT_FALSE(session->UpdateSession(store));
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(Query(server.Requests()[1])["begin_session"], "1");

    // Begin succeeds, events fail: they stay queued, and no duration request goes out meanwhile.
    server.Set("/i", 200, "");
    server.FailWhenTargetHas("events=", 503);
    store.AddEvent("{}");
    server.Clear();
    EXPECT_FALSE(session->UpdateSession(store));
    EXPECT_TRUE(session->HasBegun());
    EXPECT_EQ(store.Count(), 2u);
    g_now += 60000;
    EXPECT_FALSE(session->UpdateSession(store));
    EXPECT_EQ(store.Count(), 2u);
    ASSERT_EQ(server.Requests().size(), 3u);
    for (const std::string& r : server.Requests()) EXPECT_EQ(Query(r).count("session_duration"), 0u) << r;
    server.FailWhenTargetHas("", 0);
    EXPECT_TRUE(session->UpdateSession(store));
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_EQ(Query(server.Requests().back())["events"], "[{},{}]");

    auto never = NewSession();
    server.Clear();
    never.reset();
    EXPECT_TRUE(server.Requests().empty());
}

// No server listening: every request fails, nothing is lost.
TEST_F(UsageStatsTest, RefusedConnectionFails) {
    UsageStatsSession session;
    session.SetHost("http://127.0.0.1", 1);
    store.AddEvent("{}");
    EXPECT_FALSE(session.UpdateSession(store));
    EXPECT_FALSE(session.HasBegun());
    EXPECT_EQ(store.Count(), 1u);
}

// The client's thread: an event recorded before the start is sent once the period began; Stop
// joins; destruction ends the period.
TEST_F(UsageStatsTest, ClientThread) {
    UsageStatsClient* client = &UsageStatsClient::Instance();
    client->SetStoragePath(dir.Path() + "/");
    client->SetMetrics("Linux", "", "", "", "", "");
    client->RecordEvent("opened", {{"tab", "OSC"}}, 1);
    const std::string device = client->GetDeviceID();
    EXPECT_EQ(device.size(), 40u);
    client->Stop();  // never started: nothing
    client->SetUpdateInterval(5);
    client->Start("key", "http://127.0.0.1", server.Port());
    EXPECT_TRUE(client->IsRunning());
    ASSERT_TRUE(server.WaitForRequests(2));
    client->Stop();
    EXPECT_FALSE(client->IsRunning());
    std::vector<std::string> requests = server.Requests();
    EXPECT_EQ(Query(requests[0])["begin_session"], "1");
    EXPECT_EQ(Query(requests[0])["device_id"], device);
    const std::string events = Query(requests[1])["events"];
    EXPECT_NE(events.find("\"key\": \"opened\""), std::string::npos) << events;
    EXPECT_NE(events.find("\"tab\": \"OSC\""), std::string::npos) << events;
    const std::size_t before = server.Requests().size();
    UsageStatsClient::DestroyInstance();
    UsageStatsClient::DestroyInstance();
    requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(Query(requests.back())["end_session"], "1");

    // A new client: a new, empty queue and the same identifier from "app.dat".
    UsageStatsClient& again = UsageStatsClient::Instance();
    EXPECT_NE(&again, nullptr);
    again.SetStoragePath(dir.Path() + "/");
    EXPECT_EQ(again.GetDeviceID(), device);
    UsageStatsClient::DestroyInstance();
}

// Without a statistics server in the build nothing starts.
TEST(UsageStatsClientDefault, NoDefaultHostStartsNothing) {
    if (*UsageStatsClient::kDefaultHost) GTEST_SKIP() << "this build names a statistics server";
    UsageStatsClient client;
    client.StartDefaultHost("key");
    EXPECT_FALSE(client.IsRunning());
}

}  // namespace MQ_TEST_FILE
