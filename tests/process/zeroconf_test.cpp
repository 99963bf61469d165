// ZeroConf browsing and advertising. The client library is loaded once per process and never
// unloaded, so each scenario runs in a child process of its own (this binary again, running one
// disabled test) that finds the library the scenario needs: none, the fake one built with the
// tests, or the system's, with or without a daemon.
#include "v/native/v_ZeroConf_AVAHI.h"
#include "v/v_App.h"
#include "v/v_Log.h"
#include "v/v_ZeroConf.h"

#include "../net/net_test_util.h"
#include "avahi_test_daemon.h"
#include "child_process.h"

#include <Poco/Environment.h>
#include <Poco/File.h>
#include <Poco/Logger.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Info = v::ZeroConfServiceInfo;
using Records = std::unordered_map<std::string, std::string>;
using Lines = std::vector<std::string>;

// Directory of the fake client library built with the tests; the parent tests point
// LD_LIBRARY_PATH at its "full" or "partial" subdirectory, so that the plain name
// 'libavahi-client.so' opens the fake rather than the system's library.
const std::string kFakeDir = MQ_FAKE_AVAHI_DIR;

// ---- The parent side: one scenario in a child process ----

struct ScenarioResult {
    // Stays -1 when the child cannot be started or has to be killed, so a missing exit code always
    // fails the check on 0.
    int code = -1;
    // The child's whole output, read back from the file named by the temporary pattern.
    std::string output;
};

// Runs one disabled ZeroConfScenario test in a fresh copy of this binary and returns its exit code
// and output. env is taken by value, so the flag added below never reaches the caller's map.
ScenarioResult RunScenario(const std::string& name, std::map<std::string, std::string> env) {
    char pattern[] = "/tmp/mq-zc-out-XXXXXX";
    const int fd = mkstemp(pattern);
    // Only the unique file name is needed: the descriptor is closed at once, and the path goes to
    // the child as the file its output is written to.
    if (fd >= 0) close(fd);
    // Without this variable the child's SetUp skips, and the scenario would count as passed
    // without running.
    env["MQ_ZEROCONF_SCENARIO"] = "1";
    mqtest::ChildProcess child;
    ScenarioResult result;
    // /proc/self/exe is this same test binary. Disabled tests run only with the extra flag, and
    // the filter picks exactly one, so a passing child reports exactly one passed test.
    if (!child.Start({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                      "--gtest_filter=ZeroConfScenario.DISABLED_" + name},
                     pattern, env)) {
        result.output = "cannot start the scenario";
        return result;
    }
    // 240 seconds covers the slowest scenario, which waits on a real daemon; past that the child
    // is stopped and reported as killed with code -1.
    const bool ended = child.Wait(std::chrono::seconds(240));
    if (!ended) child.Stop();
    result.code = ended ? child.ExitCode() : -1;
    result.output = child.Output();
    if (!ended) result.output += "\n(killed: the scenario did not end)";
    // The output file is deleted only after Output() has read it.
    std::remove(pattern);
    return result;
}

// Checks both the exit code and the summary line. A name that matches no scenario, or a scenario
// that skips, still exits 0 but does not report one passed test. The do/while(0) makes the macro
// act as a single statement after an if.
#define EXPECT_SCENARIO_PASSES(name, env)                                                           \
    do {                                                                                            \
        const ScenarioResult r_ = RunScenario(name, env);                                           \
        EXPECT_EQ(r_.code, 0) << r_.output;                                                         \
        EXPECT_NE(r_.output.find("[  PASSED  ] 1 test"), std::string::npos) << r_.output;           \
    } while (0)

// ---- The child side ----

// Keeps the ZeroConf and loader lines as "[priority][logger] text", without the time.
class LineCapture : public Poco::Channel {
public:
    // Cuts everything up to and including the first ']' of the text, which leaves "[I][v]
    // SUCCESS!"-style lines. It keeps only messages whose source is exactly "v" or contains
    // "ZeroConf", and drops texts that have no ']'. It can be called from the browser's poll
    // thread while the main thread reads, hence the lock.
    void log(const Poco::Message& msg) override {
        const std::string& text = msg.getText();
        const std::size_t close = text.find(']');
        if (close == std::string::npos) return;
        std::string line = text.substr(close + 1);
        const std::string& source = msg.getSource();
        if (source != "v" && source.find("ZeroConf") == std::string::npos) return;
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        lines.push_back(line);
    }
    // Swapping hands back only the lines logged since the previous Take, which is why the tests
    // call Take() to discard earlier lines before a step whose lines they compare.
    Lines Take() {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        Lines out;
        out.swap(lines);
        return out;
    }
    // Looks only at the lines since the last Take; the tests poll it with WaitUntil for lines that
    // the poll thread writes at an unknown moment.
    bool Contains(const std::string& line) {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

private:
    // Guards lines against the logging thread and the test thread at once.
    Poco::Mutex mutex;
    Lines lines;
};

// The fake library's controls, found in the process once the library is open.
struct Fake {
    // dlopen of a name already open returns the same loaded library, so these controls act on the
    // very copy that the code under test loads. RTLD_NOW resolves every symbol at once. A single
    // missing control leaves handle null, and Ok() then reports failure, which the tests print
    // with dlerror().
    explicit Fake(const std::string& library) {
        handle = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!handle) return;
        Get("mqfake_set", set);
        Get("mqfake_take_name", takeName);
        Get("mqfake_call_count", callCount);
        Get("mqfake_call", call);
        Get("mqfake_clear_calls", clearCalls);
        Get("mqfake_iterations", iterations);
        Get("mqfake_live_objects", liveObjects);
        Get("mqfake_resolver_count", resolverCount);
        Get("mqfake_browse", browse);
        Get("mqfake_resolve", resolveRaw);
    }
    // Looks up one exported control and casts the void* from dlsym to the function pointer type of
    // the member it fills.
    template <class F>
    void Get(const char* name, F& f) {
        f = reinterpret_cast<F>(dlsym(handle, name));
        if (!f) handle = nullptr;
    }
    bool Ok() const { return handle != nullptr; }

