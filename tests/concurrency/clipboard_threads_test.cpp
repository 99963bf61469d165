#include "v/native/v_Clipboard_X11.h"
#include "v/v_Platform.h"

#include "wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

// Texts put and reads asked for from several threads while the clipboard's thread serves them,
// then a close with reads still waiting: every read taken is answered once, with one of the
// texts put (or none yet), and a read after the close is refused.
TEST(ClipboardThreads, SetAndReadFromManyThreadsThenClose) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    std::unique_ptr<v::x11::Clipboard> clipboard = v::x11::Clipboard::Open("", 1u << 20);
    ASSERT_TRUE(clipboard);
    std::set<std::string> texts{""};
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 50; ++i) texts.insert("thread " + std::to_string(t) + " text " + std::to_string(i));

    std::mutex mutex;
    std::vector<std::string> answers;
    std::atomic<int> taken{0}, answered{0}, foreign{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                clipboard->SetText("thread " + std::to_string(t) + " text " + std::to_string(i));
                const bool ok = clipboard->ReadText([&](v::x11::ClipboardRead&& read) {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (read.status == v::x11::ClipboardRead::Text) answers.push_back(read.text);
                    ++answered;
                });
                if (ok) ++taken;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    clipboard->Close();
    EXPECT_GT(taken.load(), 0);
    EXPECT_EQ(answered.load(), taken.load());
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& a : answers)
            if (!texts.count(a)) ++foreign;
    }
    EXPECT_EQ(foreign.load(), 0);
    EXPECT_FALSE(clipboard->ReadText([](v::x11::ClipboardRead&&) {}));
}

// A close racing texts and reads from other threads: each read taken is answered once, the
// calls after the close do nothing, and nothing races (the state outlives the close).
TEST(ClipboardThreads, CloseWhileOtherThreadsCopyAndRead) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    for (int round = 0; round < 5; ++round) {
        std::unique_ptr<v::x11::Clipboard> clipboard = v::x11::Clipboard::Open("", 1u << 20);
        ASSERT_TRUE(clipboard);
        std::atomic<int> taken{0}, answered{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < 100; ++i) {
                    clipboard->SetText("thread " + std::to_string(t) + " text " + std::to_string(i));
                    if (clipboard->ReadText([&](v::x11::ClipboardRead&&) { ++answered; })) ++taken;
                }
            });
        }
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            clipboard->Close();
        });
        go = true;
        for (std::thread& t : threads) t.join();
        clipboard->Close();
        EXPECT_EQ(answered.load(), taken.load());
        EXPECT_FALSE(clipboard->ReadText([](v::x11::ClipboardRead&&) {}));
    }
}

// The platform's clipboard used from threads at once, then closed as at exit.
TEST(ClipboardThreads, PlatformClipboardFromThreads) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    std::atomic<int> asked{0}, answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                v::SetClipboardText("line\r\n" + std::to_string(t * 100 + i));
                if (v::ReadClipboardTextAsync([&](v::ClipboardContent&&) { ++answered; })) ++asked;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(mqtest::WaitUntil([&] { return answered.load() == asked.load(); }));
    v::CloseClipboard();
    EXPECT_EQ(answered.load(), asked.load());
}

}  // namespace MQ_TEST_FILE
