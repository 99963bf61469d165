#include "v/v_File.h"
#include "v/v_Platform.h"

#include "capture_channel.h"
#include "scratch_dir.h"
#include "wait_until.h"

#include "v/v_Log.h"

#include <Poco/AutoPtr.h>
#include <Poco/DirectoryIterator.h>
#include <Poco/Environment.h>
#include <Poco/File.h>
#include <Poco/String.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace MQ_TEST_FILE {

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

namespace {

// The recorder's lines once they hold the text (the opener runs on its own).
std::string RecordedWith(const std::string& log, const std::string& text) {
    mqtest::WaitUntil([&] { return Poco::File(log).exists() && v::ReadFile(log).find(text) != std::string::npos; });
    return Poco::File(log).exists() ? v::ReadFile(log) : std::string();
}

// The state letter of a process ("R", "S", "Z", ...); empty once it is gone.
std::string ProcessState(const std::string& pid) {
    try {
        const std::string stat = v::ReadFile("/proc/" + pid + "/stat");
        const std::size_t paren = stat.rfind(')');
        return paren == std::string::npos ? std::string() : stat.substr(paren + 2, 1);
    } catch (const Poco::Exception&) {
        return std::string();
    }
}

// This process's children, running or not yet reaped: program name by id.
std::map<std::string, std::string> Children() {
    std::map<std::string, std::string> children;
    const std::string self = std::to_string(::getpid());
    Poco::DirectoryIterator end;
    for (Poco::DirectoryIterator it(std::string("/proc")); it != end; ++it) {
        if (it.name().find_first_not_of("0123456789") != std::string::npos) continue;
        try {
            const std::string stat = v::ReadFile(it->path() + "/stat");
            const std::size_t open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close < open) continue;
            std::istringstream fields(stat.substr(close + 1));
            std::string state, parent;
            if (fields >> state >> parent && parent == self) children[it.name()] = stat.substr(open + 1, close - open - 1);
        } catch (const Poco::Exception&) {
            // Gone meanwhile.
        }
    }
    return children;
}

// The ids of children that were not among those before; only those of the program name when one
// is given.
std::vector<std::string> NewChildren(const std::map<std::string, std::string>& before, const std::string& name = "") {
    std::vector<std::string> ids;
    for (const auto& child : Children())
        if (!before.count(child.first) && (name.empty() || child.second == name)) ids.push_back(child.first);
    return ids;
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
    EXPECT_EQ(RecordedWith(log, "]\n"), "xdg-open\n[" + url + "]\n");
    EXPECT_FALSE(Poco::File(dir.File("pwned")).exists());
}

TEST(Platform, OpenURLFallsBackToSensibleBrowser) {
    ScratchDir dir;
    const std::string log = dir.File("log");
    WriteRecorder(dir.Path(), "sensible-browser", log);
    PathOverride path(dir.Path());
    v::OpenURL("file:///x");
    EXPECT_EQ(RecordedWith(log, "]\n"), "sensible-browser\n[file:///x]\n");
    // An opener that is there but cannot be started counts as missing.
    Poco::File(log).remove();
    v::WriteFile("not a program", dir.File("xdg-open"));
    v::OpenURL("file:///y");
    EXPECT_EQ(RecordedWith(log, "]\n"), "sensible-browser\n[file:///y]\n");
}

// The opener runs on its own: the call returns while it still runs, and it is reaped when it ends.
// The test looks at it from outside, as this process's child, and never waits for it to do
// anything: on a loaded machine it can wait long for a core.
TEST(Platform, OpenURLDoesNotWaitForTheOpener) {
    ScratchDir dir;
    const std::string opener = dir.File("xdg-open");
    v::WriteFile("#!/bin/sh\nwhile [ -d '" + dir.Path() + "' ]; do /bin/sleep 1; done\n", opener);
    chmod(opener.c_str(), 0755);
    // The error box for the killed opener goes to a fake dialog program, not to a real display.
    const std::string box = dir.File("box");
    v::WriteFile("#!/bin/sh\n: > '" + box + "'\n", dir.File("zenity"));
    chmod(dir.File("zenity").c_str(), 0755);
    PathOverride path(dir.Path());
    const std::string display = Poco::Environment::get("DISPLAY", "");
    Poco::Environment::set("DISPLAY", ":77");
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_DEBUG);
    const auto before = Children();
    v::OpenURL("https://example.invalid/");
    // Started (the call returns once it runs the opener's program) and still there.
    const std::vector<std::string> openers = NewChildren(before, "xdg-open");
    ASSERT_EQ(openers.size(), 1u);
    const std::string pid = openers[0];
    const std::string state = ProcessState(pid);
    EXPECT_FALSE(state.empty() || state == "Z") << "state '" << state << "'";
    ASSERT_EQ(::kill(std::stoi(pid), SIGKILL), 0);
    // No zombie stays behind.
    EXPECT_TRUE(mqtest::WaitUntil([&] { return ProcessState(pid).empty(); })) << ProcessState(pid);
    EXPECT_TRUE(mqtest::WaitUntil([&] {
        return capture->Contains("'" + opener + "' failed to open 'https://example.invalid/': it ended with signal 9.");
    }));
    // The box's program has started (or has already been and gone).
    EXPECT_TRUE(mqtest::WaitUntil([&] { return Poco::File(box).exists() || !NewChildren(before, "zenity").empty(); }));
    Poco::Environment::set("DISPLAY", display);
}