    // The calls since the last Take.
    Lines Take() {
        // Copies each recorded call through a 4096-byte buffer and then clears the record, so each
        // Take returns only the calls made since the previous one.
        Lines out;
        const int n = callCount();
        for (int i = 0; i < n; ++i) {
            char buffer[4096];
            call(i, buffer, sizeof(buffer));
            out.push_back(buffer);
        }
        clearCalls();
        return out;
    }
    // The pointer array borrows the caller's strings and is valid only for the duration of this
    // call. An empty list passes a count of 0.
    void Resolve(int resolver, int event, const std::string& address, int port, const std::vector<std::string>& txt) {
        std::vector<const char*> raw;
        for (const std::string& t : txt) raw.push_back(t.c_str());
        resolveRaw(resolver, event, address.c_str(), port, raw.data(), static_cast<int>(raw.size()));
    }

    // Null when the library would not open or any control was missing.
    void* handle = nullptr;
    void (*set)(const char*, int) = nullptr;
    void (*takeName)(const char*) = nullptr;
    int (*callCount)() = nullptr;
    int (*call)(int, char*, int) = nullptr;
    void (*clearCalls)() = nullptr;
    int (*iterations)() = nullptr;
    int (*liveObjects)() = nullptr;
    int (*resolverCount)() = nullptr;
    // Arguments are interface, protocol, event, name, type and domain; browse(2, 0, ...) shows up
    // in the resolver's call line as "if=2 proto=0".
    void (*browse)(int, int, int, const char*, const char*, const char*) = nullptr;
    // Arguments are the resolver's index in creation order (0 is the first one ever made in the
    // process), the event, the address text, the port, and the TXT items with their count.
    void (*resolveRaw)(int, int, const char*, int, const char* const*, int) = nullptr;
};

// True when any recorded call line starts with "ERROR"; rfind at position 0 tests only the prefix.
bool HasError(const Lines& calls) {
    return std::any_of(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("ERROR", 0) == 0; });
}

std::vector<std::string> AddressTexts(const Info& info) {
    std::vector<std::string> out;
    for (const auto& a : info.addresses) out.push_back(a.toString());
    return out;
}

// Returns the first entry with exactly that name. The pointer points into infos and is only valid
// while that vector lives; the calls on a temporary GetServices() result only compare it with
// nullptr.
const Info* Find(const std::vector<Info>& infos, const std::string& name) {
    for (const Info& i : infos)
        if (i.name == name) return &i;
    return nullptr;
}

// A fixture for the child side: each scenario gets its own HOME, a fresh v::App and a capture of
// the debug log.
class ZeroConfScenario : public ::testing::Test {
protected:
    // HOME has to be set before v::App is constructed, so that the application's files go into the
    // temporary directory. The debug level is needed because most of the compared lines are "[D]"
    // lines. Poco channels are reference-counted, and the extra reference keeps capture valid for
    // the fixture's raw pointer.
    void SetUp() override {
        if (!std::getenv("MQ_ZEROCONF_SCENARIO")) GTEST_SKIP() << "a child scenario of the ZeroConf tests";
        char pattern[] = "/tmp/mq-zc-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        setenv("HOME", home.c_str(), 1);
        app.reset(new v::App());
        Poco::Logger::setLevel("", Poco::Message::PRIO_DEBUG);
        capture = new LineCapture();
        capture->duplicate();
        v::AddLogChannel(capture);
    }
    // The application is destroyed before its home directory is removed. After a skipped SetUp,
    // app is null and home is empty, so nothing is done.
    void TearDown() override {
        app.reset();
        if (!home.empty()) Poco::File(home).remove(true);
    }

    // Runs the main thread's drain until the condition holds (20 s limit).
    bool DispatchUntil(const std::function<bool()>& condition) {
        // Handlers run only when the main thread drains its event queue, so any wait for a
        // delivered event has to pump DispatchEvents itself.
        return mqtest::WaitUntil([&] {
            app->DispatchEvents();
            return condition();
        });
    }
    // Waits for one more poll iteration to have begun, so what was queued before it ran.
    void WaitForIterations(Fake& fake, int more) {
        // The target is counted from the fake's current total of iterations, which grows over the
        // whole process, never from zero.
        const int target = fake.iterations() + more;
        ASSERT_TRUE(mqtest::WaitUntil([&] { return fake.iterations() >= target; }));
    }

    std::string home;
    std::unique_ptr<v::App> app;
    LineCapture* capture = nullptr;
};

// The loader's lines when the default name opens at the first attempt; the tests compare them in
// this exact order.
const Lines kLoadedLines = {"[I][v] Loading avahi shared library...", "[D][v] Trying 'libavahi-client.so'...",
                            "[I][v] SUCCESS!", "[I][v] Loading avahi functions...",
                            "[I][v] Loading avahi shared library... DONE!"};

// Logger prefixes of the portable browser and of its Avahi layer, as the capture keeps them.
const std::string B = "[D][v.ZeroConfBrowser(_osc._udp.)] ";
const std::string PB = "[D][v.avahi.PdrZeroConfBrowser(_osc._udp.)] ";
// The library calls that each successful browser Start makes, in order: interface and protocol -1
// (any), no domain, no flags.
const Lines kBrowserStartCalls = {"simple_poll_new", "simple_poll_get", "client_new flags=0 no-callback no-userdata",
                                  "service_browser_new if=-1 proto=-1 type=_osc._udp. domain=null flags=0"};

// ---- Loading the library ----

