/*
 * Tests the v file helpers: path joining, readability checks, whole-file reads and writes,
 * replacement of a file with a new one, cleanup of replacement leftovers, a per-process lock file,
 * and handing a private temporary copy to an opener program. Each test works inside its own
 * ScratchDir, so paths never collide between tests. Tests that start processes use fork with a
 * pipe or waitpid to order parent and child. The OpenTempFile tests share a fixture that installs
 * a recording xdg-open script and a temporary directory, which the tests then put on PATH and
 * TMPDIR.
 */
#include "env_override.h"
#include "v/v_File.h"

#include "scratch_dir.h"
#include "wait_until.h"

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <random>
#include <thread>

namespace MQ_TEST_FILE {

namespace {

using ScopedEnv = mqtest::EnvOverride;

// Splits a text file into lines without their newlines. A file that does not exist yet gives an
// empty vector, because getline fails at once; this lets the opener's log be polled before it is
// created.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace

TEST(File, JoinPath) {
    // A separator is added only when the base is non-empty and lacks a trailing slash. An empty
    // relative part still gets the slash ("/tmp" + "" gives "/tmp/"), and an empty base returns
    // the relative part unchanged.
    struct Case {
        std::string base;
        std::string relative;
        std::string expected;
    } cases[] = {
        {"/home/u/.config/moniquor/", "app.cfg", "/home/u/.config/moniquor/app.cfg"},
        {"/home/u/.config/moniquor", "app.cfg", "/home/u/.config/moniquor/app.cfg"},
        {"/tmp", "", "/tmp/"},
        {"/tmp/", "", "/tmp/"},
        {"/data", "sub/file.txt", "/data/sub/file.txt"},
        {"", "log.txt", "log.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v::JoinPath(c.base, c.relative), c.expected) << c.base << " + " << c.relative;
    }
    // An empty component list leaves the base as it is, trailing slash included.
    EXPECT_EQ(v::JoinPathComponents("/a", {"b", "c", "d.txt"}), "/a/b/c/d.txt");
    EXPECT_EQ(v::JoinPathComponents("/a/", {}), "/a/");
}

TEST(File, ReadableAndWritable) {
    ScratchDir dir;
    const std::string file = dir.File("f.txt");
    v::WriteFile("x", file);
    // A directory counts as neither readable nor writable here; only an existing regular file
    // passes.
    EXPECT_FALSE(v::IsFileReadable(dir.Path()));
    EXPECT_FALSE(v::IsFileReadable(dir.File("missing")));
    EXPECT_TRUE(v::IsFileReadable(file));
    EXPECT_FALSE(v::IsFileWritable(dir.Path()));
    EXPECT_FALSE(v::IsFileWritable(dir.File("missing")));
    EXPECT_TRUE(v::IsFileWritable(file));
    // An empty path is a precondition failure that throws, not a false result.
    EXPECT_THROW(v::IsFileReadable(""), Poco::AssertionViolationException);
    EXPECT_THROW(v::IsFileWritable(""), Poco::AssertionViolationException);
}

TEST(File, WholeFiles) {
    ScratchDir dir;
    const std::string path = dir.File("bytes.bin");
    // The length 5 is passed explicitly because the literal starts with a NUL, which would
    // otherwise end it at zero bytes; NUL, 0xFF and CR LF show the data is kept as raw bytes.
    std::string bytes("\x00\x01\xFF\r\n", 5);
    bytes += std::string(20000, 'z');  // more than one copy buffer
    v::WriteFile(bytes, path);
    EXPECT_EQ(v::ReadFile(path), bytes);
    // Writing a shorter content over a longer one must truncate, so the read gives "ab" and
    // nothing of the old tail.
    v::WriteFile("ab", path);
    EXPECT_EQ(v::ReadFile(path), "ab");
    v::WriteFileBytes(bytes.data(), bytes.size(), path);
    EXPECT_EQ(v::ReadFile(path), bytes);
    // A null pointer with size zero is accepted and empties the file.
    v::WriteFileBytes(nullptr, 0, path);
    EXPECT_EQ(v::ReadFile(path), "");
    EXPECT_THROW(v::ReadFile(dir.File("missing")), Poco::FileNotFoundException);
    // A path under a missing directory must throw, of whatever exception type.
    EXPECT_ANY_THROW(v::WriteFile("x", dir.File("missing/dir/f")));
}

// Only regular files are read, and without blocking: before, a FIFO with no writer stalled the
// reader for good. The errors name the path and the reason.
TEST(File, ReadRefusesWhatIsNotARegularFile) {
    ScratchDir dir;
    const std::string fifo = dir.File("midi.cfg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The read runs on its own thread so that a blocking open of the FIFO shows up as a timeout
    // instead of hanging the test.
    auto read = std::async(std::launch::async, [&]() -> std::string {
        try {
            v::ReadFile(fifo);
            return "read";
        } catch (const Poco::Exception& e) {
            return e.displayText();
        }
    });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the stuck reader go before failing.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        FAIL() << "reading a FIFO blocked";
    }
    EXPECT_EQ(read.get(), "File access error: " + fifo + ": not a regular file");

    // A directory, a missing file and a path under a missing directory; the last two both report
    // the system's ENOENT text.
    struct Case {
        std::string path;
        std::string text;
    } cases[] = {
        {dir.Path(), "File access error: " + dir.Path() + ": not a regular file"},
        {dir.File("missing"), "File not found: " + dir.File("missing") + ": No such file or directory"},
        {dir.File("missing/x"), "File not found: " + dir.File("missing/x") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        try {
            v::ReadFile(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.displayText(), c.text);
        }
    }
}

namespace {

// The names in the directory, sorted.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    // Poco lists names without "." and ".." in no set order, hence the sort before comparing.
    Poco::File(dir).list(names);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(File, ReplaceKeepsModeAndRefusesWhatItCouldNotWriteInPlace) {
    ScratchDir dir;
    const std::string path = dir.File("midi.cfg");
    v::ReplaceFile("one", path);
    EXPECT_EQ(v::ReadFile(path), "one");
    // A non-default mode is set so the next replacement can show it is carried over.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    struct stat before, after;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    v::ReplaceFile("two", path);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(v::ReadFile(path), "two");
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // A different inode shows a new file was renamed over the old one rather than the old one
    // being rewritten.
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's place
    // No temporary file is left beside the target after a successful replacement.
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"midi.cfg"});

    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    try {
        v::ReplaceFile("x", fifo);
        ADD_FAILURE() << "a FIFO was replaced";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.displayText(), "File access error: " + fifo + ": not a regular file");
    }
    try {
        v::ReplaceFile("x", dir.File("missing/f"));
        ADD_FAILURE() << "a file in a missing directory was written";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.displayText(), "Cannot create file: " + dir.File("missing/f") + ": No such file or directory");
    }
    // The failed replacements above leave no temporary files behind.
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"fifo", "midi.cfg"}));
}

