/*
 * Checks two platform calls when eight threads make them at once. The save dialog is driven by a
 * script named zenity, placed first on PATH, that waits for a release file and then prints one
 * path. Only one dialog may open while it waits, and its answer must arrive once. The OS version
 * text must come out the same for every thread.
 */
#include "v/v_Platform.h"

#include "env_override.h"
#include "wait_until.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Collects the paths passed to the dialog callback; the mutex guards them because the callback and
// the counting thread may differ.
struct Answers {
    std::mutex mutex;
    std::vector<std::string> paths;
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return paths.size();
    }
};

} // namespace

// Save dialogs asked for from several threads at once: one opens, its answer comes once, and the
// next request after it opens again.
TEST(PlatformThreads, SaveDialogRequestsFromManyThreads) {
    Poco::TemporaryFile dir;
    dir.createDirectories();
    const std::string release = dir.path() + "/release";
    {
        // The script loops until the release file exists or the temporary directory is gone, then
        // prints /chosen; the directory check lets it end if the test finishes first.
        std::ofstream script(dir.path() + "/zenity");
        script << "#!/bin/sh\nwhile [ ! -e '" << release << "' ] && [ -d '" << dir.path()
               << "' ]; do sleep 0.05; done\nprintf '/chosen\\n'\n";
    }
    ::chmod((dir.path() + "/zenity").c_str(), 0755);
    // The temporary directory comes first on PATH so this script is found before any other zenity.
    mqtest::EnvOverride path("PATH", dir.path() + ":/usr/bin:/bin");
    mqtest::EnvOverride display("DISPLAY", ":77");

    // The callback captures the shared_ptr by value, so the answers outlive the test body as long
    // as any copy of the callback does.
    auto answers = std::make_shared<Answers>();
    const auto collect = [answers](const std::string& chosen) {
        std::lock_guard<std::mutex> lock(answers->mutex);
        answers->paths.push_back(chosen);
    };
    v::FileDialogOptions options;
    options.fileName = "log.txt";
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (v::ShowSaveFileDialogAsync(options, collect)) ++opened;
        });
    for (std::thread& t : threads) t.join();
    // The first dialog is still blocked on the missing release file, so only one of the eight
    // requests may open one.
    EXPECT_EQ(opened.load(), 1);
    // Creating the release file lets the script print its answer and exit.
    std::ofstream(release).put('x');
    ASSERT_TRUE(mqtest::WaitUntil([&] { return answers->Count() == 1; }));
    // Retried until accepted, since the first dialog may still be ending just after its answer
    // arrived.
    ASSERT_TRUE(mqtest::WaitUntil([&] { return v::ShowSaveFileDialogAsync(options, collect); }));
    ASSERT_TRUE(mqtest::WaitUntil([&] { return answers->Count() == 2; }));
    std::lock_guard<std::mutex> lock(answers->mutex);
    EXPECT_EQ(answers->paths, (std::vector<std::string>{"/chosen", "/chosen"}));
}

// The description is read once, whichever threads ask first.
TEST(PlatformThreads, OSVersionFromManyThreads) {
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the vector needs no lock.
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = v::GetOSVersion(); });
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(seen[0].empty());
    for (const std::string& text : seen) EXPECT_EQ(text, seen[0]);
}

}  // namespace MQ_TEST_FILE