TEST_F(ZeroConfScenario, DISABLED_NoLibrary) {
    // Neither name opens, so every attempt ends in "FAILED!".
    v::SetAvahiLibraryNames("libmq-absent-1.so", "libmq-absent-2.so.3");
    const Lines failed = {"[I][v] Loading avahi shared library...", "[D][v] Trying 'libmq-absent-1.so'...",
                          "[D][v] Trying 'libmq-absent-2.so.3'...", "[I][v] FAILED!"};
    // Discards what the application logged while it was set up.
    capture->Take();
    v::ZeroConfBrowser browser("_osc._udp.");
    EXPECT_EQ(capture->Take(), failed);
    {
        v::ZeroConfBrowser again("_osc._udp.");
        // A failed load is not remembered: each new object tries both names again, whereas after a
        // success the loader logs nothing more.
        EXPECT_EQ(capture->Take(), failed);
    }
    browser.Start();
    EXPECT_TRUE(browser.IsRunning());
    // A second Start while running, and a second Stop while stopped, log nothing, as the expected
    // lines below show only one of each. Without a library the browser still counts as running,
    // and its Avahi layer logs only the start of each step.
    browser.Start();
    browser.Stop();
    browser.Stop();
    EXPECT_EQ(capture->Take(), (Lines{B + "Start...", PB + "Start...", B + "Start... DONE!", B + "Stop...",
                                      PB + "Stop...", B + "Stop... DONE!"}));
    {
        // The advertiser retries the loader at construction as well; leaving the block destroys
        // it, which stops it and logs the Stop lines checked next.
        v::ZeroConfAdvertiser advertiser("_osc._udp.", 9000, "", "", {});
        EXPECT_EQ(capture->Take(), failed);
        advertiser.Start();
        EXPECT_EQ(capture->Take(), (Lines{"[D][v.ZeroConfAdvertiser(_osc._udp.:9000)] Start...",
                                          "[D][v.avahi.PdrZeroConfAdvertiser(_osc._udp.:9000)] Start...",
                                          "[D][v.ZeroConfAdvertiser(_osc._udp.:9000)] Start... DONE!"}));
    }
    EXPECT_EQ(capture->Take(), (Lines{"[D][v.ZeroConfAdvertiser(_osc._udp.:9000)] Stop...",
                                      "[D][v.avahi.PdrZeroConfAdvertiser(_osc._udp.:9000)] Stop...",
                                      "[D][v.ZeroConfAdvertiser(_osc._udp.:9000)] Stop... DONE!"}));
    // The loaded flag stays 0 after every failed attempt.
    EXPECT_EQ(v::avahiEntryPoints.loaded.load(), 0);
}

// The first name does not open; the second is the fake library.
TEST_F(ZeroConfScenario, DISABLED_SecondName) {
    // The second name is the full fake given by an absolute path, so it opens even though
    // LD_LIBRARY_PATH is not set in this child.
    v::SetAvahiLibraryNames("libmq-absent.so", kFakeDir + "/full/libavahi-client.so");
    capture->Take();
    v::ZeroConfBrowser browser("_osc._udp.");
    EXPECT_EQ(capture->Take(),
              (Lines{"[I][v] Loading avahi shared library...", "[D][v] Trying 'libmq-absent.so'...",
                     "[D][v] Trying '" + kFakeDir + "/full/libavahi-client.so'...", "[I][v] SUCCESS!",
                     "[I][v] Loading avahi functions...", "[I][v] Loading avahi shared library... DONE!"}));
    // Once the flag is 1, the loader is not run again in this process.
    EXPECT_EQ(v::avahiEntryPoints.loaded.load(), 1);
    // Loaded once: later objects log nothing of the loader.
    v::ZeroConfBrowser other("_other._tcp.");
    v::ZeroConfAdvertiser advertiser("_osc._udp.", 9000, "x", "", {});
    EXPECT_EQ(capture->Take(), Lines{});
}

// A library that opens but lacks the resolver entry points leaves ZeroConf off.
TEST_F(ZeroConfScenario, DISABLED_MissingEntryPoint) {
    // With LD_LIBRARY_PATH set to the partial fake, this open succeeds and carries the controls;
    // the loader then opens the same library but fails on the missing functions.
    Fake fake("libavahi-client.so");
    ASSERT_TRUE(fake.Ok()) << dlerror();
    const Lines failed = {"[I][v] Loading avahi shared library...", "[D][v] Trying 'libavahi-client.so'...",
                          "[I][v] SUCCESS!", "[I][v] Loading avahi functions...", "[I][v] FAILED!"};
    capture->Take();
    v::ZeroConfBrowser browser("_osc._udp.");
    EXPECT_EQ(capture->Take(), failed);
    // A library that opens but lacks functions does not count as loaded.
    EXPECT_EQ(v::avahiEntryPoints.loaded.load(), 0);
    browser.Start();
    browser.Stop();
    v::ZeroConfAdvertiser advertiser("_osc._udp.", 9000, "", "", {});
    EXPECT_EQ(capture->Take(), (Lines{B + "Start...", PB + "Start...", B + "Start... DONE!", B + "Stop...",
                                      PB + "Stop...", B + "Stop... DONE!", failed[0], failed[1], failed[2],
                                      failed[3], failed[4]}));
    advertiser.Start();
    advertiser.Stop();
    // Neither the browser nor the advertiser touched the library after the load failed.
    EXPECT_EQ(fake.Take(), Lines{}); // nothing of the library was called
}

// ---- Browsing against the fake library ----

