/*
 * Checks the text the usage statistics code builds and how its store keeps events and a device
 * identifier on disk. Event objects and metrics are compared byte for byte with indented JSON, URL
 * encoding and request prefixes with exact strings, and server addresses with their split host and
 * port. Each event store gets SetStoragePath on a scratch directory before any other call, so the
 * identifier file and the queue land there.
 */
#include "UsageStatsEventStore.h"
#include "UsageStatsSession.h"
#include "MQServers.h"

#include "scratch_dir.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace MQ_TEST_FILE {

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, since
// the failed stream's iterator equals the end iterator.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(UsageStatsFormat, EventObjects) {
    // Sums come out as quoted strings with six significant digits, so 1234567 becomes 1.23457e+06
    // and 0.00001 becomes 1e-05.
    const double sum = 2.5, big = 1234567, tiny = 0.00001;
    // Listed with b first, but std::map sorts its keys, so the segmentation object comes out a
    // then b.
    const std::map<std::string, std::string> two = {{"b", "2"}, {"a", "1"}};
    struct Case {
        const char* key;
        int count;
        const double* sum;
        const std::map<std::string, std::string>* segmentation;
        const char* expected;
    } cases[] = {
        {"start", 1, nullptr, nullptr, "{\n  \"timestamp\": \"77\",\n  \"key\": \"start\",\n  \"count\": 1\n}"},
        {"k", -3, &sum, nullptr, "{\n  \"timestamp\": \"77\",\n  \"key\": \"k\",\n  \"count\": -3,\n  \"sum\": \"2.5\"\n}"},
        {"k", 1, &big, nullptr, "{\n  \"timestamp\": \"77\",\n  \"key\": \"k\",\n  \"count\": 1,\n  \"sum\": \"1.23457e+06\"\n}"},
        {"k", 1, &tiny, &two,
         "{\n  \"timestamp\": \"77\",\n  \"key\": \"k\",\n  \"count\": 1,\n  \"sum\": \"1e-05\",\n"
         "  \"segmentation\": {\n    \"a\": \"1\",\n    \"b\": \"2\"\n  }\n}"},
        {"k", 2, nullptr, &two,
         "{\n  \"timestamp\": \"77\",\n  \"key\": \"k\",\n  \"count\": 2,\n"
         "  \"segmentation\": {\n    \"a\": \"1\",\n    \"b\": \"2\"\n  }\n}"},
    };
    // The timestamp is quoted but count is a bare number, negative ones included; a null sum or
    // segmentation pointer leaves that key out.
    for (const Case& c : cases)
        EXPECT_EQ(UsageStatsEventObject(77, c.key, c.count, c.sum, c.segmentation), c.expected) << c.key;
}

// Keys, names and values with quotes, backslashes and control characters stay valid JSON.
TEST(UsageStatsFormat, ValuesAreJSONEscaped) {
    EXPECT_EQ(UsageStatsJSONEscape("Debian \"12\"\\x\n\t\x01"), "Debian \\\"12\\\"\\\\x\\n\\t\\u0001");
    EXPECT_EQ(UsageStatsJSONEscape("h\xc3\xa9"), "h\xc3\xa9");
    const std::map<std::string, std::string> seg = {{"n\"", "v\\"}};
    EXPECT_EQ(UsageStatsEventObject(1, "a\"b", 1, nullptr, &seg),
              "{\n  \"timestamp\": \"1\",\n  \"key\": \"a\\\"b\",\n  \"count\": 1,\n"
              "  \"segmentation\": {\n    \"n\\\"\": \"v\\\\\"\n  }\n}");

    UsageStatsSession session;
    // The empty fifth argument adds no key; the others keep their order, one pair to a line.
    session.SetMetrics("Linux", "Debian \"bookworm\"", "x86_64", "1920x1080", "", "0.6.5.136");
    EXPECT_EQ(session.MetricsObject(), "{\n\"_os\":\"Linux\",\n\"_os_version\":\"Debian \\\"bookworm\\\"\",\n"
                                       "\"_device\":\"x86_64\",\n\"_resolution\":\"1920x1080\",\n"
                                       "\"_app_version\":\"0.6.5.136\"\n}");
    // With every metric empty the result is an empty string, not an empty pair of braces.
    session.SetMetrics("", "", "", "", "", "");
    EXPECT_EQ(session.MetricsObject(), "");
}