// A replaced file keeps its mode whatever the umask; a file made anew gets 0644 less the umask.
TEST(File, ReplaceModeFollowsTheOldFileOrTheUmask) {
    // For a new file the mode is 0644 masked by the umask: 0644 with umask 027 gives 0640, and
    // with 077 gives 0600. An existing file's mode is kept even under umask 0, so 0400 | 0200
    // stays 0600. The existing mode is an int so that -1 can mean no old file.
    const struct {
        mode_t umask;
        int existing;  // the old file's mode, or -1 for none
        mode_t expected;
    } cases[] = {
        {022, -1, 0644}, {077, -1, 0600}, {027, -1, 0640}, {0, -1, 0644},
        {022, 0600, 0600}, {077, 0664, 0664}, {0, 0400 | 0200, 0600},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string path = dir.File("app.cfg");
        if (c.existing >= 0) {
            v::WriteFile("old", path);
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.existing)), 0);
        }
        // The umask is set only around the call and restored right after, so the following cases
        // and tests see the original value.
        const mode_t old = ::umask(c.umask);
        v::ReplaceFile("new", path);
        ::umask(old);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << "umask " << c.umask << ", old " << c.existing;
        EXPECT_EQ(v::ReadFile(path), "new");
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"app.cfg"});
    }
}

// A writer killed at any moment leaves the old or the new content whole, never a part; what it
// leaves behind is its temporary file, which RemoveReplaceLeftovers clears.
TEST(File, ReplaceKilledMidwayLeavesOldOrNewWhole) {
    ScratchDir dir;
    const std::string path = dir.File("midi.cfg");
    // Large contents make each replacement take long enough for a kill to land mid-write; the
    // different sizes make the failure message tell which one was torn.
    const std::string a(300000, 'a'), b(200000, 'b');
    v::ReplaceFile(a, path);
    // A fixed seed keeps the sequence of sleep times the same from run to run.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        // The child sends one byte after its first replacement completes, so the parent never
        // kills it before it has started rewriting.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            // The child alternates b and a forever; only SIGKILL ends it, so it never returns into
            // the test framework.
            for (int i = 0;; ++i) {
                v::ReplaceFile(i % 2 ? a : b, path);
                if (i == 0 && ::write(ready[1], "x", 1) != 1) _exit(1);
            }
        }
        ::close(ready[1]);
        char x = 0;
        EXPECT_EQ(::read(ready[0], &x, 1), 1);
        ::close(ready[0]);
        // The kill lands at a different point of the endless rewriting each round.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(pid, SIGKILL);
        int status = 0;
        // The child is reaped before the file is read, so no write can still be under way.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string content = v::ReadFile(path);
        ASSERT_TRUE(content == a || content == b) << "round " << round << ": " << content.size() << " bytes";
    }
    // Kills can leave the child's temporary files; cleanup for "midi.cfg" must leave only the
    // target.
    v::RemoveReplaceLeftovers(dir.Path(), {"midi.cfg"});
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"midi.cfg"});
}

