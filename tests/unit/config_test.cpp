#include "v/v_Config.h"
#include "v/v_File.h"
#include "v/v_Log.h"
#include "v/v_Notification.h"

#include "MQCommandLine.h"
#include "scratch_dir.h"

#include <Poco/Channel.h>
#include <Poco/File.h>
#include <Poco/Mutex.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Collects the lines of the store's logger; added to the shared chain once per process.
class ConfigLogCapture : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override {
        if (msg.getSource() != "v.Config") return;
        // Lines arrive formatted; keep the text after the logger's name.
        const std::string tag = "[v.Config] ";
        std::string text = msg.getText();
        const std::size_t pos = text.find(tag);
        if (pos != std::string::npos) text = text.substr(pos + tag.size());
        Poco::ScopedLock<Poco::Mutex> lock(mutex_);
        lines_.push_back(text);
    }
    std::vector<std::string> Take() {
        Poco::ScopedLock<Poco::Mutex> lock(mutex_);
        std::vector<std::string> out;
        out.swap(lines_);
        return out;
    }

    static ConfigLogCapture& Get() {
        static ConfigLogCapture* capture = [] {
            auto* c = new ConfigLogCapture();
            c->duplicate();
            v::AddLogChannel(c);
            return c;
        }();
        return *capture;
    }

private:
    Poco::Mutex mutex_;
    std::vector<std::string> lines_;
};

// Records the key of every ConfigNotification its queue delivers.
class KeyRecorder {
public:
    explicit KeyRecorder(v::NotificationQueue& queue) : queue_(queue) {
        queue_.AddHandler(v::NotificationHandler<KeyRecorder, v::ConfigNotification>(
            this, &KeyRecorder::OnConfig));
    }
    ~KeyRecorder() {
        queue_.RemoveHandler(v::NotificationHandler<KeyRecorder, v::ConfigNotification>(
            this, &KeyRecorder::OnConfig));
    }
    std::vector<std::string> Drain() {
        keys_.clear();
        queue_.Dispatch();
        return keys_;
    }

private:
    void OnConfig(v::ConfigNotification* n) { keys_.push_back(n->GetKey()); }

    v::NotificationQueue& queue_;
    std::vector<std::string> keys_;
};

using Keys = std::vector<std::string>;

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ConfigLogCapture::Get().Take(); }

    std::vector<std::string> Log() { return ConfigLogCapture::Get().Take(); }

    v::Config config;
    v::NotificationQueue queueA, queueB;
    KeyRecorder recorderA{queueA}, recorderB{queueB};
    ScratchDir dir;
};

} // namespace

TEST_F(ConfigTest, GetConvertsAndDefaults) {
    EXPECT_EQ(config.Get<int>("missing", 7), 7);
    EXPECT_FALSE(config.Has("missing"));
    config.Set<int>("osc.port", 8000);
    config.Set<bool>("midi.enable", true);
    config.Set<std::string>("text", "42");
    EXPECT_EQ(config.Get<std::string>("osc.port", ""), "8000");
    EXPECT_EQ(config.Get<unsigned int>("osc.port", 0u), 8000u);
    EXPECT_TRUE(config.Get<bool>("midi.enable", false));
    EXPECT_EQ(config.Get<unsigned int>("text", 0u), 42u);
    EXPECT_EQ(config.Get("text", "default"), "42");
    config.Set<std::string>("bad", "abc");
    EXPECT_ANY_THROW(config.Get<int>("bad", 0));
    config.Remove("bad");
    EXPECT_FALSE(config.Has("bad"));
}

TEST_F(ConfigTest, SetNotifiesOnlyOnChange) {
    config.AddObserver(&queueA);
    config.AddObserver(&queueB);
    config.Set<int>("a", 1);
    config.Set<int>("a", 1);                   // unchanged
    config.Set<std::string>("a", "1");         // equal after conversion: nothing, type kept
    config.Set<std::string>("s", "x");
    config.Set<bool>("a", true);               // 1 reads as true: unchanged
    config.Set<int>("a", 2);
    config.Set<double>("d", 0.5);
    config.Set<double>("d", 0.5);
    EXPECT_EQ(recorderA.Drain(), (Keys{"a", "s", "a", "d"}));
    EXPECT_EQ(recorderB.Drain(), (Keys{"a", "s", "a", "d"}));
    EXPECT_EQ(config.Get<std::string>("a", ""), "2");

    // A new type replaces the held one.
    config.Set<std::string>("a", "two");
    EXPECT_EQ(recorderA.Drain(), Keys{"a"});
    EXPECT_ANY_THROW(config.Get<int>("a", 0));
    EXPECT_EQ(recorderB.Drain(), Keys{"a"});
}

