// The program with its update and statistics servers pointed at a recording server on
// 127.0.0.1: the requests made at start, and the settings saved at exit.
#include "loopback_http_server.h"
#include "moniquor_program.h"
#include "fresh_directory.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/URI.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <iterator>
#include <mutex>
#include <thread>

namespace MQ_TEST_FILE {

namespace {

std::string ReadFile(const std::string& path) {
    Poco::FileInputStream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Feed(const std::string& version) {
    return "<?xml version=\"1.0\"?><rss xmlns:sparkle=\"s\"><channel><title>Moniquor</title><item>"
           "<enclosure sparkle:version=\"" + version + "\"/></item></channel></rss>";
}

using Program = mqtest::MoniquorProgram;

std::string FreshHome() {
    std::string home = mqtest::FreshDirectory();
    return home;
}

} // namespace

TEST(UpdateProcess, CheckAtStartAndStatistics) {
    mqtest::LoopbackHttpServer server;
    server.Set("/moniquor/appcast/linux/", 200, Feed("99.0.0.0"));
    server.Set("/i", 200, "{}");
    const std::string home = FreshHome();
    const std::time_t started = std::time(nullptr);
    Program app(home, {{"MQ_TEST_UPDATE_SERVER", server.Base()}, {"MQ_TEST_USAGE_STATS_SERVER", server.Base()}},
                {"--general.usage=true", "--general.debug=true"});
    ASSERT_TRUE(app.WaitFor("Init... DONE!", 60)) << app.Stderr();
    ASSERT_TRUE(app.WaitFor("Moniquor version 99.0.0.0 is now available - you have 0.6.5.136.", 60)) << app.Stderr();
    ASSERT_TRUE(server.WaitForRequests(2, 60));
    EXPECT_EQ(server.RequestsTo("/moniquor/appcast/linux/").size(), 1u);
    const std::vector<std::string> stats = server.RequestsTo("/i");
    ASSERT_FALSE(stats.empty());
    std::map<std::string, std::string> begin;
    for (const auto& p : Poco::URI(stats[0]).getQueryParameters()) begin[p.first] = p.second;
    EXPECT_EQ(begin["begin_session"], "1");
    EXPECT_EQ(begin["device_id"] + "\n", ReadFile(home + "/.Moniquor/app.dat"));
    EXPECT_NE(begin["metrics"].find("\"_os\":\"Linux\""), std::string::npos) << begin["metrics"];
    EXPECT_NE(begin["metrics"].find("\"_app_version\":\"0.6.5.136\""), std::string::npos) << begin["metrics"];

    EXPECT_EQ(app.Stop(), 0) << app.Stderr();
    const std::string cfg = ReadFile(home + "/.Moniquor/app.cfg");
    const std::string key = "general.update.last: ";
    const std::size_t at = cfg.find(key);
    ASSERT_NE(at, std::string::npos) << cfg;
    const long long last = std::stoll(cfg.substr(at + key.size()));
    EXPECT_GE(last, static_cast<long long>(started));
    EXPECT_LE(last, static_cast<long long>(std::time(nullptr)));
    Poco::File(home).remove(true);
}

// An identifier no request can carry turns statistics off, and app.log says why, once; the file
// is left as it is.
TEST(UpdateProcess, DeviceIdentifierTooLongForARequest) {
    mqtest::LoopbackHttpServer server;
    server.Set("/i", 200, "{}");
    const std::string home = FreshHome();
    const std::string dat = home + "/.Moniquor/app.dat";
    Poco::File(home + "/.Moniquor").createDirectories();
    const std::string line(10 * 1024 * 1024, 'a');
    { Poco::FileOutputStream(dat) << line; }
    Program app(home, {{"MQ_TEST_USAGE_STATS_SERVER", server.Base()}}, {"--general.usage=true"});
    ASSERT_TRUE(app.WaitFor("Init... DONE!", 60)) << app.Stderr();
    const std::string why = "][W][mq] Usage statistics are off: the device identifier in '" + dat +
                            "' is 10485760 bytes long, more than the 1024 a request may carry. Delete the file for a new one.";
    EXPECT_TRUE(app.WaitFor(why, 60)) << app.Stderr().substr(0, 20000);
    EXPECT_EQ(app.Stop(), 0);
    EXPECT_EQ(app.Count(why), 1u);
    EXPECT_TRUE(server.RequestsTo("/i").empty());
    EXPECT_EQ(ReadFile(dat), line);
    Poco::File(home).remove(true);
}

TEST(UpdateProcess, NoServersInTheBuild) {
    const std::string home = FreshHome();
    Program app(home, {}, {"--general.usage=true"});
    ASSERT_TRUE(app.WaitFor("Init... DONE!", 60)) << app.Stderr();
    EXPECT_EQ(app.Stop(), 0);
    const std::string err = app.Stderr();
    if (err.find("Update check is off: no update server is set.") == std::string::npos)
        GTEST_SKIP() << "this build names an update server";
    EXPECT_NE(err.find("Usage statistics are off: no statistics server is set."), std::string::npos) << err;
    EXPECT_NE(ReadFile(home + "/.Moniquor/app.cfg").find("general.update.last: 0\n"), std::string::npos);
    Poco::File(home).remove(true);
}

// Quitting while the update check and the statistics wait on a server that never finishes: the
// transfers are abandoned and the process ends after its regular exit. Neither would end by
// itself: the feed trickles in for ever (the check's time-out is for a slow transfer), and the
// statistics request, which has no time-out, never gets its answer.
TEST(UpdateProcess, QuitDoesNotWaitForAStalledServer) {
    mqtest::LoopbackHttpServer server;
    server.Trickle("/moniquor/appcast/linux/");
    server.Stall("/i");
    const std::string home = FreshHome();
    Program app(home, {{"MQ_TEST_UPDATE_SERVER", server.Base()}, {"MQ_TEST_USAGE_STATS_SERVER", server.Base()}},
                {"--general.usage=true"});
    ASSERT_TRUE(app.WaitFor("Init... DONE!", 60)) << app.Stderr();
    ASSERT_TRUE(server.WaitForRequests(2, 60));
    ASSERT_EQ(server.RequestsTo("/moniquor/appcast/linux/").size(), 1u);
    // Before, the stalled check held the exit until its time-out; Stop's limit only catches a hang.
    EXPECT_EQ(app.Stop(), 0) << app.Stderr();
    EXPECT_NE(app.Stderr().find("][N][v.App] Calling exit()..."), std::string::npos) << app.Stderr();
    EXPECT_NE(ReadFile(home + "/.Moniquor/app.cfg").find("run.count.0.6.5: 1\n"), std::string::npos);
    Poco::File(home).remove(true);
}

}  // namespace MQ_TEST_FILE
