// The OSC preferences page against the fake Avahi client library: a service found and resolved on
// the browser's poll thread reaches the browse menu on the main thread, its name shown safely.
// The library is loaded once per process, so the scenario runs in a child process of its own.
#include "MQConfigKeys.h"
#include "MQOptionsOSCView.h"
#include "Moniquor.h"

#include "v/native/v_ZeroConf_AVAHI.h"
#include "v/v_GUIMenu.h"
#include "v/v_Notification.h"

#include "../net/net_test_util.h"
#include "child_process.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Path of the fake client library built for the tests. The child loads it under this exact name,
// and the test later reopens it with RTLD_NOLOAD to reach its control functions.
const std::string kFakeLibrary = std::string(MQ_FAKE_AVAHI_DIR) + "/full/libavahi-client.so";

// Looks up an exported symbol of an already opened library and casts it to the function type F. It
// gives null when the symbol is absent, and the test asserts on that before any call.
template <class F>
F Control(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

} // namespace

// A normal run skips this test because it is disabled. The environment variable also makes it skip
// when disabled tests are forced on, so it runs only inside the child that the test below starts.
TEST(OSCPageZeroConfChild, DISABLED_ResolvedServiceReachesTheMenu) {
    if (!std::getenv("MQ_OSC_PAGE_ZEROCONF_CHILD")) GTEST_SKIP() << "runs in a child";
    // These names must be set before the page is built. The assertion below expects the entry
    // points to be loaded exactly once by then.
    v::SetAvahiLibraryNames("libmq-absent.so", kFakeLibrary);
    auto* app = new Moniquor();
    g_moniquor = app;
    MQSetConfigDefaults(app->GetConfig());
    auto* page = new MQOptionsOSCView();
    ASSERT_EQ(v::avahiEntryPoints.loaded.load(), 1);
    // RTLD_NOLOAD returns a handle only for a library already in the process. A non-null result
    // shows that the fake is the copy in use, and no second copy is loaded.
    void* library = dlopen(kFakeLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto browse = Control<void (*)(int, int, int, const char*, const char*, const char*)>(library, "mqfake_browse");
    auto resolve = Control<void (*)(int, int, const char*, int, const char* const*, int)>(library, "mqfake_resolve");
    auto resolvers = Control<int (*)()>(library, "mqfake_resolver_count");
    ASSERT_TRUE(browse && resolve && resolvers);

    page->StartBrowsing();
    // The announced name holds an escape and a newline, so the test can check how the menu shows
    // control characters.
    browse(2, 0, AVAHI_BROWSER_NEW, "Stage\x1b" "cFF0000FF\nDesk", "_osc._udp", "local");
    // The browser's poll thread creates the resolver, so the test waits for the count to reach one
    // before it answers that resolver.
    ASSERT_TRUE(mqtest::WaitUntil([&] { return resolvers() == 1; }));
    // Completes resolver 0 with an address, port 9000 and no text records.
    resolve(0, AVAHI_RESOLVER_FOUND, "fe80::5", 9000, nullptr, 0);
    v::GUIMenu* menu = page->GetBrowseMenu();
    // The result is posted to the main thread's event queue. Each poll dispatches the queue, until
    // the menu holds the placeholder and the service.
    ASSERT_TRUE(mqtest::WaitUntil([&] {
        app->GetEventQueue()->Dispatch();
        return menu->GetItemCount() == 2;
    }));
    EXPECT_EQ(menu->GetItemText(0), "Searching...");
    // Each control character appears as an uppercase hex escape, so ESC becomes \x1B and the
    // newline becomes \x0A.
    EXPECT_EQ(menu->GetItemText(1), "Stage\\x1BcFF0000FF\\x0ADesk");
    EXPECT_EQ((*menu->GetItemProperties(1))["host"].convert<std::string>(), "fe80::5");
    EXPECT_EQ((*menu->GetItemProperties(1))["port"].convert<unsigned int>(), 9000u);

    // Leaving the screen stops the browse; showing again starts from "Searching...".
    page->StopBrowsing();
    EXPECT_FALSE(page->GetBrowser().IsRunning());
    page->StartBrowsing();
    // A new start resets the menu at once, without a dispatch, leaving only the placeholder.
    EXPECT_EQ(menu->GetItemCount(), 1);
    page->StopBrowsing();
    // The page is released while the application object still exists. Queued notifications are
    // cleared before that object is deleted.
    page->release();
    app->GetNotificationQueue()->Clear();
    g_moniquor = nullptr;
    delete app;
}

TEST(OSCPageZeroConf, ResolvedServiceReachesTheMenu) {
    // mkstemp needs a writable template that ends in XXXXXX. It creates the file that is handed to
    // the child launcher, and the file is removed once the output has been read.
    char pattern[] = "/tmp/mq-osc-zc-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    mqtest::ChildProcess child;
    // Re-executes this test binary with disabled tests allowed and a filter that selects only the
    // child scenario. The environment variable lets that scenario run.
    ASSERT_TRUE(child.Start({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                             "--gtest_filter=OSCPageZeroConfChild.DISABLED_ResolvedServiceReachesTheMenu"},
                            pattern, {{"MQ_OSC_PAGE_ZEROCONF_CHILD", "1"}}));
    // If the child has not ended after 240 seconds it is stopped, so its output can still be read
    // and reported.
    const bool ended = child.Wait(std::chrono::seconds(240));
    if (!ended) child.Stop();
    const std::string output = child.Output();
    std::remove(pattern);
    ASSERT_TRUE(ended) << output;
    EXPECT_EQ(child.ExitCode(), 0) << output;
    // An exit code of 0 alone would also follow a skipped test. The summary line proves that one
    // test actually ran and passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace MQ_TEST_FILE