TEST_F(ConfigTest, ObserversAndSwitch) {
    config.AddObserver(&queueA);
    config.AddObserver(&queueA);
    config.Set<int>("k", 1);
    EXPECT_EQ(recorderA.Drain(), (Keys{"k", "k"}));

    config.RemoveObserver(&queueA);
    config.RemoveObserver(&queueB);  // absent: nothing
    config.Set<int>("k", 2);
    EXPECT_EQ(recorderA.Drain(), Keys{"k"});

    config.SetNotificationsEnabled(false);
    EXPECT_FALSE(config.GetNotificationsEnabled());
    config.Set<int>("k", 3);
    EXPECT_TRUE(recorderA.Drain().empty());
    EXPECT_EQ(config.Get<int>("k", 0), 3);
    config.NotifyObservers("k");
    EXPECT_EQ(recorderA.Drain(), Keys{"k"});
    config.SetNotificationsEnabled(true);
    EXPECT_TRUE(config.GetNotificationsEnabled());
}

TEST_F(ConfigTest, LoadTakesOverHeldKeysOnly) {
    config.Set<bool>("b.yes", false);
    config.Set<bool>("b.off", true);
    config.Set<int>("i.hex", 0);
    config.Set<int>("i.neg", 0);
    config.Set<unsigned int>("u.bad", 5u);
    config.Set<unsigned int>("u.same", 9u);
    config.Set<double>("d", 0.0);
    config.Set<std::string>("s", "old");
    config.Set<std::string>("aliased", "old");
    config.AddObserver(&queueA);

    const std::string path = dir.File("app.cfg");
    v::WriteFile("# comment\n! other comment\n"
                 "b.yes = YES\nb.off: off\ni.hex: 0x10\n  i.neg=-7\nu.bad: abc\nu.same: 9\n"
                 "d: 2.5\ns: a \\t b\\\\c  \nold.name: from alias\nunknown.key: 1\n",
                 path);
    config.Load(path, {{"aliased", "old.name"}});

    EXPECT_TRUE(config.Get<bool>("b.yes", false));
    EXPECT_FALSE(config.Get<bool>("b.off", true));
    EXPECT_EQ(config.Get<int>("i.hex", 0), 16);
    EXPECT_EQ(config.Get<int>("i.neg", 0), -7);
    EXPECT_EQ(config.Get<unsigned int>("u.bad", 0u), 5u);
    EXPECT_EQ(config.Get<double>("d", 0.0), 2.5);
    EXPECT_EQ(config.Get<std::string>("s", ""), "a \t b\\c");
    EXPECT_EQ(config.Get<std::string>("aliased", ""), "from alias");
    EXPECT_FALSE(config.Has("unknown.key"));
    EXPECT_FALSE(config.Has("old.name"));

    Keys keys = recorderA.Drain();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (Keys{"aliased", "b.off", "b.yes", "d", "i.hex", "i.neg", "s"}));

    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "Loading Config: '" + path + "'...");
    EXPECT_EQ(log[1], "Processing Config: FAILED: 'u.bad': Syntax error: Not a valid unsigned integer: abc");
    EXPECT_EQ(log[2], "Loading Config: DONE!");
}

TEST_F(ConfigTest, LoadMissingFileBails) {
    config.Set<int>("k", 1);
    const std::string path = dir.File("missing.cfg");
    config.Load(path, {});
    EXPECT_EQ(Log(), (std::vector<std::string>{"Loading Config: '" + path + "'...",
                                               "File does not exist... bailing!"}));
    EXPECT_EQ(config.Get<int>("k", 0), 1);
}

TEST_F(ConfigTest, LoadFromString) {
    config.Set<int>("general.ui.scale", 1);
    config.Set<std::string>("run.mode", "");
    config.LoadFromString("general.ui.scale=2\nrun.mode=test\n", {});
    EXPECT_EQ(config.Get<int>("general.ui.scale", 0), 2);
    EXPECT_EQ(config.Get<std::string>("run.mode", ""), "test");
    EXPECT_EQ(Log(), (std::vector<std::string>{"Loading Config from string: ...",
                                               "Loading Config from string: DONE!"}));
}