TEST(File, RemoveReplaceLeftoversTakesOnlyItsOwnPattern) {
    ScratchDir dir;
    // Judging by these names, a leftover is a listed base name, ".tmp-" and exactly six letters or
    // digits. Five or seven characters, an underscore, an empty suffix, an unlisted base, an extra
    // leading character or a different extension are all kept.
    const std::vector<std::string> ours = {"app.cfg.tmp-Ab12Cd", "midi.cfg.tmp-zzzzzz", "app.cfg.tmp-000000"};
    const std::vector<std::string> others = {"app.cfg",           "app.cfg.tmp-Ab12C",  "app.cfg.tmp-Ab12Cde",
                                             "app.cfg.tmp-Ab_2Cd", "other.cfg.tmp-Ab12Cd", "xapp.cfg.tmp-Ab12Cd",
                                             "app.cfg.tmp-",       "app.log.tmp-Ab12Cd"};
    for (const std::string& name : ours) v::WriteFile("settings", dir.File(name));
    for (const std::string& name : others) v::WriteFile("keep", dir.File(name));
    // Of the pattern but no regular file: left alone, and a link's target too.
    Poco::File(dir.File("app.cfg.tmp-dir123")).createDirectory();
    ASSERT_EQ(symlink(dir.File("app.cfg").c_str(), dir.File("midi.cfg.tmp-lnk123").c_str()), 0);

    // The result holds the full paths of the removed files.
    std::vector<std::string> removed = v::RemoveReplaceLeftovers(dir.Path(), {"app.cfg", "midi.cfg"});
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected;
    for (const std::string& name : ours) expected.push_back(dir.File(name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);

    std::vector<std::string> left = others;
    left.push_back("app.cfg.tmp-dir123");
    left.push_back("midi.cfg.tmp-lnk123");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Names(dir.Path()), left);
    // The symlink's target keeps its content, so the link was neither followed nor used to delete
    // through.
    EXPECT_EQ(v::ReadFile(dir.File("app.cfg")), "keep");
    // A directory that does not exist yields an empty result instead of an exception.
    EXPECT_TRUE(v::RemoveReplaceLeftovers(dir.File("missing"), {"app.cfg"}).empty());
}

