/*
 * Tests the logging layer: loggers looked up by name, the line format written to added channels,
 * level checks that skip building message text, bounding of logged text, and the channel that
 * writes to the log file. CaptureChannel collects formatted lines, and the shared instance is
 * added once, so tests compare counts before and after logging. Death tests run in a fresh process
 * to cover the first logger's creation and attaching the file channel while another thread logs.
 * ReceivedDataLog and KindTally cover a one-second rate limit and the counts of left-out lines,
 * and LogFileChannel tests check that each file after a switch begins with the run's start lines.
 */
#include "v/v_Log.h"
#include "v/v_LogText.h"

#include "file_lines.h"
#include "scratch_dir.h"

#include <Poco/AutoPtr.h>
#include <Poco/FileStream.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Mutex.h>
#include <Poco/SimpleFileChannel.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Keeps the text of every line it receives; the mutex is needed because several tests log from
// more than one thread.
class CaptureChannel : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override {
        Poco::ScopedLock<Poco::Mutex> lock(mutex_);
        lines_.push_back(msg.getText());
    }
    std::vector<std::string> Lines() {
        Poco::ScopedLock<Poco::Mutex> lock(mutex_);
        // Returns a copy taken under the lock, so callers can read it while other threads keep
        // logging.
        return lines_;
    }

private:
    Poco::Mutex mutex_;
    std::vector<std::string> lines_;
};

// A timestamp for today at the given local time, so the formatted line shows those digits, for
// example 14, 3, 7, 215 as 14:03:07.215.
Poco::Timestamp LocalTime(int h, int m, int s, int ms) {
    Poco::LocalDateTime now;
    Poco::LocalDateTime t(now.year(), now.month(), now.day(), h, m, s, ms, 0);
    return t.timestamp();
}

// A capture channel that lives for the rest of the process (the chain keeps channels forever).
CaptureChannel* SharedCapture() {
    // Built once for the process; duplicate() raises the reference count so the object survives
    // any release of the chain's reference.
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
    // Asking twice for one name gives the same logger, and the framework logger is the one named
    // "v".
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
    // TRACE lets all eight priorities reach the channel.
    logger.setLevel(Poco::Message::PRIO_TRACE);
    for (const Case& c : cases) {
        // The capture is shared by several tests, so each check counts lines relative to what it
        // held before.
        std::size_t before = capture->Lines().size();
        Poco::Message msg("v.App", "Init...", c.prio, "file.cpp", 12);
        msg.setTime(LocalTime(14, 3, 7, 215));
        logger.log(msg);
        auto lines = capture->Lines();
        ASSERT_EQ(lines.size(), before + 1);
        // The source file and line of the message do not appear in the line.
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
    // DEBUG is below NOTICE, so the macro checks the level first and never evaluates text(); built
    // stays 0.
    V_LOG_DEBUG(logger, text());
    EXPECT_EQ(built, 0);
    EXPECT_EQ(capture->Lines().size(), before);
    V_LOG_NOTICE(logger, text());
    EXPECT_EQ(built, 1);
    ASSERT_EQ(capture->Lines().size(), before + 1);
    EXPECT_NE(capture->Lines().back().find("][N][v.Filtered] dropped"), std::string::npos);
}

TEST(LogText, BoundLogText) {
    // 1024 bytes is the largest text kept whole.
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
        // NeedsLogTextBound is true exactly when bounding would change the text.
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
        // Text that reaches a logger from outside is escaped and cut the same way before it is
        // written on one line.
        EXPECT_EQ(lines.back(), "[01:02:03.004][E][v.Outside] " + c.line);
    }
}

