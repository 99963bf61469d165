#include "env_override.h"
#include "v/v_File.h"

#include "scratch_dir.h"

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

using ScopedEnv = mqtest::EnvOverride;

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace

TEST(File, JoinPath) {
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
    EXPECT_EQ(v::JoinPathComponents("/a", {"b", "c", "d.txt"}), "/a/b/c/d.txt");
    EXPECT_EQ(v::JoinPathComponents("/a/", {}), "/a/");
}

TEST(File, ReadableAndWritable) {
    ScratchDir dir;
    const std::string file = dir.File("f.txt");
    v::WriteFile("x", file);
    EXPECT_FALSE(v::IsFileReadable(dir.Path()));
    EXPECT_FALSE(v::IsFileReadable(dir.File("missing")));
    EXPECT_TRUE(v::IsFileReadable(file));
    EXPECT_FALSE(v::IsFileWritable(dir.Path()));
    EXPECT_FALSE(v::IsFileWritable(dir.File("missing")));
    EXPECT_TRUE(v::IsFileWritable(file));
    EXPECT_THROW(v::IsFileReadable(""), Poco::AssertionViolationException);
    EXPECT_THROW(v::IsFileWritable(""), Poco::AssertionViolationException);
}

TEST(File, WholeFiles) {
    ScratchDir dir;
    const std::string path = dir.File("bytes.bin");
    std::string bytes("\x00\x01\xFF\r\n", 5);
    bytes += std::string(20000, 'z');  // more than one copy buffer
    v::WriteFile(bytes, path);
    EXPECT_EQ(v::ReadFile(path), bytes);
    v::WriteFile("ab", path);
    EXPECT_EQ(v::ReadFile(path), "ab");
    v::WriteFileBytes(bytes.data(), bytes.size(), path);
    EXPECT_EQ(v::ReadFile(path), bytes);
    v::WriteFileBytes(nullptr, 0, path);
    EXPECT_EQ(v::ReadFile(path), "");
    EXPECT_THROW(v::ReadFile(dir.File("missing")), Poco::FileNotFoundException);
    EXPECT_ANY_THROW(v::WriteFile("x", dir.File("missing/dir/f")));
}

class OpenTempFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A stand-in opener that records each argument it gets, one per line.
        binDir_ = dir_.File("bin");
        Poco::File(binDir_).createDirectory();
        log_ = dir_.File("opened.log");
        const std::string script = binDir_ + "/xdg-open";
        v::WriteFile("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log_ +
                         "'; done\nprintf -- '--\\n' >> '" + log_ + "'\n",
                     script);
        chmod(script.c_str(), 0755);
        tmp_ = dir_.File("tmp");
        Poco::File(tmp_).createDirectory();
    }

    ScratchDir dir_;
    std::string binDir_, log_, tmp_;
};

TEST_F(OpenTempFileTest, EachCallWritesItsOwnPrivateFile) {
    ScopedEnv path("PATH", binDir_ + ":/usr/bin:/bin");
    ScopedEnv tmpdir("TMPDIR", tmp_);
    v::OpenTempFile("log file.txt", "first");
    v::OpenTempFile("log file.txt", "second");

    const std::vector<std::string> lines = ReadLines(log_);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "--");
    EXPECT_EQ(lines[3], "--");
    const std::string first = lines[0], second = lines[2];
    EXPECT_NE(first, second);
    EXPECT_EQ(v::ReadFile(first), "first");
    EXPECT_EQ(v::ReadFile(second), "second");
    for (const std::string& p : {first, second}) {
        Poco::Path file(p);
        EXPECT_EQ(file.getFileName(), "log file.txt");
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
    for (const char* name : {"", ".", "..", "../escape.txt", "a/b.txt"}) {
        EXPECT_THROW(v::OpenTempFile(name, "x"), Poco::InvalidArgumentException) << name;
    }
    EXPECT_FALSE(Poco::File(tmp_ + "/../escape.txt").exists());
    EXPECT_FALSE(Poco::File(log_).exists());
}

TEST_F(OpenTempFileTest, UnwritableTemporaryDirectoryRaises) {
    ScopedEnv path("PATH", binDir_ + ":/usr/bin:/bin");
    ScopedEnv tmpdir("TMPDIR", dir_.File("missing-tmp"));
    EXPECT_THROW(v::OpenTempFile("x.txt", "x"), Poco::CreateFileException);
    EXPECT_FALSE(Poco::File(log_).exists());
}
