#include "v/v_HttpRequest.h"

#include <juce_core/juce_core.h>

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace v {

namespace {

// A request in flight and the thread that waits in it.
struct Transfer {
    juce::WebInputStream* stream;
    pthread_t thread;
};

// Set once, by AbortHttpRequests; never cleared.
std::atomic<bool> g_aborted{false};

// Kept for the life of the process: requests may still end while the process exits.
std::mutex& TransfersMutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}
std::vector<Transfer>& Transfers() {
    static std::vector<Transfer>* transfers = new std::vector<Transfer>();
    return *transfers;
}

// Records the stream for the life of the request; false when requests are refused already.
class Registration {
public:
    explicit Registration(juce::WebInputStream& stream) : stream(stream) {
        std::lock_guard<std::mutex> lock(TransfersMutex());
        if (g_aborted.load()) return;
        Transfers().push_back(Transfer{&stream, pthread_self()});
        registered = true;
    }
    ~Registration() {
        std::lock_guard<std::mutex> lock(TransfersMutex());
        std::vector<Transfer>& transfers = Transfers();
        transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                       [this](const Transfer& t) { return t.stream == &stream; }),
                        transfers.end());
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    bool IsRegistered() const { return registered; }

private:
    juce::WebInputStream& stream;
    bool registered = false;
};

void Wake(int) {}

// A cancelled stream notices only when the library's wait for its sockets (up to a second) ends;
// a signal ends that wait at once. Waits for sockets are never restarted after a handler, other
// calls are (SA_RESTART), so nothing else sees the signal.
void InstallWakeHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = Wake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGURG, &action, nullptr);
    });
}

} // namespace

bool IsHttpAvailable() {
    // The names JUCE's HTTP layer tries; without the library it would dereference null.
    static const bool available = [] {
        for (const char* name : {"libcurl.so", "libcurl.so.4", "libcurl.so.3"}) {
            if (void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL)) {
                if (dlsym(handle, "curl_easy_init") && dlsym(handle, "curl_multi_init")) return true;
                dlclose(handle);
            }
        }
        return false;
    }();
    return available;
}

bool HttpGet(const std::string& address, int connectTimeoutMs, bool readBody, std::size_t maxBody,
             HttpResponse& response) {
    response = HttpResponse();
    if (g_aborted.load() || !IsHttpAvailable()) return false;
    juce::URL url(juce::String::fromUTF8(address.data(), static_cast<int>(address.size())));
    juce::WebInputStream stream(url, false);
    if (connectTimeoutMs > 0) stream.withConnectionTimeout(connectTimeoutMs);
    Registration registration(stream);
    if (!registration.IsRegistered()) return false;

    const bool connected = stream.connect(nullptr);
    response.status = stream.getStatusCode();
    if (!connected || stream.isError()) return false;
    if (!readBody) return true;
    // A length said up front that is too long fails at once; without one, the reading stops at
    // the limit.
    const juce::int64 declared = stream.getTotalLength();
    if (declared > 0 && static_cast<juce::uint64>(declared) > maxBody) {
        response.tooLarge = true;
        return false;
    }

    std::string body;
    // Large reads: the stream moves what it holds left after every read.
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const int n = stream.read(buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) break;
        if (static_cast<std::size_t>(n) > maxBody - body.size()) {
            response.tooLarge = true;
            return false;
        }
        body.append(buffer.data(), static_cast<std::size_t>(n));
    }
    if (stream.isError()) return false;
    response.body.swap(body);
    return true;
}

void AbortHttpRequests(int waitMs) {
    InstallWakeHandler();
    {
        std::lock_guard<std::mutex> lock(TransfersMutex());
        g_aborted.store(true);
        for (const Transfer& transfer : Transfers()) transfer.stream->cancel();
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        {
            // A registered thread is still inside its request, so it is alive to be woken.
            std::lock_guard<std::mutex> lock(TransfersMutex());
            if (Transfers().empty()) return;
            for (const Transfer& transfer : Transfers()) pthread_kill(transfer.thread, SIGURG);
        }
        if (std::chrono::steady_clock::now() >= end) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace v