// Nothing that does not begin with a scheme or "/" reaches the opener, where it could pass for
// an option.
TEST(Platform, OpenURLRefusesAddressesWithoutSchemeOrSlash) {
    ScratchDir dir;
    const std::string log = dir.File("log");
    WriteRecorder(dir.Path(), "xdg-open", log);
    PathOverride path(dir.Path());
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_DEBUG);
    for (const char* refused : {"-x", "--help", "file", "", " http://a/", "1http://a/", "ht tp://a/", "./x", "_a:b", "http//a"}) {
        v::OpenURL(refused);
        EXPECT_TRUE(capture->Contains(std::string("Refusing to open '") + refused +
                                      "': it begins with neither a scheme nor '/'."))
            << refused;
    }
    // Taken in turn; the last shows that none of the refused ones came before.
    const std::vector<std::string> taken = {"mailto:a@b.invalid", "/tmp/x y", "a+b.c-d:-x", "HTTP://A/"};
    std::string expected;
    for (const std::string& url : taken) {
        v::OpenURL(url);
        expected += "xdg-open\n[" + url + "]\n";
        EXPECT_EQ(RecordedWith(log, "[" + url + "]\n"), expected) << url;
    }
}

TEST(Platform, OpenURLWithoutOpenerDoesNotThrow) {
    ScratchDir dir;
    PathOverride path(dir.Path());
    EXPECT_NO_THROW(v::OpenURL("http://127.0.0.1/"));
}

// The first source's short description, trimmed; only white space counts as an answer too.
TEST(Platform, OSVersionFromLsbRelease) {
    ScratchDir dir;
    const std::string fake = dir.File("lsb_release");
    const struct {
        const char* output;
        const char* version;
    } cases[] = {{"  Fake OS 1.0 (test)\\n", "Fake OS 1.0 (test)"}, {" \\n\\t", ""}};
    for (const auto& c : cases) {
        v::WriteFile("#!/bin/sh\nprintf '%s|' \"$@\" > '" + dir.File("args") + "'\nprintf '" + c.output + "'\n", fake);
        chmod(fake.c_str(), 0755);
        EXPECT_EQ(v::ReadOSVersion(fake, 20000), c.version) << c.output;
        EXPECT_EQ(v::ReadFile(dir.File("args")), "-d|-s|");
    }
}

// A lsb_release that never ends is killed after the limit, and the next source answers.
TEST(Platform, HungLsbReleaseGivesWayToOSRelease) {
    ScratchDir dir;
    const std::string fake = dir.File("lsb_release");
    v::WriteFile("#!/bin/sh\nexec /bin/sleep 600\n", fake);
    chmod(fake.c_str(), 0755);
    const auto before = Children();
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_DEBUG);
    const std::string version = v::ReadOSVersion(fake, 300);
    EXPECT_TRUE(capture->Contains("'" + fake + "' did not answer in time.")) << version;
    EXPECT_EQ(version, v::ReadOSVersion(dir.File("missing"), 300));
    const std::string osRelease = "/etc/os-release";
    if (Poco::File(osRelease).exists()) {
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> file(new Poco::Util::PropertyFileConfiguration(osRelease));
        EXPECT_EQ(version, Poco::trim(file->getString("PRETTY_NAME", "")));
    }
    EXPECT_FALSE(version.empty());
    // Killed and reaped, however far it had got: no child is left that was not there before.
    EXPECT_TRUE(mqtest::WaitUntil([&] { return NewChildren(before).empty(); })) << NewChildren(before).size();
}

}  // namespace MQ_TEST_FILE
