#include "v/v_File.h"
#include "v/v_Platform.h"

#include "scratch_dir.h"

#include <Poco/Environment.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

class PathOverride {
public:
    explicit PathOverride(const std::string& value) : old_(Poco::Environment::get("PATH", "")) {
        Poco::Environment::set("PATH", value);
    }
    ~PathOverride() { Poco::Environment::set("PATH", old_); }

private:
    std::string old_;
};

// Writes an opener script that records its program name and each argument, one per line.
void WriteRecorder(const std::string& dir, const std::string& program, const std::string& log) {
    const std::string path = dir + "/" + program;
    v::WriteFile("#!/bin/sh\nprintf '%s\\n' '" + program + "' >> '" + log +
                     "'\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" + log + "'; done\n",
                 path);
    chmod(path.c_str(), 0755);
}

} // namespace

TEST(Platform, OpenURLPassesOneUnchangedArgument) {
    ScratchDir dir;
    const std::string log = dir.File("log");
    WriteRecorder(dir.Path(), "xdg-open", log);
    WriteRecorder(dir.Path(), "sensible-browser", log);
    PathOverride path(dir.Path());
    const std::string url = "http://127.0.0.1/a b?x=1&y='$(touch " + dir.File("pwned") + ")';\"`id`\"";
    v::OpenURL(url);
    EXPECT_EQ(v::ReadFile(log), "xdg-open\n[" + url + "]\n");
    EXPECT_FALSE(Poco::File(dir.File("pwned")).exists());
}

TEST(Platform, OpenURLFallsBackToSensibleBrowser) {
    ScratchDir dir;
    const std::string log = dir.File("log");
    WriteRecorder(dir.Path(), "sensible-browser", log);
    PathOverride path(dir.Path());
    v::OpenURL("file:///x");
    EXPECT_EQ(v::ReadFile(log), "sensible-browser\n[file:///x]\n");
}

TEST(Platform, OpenURLWithoutOpenerDoesNotThrow) {
    ScratchDir dir;
    PathOverride path(dir.Path());
    EXPECT_NO_THROW(v::OpenURL("http://127.0.0.1/"));
}
