#include "v/v_Log.h"

#include <Poco/AutoPtr.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Mutex.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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