TEST(File, LockForTheProcess) {
    ScratchDir dir;
    const std::string path = dir.File("app.lock");
    std::string error;
    EXPECT_EQ(v::LockFileForProcess(path, error), v::FileLockResult::Locked);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The lock file is created with owner-only permissions.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Another open of the file, here or in another process, finds it held.
    EXPECT_EQ(v::LockFileForProcess(path, error), v::FileLockResult::HeldElsewhere);
    // The check is repeated in a forked child, whose exit code reports the result; _exit keeps the
    // child from running the parent's test teardown.
    const pid_t pid = fork();
    if (pid == 0) {
        std::string childError;
        _exit(v::LockFileForProcess(path, childError) == v::FileLockResult::HeldElsewhere ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // What cannot be locked says why; a link is never followed, whatever it leads to.
    Poco::File(dir.File("dir.lock")).createDirectory();
    // One link leads to the held lock file, one to a missing name and one to itself; all three are
    // refused with the same message.
    ASSERT_EQ(symlink(path.c_str(), dir.File("file.link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.File("broken.link").c_str()), 0);
    ASSERT_EQ(symlink("loop.link", dir.File("loop.link").c_str()), 0);
    const std::string link = ": a symbolic link, which is not followed";
    const struct {
        std::string name, reason;
    } failures[] = {
        {"dir.lock", ": Is a directory"},
        {"missing/app.lock", ": No such file or directory"},
        {"file.link", link},
        {"broken.link", link},
        {"loop.link", link},
    };
    for (const auto& f : failures) {
        EXPECT_EQ(v::LockFileForProcess(dir.File(f.name), error), v::FileLockResult::Failed) << f.name;
        EXPECT_EQ(error, dir.File(f.name) + f.reason);
    }
    // The broken link was not followed, so no file was created at its target.
    EXPECT_FALSE(Poco::File(dir.File("nowhere")).exists());
}

// A program started by the holder does not keep the lock once the holder has ended.
TEST(File, LockIsNotInheritedByChildPrograms) {
    ScratchDir dir;
    const std::string path = dir.File("app.lock");
    const std::string started = dir.File("started");
    // The pid is written to a temporary name and moved into place so the file appears whole; exec
    // keeps that pid for the sleeping program that is later killed.
    const std::string script = "echo $$ > '" + started + ".tmp'; mv '" + started + ".tmp' '" + started + "'; exec sleep 60";
    // The holder takes the lock, starts the program and exits at once, leaving the program
    // running.
    const pid_t holder = fork();
    if (holder == 0) {
        std::string error;
        if (v::LockFileForProcess(path, error) != v::FileLockResult::Locked) _exit(1);
        const pid_t program = fork();
        if (program == 0) {
            execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            // 127 marks an exec that failed.
            _exit(127);
        }
        _exit(program > 0 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The program must be running before the lock is tried, otherwise the test would pass even if
    // the lock were inherited.
    ASSERT_TRUE(mqtest::WaitUntil([&] { return Poco::File(started).exists(); }));
    std::string error;
    // This succeeds only if the running program holds no inherited copy of the lock.
    EXPECT_EQ(v::LockFileForProcess(path, error), v::FileLockResult::Locked) << error;
    ::kill(std::stoi(v::ReadFile(started)), SIGKILL);
}

class OpenTempFileTest : public ::testing::Test {
protected:
    // The fake opener appends each argument followed by a "--" line to log_, so every call leaves
    // an easily parsed record.
    void SetUp() override {
        // A stand-in opener that records each argument it gets, one per line.
        binDir_ = dir_.File("bin");
        Poco::File(binDir_).createDirectory();
        log_ = dir_.File("opened.log");
        const std::string script = binDir_ + "/xdg-open";
        v::WriteFile("#!/bin/sh\nprintf -- '%s\\n--\\n' \"$@\" >> '" + log_ + "'\n", script);
        chmod(script.c_str(), 0755);
        tmp_ = dir_.File("tmp");
        Poco::File(tmp_).createDirectory();
    }

    // binDir_ holds the fake xdg-open, log_ is what it writes, and tmp_ serves as TMPDIR.
    ScratchDir dir_;
    std::string binDir_, log_, tmp_;
};

TEST_F(OpenTempFileTest, EachCallWritesItsOwnPrivateFile) {
    // binDir_ comes first on PATH so the fake opener is found before any system one.
    ScopedEnv path("PATH", binDir_ + ":/usr/bin:/bin");
    ScopedEnv tmpdir("TMPDIR", tmp_);
    v::OpenTempFile("log file.txt", "first");
    v::OpenTempFile("log file.txt", "second");

    // The openers run on their own, in either order; each records its file in one write.
    ASSERT_TRUE(mqtest::WaitUntil([&] { return ReadLines(log_).size() >= 4; }));
    std::vector<std::string> lines = ReadLines(log_);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "--");
    EXPECT_EQ(lines[3], "--");
    // The openers may finish in either order, so the lines are rearranged by content.
    if (v::ReadFile(lines[0]) == "second") std::swap(lines[0], lines[2]);
    const std::string first = lines[0], second = lines[2];
    EXPECT_NE(first, second);
    EXPECT_EQ(v::ReadFile(first), "first");
    EXPECT_EQ(v::ReadFile(second), "second");
    for (const std::string& p : {first, second}) {
        Poco::Path file(p);
        EXPECT_EQ(file.getFileName(), "log file.txt");
        // Each file sits in its own subdirectory of TMPDIR that only the owner can enter, and the
        // file itself has no group or other bits; the given name, space included, is kept.
        EXPECT_EQ(file.parent().toString().rfind(tmp_ + "/", 0), 0u) << p;
        struct stat st;
        ASSERT_EQ(stat(file.parent().toString().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0077, 0u);
    }
}

TEST_F(OpenTempFileTest, RejectsNamesThatLeaveTheDirectory) {
    ScopedEnv path("PATH", binDir_ + ":/usr/bin:/bin");
    ScopedEnv tmpdir("TMPDIR", tmp_);
    // Empty, dot names and any name with a slash are rejected before anything is written.
    for (const char* name : {"", ".", "..", "../escape.txt", "a/b.txt"}) {
        EXPECT_THROW(v::OpenTempFile(name, "x"), Poco::InvalidArgumentException) << name;
    }
    EXPECT_FALSE(Poco::File(tmp_ + "/../escape.txt").exists());
    // No opener ran, since the log was never created.
    EXPECT_FALSE(Poco::File(log_).exists());
}

TEST_F(OpenTempFileTest, UnwritableTemporaryDirectoryRaises) {
    ScopedEnv path("PATH", binDir_ + ":/usr/bin:/bin");
    // A TMPDIR that does not exist makes creation fail with CreateFileException, and the opener is
    // not started.
    ScopedEnv tmpdir("TMPDIR", dir_.File("missing-tmp"));
    EXPECT_THROW(v::OpenTempFile("x.txt", "x"), Poco::CreateFileException);
    EXPECT_FALSE(Poco::File(log_).exists());
}

}  // namespace MQ_TEST_FILE
