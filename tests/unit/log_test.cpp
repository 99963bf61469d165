#include "v/v_Log.h"
#include "v/v_LogText.h"

#include <Poco/AutoPtr.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Mutex.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

class CaptureChannel : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override {
        Poco::ScopedLock<Poco::Mutex> lock(mutex_);
        lines_.push_back(msg.getText());
    }
    std::vector<std::string> Lines() {
        Poco::ScopedLock<Poco::Mutex> lock(mutex_);
        return lines_;
    }

private:
    Poco::Mutex mutex_;
    std::vector<std::string> lines_;
};

Poco::Timestamp LocalTime(int h, int m, int s, int ms) {
    Poco::LocalDateTime now;
    Poco::LocalDateTime t(now.year(), now.month(), now.day(), h, m, s, ms, 0);
    return t.timestamp();
}

// A capture channel that lives for the rest of the process (the chain keeps channels forever).
CaptureChannel* SharedCapture() {
    static CaptureChannel* capture = [] {
        auto* c = new CaptureChannel();
        c->duplicate();
        v::AddLogChannel(c);
        return c;
    }();
    return capture;
}

} // namespace

TEST(Log, SameNameSameLogger) {
    EXPECT_EQ(&v::GetLogger("v.App"), &v::GetLogger("v.App"));
    EXPECT_EQ(&v::GetFrameworkLogger(), &v::GetLogger("v"));
    EXPECT_EQ(v::GetFrameworkLogger().name(), "v");
}

TEST(Log, LineFormatForEachPriority) {
    CaptureChannel* capture = SharedCapture();
    struct Case {
        Poco::Message::Priority prio;
        const char* letter;
    } cases[] = {
        {Poco::Message::PRIO_FATAL, "F"},   {Poco::Message::PRIO_CRITICAL, "C"},
        {Poco::Message::PRIO_ERROR, "E"},   {Poco::Message::PRIO_WARNING, "W"},
        {Poco::Message::PRIO_NOTICE, "N"},  {Poco::Message::PRIO_INFORMATION, "I"},
        {Poco::Message::PRIO_DEBUG, "D"},   {Poco::Message::PRIO_TRACE, "T"},
    };
    Poco::Logger& logger = v::GetLogger("v.App");
    logger.setLevel(Poco::Message::PRIO_TRACE);
    for (const Case& c : cases) {
        std::size_t before = capture->Lines().size();
        Poco::Message msg("v.App", "Init...", c.prio, "file.cpp", 12);
        msg.setTime(LocalTime(14, 3, 7, 215));
        logger.log(msg);
        auto lines = capture->Lines();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back(), std::string("[14:03:07.215][") + c.letter + "][v.App] Init...");
    }
}

TEST(Log, LevelFiltersBeforeTextIsBuilt) {
    CaptureChannel* capture = SharedCapture();
    Poco::Logger& logger = v::GetLogger("v.Filtered");
    logger.setLevel(Poco::Message::PRIO_NOTICE);
    int built = 0;
    auto text = [&] {
        ++built;
        return std::string("dropped");
    };
    std::size_t before = capture->Lines().size();
    V_LOG_DEBUG(logger, text());
    EXPECT_EQ(built, 0);
    EXPECT_EQ(capture->Lines().size(), before);
    V_LOG_NOTICE(logger, text());
    EXPECT_EQ(built, 1);
    ASSERT_EQ(capture->Lines().size(), before + 1);
    EXPECT_NE(capture->Lines().back().find("][N][v.Filtered] dropped"), std::string::npos);
}