TEST(UsageStatsFormat, UrlEncode) {
    EXPECT_EQ(UsageStatsSession::UrlEncode("aZ09-._~"), "aZ09-._~");
    // Every byte other than letters, digits and -._~ becomes a percent escape in lowercase hex; a
    // space becomes %20, not a plus.
    EXPECT_EQ(UsageStatsSession::UrlEncode("{\n &=+%"), "%7b%0a%20%26%3d%2b%25");
    EXPECT_EQ(UsageStatsSession::UrlEncode("\xc3\xa9"), "%c3%a9");
}

// The key and the device identifier are encoded like every other query value.
TEST(UsageStatsFormat, RequestPrefixEncodesKeyAndDevice) {
    UsageStatsSession session;
    session.SetAppKey("k&x=1");
    // A fresh session has an empty device identifier, so the prefix ends at device_id=; the
    // ampersand and equals sign in the key are escaped.
    EXPECT_EQ(session.RequestPrefix(), "/i?app_key=k%26x%3d1&device_id=");
}

TEST(UsageStatsFormat, SetHostAndBaseURL) {
    struct Case {
        const char* url;
        int port;
        const char* expected;
    } cases[] = {
        {"https://stats.example", 443, "https://stats.example:443"},
        {"http://127.0.0.1:8080/path", 80, "http://127.0.0.1:8080:80"},
        {"https://h/x/y", 443, "https://h:443"},
    };
    for (const Case& c : cases) {
        UsageStatsSession session;
        // The base URL keeps the scheme and host part, drops any path, and appends a colon and the
        // given port.
        session.SetHost(c.url, c.port);
        EXPECT_EQ(session.BaseURL(), c.expected) << c.url;
    }
}