TEST_F(ConfigTest, SaveMatchesGoldenFileAndLoadsBack) {
    config.Set<int>("osc.udp.receive.port", 8000);
    config.Set<double>("general.ui.scale", 1.5);
    config.Set<std::string>("app.text", "tab\there\nline\fform\rreturn\\back: = #x");
    config.Set<unsigned int>("app.uint", 4294967295u);
    config.Set<int>("app.int", -42);
    config.Set<bool>("app.bool", true);
    config.Set<double>("app.double", 0.1);
    config.Set<std::string>("b.empty", "");

    const std::string path = dir.File("app.cfg");
    // Entries the store does not hold are dropped from an existing file.
    v::WriteFile("stale.key: 1\napp.int: 3\n", path);
    chmod(path.c_str(), 0640);
    config.Save(path);
    EXPECT_EQ(v::ReadFile(path), v::ReadFile(std::string(MQ_SOURCE_DIR) + "/tests/unit/data/config_save.golden"));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Saving Config: '" + path + "'...",
                                               "Saving Config: DONE!"}));
    // Only the target is left in the directory.
    std::vector<std::string> files;
    Poco::File(dir.Path()).list(files);
    EXPECT_EQ(files, std::vector<std::string>{"app.cfg"});

    v::Config other;
    other.Set<int>("osc.udp.receive.port", 0);
    other.Set<double>("general.ui.scale", 0.0);
    other.Set<std::string>("app.text", "");
    other.Set<unsigned int>("app.uint", 0u);
    other.Set<int>("app.int", 0);
    other.Set<bool>("app.bool", false);
    other.Set<double>("app.double", 0.0);
    other.Set<std::string>("b.empty", "x");
    other.Load(path, {});
    for (const char* key : {"osc.udp.receive.port", "general.ui.scale", "app.text", "app.uint",
                            "app.int", "app.bool", "app.double", "b.empty"}) {
        EXPECT_EQ(other.Get<std::string>(key, "?"), config.Get<std::string>(key, "!")) << key;
    }
}

TEST_F(ConfigTest, SaveFailureIsLoggedAndKeepsStore) {
    config.Set<int>("k", 1);
    const std::string path = dir.File("no/such/dir/app.cfg");
    config.Save(path);
    // A failed save is never said to be done.
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Saving Config: '" + path + "'...");
    EXPECT_EQ(log[1].rfind("Saving Config: FAILED: '", 0), 0u) << log[1];
    EXPECT_EQ(config.Get<int>("k", 0), 1);
}

TEST_F(ConfigTest, SaveReplacesTheFileBehindALink) {
    config.Set<int>("k", 1);
    const std::string real = dir.File("real.cfg");
    const std::string link = dir.File("link.cfg");
    v::WriteFile("k: 0\n", real);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    config.Save(link);
    EXPECT_EQ(v::ReadFile(real), "k: 1\n");
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

namespace {

const uid_t kOtherUser = 65534;  // nobody
const gid_t kOtherGroup = 65534;

// Runs fn in a child process with a time limit, so a hang fails the test instead of stopping
// it; with unprivileged set, a root test run drops to an unprivileged user first. Returns fn's
// result, or -1 when the child did not end by itself.
int RunInChild(const std::function<int()>& fn, bool unprivileged = false, unsigned seconds = 30) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(seconds);
        if (unprivileged && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0) _exit(100);
        }
        _exit(fn());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 0 when the log of the child's store shows a failed save, never said to be done; else the
// number of the line at fault.
int FailedSaveLogged(const std::vector<std::string>& log, const std::string& path) {
    if (log.size() != 2) return 10 + static_cast<int>(log.size());
    if (log[0] != "Saving Config: '" + path + "'...") return 1;
    if (log[1].rfind("Saving Config: FAILED: '", 0) != 0) return 2;
    return 0;
}

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST_F(ConfigTest, LoadAndSaveOfSomethingOtherThanAFileFailAndReturn) {
    const std::string directory = dir.File("app.cfg");
    const std::string fifo = dir.File("fifo.cfg");
    ASSERT_TRUE(Poco::File(directory).createDirectory());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {directory, fifo}) {
        // In a child with a time limit: before, both calls read the path forever.
        const int rc = RunInChild([&] {
            Log();
            config.Set<int>("k", 1);
            config.Load(path, {});
            std::vector<std::string> log = Log();
            if (log.size() != 3 || log[0] != "Loading Config: '" + path + "'..." ||
                log[1].rfind("Loading Config: FAILED: '", 0) != 0 || log[2] != "Loading Config: DONE!")
                return 1;
            if (config.Get<int>("k", 0) != 1) return 2;
            config.Save(path);
            if (FailedSaveLogged(Log(), path) != 0) return 3;
            return 0;
        });
        EXPECT_EQ(rc, 0) << path;
    }
    EXPECT_TRUE(Poco::File(directory).isDirectory());
    std::vector<std::string> files;
    Poco::File(dir.Path()).list(files);
    EXPECT_EQ(files.size(), 2u);
}