TEST_F(ZeroConfScenario, DISABLED_BrowseSequence) {
    Fake fake("libavahi-client.so");
    ASSERT_TRUE(fake.Ok()) << dlerror();
    capture->Take();
    // Held in a unique_ptr, so the test can destroy it while it is running and then check that the
    // fake holds no objects.
    std::unique_ptr<v::ZeroConfBrowser> browser(new v::ZeroConfBrowser("_osc._udp."));
    EXPECT_EQ(capture->Take(), kLoadedLines);
    mqtest::Collector<Info> added, updated, removed;
    browser->ServiceAdded.AddHandler(added.Handler());
    browser->ServiceUpdated.AddHandler(updated.Handler());
    browser->ServiceRemoved.AddHandler(removed.Handler());
    // Unlike the advertiser, the browser calls nothing of the library until Start.
    EXPECT_EQ(fake.Take(), Lines{}); // constructing does not browse

    browser->Start();
    EXPECT_EQ(capture->Take(), (Lines{B + "Start...", PB + "Start...", B + "Start... DONE!"}));
    EXPECT_EQ(fake.Take(), kBrowserStartCalls);

    // A new service is resolved; its event waits for the main thread's drain.
    fake.browse(2, 0, AVAHI_BROWSER_NEW, "Alpha", "_osc._udp", "local");
    ASSERT_TRUE(mqtest::WaitUntil([&] { return fake.resolverCount() == 1; }));
    // TXT items: the later "k=last" overrides "k=v"; "empty=" and "flag" give empty values; the
    // empty item is dropped. The free lines show each key and value handed out by the library
    // being freed, with no value for "flag" and nothing for the empty item.
    fake.Resolve(0, AVAHI_RESOLVER_FOUND, "10.0.0.5", 9000, {"IID=other", "k=v", "empty=", "flag", "", "k=last"});
    // The list is updated on the poll thread before any handler runs, so the added event is still
    // waiting at this point.
    ASSERT_TRUE(mqtest::WaitUntil([&] { return browser->GetServices().size() == 1; }));
    EXPECT_EQ(added.Count(), 0u);
    EXPECT_EQ(fake.Take(),
              (Lines{"service_browser_get_client",
                     "service_resolver_new if=2 proto=0 name=Alpha type=_osc._udp domain=local aproto=-1 flags=0",
                     "address_snprint size=40", "free IID", "free other", "free k", "free v", "free empty", "free ",
                     "free flag", "free k", "free last"}));
    ASSERT_TRUE(DispatchUntil([&] { return added.Count() == 1; }));
    Info a = added.Values()[0];
    EXPECT_EQ(a.type, "_osc._udp");
    EXPECT_EQ(a.name, "Alpha");
    EXPECT_EQ(a.domain, "local");
    EXPECT_EQ(AddressTexts(a), (std::vector<std::string>{"10.0.0.5:9000"}));
    EXPECT_EQ(a.txtRecords, (Records{{"IID", "other"}, {"k", "last"}, {"empty", ""}, {"flag", ""}}));
    // Delivered on the main thread and sent by the browser itself.
    EXPECT_EQ(added.Threads()[0], std::this_thread::get_id());
    EXPECT_EQ(added.Senders()[0], browser.get());

    // The same service through a second resolver: an update whose records replace the old ones.
    fake.browse(3, 1, AVAHI_BROWSER_NEW, "Alpha", "_osc._udp", "local");
    ASSERT_TRUE(mqtest::WaitUntil([&] { return fake.resolverCount() == 2; }));
    fake.Resolve(1, AVAHI_RESOLVER_FOUND, "fe80::1", 9001, {"x=y"});
    ASSERT_TRUE(DispatchUntil([&] { return updated.Count() == 1; }));
    EXPECT_EQ(AddressTexts(updated.Values()[0]), (std::vector<std::string>{"[fe80::1]:9001"}));
    EXPECT_EQ(updated.Values()[0].txtRecords, (Records{{"x", "y"}}));
    ASSERT_EQ(browser->GetServices().size(), 1u);
    EXPECT_EQ(browser->GetServices()[0].txtRecords, (Records{{"x", "y"}}));
    EXPECT_EQ(AddressTexts(browser->GetServices()[0]), (std::vector<std::string>{"[fe80::1]:9001"}));

    // Our own service is skipped, and so is its removal.
    fake.browse(2, 0, AVAHI_BROWSER_NEW, "Self", "_osc._udp", "local");
    ASSERT_TRUE(mqtest::WaitUntil([&] { return fake.resolverCount() == 3; }));
    // A service whose IID equals this app's instance ID is skipped at resolution, and its later
    // removal causes no removed event; the counts below stay at one update and no removals.
    fake.Resolve(2, AVAHI_RESOLVER_FOUND, "10.0.0.6", 9002, {"IID=" + app->GetInstanceID()});
    ASSERT_TRUE(mqtest::WaitUntil(
        [&] { return capture->Contains(B + "Skipping ZeroConfServiceInfo with own app instance ID!"); }));
    fake.browse(2, 0, AVAHI_BROWSER_REMOVE, "Self", "_osc._udp", "local");
    // A failed resolution, the browse events that carry nothing, a browse failure.
    fake.set("client_errno", AVAHI_ERR_BAD_STATE);
    fake.browse(2, 0, AVAHI_BROWSER_NEW, "Line\nBreak\x1b[31m<b>", "_osc._udp", "local");
    ASSERT_TRUE(mqtest::WaitUntil([&] { return fake.resolverCount() == 4; }));
    // A failed resolution adds nothing; the same resolver later reports the service found, and
    // only then is it added.
    fake.Resolve(3, AVAHI_RESOLVER_FAILURE, "10.0.0.7", 1, {});
    fake.browse(2, 0, AVAHI_BROWSER_CACHE_EXHAUSTED, "", "", "");
    fake.browse(2, 0, AVAHI_BROWSER_ALL_FOR_NOW, "", "", "");
    fake.browse(2, 0, AVAHI_BROWSER_FAILURE, "", "", "");
    // Waits for six more poll iterations, so the events queued above have all been handled before
    // the next result is sent.
    WaitForIterations(fake, 6);
    ASSERT_TRUE(mqtest::WaitUntil([&] { return capture->Contains("[D][v] (Browser) Bad state"); }));
    // Names and records from the network are kept exactly as they came.
    fake.Resolve(3, AVAHI_RESOLVER_FOUND, "10.0.0.7", 9003, {"note=a\x01\n<i>"});
    ASSERT_TRUE(DispatchUntil([&] { return added.Count() == 2; }));
    EXPECT_EQ(added.Values()[1].name, "Line\nBreak\x1b[31m<b>");
    EXPECT_EQ(added.Values()[1].txtRecords.at("note"), "a\x01\n<i>");
    EXPECT_EQ(updated.Count(), 1u);
    EXPECT_EQ(removed.Count(), 0u);
    std::vector<Info> known = browser->GetServices();
    ASSERT_EQ(known.size(), 2u);
    EXPECT_EQ(known[0].name, "Alpha");
    // GetServices keeps the order in which services were first added.
    EXPECT_EQ(known[1].name, "Line\nBreak\x1b[31m<b>");

    // A removal carries type, name and domain only; its parked copy goes after delivery.
    fake.browse(3, 1, AVAHI_BROWSER_REMOVE, "Alpha", "_osc._udp", "local");
    // The removal takes the service off the list on the poll thread at once; a copy waits as
    // pending until the main thread delivers it, and then it is dropped.
    ASSERT_TRUE(mqtest::WaitUntil([&] { return browser->GetPendingRemovalCount() == 1; }));
    EXPECT_EQ(browser->GetServices().size(), 1u);
    ASSERT_TRUE(DispatchUntil([&] { return removed.Count() == 1; }));
    Info r = removed.Values()[0];
    EXPECT_EQ(r.name, "Alpha");
    EXPECT_EQ(r.type, "_osc._udp");
    EXPECT_EQ(r.domain, "local");
    EXPECT_TRUE(r.addresses.empty());
    EXPECT_TRUE(r.txtRecords.empty());
    EXPECT_EQ(browser->GetPendingRemovalCount(), 0u);

    // Stop frees every Avahi object after the poll thread has ended, and drops the list silently.
    capture->Take();
    fake.Take();
    browser->Stop();
    EXPECT_FALSE(browser->IsRunning());
    EXPECT_EQ(capture->Take(), (Lines{B + "Stop...", PB + "Stop...", PB + "Stop... DONE!", B + "Stop... DONE!"}));
    // The poll loop is told to quit first, and objects are freed in reverse order of creation only
    // after the thread has ended.
    EXPECT_EQ(fake.Take(), (Lines{"simple_poll_quit", "service_browser_free", "client_free", "simple_poll_free"}));
    EXPECT_EQ(fake.liveObjects(), 0);
    const int iterations = fake.iterations();
    // A short look for a poll iteration after the end, which must not come: nothing to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // An unchanged count after 100 ms shows that the poll thread has ended.
    EXPECT_EQ(fake.iterations(), iterations);
    app->DispatchEvents();
    EXPECT_EQ(removed.Count(), 1u);
    // Stop clears the list without sending removals: the draining above still delivers only the
    // single earlier removal.
    EXPECT_TRUE(browser->GetServices().empty());

    // A new start reports the services afresh.
    browser->Start();
    EXPECT_EQ(fake.Take(), kBrowserStartCalls);
    fake.browse(2, 0, AVAHI_BROWSER_NEW, "Alpha", "_osc._udp", "local");
    ASSERT_TRUE(mqtest::WaitUntil([&] { return fake.resolverCount() == 5; }));
    // The fake's resolver indices keep counting across restarts, so this is resolver 4; a service
    // without TXT items has empty records.
    fake.Resolve(4, AVAHI_RESOLVER_FOUND, "10.0.0.5", 9000, {});
    ASSERT_TRUE(DispatchUntil([&] { return added.Count() == 3; }));
    EXPECT_EQ(added.Values()[2].name, "Alpha");
    EXPECT_TRUE(added.Values()[2].txtRecords.empty());

    // Stopping while the library keeps reporting: each stop ends the thread and frees everything.
    for (int round = 0; round < 20; ++round) {
        browser->Stop();
        EXPECT_EQ(fake.liveObjects(), 0);
        browser->Start();
        for (int k = 0; k < 5; ++k)
            fake.browse(2, 0, AVAHI_BROWSER_NEW, ("S" + std::to_string(k)).c_str(), "_osc._udp", "local");
        // Stops at varying moments of the poll thread's work; no condition to wait for.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 15));
    }
    // Destroying a running browser frees everything, just as Stop does.
    browser.reset();
    EXPECT_EQ(fake.liveObjects(), 0);
    EXPECT_FALSE(HasError(fake.Take()));
}