TEST(UsageStatsFormat, ServerAddressSplit) {
    struct Case {
        const char* address;
        bool ok;
        const char* hostUrl;
        int port;
    } cases[] = {
        {"https://stats.example", true, "https://stats.example", 443},
        {"https://stats.example/", true, "https://stats.example", 443},
        {"http://stats.example", true, "http://stats.example", 80},
        {"http://127.0.0.1:8123", true, "http://127.0.0.1", 8123},
        {"http://[::1]:9", true, "http://[::1]", 9},
        {"ftp://stats.example", false, "", 0},
        {"stats.example", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string hostUrl;
        int port = 0;
        // ASSERT stops the test on a wrong answer, so host and port are compared only for
        // addresses the split accepts.
        ASSERT_EQ(MQSplitServerAddress(c.address, hostUrl, port), c.ok) << c.address;
        if (!c.ok) continue;
        EXPECT_EQ(hostUrl, c.hostUrl);
        EXPECT_EQ(port, c.port);
    }
    EXPECT_TRUE(MQIsLoopbackHost("127.0.0.1"));
    EXPECT_TRUE(MQIsLoopbackHost("::1"));
    EXPECT_TRUE(MQIsLoopbackHost("LOCALHOST"));
    EXPECT_FALSE(MQIsLoopbackHost("128.0.0.1"));
    EXPECT_FALSE(MQIsLoopbackHost("example.org"));
}

TEST(UsageStatsFormat, OverrideTakesOnlyLoopback) {
    // The variable replaces the built-in address only when it names a loopback host. Any other
    // host is ignored, and the built-in address comes back with loopbackOverride false.
    setenv("MQ_TEST_SERVER_X", "http://127.0.0.1:5000", 1);
    MQServerAddress a = MQGetServerAddress("https://build.example", "MQ_TEST_SERVER_X");
    EXPECT_EQ(a.address, "http://127.0.0.1:5000");
    EXPECT_TRUE(a.loopbackOverride);
    setenv("MQ_TEST_SERVER_X", "http://attacker.example:80", 1);
    a = MQGetServerAddress("https://build.example", "MQ_TEST_SERVER_X");
    EXPECT_EQ(a.address, "https://build.example");
    EXPECT_FALSE(a.loopbackOverride);
    // Unset so later tests do not see it; with neither a variable nor a built-in address the
    // result is empty.
    unsetenv("MQ_TEST_SERVER_X");
    a = MQGetServerAddress("", "MQ_TEST_SERVER_X");
    EXPECT_EQ(a.address, "");
}

TEST(UsageStatsEventStore, DeviceIdentifierFile) {
    ScratchDir dir;
    const std::string path = dir.Path() + "/";
    const std::string file = dir.File("app.dat");

    // Missing: a new 40-digit identifier, written with a line feed and read again next time.
    std::string first;
    {
        UsageStatsEventStore store;
        store.SetStoragePath(path);
        first = store.GetDeviceID();
        // A new identifier is 40 lowercase hex digits, with the first digit of each group of eight
        // at most 7.
        ASSERT_EQ(first.size(), 40u);
        EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
        for (std::size_t i = 0; i < 40; i += 8) EXPECT_LE(first[i], '7');
        EXPECT_EQ(ReadAll(file), first + "\n");
    }
    {
        UsageStatsEventStore store;
        store.SetStoragePath(path);
        EXPECT_EQ(store.GetDeviceID(), first);
    }
    // Whatever the first line holds, not rewritten.
    { std::ofstream(file, std::ios::binary) << "abc\nrest"; }
    {
        UsageStatsEventStore store;
        store.SetStoragePath(path);
        // Only the first line is taken, and the file, the rest of it included, is left as it was.
        EXPECT_EQ(store.GetDeviceID(), "abc");
        EXPECT_EQ(ReadAll(file), "abc\nrest");
    }
    // An empty first line gives a new identifier, written over the file.
    { std::ofstream(file, std::ios::binary) << "\nabc\n"; }
    {
        UsageStatsEventStore store;
        store.SetStoragePath(path);
        const std::string id = store.GetDeviceID();
        EXPECT_EQ(id.size(), 40u);
        EXPECT_EQ(ReadAll(file), id + "\n");
    }
    // A directory that cannot hold the file: an identifier for this run only.
    {
        UsageStatsEventStore store;
        // The missing directories are not created, yet a full-length identifier still comes back.
        store.SetStoragePath(dir.Path() + "/missing/dir/");
        EXPECT_EQ(store.GetDeviceID().size(), 40u);
        EXPECT_FALSE(Poco::File(dir.Path() + "/missing").exists());
    }
}

TEST(UsageStatsEventStore, QueueOrderAndIds) {
    ScratchDir dir;
    UsageStatsEventStore store;
    store.SetStoragePath(dir.Path() + "/");
    store.AddEvent("a");
    store.AddEvent("b");
    store.AddEvent("c");
    EXPECT_EQ(store.Count(), 3u);
    int32_t id = 99;
    // Ids count from 0 in the order events are added, and GetEvent takes a queue position:
    // position 1 is b with id 1.
    EXPECT_EQ(store.GetEvent(1, id), "b");
    EXPECT_EQ(id, 1);
    store.PopFront(0);
    store.PopFront(0);
    // Ids stay with their events after pops, so c, now at position 0, keeps id 2.
    EXPECT_EQ(store.GetEvent(0, id), "c");
    EXPECT_EQ(id, 2);
    // A position past the end gives an empty event and id -1.
    EXPECT_EQ(store.GetEvent(1, id), "");
    EXPECT_EQ(id, -1);
    // The second pop finds the queue already empty and leaves the count at 0.
    store.PopFront(0);
    store.PopFront(0);
    EXPECT_EQ(store.Count(), 0u);
}

}  // namespace MQ_TEST_FILE