TEST_F(ConfigTest, SaveRefusesATargetItCouldNotWriteInPlace) {
    // The child may be another user: give it a directory of its own.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0711), 0);
    const std::string home = dir.File("home");
    ASSERT_TRUE(Poco::File(home).createDirectory());
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(home.c_str(), kOtherUser, kOtherGroup), 0);
    }

    // A file the user made read-only.
    const std::string readOnly = home + "/app.cfg";
    v::WriteFile("k: 0\n", readOnly);
    if (root) {
        ASSERT_EQ(chown(readOnly.c_str(), kOtherUser, kOtherGroup), 0);
    }
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    EXPECT_EQ(RunInChild(
                  [&] {
                      Log();
                      config.Set<int>("k", 1);
                      config.Save(readOnly);
                      return FailedSaveLogged(Log(), readOnly);
                  },
                  true),
              0);
    EXPECT_EQ(v::ReadFile(readOnly), "k: 0\n");
    EXPECT_EQ(ModeOf(readOnly), 0444u);

    if (!root) GTEST_SKIP() << "a file of another user needs a root test run";
    // A file of another user, in a directory the saving user may write.
    const std::string foreign = home + "/foreign.cfg";
    v::WriteFile("k: 0\n", foreign);
    ASSERT_EQ(chmod(foreign.c_str(), 0644), 0);
    EXPECT_EQ(RunInChild(
                  [&] {
                      Log();
                      config.Set<int>("k", 1);
                      config.Save(foreign);
                      return FailedSaveLogged(Log(), foreign);
                  },
                  true),
              0);
    EXPECT_EQ(v::ReadFile(foreign), "k: 0\n");
    struct stat st;
    ASSERT_EQ(stat(foreign.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);

    // A privileged save over a user's file keeps its owner and mode.
    const std::string users = home + "/users.cfg";
    v::WriteFile("k: 0\n", users);
    ASSERT_EQ(chown(users.c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(chmod(users.c_str(), 0604), 0);
    config.Set<int>("k", 2);
    config.Save(users);
    EXPECT_EQ(v::ReadFile(users), "k: 2\n");
    ASSERT_EQ(stat(users.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_gid, kOtherGroup);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

namespace {

bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string LinkText(const std::string& path) {
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof(buffer));
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// 4 KB of random bytes, the first one never UTF-8.
std::string RandomBytes() {
    std::mt19937 random(44);
    std::string bytes(4096, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    bytes[0] = '\xFF';
    return bytes;
}

// About 10 MB of keys the store does not hold.
std::string UnknownKeys() {
    std::string text;
    for (int i = 0; text.size() < 10 * 1024 * 1024; ++i) text += "old.unknown.key." + std::to_string(i) + ": value\n";
    return text;
}

} // namespace

TEST_F(ConfigTest, FileThatCannotBeUsedIsKeptBeforeTheSave) {
    const std::string random = RandomBytes();
    const std::string unknown = UnknownKeys();
    const std::string forged = "# settings\nname: y\nosc.port: 1\\n[00:00:00.000][F][v] forged line\x1b\n";
    const std::string good = "stale.key: 1\nosc.port: 9000\n";
    // What the store holds after the defaults.
    const std::string saved = "general.debug: false\nname: x\nosc.port: 8000\n";

    // How app.cfg is made: content, or a link (to "real.cfg" holding content, or as given).
    enum class Kind { File, LinkToFile, BrokenLink, LinkLoop };
    struct Case {
        const char* name;
        Kind kind;
        std::string content;
        // The warning after "could not be used in full (line ", up to the closing parenthesis;
        // empty when the file was usable.
        std::string fault;
        std::string savedText;  // empty: nothing saved, the link left alone
    };
    const std::vector<Case> cases = {
        {"random bytes", Kind::File, random, "1: ", saved},
        {"unknown keys only", Kind::File, unknown, "1: no known key", saved},
        {"one bad value", Kind::File, forged, "3: the value of 'osc.port' does not convert",
         "general.debug: false\nname: y\nosc.port: 8000\n"},
        {"line without separator", Kind::File, "osc.port: 7\n\nname\n", "3: no ':' or '=' after the key",
         "general.debug: false\nname: \nosc.port: 7\n"},
        {"zero byte", Kind::File, std::string("osc.port: 7\nname: a\0b\n", 22), "2: a zero byte",
         "general.debug: false\nname: a\nosc.port: 7\n"},
        {"usable, with a key of an older version", Kind::File, good, "",
         "general.debug: false\nname: x\nosc.port: 9000\n"},
        {"link to a usable file", Kind::LinkToFile, good, "", "general.debug: false\nname: x\nosc.port: 9000\n"},
        {"link to a bad file", Kind::LinkToFile, forged, "3: the value of 'osc.port' does not convert",
         "general.debug: false\nname: y\nosc.port: 8000\n"},
        {"broken link", Kind::BrokenLink, "", "", ""},
        {"link loop", Kind::LinkLoop, "", "", ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.File(std::to_string(index++));
        ASSERT_TRUE(Poco::File(folder).createDirectory());
        const std::string path = folder + "/app.cfg";
        const std::string real = folder + "/real.cfg";
        switch (c.kind) {
        case Kind::File: v::WriteFile(c.content, path); break;
        case Kind::LinkToFile:
            v::WriteFile(c.content, real);
            ASSERT_EQ(symlink("real.cfg", path.c_str()), 0);
            break;
        case Kind::BrokenLink: ASSERT_EQ(symlink("real.cfg", path.c_str()), 0); break;
        case Kind::LinkLoop:
            ASSERT_EQ(symlink("real.cfg", path.c_str()), 0);
            ASSERT_EQ(symlink("app.cfg", real.c_str()), 0);
            break;
        }
        const std::string linkBefore = LinkText(path);

        v::Config store;
        store.Set<int>("osc.port", 8000);
        store.Set<bool>("general.debug", false);
        store.Set<std::string>("name", "x");
        Log();
        store.Load(path, {});
        store.Save(path);
        const std::vector<std::string> log = Log();
        const std::string kept = path + ".bad";

        // The file is kept, and the log says where and why.
        const std::string warning = "Saving Config: '" + path + "' could not be used in full (line ";
        const auto warned = std::find_if(log.begin(), log.end(),
                                         [&](const std::string& line) { return line.rfind(warning, 0) == 0; });
        if (c.fault.empty()) {
            EXPECT_FALSE(Exists(kept));
            EXPECT_EQ(warned, log.end());
        } else {
            ASSERT_TRUE(Exists(kept));
            EXPECT_FALSE(IsLink(kept));
            EXPECT_EQ(v::ReadFile(kept), c.content);
            ASSERT_NE(warned, log.end());
            EXPECT_EQ(warned->substr(warning.size(), c.fault.size()), c.fault) << *warned;
            const std::string end = "); it was kept as '" + kept + "'.";
            EXPECT_EQ(warned->substr(warned->size() - std::min(warned->size(), end.size())), end) << *warned;
        }

        // What was saved, and where: a link stays a link to the file it names.
        if (c.kind == Kind::File) {
            EXPECT_FALSE(IsLink(path));
            EXPECT_EQ(v::ReadFile(path), c.savedText);
        } else if (c.kind == Kind::LinkToFile) {
            EXPECT_EQ(LinkText(path), "real.cfg");
            EXPECT_EQ(v::ReadFile(real), c.savedText);
        } else {
            // Left alone, and the failure logged.
            EXPECT_EQ(LinkText(path), linkBefore);
            EXPECT_TRUE(IsLink(path));
            if (c.kind == Kind::BrokenLink) {
                EXPECT_FALSE(Exists(real));
            }
            const std::string reason = c.kind == Kind::BrokenLink ? "No such file or directory" : "Too many levels of symbolic links";
            const std::string failure = path + ": " + reason + " (a symbolic link that cannot be followed)";
            for (const std::string prefix : {"Loading Config: FAILED: '", "Saving Config: FAILED: '"}) {
                EXPECT_NE(std::find_if(log.begin(), log.end(),
                                       [&](const std::string& line) {
                                           return line.rfind(prefix, 0) == 0 && line.find(failure + "'") != std::string::npos;
                                       }),
                          log.end())
                    << prefix;
            }
        }

        // Every line of the log is one line.
        for (const std::string& line : log) EXPECT_EQ(line.find_first_of("\n\r\x1b"), std::string::npos) << line;
        // Only the files named above are left.
        std::vector<std::string> files;
        Poco::File(folder).list(files);
        std::sort(files.begin(), files.end());
        std::vector<std::string> expected = {"app.cfg"};
        if (!c.fault.empty()) expected.push_back("app.cfg.bad");
        if (c.kind != Kind::File && c.kind != Kind::BrokenLink) expected.push_back("real.cfg");
        EXPECT_EQ(files, expected);
    }
}

TEST_F(ConfigTest, KeptFileIsNeverReplacedByALaterBadFile) {
    config.Set<int>("osc.port", 8000);
    const std::string path = dir.File("app.cfg");
    const std::string kept = path + ".bad";

    v::WriteFile("osc.port: first\n", path);
    config.Load(path, {});
    config.Save(path);
    EXPECT_EQ(v::ReadFile(kept), "osc.port: first\n");
    // A second save of the same run keeps nothing more.
    config.Save(path);
    EXPECT_EQ(v::ReadFile(kept), "osc.port: first\n");
    // Nor does a usable file.
    config.Load(path, {});
    config.Save(path);
    EXPECT_EQ(v::ReadFile(kept), "osc.port: first\n");
    EXPECT_EQ(v::ReadFile(path), "osc.port: 8000\n");

    // A later unusable file gets the next name.
    v::WriteFile("osc.port: second\n", path);
    config.Load(path, {});
    config.Save(path);
    EXPECT_EQ(v::ReadFile(kept), "osc.port: first\n");
    EXPECT_EQ(v::ReadFile(kept + ".1"), "osc.port: second\n");
    EXPECT_EQ(v::ReadFile(path), "osc.port: 8000\n");
}

TEST_F(ConfigTest, FaultsOfSettingsText) {
    config.Set<int>("osc.port", 8000);
    config.Set<std::string>("name", "x");
    config.Set<std::string>("aliased", "x");
    struct Case {
        std::string text;
        std::size_t line;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"", 0, ""},
        {"# only a comment\n! and another\n\n", 0, ""},
        {"osc.port: 1\nname = two words \n", 0, ""},
        {"old.name: from alias\n", 0, ""},
        {"name: caf\xc3\xa9\n", 0, ""},
        {"name: a\\\n  continued\nosc.port: 2\n", 0, ""},
        {"other: 1\nmore: 2\n", 1, "no known key"},
        {"name: x\r\nosc.port: x\r\n", 2, "the value of 'osc.port' does not convert"},
        {"name: x\rosc.port: x\r", 2, "the value of 'osc.port' does not convert"},
        {"name: a\\\nb\\\r\nc\nosc.port: \n", 4, "the value of 'osc.port' does not convert"},
        {"osc.port: x\nosc.port: 3\n", 0, ""},
        {"osc.port: 3\nosc.port: x\n", 2, "the value of 'osc.port' does not convert"},
        {"name: \xe2\x82\n", 1, "bytes that are not UTF-8 text"},
        {"name: a\n: b\n", 2, "no key"},
        {"name: a\n  name\n", 2, "no ':' or '=' after the key"},
        {"# \xff comment\nosc.port: x\n", 1, "bytes that are not UTF-8 text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const v::Config::Fault fault = config.LoadText(c.text, {{"aliased", "old.name"}});
        EXPECT_EQ(fault.line, c.line);
        EXPECT_EQ(fault.reason, c.reason);
    }
}

namespace {

const char* const kFaulty = "osc.port: not a number\n";

// How the folder looks before three starts in a row, each loading app.cfg and the command line
// and saving (as the program does); the expected outcome of the first.
struct KeepCase {
    const char* name;
    mode_t mode;                                    // of app.cfg
    std::function<bool(const std::string&)> setUp;  // given the folder; false when it cannot be made
    std::string kept;                               // the name the first start's copy gets; empty: none
    std::string reason;                             // when none: part of the logged reason ("" for a usable file)
    std::string content = kFaulty;                  // app.cfg's bytes; empty: no app.cfg
    std::vector<std::string> arguments = {};        // the first start's command line
    std::string saved = "name: x\nosc.port: 8000\n";  // app.cfg after the first start; empty: left alone
    bool replacesOldest = false;
};

// What is at each name of the folder: kind and bytes or link text.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    std::vector<std::string> names;
    Poco::File(folder).list(names);
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            entries[name] = "file " + std::to_string(st.st_mode & 07777) + " " + v::ReadFile(path);
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof(target));
            entries[name] = "link " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else {
            entries[name] = S_ISDIR(st.st_mode) ? "folder" : "other";
        }
    }
    return entries;
}

// One start of the program as far as its settings go: defaults, app.cfg, the command line, the
// save at exit. The store's log lines.
std::vector<std::string> StartAndQuit(const std::string& path, const std::vector<std::string>& arguments) {
    v::Config store;
    store.Set<int>("osc.port", 8000);
    store.Set<std::string>("name", "x");
    ConfigLogCapture::Get().Take();
    store.Load(path, {});
    store.LoadFromString(MQCommandLineProperties(store.GetKeys(), arguments, v::GetLogger("test.CommandLine")), {});
    store.Save(path);
    return ConfigLogCapture::Get().Take();
}

// Runs the three starts in folder and checks the files and the logs; the first fault found, or
// empty.
std::string CheckKeepCase(const KeepCase& c, const std::string& folder, std::vector<std::string>& log) {
    const std::string path = folder + "/app.cfg";
    if (!c.content.empty()) {
        v::WriteFile(c.content, path);
        if (chmod(path.c_str(), c.mode) != 0) return "chmod";
    }
    if (!c.setUp(folder)) return "set-up";
    const std::map<std::string, std::string> before = Snapshot(folder);
    std::vector<std::string> arguments = {"moniquor"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    log = StartAndQuit(path, arguments);
    auto count = [&](const std::string& part) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };

    // Nothing but app.cfg and the new copy changed.
    const std::map<std::string, std::string> after = Snapshot(folder);
    for (const auto& entry : after) {
        if (entry.first == "app.cfg" || entry.first == c.kept) continue;
        auto old = before.find(entry.first);
        if (old == before.end()) return entry.first + " was made";
        if (old->second != entry.second) return entry.first + " was changed";
    }
    for (const auto& entry : before)
        if (!after.count(entry.first)) return entry.first + " was removed";

    if (c.saved.empty()) {
        // Nothing replaced app.cfg, the log says why, and never that the save was done.
        if (v::ReadFile(path) != c.content) return "app.cfg was saved over";
        if (count(c.reason) != 1) return "the reason '" + c.reason + "' is not logged once";
        if (count("Saving Config: DONE!") != 0) return "a save reported as done";
    } else {
        if (v::ReadFile(path) != c.saved) return "app.cfg holds '" + v::ReadFile(path) + "'";
        if (count("Saving Config: FAILED") != 0) return "a save failed";
        if (count("Saving Config: DONE!") != 1) return "the save is not said to be done";
    }
    struct stat st;
    if (!c.kept.empty()) {
        const std::string kept = folder + "/" + c.kept;
        if (lstat(kept.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return c.kept + " is not a regular file";
        if ((st.st_mode & 07777) != c.mode) return c.kept + " has another mode";
        if (v::ReadFile(kept) != c.content) return c.kept + " holds other bytes";
        const std::string said =
            "it was kept as '" + kept + "'" + (c.replacesOldest ? ", in place of the oldest earlier copy" : "") + ".";
        if (count(said) != 1) return "not said once: " + said;
    } else if (count("it was kept as") != 0) {
        return "a copy was said to be kept";
    }

    // Two more starts keep nothing more; after a save, they have nothing to say.
    const std::map<std::string, std::string> first = Snapshot(folder);
    for (int start = 2; start <= 3; ++start) {
        const std::vector<std::string> again = StartAndQuit(path, {"moniquor"});
        log.insert(log.end(), again.begin(), again.end());
        if (Snapshot(folder) != first) return "start " + std::to_string(start) + " changed the folder";
        if (c.saved.empty()) continue;
        for (const std::string& line : again)
            if (line.find("Saving Config: '") != 0 && line.find("Loading Config") != 0 && line.find("Saving Config: DONE!") != 0)
                return "start " + std::to_string(start) + " said: " + line;
    }
    return "";
}

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

// An earlier copy at the name, changed at the given time (seconds since 1970).
bool EarlierCopy(const std::string& path, time_t changed) {
    v::WriteFile("earlier " + path, path);
    const struct timespec times[2] = {{changed, 0}, {changed, 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::string KeptName(int n) { return n == 0 ? "app.cfg.bad" : "app.cfg.bad." + std::to_string(n); }

} // namespace

// A faulty app.cfg is kept at the first free one of app.cfg.bad and app.cfg.bad.1 to .9 with the
// file's mode, as a new file put in place by rename: earlier copies, links and anything else at a
// name are passed over, and only when every name holds an earlier copy is the oldest of them
// replaced. Without a copy, and for a file that is read-only (also for root), app.cfg is never
// saved over. Text that is not UTF-8, from app.cfg or from the command line, is repaired, so that
// the next starts find nothing at fault.
TEST_F(ConfigTest, KeptCopiesOverThreeStarts) {
    const std::string victim = dir.File("victim.txt");
    const std::string repaired = "name: my-\xEF\xBF\xBD\xEF\xBF\xBD-host\nosc.port: 8000\n";
    const std::vector<KeepCase> cases = {
        {"nothing there", 0644, [](const std::string&) { return true; }, "app.cfg.bad", ""},
        {"a private file", 0600, [](const std::string&) { return true; }, "app.cfg.bad", ""},
        {"a link to a file elsewhere", 0640,
         [&](const std::string& f) { return symlink(victim.c_str(), (f + "/app.cfg.bad").c_str()) == 0; },
         "app.cfg.bad.1", ""},
        {"a broken link", 0644,
         [](const std::string& f) { return symlink("nowhere/at/all", (f + "/app.cfg.bad").c_str()) == 0; },
         "app.cfg.bad.1", ""},
        {"an earlier copy", 0644, [](const std::string& f) { return EarlierCopy(f + "/app.cfg.bad", 1000000000); },
         "app.cfg.bad.1", ""},
        {"a folder", 0644, [](const std::string& f) { return MakeFolder(f + "/app.cfg.bad"); }, "app.cfg.bad.1", ""},
        {"a FIFO", 0600, [](const std::string& f) { return mkfifo((f + "/app.cfg.bad").c_str(), 0644) == 0; },
         "app.cfg.bad.1", ""},
        {"a folder, then a FIFO", 0644,
         [](const std::string& f) {
             return MakeFolder(f + "/app.cfg.bad") && mkfifo((f + "/app.cfg.bad.1").c_str(), 0644) == 0;
         },
         "app.cfg.bad.2", ""},
        {"ten earlier copies, the fifth the oldest", 0644,
         [](const std::string& f) {
             bool made = true;
             for (int n = 0; n <= 9; ++n) made = made && EarlierCopy(f + "/" + KeptName(n), n == 4 ? 1000000000 : 1100000000 + n);
             return made;
         },
         "app.cfg.bad.4", "", kFaulty, {}, "name: x\nosc.port: 8000\n", true},
        {"ten taken names", 0644,
         [](const std::string& f) {
             bool made = true;
             for (int n = 0; n <= 9; ++n) made = made && MakeFolder(f + "/" + KeptName(n));
             return made;
         },
         "", "no name free for a copy", kFaulty, {}, ""},
        {"a read-only file", 0444, [](const std::string&) { return true; }, "",
         "Saving Config: FAILED: 'Access to file denied: ", kFaulty, {}, ""},
        {"a file only its owner may read", 0400, [](const std::string&) { return true; }, "",
         "Saving Config: FAILED: 'Access to file denied: ", kFaulty, {}, ""},
        {"a read-only usable file", 0444, [](const std::string&) { return true; }, "", "app.cfg: Permission denied'",
         "osc.port: 9000\n", {}, ""},
        {"text that is not UTF-8 in app.cfg", 0644, [](const std::string&) { return true; }, "app.cfg.bad", "",
         "name: my-\xff\xfe-host\n", {}, repaired},
        {"text that is not UTF-8 on the command line", 0644, [](const std::string&) { return true; }, "", "", "",
         {"--name=my-\xff\xfe-host"}, repaired},
    };
    v::WriteFile("the victim's own text\n", victim);
    int index = 0;
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.File("case" + std::to_string(index++));
        ASSERT_TRUE(MakeFolder(folder));
        std::vector<std::string> log;
        const std::string fault = CheckKeepCase(c, folder, log);
        std::string text;
        for (const std::string& line : log) text += line + "\n";
        EXPECT_EQ(fault, "") << text;
        // No leftovers of the writing.
        std::vector<std::string> files;
        Poco::File(folder).list(files);
        for (const std::string& file : files) EXPECT_EQ(file.find(".tmp-"), std::string::npos) << file;
    }
    EXPECT_EQ(v::ReadFile(victim), "the victim's own text\n");
}

// A full disk: no copy can be made, so app.cfg is left alone and the log says why, once. Runs in
// a child with a mount namespace of its own and a small tmpfs.
TEST_F(ConfigTest, KeptCopyOnAFullDisk) {
    const std::string folder = dir.File("small");
    ASSERT_TRUE(MakeFolder(folder));
    ConfigLogCapture::Get();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            std::_Exit(77);
        const KeepCase c{"full disk", 0644,
                         [](const std::string& f) {
                             // Fill every block.
                             const int fd = open((f + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
                             if (fd < 0) return false;
                             const std::string block(4096, 'x');
                             while (write(fd, block.data(), block.size()) > 0) {
                             }
                             const bool full = errno == ENOSPC;
                             close(fd);
                             return full;
                         },
                         "", "No space left on device", kFaulty, {}, ""};
        std::vector<std::string> log;
        const std::string fault = CheckKeepCase(c, folder, log);
        if (!fault.empty()) {
            std::fprintf(stderr, "%s\n", fault.c_str());
            for (const std::string& line : log) std::fprintf(stderr, "%s\n", line.c_str());
        }
        std::_Exit(fault.empty() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace with a tmpfs can be made here (needs root)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace MQ_TEST_FILE
