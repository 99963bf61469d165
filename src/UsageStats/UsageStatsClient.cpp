/*
 * Runs the statistics client as one object that owns an event store and a session. Callers record
 * events into the store from any thread, while a background thread, or the caller's own thread
 * through Run, keeps asking the session to push queued events and then sleeps for the update
 * interval. The atomic running flag is the only stop signal: Start creates the thread, and Stop
 * clears the flag and joins it.
 */
#include "UsageStatsClient.h"

#include <chrono>
#include <system_error>

#ifndef MQ_USAGE_STATS_SERVER
#define MQ_USAGE_STATS_SERVER ""
#endif

const char* const UsageStatsClient::kDefaultHost = MQ_USAGE_STATS_SERVER;

namespace {
UsageStatsClient* g_instance = nullptr;
}

UsageStatsClient& UsageStatsClient::Instance() {
    // Created on the first call and kept until DestroyInstance; after that, the next call builds a
    // fresh client with an empty queue.
    if (!g_instance) g_instance = new UsageStatsClient();
    return *g_instance;
}

void UsageStatsClient::DestroyInstance() {
    if (!g_instance) return;
    delete g_instance;
    g_instance = nullptr;
}

UsageStatsClient::UsageStatsClient() : store(new UsageStatsEventStore()), session(new UsageStatsSession()) {}

UsageStatsClient::~UsageStatsClient() {
    // Stopping before the deletes means the loop has ended before the session's destructor sends
    // its closing request.
    Stop();
    delete store;
    delete session;
}

void UsageStatsClient::SetStoragePath(const std::string& path) { store->SetStoragePath(path); }

void UsageStatsClient::SetMetrics(const std::string& os, const std::string& osVersion, const std::string& device,
                                  const std::string& resolution, const std::string& carrier,
                                  const std::string& appVersion) {
    session->SetMetrics(os, osVersion, device, resolution, carrier, appVersion);
}

void UsageStatsClient::Start(const std::string& appKey, const std::string& hostUrl, int32_t port) {
    // A second start while the thread runs changes nothing.
    if (running.load() || thread.joinable()) return;
    session->SetAppKey(appKey);
    session->SetHost(hostUrl, port);
    running.store(true);
    try {
        thread = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
        // Thread creation failed. Clearing the flag lets a later Start try again instead of
        // returning early.
        running.store(false);
    }
}

void UsageStatsClient::StartDefaultHost(const std::string& appKey) {
    // Looks only at the first character, so a build that defines no server leaves the client idle.
    if (!*kDefaultHost) return;
    Start(appKey, kDefaultHost, 443);
}

void UsageStatsClient::Stop() {
    running.store(false);
    // The loop sees the cleared flag only after its current request and sleep, so this can block
    // for up to one interval plus one request.
    if (thread.joinable()) thread.join();
}

void UsageStatsClient::Run() {
    // Runs the loop on the caller's thread. It returns only after Stop is called from another
    // thread, and Stop has no thread to join in this case.
    running.store(true);
    Loop();
}

void UsageStatsClient::Loop() {
    // A do-while, so one update pass happens even if the flag was cleared before the loop began.
    do {
        session->UpdateSession(*store);
        // Milliseconds times 1000 gives microseconds, so the default 1000 sleeps one second.
        // Widening to 64 bits first keeps an interval like 3000000 ms from overflowing int32.
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(updateInterval.load()) * 1000));
    } while (running.load());
}

void UsageStatsClient::SetMaxEventsPerRequest(int32_t count) { session->SetMaxEventsPerRequest(count); }

void UsageStatsClient::SetUpdateInterval(int32_t milliseconds) { updateInterval.store(milliseconds); }

std::string UsageStatsClient::GetDeviceID() { return store->GetDeviceID(); }

void UsageStatsClient::RecordEvent(const std::string& key, int32_t count) { store->RecordEvent(key, count); }

void UsageStatsClient::RecordEvent(const std::string& key, int32_t count, double sum) {
    store->RecordEvent(key, count, sum);
}

void UsageStatsClient::RecordEvent(const std::string& key, const std::map<std::string, std::string>& segmentation,
                                   int32_t count) {
    store->RecordEvent(key, segmentation, count);
}

void UsageStatsClient::RecordEvent(const std::string& key, const std::map<std::string, std::string>& segmentation,
                                   int32_t count, double sum) {
    store->RecordEvent(key, segmentation, count, sum);
}