TEST(LogText, BoundLogText) {
    const std::string limit(1024, 'a');
    const std::string ellipsis = "\xe2\x80\xa6";
    struct Case {
        const char* name;
        std::string text, bounded;
    };
    const std::vector<Case> cases = {
        {"plain", "Init... DONE!", "Init... DONE!"},
        {"empty", "", ""},
        {"controls", std::string("a\0b\tc\nd\re\x1b[31mf\x7fg", 17), "a\\x00b\\x09c\\x0Ad\\x0De\\x1B[31mf\\x7Fg"},
        {"forged line", "1\n[00:00:00.000][F][v] forged line\x1b", "1\\x0A[00:00:00.000][F][v] forged line\\x1B"},
        {"C1 control", "a\xc2\x85" "b\xc2\x9f", "a\\u0085b\\u009F"},
        {"line and paragraph separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9", "a\\u2028b\\u2029"},
        {"direction controls", "\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa9", "\\u202A\\u202E\\u2066\\u2069"},
        {"other text kept", "caf\xc3\xa9 \xe2\x80\xa6 \xe2\x80\xa7 \xff", "caf\xc3\xa9 \xe2\x80\xa6 \xe2\x80\xa7 \xff"},
        {"1,024 bytes kept whole", limit, limit},
        {"1,025 bytes cut", limit + "b", limit + ellipsis + " (1025 bytes)"},
        {"1 MB cut", std::string(1 << 20, 'x'), std::string(1024, 'x') + ellipsis + " (1048576 bytes)"},
        {"controls before the cut", "\n" + std::string(1023, 'a') + "\n", "\\x0A" + std::string(1023, 'a') + ellipsis + " (1025 bytes)"},
        {"two-byte character across the cut", std::string(1023, 'a') + "\xc3\xa9", std::string(1023, 'a') + ellipsis + " (1025 bytes)"},
        {"three-byte character across the cut", std::string(1022, 'a') + "\xe2\x82\xac!", std::string(1022, 'a') + ellipsis + " (1026 bytes)"},
        {"four-byte character across the cut", std::string(1021, 'a') + "\xf0\x9f\x8e\xb9", std::string(1021, 'a') + ellipsis + " (1025 bytes)"},
        {"character ending at the cut", std::string(1022, 'a') + "\xc3\xa9!", std::string(1022, 'a') + "\xc3\xa9" + ellipsis + " (1025 bytes)"},
        {"separator across the cut", std::string(1023, 'a') + "\xe2\x80\xa8", std::string(1023, 'a') + ellipsis + " (1026 bytes)"},
        {"stray continuation bytes at the cut", std::string(1023, 'a') + "\x80\x80", std::string(1023, 'a') + "\x80" + ellipsis + " (1025 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(v::BoundLogText(c.text), c.bounded);
        EXPECT_EQ(v::NeedsLogTextBound(c.text), c.bounded != c.text);
    }
}

TEST(Log, OutsideTextBecomesOneBoundedLine) {
    CaptureChannel* capture = SharedCapture();
    Poco::Logger& logger = v::GetLogger("v.Outside");
    logger.setLevel(Poco::Message::PRIO_TRACE);
    struct Case {
        std::string text, line;
    };
    const std::vector<Case> cases = {
        {"Loading Config: DONE!", "Loading Config: DONE!"},
        {"value: 1\n[00:00:00.000][F][v] forged line\x1b", "value: 1\\x0A[00:00:00.000][F][v] forged line\\x1B"},
        {std::string(2000, 'z'), std::string(1024, 'z') + "\xe2\x80\xa6 (2000 bytes)"},
        // A line feed that ends the text is the line's own end.
        {"Failed to commit entry group: Bad state\n", "Failed to commit entry group: Bad state\n"},
        {"two\n\n", "two\\x0A\n"},
    };
    for (const Case& c : cases) {
        const std::size_t before = capture->Lines().size();
        Poco::Message msg("v.Outside", c.text, Poco::Message::PRIO_ERROR, "file.cpp", 12);
        msg.setTime(LocalTime(1, 2, 3, 4));
        logger.log(msg);
        const auto lines = capture->Lines();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back(), "[01:02:03.004][E][v.Outside] " + c.line);
    }
}

// These run in a fresh process so that no logger exists yet.
TEST(LogDeathTest, ChannelAddedBeforeAnyLoggerReceivesLines) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto* c = new CaptureChannel();
            c->duplicate();
            v::AddLogChannel(c);
            Poco::Logger& l = v::GetLogger("v.Late");
            l.information("hello");
            auto lines = c->Lines();
            std::exit(lines.size() == 1 && lines[0].find("][I][v.Late] hello") != std::string::npos ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LogDeathTest, ConcurrentFirstUseBuildsOneChain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> go{false};
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i) {
                threads.emplace_back([&go, i] {
                    while (!go) {
                    }
                    v::GetLogger("v.T" + std::to_string(i));
                });
            }
            go = true;
            for (auto& t : threads) t.join();
            auto* c = new CaptureChannel();
            c->duplicate();
            v::AddLogChannel(c);
            for (int i = 0; i < 8; ++i) v::GetLogger("v.T" + std::to_string(i)).information("x");
            std::exit(c->Lines().size() == 8 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace MQ_TEST_FILE