// These run in a fresh process so that no logger exists yet.
TEST(LogDeathTest, ChannelAddedBeforeAnyLoggerReceivesLines) {
    // The threadsafe style runs the test binary again for each death test, so the child starts
    // with no loggers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code; the empty pattern accepts any output on standard
    // error.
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
                // Each thread spins until go is set, so the eight first uses of GetLogger happen
                // as close together as possible.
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

namespace {

// In a fresh process: a thread logs numbered lines while the log file's channel is attached;
// 0 when the channel got the first lines kept, the count of those that were not, and then every
// line in order.
int LogWhileTheFileOpens() {
    // Return codes: 2 for a line of an unexpected form, 3 for a lost or out-of-order number, 4 for
    // a wrong count of notes or of lines at the end.
    Poco::Logger& l = v::GetLogger("v.Early");
    std::atomic<int> logged{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            l.information("line " + std::to_string(i));
            logged.store(i + 1);
        }
    });
    while (logged.load() < 300) std::this_thread::yield();
    // Attached only once at least 300 lines have been logged, with the writer still running.
    auto* c = new CaptureChannel();
    c->duplicate();
    v::AddLogFileChannel(c);
    // The writer then logs at least 300 more, so lines arrive both during and after the attach.
    const int attached = logged.load();
    while (logged.load() < attached + 300) std::this_thread::yield();
    stop.store(true);
    writer.join();
    // 0, 1, ... then after "N more lines" the numbers go on N later, up to the last.
    int next = 0;
    int notes = 0;
    for (const std::string& line : c->Lines()) {
        const std::size_t more = line.find(" more lines before the log file opened");
        if (more != std::string::npos) {
            // The number starts after the space before " more lines", for example "250 more lines
            // ..." adds 250 to the next expected number.
            next += std::atoi(line.c_str() + line.rfind(' ', more - 1) + 1);
            ++notes;
            continue;
        }
        const std::size_t at = line.find("][I][v.Early] line ");
        if (at == std::string::npos) return 2;
        // 19 is the length of "][I][v.Early] line ", so the number follows it directly.
        if (std::atoi(line.c_str() + at + 19) != next) return 3;
        ++next;
    }
    // Exactly one note, and a last number plus one equal to the lines logged, means no line was
    // lost at the end.
    return notes == 1 && next == logged.load() ? 0 : 4;
}

} // namespace

// Lines logged by another thread while the log file's channel is attached are neither lost nor
// reordered.
TEST(LogDeathTest, LinesLoggedWhileTheFileOpensAllReachIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(LogWhileTheFileOpens()), ::testing::ExitedWithCode(0), "");
}

// At most ten lines about received data in any second, however the second is placed: a line is
// written exactly when fewer than ten were written in the second before it.
TEST(ReceivedDataLog, AtMostTenInAnySecond) {
    using Clock = std::chrono::steady_clock;
    // Times are synthetic points measured from the clock's epoch, so the limit is tested without
    // waiting.
    const auto at = [](int ms) { return Clock::time_point(std::chrono::milliseconds(ms)); };
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> times;  // (ms, lines at it)
        int written;
    };
    const std::vector<Case> cases = {
        {"twenty at once", {{0, 20}}, 10},
        {"ten again a second later", {{0, 10}, {1000, 10}}, 20},
        {"ten again just short of a second", {{0, 10}, {999, 10}}, 10},
        // A window that starts at the first line let 19 lines through between 999 and 1000 ms.
        {"across the edge of a fixed window", {{0, 1}, {999, 9}, {1000, 10}}, 11},
        {"one every 100 ms", {{0, 1}, {100, 1}, {200, 1}, {300, 1}, {400, 1}, {500, 1}, {600, 1}, {700, 1}, {800, 1},
                              {900, 1}, {1000, 1}, {1100, 1}},
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears counts left by earlier tests, since the left-out tally is shared.
        v::TakeLeftOutLogLines();
        // The label names what the lines are about in the count of lines left out.
        v::ReceivedDataLog lines("about a table case");
        int written = 0, total = 0;
        for (const auto& t : c.times) {
            // Allow returns true for each line that may be written.
            for (int i = 0; i < t.second; ++i, ++total) written += lines.Allow(at(t.first)) ? 1 : 0;
        }
        // "across the edge of a fixed window": 1 line at 0 and 9 at 999 fill the second, and at
        // 1000 the line at 0 is a full second old, so exactly one more passes, making 11.
        EXPECT_EQ(written, c.written);
        const std::string leftOut = v::TakeLeftOutLogLines();
        // The left-out lines are reported as "N lines about a table case", or nothing when none
        // were left out.
        EXPECT_EQ(leftOut, total == written ? "" : std::to_string(total - written) + " lines about a table case");
    }

    // A random flood: no span of a second holds more than ten, and every line left out had ten
    // in the second before it.
    std::mt19937 random(57);
    v::ReceivedDataLog lines("about a random flood");
    std::vector<int> writtenAt;
    int now = 0;
    for (int i = 0; i < 20000; ++i) {
        // Steps of 0 to 39 ms, often several lines in one millisecond.
        now += static_cast<int>(random() % 40);
        const bool allowed = lines.Allow(at(now));
        int inSecond = 0;
        // Counts the written lines less than 1000 ms old; Allow must answer true exactly when
        // there are fewer than ten.
        for (auto it = writtenAt.rbegin(); it != writtenAt.rend() && now - *it < 1000; ++it) ++inSecond;
        ASSERT_EQ(allowed, inSecond < 10) << "at " << now << " ms";
        if (allowed) writtenAt.push_back(now);
    }
    // Takes the flood's left-out count so it does not show up in later tests.
    v::TakeLeftOutLogLines();
}