// What fails while starting is logged; the browser counts as running and Stop frees what exists.
TEST_F(ZeroConfScenario, DISABLED_BrowseFailures) {
    Fake fake("libavahi-client.so");
    ASSERT_TRUE(fake.Ok()) << dlerror();
    // One browser is reused for every case, so each case also checks that Start works again after
    // a failed start.
    v::ZeroConfBrowser browser("_osc._udp.");
    fake.set("client_errno", AVAHI_ERR_BAD_STATE);
    const std::string E = "[E][v.avahi.PdrZeroConfBrowser(_osc._udp.)] ";
    struct Case {
        const char* setting;
        int value;
        std::string line;
        Lines startCalls;
        Lines stopCalls;
    } cases[] = {
        {"simple_poll_new_fails", 1, E + "Failed to create simple poll object.", {"simple_poll_new"}, {}},
        {"client_new_error", AVAHI_ERR_NO_DAEMON, E + "Failed to create client: Daemon not running",
         {"simple_poll_new", "simple_poll_get", "client_new flags=0 no-callback no-userdata", "strerror -26"},
         {"simple_poll_quit", "simple_poll_free"}},
        {"service_browser_new_fails", 1, E + "Failed to create service browser: Bad state",
         {kBrowserStartCalls[0], kBrowserStartCalls[1], kBrowserStartCalls[2], kBrowserStartCalls[3], "client_errno",
          "strerror -2"},
         {"simple_poll_quit", "client_free", "simple_poll_free"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        fake.set(c.setting, c.value);
        capture->Take();
        fake.Take();
        browser.Start();
        EXPECT_TRUE(browser.IsRunning());
        EXPECT_EQ(capture->Take(), (Lines{B + "Start...", PB + "Start...", c.line, B + "Start... DONE!"}));
        EXPECT_EQ(fake.Take(), c.startCalls);
        // A short look for a poll thread, which must not start: nothing to wait for.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The iteration count covers the whole process, so 0 shows that no poll thread has run in
        // any case so far.
        EXPECT_EQ(fake.iterations(), 0); // no poll thread
        browser.Stop();
        EXPECT_EQ(fake.Take(), c.stopCalls);
        EXPECT_EQ(fake.liveObjects(), 0);
        // Resetting the setting makes the next case fail only at its own step.
        fake.set(c.setting, 0);
    }

    // A resolver that cannot be made: a line on the framework logger, nothing listed.
    fake.set("resolver_new_fails", 1);
    browser.Start();
    fake.browse(2, 0, AVAHI_BROWSER_NEW, "Gamma", "_osc._udp", "local");
    ASSERT_TRUE(mqtest::WaitUntil([&] { return capture->Contains("[D][v] Failed to resolve service 'Gamma': Bad state"); }));
    EXPECT_TRUE(browser.GetServices().empty());
    fake.set("resolver_new_fails", 0);

    // Address text that is not numeric is never looked up: the service is left out, the thread goes on.
    fake.set("snprint_text_garbage", 1);
    fake.browse(2, 0, AVAHI_BROWSER_NEW, "Delta", "_osc._udp", "local");
    ASSERT_TRUE(mqtest::WaitUntil([&] { return fake.resolverCount() == 1; }));
    fake.Resolve(0, AVAHI_RESOLVER_FOUND, "10.0.0.8", 9004, {});
    ASSERT_TRUE(mqtest::WaitUntil([&] { return capture->Contains("[D][v] ZeroConf: unreadable address of service 'Delta'"); }));
    fake.set("snprint_text_garbage", 0);
    fake.browse(2, 0, AVAHI_BROWSER_NEW, "Delta", "_osc._udp", "local");
    ASSERT_TRUE(mqtest::WaitUntil([&] { return fake.resolverCount() == 2; }));
    fake.Resolve(1, AVAHI_RESOLVER_FOUND, "10.0.0.8", 9004, {});
    ASSERT_TRUE(mqtest::WaitUntil([&] { return browser.GetServices().size() == 1; }));
    EXPECT_EQ(AddressTexts(browser.GetServices()[0]), (std::vector<std::string>{"10.0.0.8:9004"}));

    // A poll iteration that fails ends the thread; Stop still ends everything.
    fake.set("iterate_result", 1);
    WaitForIterations(fake, 1);
    const int iterations = fake.iterations();
    // A short look for a poll iteration after the end, which must not come: nothing to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fake.iterations(), iterations);
    EXPECT_TRUE(browser.IsRunning());
    browser.Stop();
    EXPECT_EQ(fake.liveObjects(), 0);
    EXPECT_FALSE(HasError(fake.Take()));
}

// ---- Advertising against the fake library ----

TEST_F(ZeroConfScenario, DISABLED_AdvertiseSequence) {
    Fake fake("libavahi-client.so");
    ASSERT_TRUE(fake.Ok()) << dlerror();
    const std::string iid = app->GetInstanceID();
    const std::string A = "[D][v.ZeroConfAdvertiser(_osc._udp.:9000)] ";
    const std::string PA = "[D][v.avahi.PdrZeroConfAdvertiser(_osc._udp.:9000)] ";
    const std::string add = "entry_group_add_service_strlst if=-1 proto=-1 flags=0 name=";
    const std::string rest = " type=_osc._udp. domain=null host=null port=9000 txt={IID=" + iid + "}";
    // Names that the fake reports as taken: registration tries "Moniquor Test", then "-1", and
    // succeeds with "-2".
    fake.takeName("Moniquor Test");
    fake.takeName("Moniquor Test-1");
    capture->Take();

    // Unlike the browser, the advertiser creates its poll object, client and entry group at
    // construction, and adds the app's instance ID as "IID" to the TXT records.
    std::unique_ptr<v::ZeroConfAdvertiser> advertiser(new v::ZeroConfAdvertiser("_osc._udp.", 9000, "Moniquor Test", "", {}));
    EXPECT_EQ(capture->Take(), kLoadedLines);
    EXPECT_EQ(advertiser->GetTxtRecords(), (Records{{"IID", iid}}));
    EXPECT_EQ(fake.Take(), (Lines{"simple_poll_new", "simple_poll_get", "client_new flags=0 no-callback no-userdata",
                                  "entry_group_new no-callback no-userdata"}));
    const Lines registration = {"string_list_add_pair IID=" + iid, add + "Moniquor Test" + rest,
                                add + "Moniquor Test-1" + rest, add + "Moniquor Test-2" + rest, "string_list_free",
                                "entry_group_commit"};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        advertiser->Start();
        // Each Start begins again from the given name, so both rounds go through the same three
        // attempts.
        EXPECT_EQ(fake.Take(), registration); // renamed afresh in every start
        EXPECT_EQ(capture->Take(), (Lines{A + "Start...", PA + "Start...", PA + "Start... DONE!", A + "Start... DONE!"}));
        advertiser->Stop();
        // Stop only resets the entry group; the client and the poll object are kept until
        // destruction, which resets the group once more before freeing them.
        EXPECT_EQ(fake.Take(), Lines{"entry_group_reset"});
        EXPECT_EQ(capture->Take(), (Lines{A + "Stop...", PA + "Stop...", PA + "Stop... DONE!", A + "Stop... DONE!"}));
    }
    advertiser.reset();
    EXPECT_EQ(fake.Take(), (Lines{"entry_group_reset", "client_free", "simple_poll_free"}));
    EXPECT_EQ(fake.liveObjects(), 0);

    // A caller's own "IID" stays; an empty name is the node name; a domain is passed on.
    {
        // A caller's own "IID" is left in place; the empty name becomes the host's node name, and
        // the domain is passed on instead of null.
        v::ZeroConfAdvertiser own("_x._tcp.", 7000, "", "example", {{"IID", "mine"}});
        EXPECT_EQ(own.GetTxtRecords(), (Records{{"IID", "mine"}}));
        fake.Take();
        own.Start();
        EXPECT_EQ(fake.Take(), (Lines{"string_list_add_pair IID=mine",
                                      "entry_group_add_service_strlst if=-1 proto=-1 flags=0 name=" +
                                          Poco::Environment::nodeName() +
                                          " type=_x._tcp. domain=example host=null port=7000 txt={IID=mine}",
                                      "string_list_free", "entry_group_commit"}));
    }

    // Failures, each logged with its text; nothing is registered past the failing step.
    const std::string E = "[E][v.avahi.PdrZeroConfAdvertiser(_osc._udp.:9000)] ";
    fake.set("client_errno", AVAHI_ERR_BAD_STATE);
    struct Case {
        const char* setting;
        int value;
        Lines constructLines;
        Lines startLines;
        Lines startCalls;
        Lines stopLines;
    } cases[] = {
        {"add_result", AVAHI_ERR_FAILURE, {},
         {A + "Start...", PA + "Start...", E + "Failed to add service: Operation failed", A + "Start... DONE!"},
         {"string_list_add_pair IID=" + iid, add + "Fresh" + rest, "string_list_free", "strerror -1"},
         {A + "Stop...", PA + "Stop...", PA + "Stop... DONE!", A + "Stop... DONE!"}},
        {"commit_result", AVAHI_ERR_BAD_STATE, {},
         {A + "Start...", PA + "Start...", E + "Failed to commit entry group: Bad state\n", A + "Start... DONE!"},
         {"string_list_add_pair IID=" + iid, add + "Fresh" + rest, "string_list_free", "entry_group_commit",
          "strerror -2"},
         {A + "Stop...", PA + "Stop...", PA + "Stop... DONE!", A + "Stop... DONE!"}},
        {"entry_group_new_fails", 1, {E + "avahi_entry_group_new() failed: Bad state"},
         {A + "Start...", PA + "Start...", A + "Start... DONE!"}, {},
         {A + "Stop...", PA + "Stop...", PA + "Stop... DONE!", A + "Stop... DONE!"}},
        {"client_new_error", AVAHI_ERR_NO_DAEMON, {E + "Failed to create client: Daemon not running"},
         {A + "Start...", PA + "Start...", A + "Start... DONE!"}, {},
         {A + "Stop...", PA + "Stop...", A + "Stop... DONE!"}},
        {"simple_poll_new_fails", 1, {E + "Failed to create simple poll object."},
         {A + "Start...", PA + "Start...", A + "Start... DONE!"}, {},
         {A + "Stop...", PA + "Stop...", A + "Stop... DONE!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        fake.set(c.setting, c.value);
        capture->Take();
        {
            v::ZeroConfAdvertiser failing("_osc._udp.", 9000, "Fresh", "", {});
            EXPECT_EQ(capture->Take(), c.constructLines);
            fake.Take();
            failing.Start();
            EXPECT_EQ(fake.Take(), c.startCalls);
            EXPECT_EQ(capture->Take(), c.startLines);
            failing.Stop();
            EXPECT_EQ(capture->Take(), c.stopLines);
        }
        // Each failing advertiser is destroyed at the end of the block, so nothing it created may
        // still be alive.
        EXPECT_EQ(fake.liveObjects(), 0);
        fake.set(c.setting, 0);
    }
    EXPECT_FALSE(HasError(fake.Take()));
}

// ---- The system's library ----

TEST_F(ZeroConfScenario, DISABLED_RealLibraryWithoutDaemon) {
    // Runs with LD_LIBRARY_PATH empty, so the system's library loads, while the bus address points
    // at a socket nobody listens on.
    capture->Take();
    v::ZeroConfBrowser browser("_osc._udp.");
    EXPECT_EQ(capture->Take(), kLoadedLines);
    browser.Start();
    EXPECT_EQ(capture->Take(), (Lines{B + "Start...", PB + "Start...",
                                      "[E][v.avahi.PdrZeroConfBrowser(_osc._udp.)] Failed to create client: Daemon not running",
                                      B + "Start... DONE!"}));
    browser.Stop();
    {
        // The advertiser creates its client at construction, so the daemon error is logged there,
        // after the browser's Stop lines.
        v::ZeroConfAdvertiser advertiser("_osc._udp.", 9000, "", "", {});
        EXPECT_EQ(capture->Take(),
                  (Lines{B + "Stop...", PB + "Stop...", PB + "Stop... DONE!", B + "Stop... DONE!",
                         "[E][v.avahi.PdrZeroConfAdvertiser(_osc._udp.:9000)] Failed to create client: Daemon not running"}));
        advertiser.Start();
        advertiser.Stop();
    }
    EXPECT_TRUE(browser.GetServices().empty());
}

// avahi-browse's parsable, resolved lines for the type.
std::string Browse() {
    // avahi-browse with -r resolves, -p prints parsable lines, and -t ends after the first
    // listing; its output goes to the file named by MQ_ZC_OUT. In that output a space appears as
    // "\032".
    std::string out;
    mqtest::RunToEnd({"avahi-browse", "-r", "-p", "-t", "_osc._udp"}, std::getenv("MQ_ZC_OUT"), &out,
                     std::chrono::seconds(20));
    return out;
}

// Runs against the daemon of the parent test, which publishes "Peer Service" (port 9123, TXT
// who=peer) and holds the name "Moniquor Test" with avahi-publish.
TEST_F(ZeroConfScenario, DISABLED_RealDaemon) {
    const std::string iid = app->GetInstanceID();
    mqtest::Collector<Info> added, removed;
    v::ZeroConfBrowser browser("_osc._udp.");
    browser.ServiceAdded.AddHandler(added.Handler());
    browser.ServiceRemoved.AddHandler(removed.Handler());
    std::unique_ptr<v::ZeroConfAdvertiser> advertiser(
        new v::ZeroConfAdvertiser("_osc._udp.", 9124, "Moniquor Test", "", {{"k", "v"}}));
    // Registered before browsing starts, so the browser has to see our service and then skip it by
    // IID.
    advertiser->Start();
    EXPECT_TRUE(capture->Contains("[D][v.avahi.PdrZeroConfAdvertiser(_osc._udp.:9124)] Start... DONE!"));

    // The name is taken by the other program, so ours is registered with "-1", with our IID.
    std::string seen;
    EXPECT_TRUE(mqtest::WaitUntil(
        [&] {
            seen = Browse();
            return seen.find(";Moniquor\\032Test-1;_osc._udp;local;") != std::string::npos &&
                   seen.find(";9124;") != std::string::npos && seen.find("\"IID=" + iid + "\"") != std::string::npos &&
                   seen.find("\"k=v\"") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << seen;

    // The holder's "Moniquor Test" has no IID from this app, so it is listed, while ours, under
    // "-1", is skipped.
    browser.Start();
    ASSERT_TRUE(DispatchUntil([&] {
        std::vector<Info> v = added.Values();
        return Find(v, "Peer Service") && Find(v, "Moniquor Test") &&
               capture->Contains(B + "Skipping ZeroConfServiceInfo with own app instance ID!");
    })) << "found: " << added.Count();
    const std::vector<Info> found = added.Values();
    const Info* peer = Find(found, "Peer Service");
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->domain, "local");
    EXPECT_EQ(AddressTexts(*peer), (std::vector<std::string>{"10.77.0.1:9123"}));
    EXPECT_EQ(peer->txtRecords, (Records{{"who", "peer"}}));
    EXPECT_EQ(Find(browser.GetServices(), "Moniquor Test-1"), nullptr);

    // A service that goes away is reported removed.
    {
        // Leaving the block is not enough by itself: Stop ends avahi-publish, and the daemon then
        // withdraws the service.
        mqtest::ChildProcess goingAway;
        ASSERT_TRUE(goingAway.Start({"avahi-publish", "-s", "Going Away", "_osc._udp", "9125"}));
        ASSERT_TRUE(DispatchUntil([&] { return Find(added.Values(), "Going Away") != nullptr; }));
        goingAway.Stop();
    }
    ASSERT_TRUE(DispatchUntil([&] { return Find(removed.Values(), "Going Away") != nullptr; }));
    EXPECT_EQ(Find(browser.GetServices(), "Going Away"), nullptr);
    browser.Stop();

    // Stop withdraws our registration.
    advertiser->Stop();
    // The peer has to stay visible, which shows that the listing itself worked while our name
    // disappeared.
    EXPECT_TRUE(mqtest::WaitUntil(
        [&] {
            seen = Browse();
            return seen.find("Moniquor\\032Test-1") == std::string::npos && seen.find("Peer\\032Service") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << seen;
    advertiser.reset();
}

// ---- The tests that run the scenarios ----

TEST(ZeroConf, WithoutTheLibraryEverythingOnlyLogs) { EXPECT_SCENARIO_PASSES("NoLibrary", {}); }

// Both the SecondName and NoLibrary scenarios run without LD_LIBRARY_PATH, so only the names given
// in the scenario can open.
TEST(ZeroConf, SecondLibraryNameIsTriedAndLoadedOnce) { EXPECT_SCENARIO_PASSES("SecondName", {}); }

TEST(ZeroConf, LibraryWithAMissingEntryPointLeavesZeroConfOff) {
    // The partial fake opens but lacks functions the loader needs.
    EXPECT_SCENARIO_PASSES("MissingEntryPoint", (std::map<std::string, std::string>{{"LD_LIBRARY_PATH", kFakeDir + "/partial"}}));
}

TEST(ZeroConf, BrowsingCallsTheLibraryInOrderAndDeliversOnTheMainThread) {
    EXPECT_SCENARIO_PASSES("BrowseSequence", (std::map<std::string, std::string>{{"LD_LIBRARY_PATH", kFakeDir + "/full"}}));
}

TEST(ZeroConf, BrowsingFailuresAreLoggedAndStopFreesWhatExists) {
    EXPECT_SCENARIO_PASSES("BrowseFailures", (std::map<std::string, std::string>{{"LD_LIBRARY_PATH", kFakeDir + "/full"}}));
}

TEST(ZeroConf, AdvertisingRegistersWithIIDAndRenamesOnCollision) {
    EXPECT_SCENARIO_PASSES("AdvertiseSequence", (std::map<std::string, std::string>{{"LD_LIBRARY_PATH", kFakeDir + "/full"}}));
}

TEST(ZeroConf, SystemLibraryWithoutDaemonFailsGracefully) {
    // An empty temporary directory: the bus socket path inside it never exists, and rmdir can
    // remove the directory afterwards.
    char pattern[] = "/tmp/mq-zc-nobus-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    EXPECT_SCENARIO_PASSES("RealLibraryWithoutDaemon",
                           (std::map<std::string, std::string>{
                               {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir + "/no-bus.sock"}, {"LD_LIBRARY_PATH", ""}}));
    rmdir(dir.c_str());
}

TEST(ZeroConf, RealDaemonSeesOurServiceAndWeSeeItsServices) {
    mqtest::AvahiTestDaemon daemon;
    std::string reason;
    bool started = false;
    try {
        // Start reports through reason when the sandbox cannot be made, which skips the test; an
        // exception is a failure.
        started = daemon.Start(reason);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    if (!started) GTEST_SKIP() << "namespaces not allowed here (" << reason << "); the Avahi daemon tests did not run";
    // The same environment serves the publishers, the readiness check and the child, so they all
    // talk to this daemon through the system library.
    const std::map<std::string, std::string> env = {{"DBUS_SYSTEM_BUS_ADDRESS", daemon.BusAddress()},
                                                    {"LD_LIBRARY_PATH", ""},
                                                    {"MQ_ZC_OUT", daemon.Directory() + "/browse.out"}};
    mqtest::ChildProcess peer, holder;
    ASSERT_TRUE(peer.Start({"avahi-publish", "-s", "Peer Service", "_osc._udp", "9123", "who=peer"},
                           daemon.Directory() + "/peer.log", env));
    // Holding "Moniquor Test" forces the child's advertiser to rename to "Moniquor Test-1".
    ASSERT_TRUE(holder.Start({"avahi-publish", "-s", "Moniquor Test", "_osc._udp", "9200"},
                             daemon.Directory() + "/holder.log", env));
    std::string seen;
    // The child runs only after both services are seen resolved on IPv4 at the daemon's host and
    // address, so its waits cannot run out on a daemon that is still starting.
    ASSERT_TRUE(mqtest::WaitUntil(
        [&] {
            mqtest::RunToEnd({"avahi-browse", "-r", "-p", "-t", "_osc._udp"}, daemon.Directory() + "/ready.out", &seen,
                             std::chrono::seconds(20), env);
            return seen.find(";IPv4;Peer\\032Service;_osc._udp;local;mq-test.local;10.77.0.1;9123;") != std::string::npos &&
                   seen.find(";IPv4;Moniquor\\032Test;_osc._udp;local;mq-test.local;10.77.0.1;9200;") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << seen << daemon.DaemonLog();
    EXPECT_SCENARIO_PASSES("RealDaemon", env);
    // The publishers are stopped before the daemon they are registered with.
    peer.Stop();
    holder.Stop();
    daemon.Stop();
}

} // namespace

}  // namespace MQ_TEST_FILE
