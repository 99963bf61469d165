// The browser's poll thread against readers on other threads and repeated starts and stops, with
// the fake client library reporting services all the while. Without an application object the
// events are not bound, so their handlers run on the poll thread.
#include "v/native/v_ZeroConf_AVAHI.h"
#include "v/v_ZeroConf.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Stores each reported service under a mutex, since handlers run on the poll thread while the main
// thread reads the results.
struct Counter {
    std::mutex mutex;
    std::vector<v::ZeroConfServiceInfo> values;
    bool On(void*, v::ZeroConfServiceInfo* info) {
        std::lock_guard<std::mutex> lock(mutex);
        values.push_back(*info);
        return false;
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return values.size();
    }
};

// Looks up a control function by name in the loaded library and casts it to F; dlsym gives null
// for an absent symbol, which the assertion after the lookups catches.
template <class F>
F Control(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

TEST(ZeroConfBrowserThreads, StopsPromptlyWhileTheLibraryReportsAndOthersRead) {
    const std::string path = std::string(MQ_FAKE_AVAHI_DIR) + "/full/libavahi-client.so";
    // Points the browser at the library under MQ_FAKE_AVAHI_DIR; the next assertion confirms that
    // exactly one load happened.
    v::SetAvahiLibraryNames("libmq-absent.so", path);
    v::ZeroConfBrowser browser("_osc._udp.");
    ASSERT_EQ(v::avahiEntryPoints.loaded.load(), 1);
    // With RTLD_NOLOAD, dlopen returns a handle only if the library is already loaded, so this
    // reaches the copy the browser uses without loading another.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto set = Control<void (*)(const char*, int)>(library, "mqfake_set");
    auto browse = Control<void (*)(int, int, int, const char*, const char*, const char*)>(library, "mqfake_browse");
    auto live = Control<int (*)()>(library, "mqfake_live_objects");
    ASSERT_TRUE(set && browse && live);
    set("auto_resolve", 1);

    Counter added, updated, removed;
    browser.ServiceAdded.AddHandler(v::EventHandler<Counter, v::ZeroConfServiceInfo>(&added, &Counter::On));
    browser.ServiceUpdated.AddHandler(v::EventHandler<Counter, v::ZeroConfServiceInfo>(&updated, &Counter::On));
    browser.ServiceRemoved.AddHandler(v::EventHandler<Counter, v::ZeroConfServiceInfo>(&removed, &Counter::On));

    std::atomic<bool> done{false};
    std::atomic<long> reads{0};
    // Reads services and the pending removal count without pause through every start and stop, so
    // the reads race with the poll thread.
    std::thread reader([&] {
        while (!done.load()) {
            for (const v::ZeroConfServiceInfo& info : browser.GetServices()) reads += static_cast<long>(info.name.size());
            browser.GetPendingRemovalCount();
        }
    });

    for (int round = 0; round < 30; ++round) {
        browser.Start();
        for (int k = 0; k < 8; ++k) {
            const std::string name = "S" + std::to_string(k % 5);
            // Each round reports eight additions over five names, S0 to S4, so some repeat. For k
            // = 2 and k = 5, the names S2 and S0 are then removed.
            browse(2, 0, AVAHI_BROWSER_NEW, name.c_str(), "_osc._udp", "local");
            if (k % 3 == 2) browse(2, 0, AVAHI_BROWSER_REMOVE, name.c_str(), "_osc._udp", "local");
        }
        // Stops at varying moments of the browser thread's work; no condition to wait for.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5 * 20));
        browser.Stop();
        // After each Stop, the library must hold no live objects and the browser must list no
        // services.
        EXPECT_EQ(live(), 0);
        EXPECT_TRUE(browser.GetServices().empty());
    }
    done.store(true);
    reader.join();

    EXPECT_GT(added.Count(), 0u);
    std::lock_guard<std::mutex> lock(removed.mutex);
    // Removal reports must carry no addresses or TXT records.
    for (const v::ZeroConfServiceInfo& info : removed.values) {
        EXPECT_TRUE(info.addresses.empty());
        EXPECT_TRUE(info.txtRecords.empty());
    }
}

} // namespace

}  // namespace MQ_TEST_FILE
