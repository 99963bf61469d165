#pragma once

#include "UsageStatsEventStore.h"
#include "UsageStatsSession.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

// The usage-statistics client: the event store, the request state and the thread that brings
// the statistics server up to date at a fixed interval. It logs nothing and reads no settings.
class UsageStatsClient {
public:
    static UsageStatsClient& Instance();
    static void DestroyInstance();

    UsageStatsClient();
    ~UsageStatsClient();
    UsageStatsClient(const UsageStatsClient&) = delete;
    UsageStatsClient& operator=(const UsageStatsClient&) = delete;

    void SetStoragePath(const std::string& path);
    void SetMetrics(const std::string& os, const std::string& osVersion, const std::string& device,
                    const std::string& resolution, const std::string& carrier, const std::string& appVersion);
    // hostUrl: "https://host" or "http://host"; the port is always sent.
    void Start(const std::string& appKey, const std::string& hostUrl, int32_t port);
    // Start with the statistics server of the build on port 443; nothing starts without one.
    void StartDefaultHost(const std::string& appKey);
    void Stop();
    void Run();
    void SetMaxEventsPerRequest(int32_t count);
    void SetUpdateInterval(int32_t milliseconds);
    std::string GetDeviceID();
    // The longest device identifier the caller should start with: every request carries it, and
    // a longer one is no identifier this program or a statistics server makes.
    static const std::size_t kMaxDeviceIDBytes = 1024;
    static std::string GetSDKVersion() { return "16.02"; }

    void RecordEvent(const std::string& key, int32_t count);
    void RecordEvent(const std::string& key, int32_t count, double sum);
    void RecordEvent(const std::string& key, const std::map<std::string, std::string>& segmentation, int32_t count);
    void RecordEvent(const std::string& key, const std::map<std::string, std::string>& segmentation, int32_t count,
                     double sum);

    bool IsRunning() const { return running.load(); }
    // The statistics server of the build; empty when statistics are off.
    static const char* const kDefaultHost;

private:
    void Loop();

    UsageStatsEventStore* store;
    UsageStatsSession* session;
    std::atomic<int32_t> updateInterval{1000};
    std::thread thread;
    std::atomic<bool> running{false};
};
