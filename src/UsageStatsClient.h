#pragma once

#include <Poco/Mutex.h>

#include <string>

// The usage-statistics client. It keeps its settings and the device identifier; the requests
// themselves come with the statistics service.
class UsageStatsClient {
public:
    static UsageStatsClient& Instance();

    void SetStoragePath(const std::string& directory);
    void SetMetrics(const std::string& os, const std::string& osVersion, const std::string& device,
                    const std::string& resolution, const std::string& carrier, const std::string& appVersion);
    void Start(const std::string& appKey, const std::string& server, int port);
    void SetMaxEventsPerRequest(int count);
    void SetUpdateInterval(int milliseconds);
    // Read from "app.dat" in the storage directory, or made and stored there on first use.
    std::string GetDeviceID();

    bool IsStarted() const { return started; }

private:
    UsageStatsClient() = default;

    Poco::Mutex mutex;
    std::string storagePath;
    std::string os, osVersion, device, resolution, carrier, appVersion;
    std::string appKey, server;
    int port = 0;
    int maxEventsPerRequest = 0;
    int updateInterval = 1000;
    std::string deviceID;
    bool started = false;
};