// The lines left out name what they were about, each count with "line" or "lines" as it needs.
TEST(ReceivedDataLog, LeftOutLinesNameTheirKindAndCount) {
    // All lines fall in one instant, so only the first ten of each kind pass.
    const std::chrono::steady_clock::time_point at{};
    v::TakeLeftOutLogLines();
    v::ReceivedDataLog errors("about test errors"), datagrams("about test datagrams");
    for (int i = 0; i < 70; ++i) errors.Allow(at);
    for (int i = 0; i < 11; ++i) datagrams.Allow(at);
    for (int i = 0; i < 5; ++i) errors.Allow(at);
    // 60 errors left out from the first 70 and 5 more make 65, and 1 of the 11 datagrams is left
    // out; errors come first because they were counted first.
    EXPECT_EQ(v::TakeLeftOutLogLines(), "65 lines about test errors, 1 line about test datagrams");
    // Take empties the tally.
    EXPECT_EQ(v::TakeLeftOutLogLines(), "");
}

// Counts by kind: one in the singular, more in the plural, each kind in the order of its first
// count.
TEST(KindTally, OneInTheSingularMoreInThePlural) {
    struct Case {
        const char* name;
        bool lines; // counted as lines about the kind
        std::vector<std::pair<const char*, uint64_t>> added;
        std::string taken;
    };
    const std::vector<Case> cases = {
        {"one value", false, {{"OSC messages", 1}}, "1 OSC message"},
        {"kinds in order", false, {{"OSC messages", 2}, {"MIDI parameter changes", 1}, {"OSC messages", 3}},
         "5 OSC messages, 1 MIDI parameter change"},
        {"ones add up", false, {{"UDP datagrams", 1}, {"UDP datagrams", 1}}, "2 UDP datagrams"},
        {"nothing", false, {{"Art-Net packets", 0}}, ""},
        {"lines", true, {{"about X errors", 60}, {"about OSC datagrams", 1}},
         "60 lines about X errors, 1 line about OSC datagrams"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain tally puts the kind in the singular for a count of 1; the lines tally puts
        // "line" or "lines" before the kind; a count of 0 adds nothing.
        v::KindTally plain, lines("line", "lines");
        v::KindTally& tally = c.lines ? lines : plain;
        for (const auto& a : c.added) tally.Add(a.first, a.second);
        EXPECT_EQ(tally.Take(), c.taken);
        EXPECT_EQ(tally.Take(), "");
    }
}

// Whenever the log goes on in its other file, that file begins with the lines the run started
// with (as many as fit in three quarters of a file), also when the log was full from an earlier
// run or fills during the start.
TEST(LogFileChannel, EveryFileBeginsWithTheRunsStart) {
    // Matches the channel's "8 K" rotation below.
    const std::size_t kLimit = 8 * 1024;
    const std::string heading = "The log goes on in this file; first, the lines this run started with:";
    const std::string ending = "End of the lines this run started with.";
    struct Case {
        const char* name;
        std::size_t earlier;  // bytes in app.log from an earlier run
        int startLines;       // of 100 bytes each
        int repeated;         // how many of them each later file begins with
    };
    const Case cases[] = {
        {"a fresh log", 0, 20, 20},
        {"a log that is full", kLimit + 10, 20, 20},
        {"a log that fills during the start", kLimit - 300, 20, 20},
        {"a start longer than three quarters of a file", 0, 70, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.File("app.log");
        // c.earlier - 1 bytes plus a line feed, so app.log starts with exactly c.earlier bytes.
        if (c.earlier) Poco::FileOutputStream(path) << std::string(c.earlier - 1, 'e') << "\n";
        Poco::AutoPtr<Poco::SimpleFileChannel> file(new Poco::SimpleFileChannel());
        file->setProperty("path", path);
        file->setProperty("rotation", "8 K");
        file->open();
        // The channel wraps the rotating file channel with the size limit, the path and a logger
        // name.
        Poco::AutoPtr<v::LogFileChannel> channel(new v::LogFileChannel(file, kLimit, path, "test.Log"));
        // Every line is 99 characters plus its line feed, 100 bytes, for example "start 0 "
        // followed by 91 dots.
        auto line = [](const char* kind, int n) {
            std::string text = std::string(kind) + " " + std::to_string(n) + " ";
            return text + std::string(99 - text.size(), '.');
        };
        for (int i = 0; i < c.startLines; ++i) channel->log(Poco::Message("test.Log", line("start", i), Poco::Message::PRIO_NOTICE));
        // Marks the end of the run's start; only lines logged before it are repeated.
        channel->EndStart();
        // About twelve files' worth.
        const int flood = 1000;
        // 1000 lines of 100 bytes are 100000 bytes, about twelve files of 8192.
        for (int i = 0; i < flood; ++i) channel->log(Poco::Message("test.Log", line("flood", i), Poco::Message::PRIO_NOTICE));
        EXPECT_FALSE(channel->Failed());

        bool last = false;
        // The log goes back and forth between app.log and app.log.0, and both must begin with the
        // start lines.
        for (const std::string& name : {path, path + ".0"}) {
            SCOPED_TRACE(name);
            const std::vector<std::string> lines = mqtest::FileLines(name);
            // Heading, repeated lines, ending and at least one flood line.
            ASSERT_GE(lines.size(), static_cast<std::size_t>(c.repeated + 3));
            EXPECT_NE(lines[0].find(heading), std::string::npos) << lines[0];
            std::vector<std::string> start;
            for (int i = 0; i < c.repeated; ++i) start.push_back(line("start", i));
            // With 70 start lines, 61 lines are 6100 bytes, within three quarters of 8192 (6144),
            // while 62 would be 6200, so 61 are repeated.
            EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + c.repeated), start);
            EXPECT_NE(lines[c.repeated + 1].find(ending), std::string::npos) << lines[c.repeated + 1];
            EXPECT_EQ(lines[c.repeated + 2].rfind("flood ", 0), 0u) << lines[c.repeated + 2];
            // The last flood line must end one of the two files.
            last = last || lines.back() == line("flood", flood - 1);
            struct stat st;
            ASSERT_EQ(stat(name.c_str(), &st), 0);
            // Neither file may go more than one line past the limit.
            EXPECT_LE(static_cast<std::size_t>(st.st_size), kLimit + 100);
        }
        EXPECT_TRUE(last);
    }
}

}  // namespace MQ_TEST_FILE
