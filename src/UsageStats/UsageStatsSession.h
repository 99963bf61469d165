#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class UsageStatsEventStore;

// Wall-clock milliseconds since 1970; the largest value when the clock cannot be read.
uint64_t UsageStatsNowMs();

// The clock of the statistics client: UsageStatsNowMs unless replaced (tests); null restores it.
using UsageStatsClock = uint64_t (*)();
void UsageStatsSetClock(UsageStatsClock clock);
uint64_t UsageStatsClockNowMs();

// True when the HTTP library can be loaded; requests fail without it.
bool UsageStatsHttpAvailable();

// Text formats of the requests.
// JSON string content: quote, backslash and control characters escaped.
std::string UsageStatsJSONEscape(const std::string& text);
std::string UsageStatsEventObject(uint64_t timestamp, const std::string& key, int32_t count, const double* sum,
                                  const std::map<std::string, std::string>* segmentation);

// The state of the usage period on the statistics server, and the requests that keep it.
class UsageStatsSession {
public:
    UsageStatsSession() = default;
    // Sends the end request when the period has begun.
    ~UsageStatsSession();
    UsageStatsSession(const UsageStatsSession&) = delete;
    UsageStatsSession& operator=(const UsageStatsSession&) = delete;

    void SetAppKey(const std::string& key) { appKey = key; }
    void SetHost(const std::string& hostUrl, int32_t port);
    void SetMetrics(const std::string& os, const std::string& osVersion, const std::string& device,
                    const std::string& resolution, const std::string& carrier, const std::string& appVersion);
    void SetMaxEventsPerRequest(int32_t count) { maxEventsPerRequest.store(count); }

    // One pass: begins the period when needed, then sends queued events or a duration request.
    bool UpdateSession(UsageStatsEventStore& store);
    bool BeginSession();
    // One GET of the path and query; true on status 200.
    bool SendRequest(const std::string& pathAndQuery);

    // Percent-encoding of every byte but ASCII letters, digits and "-._~".
    static std::string UrlEncode(const std::string& text);

    // The metrics object of the begin request; empty when every metric is empty.
    std::string MetricsObject() const;
    std::string RequestPrefix() const;
    std::string BaseURL() const;

    bool HasBegun() const { return began; }

private:
    std::string appKey;
    std::string hostUrl;
    std::string host;
    int32_t port = 0;
    std::atomic<int32_t> maxEventsPerRequest{50};
    std::string deviceID;
    std::string sdkVersion = "16.02";
    uint64_t lastUpdateTime = 0;
    bool began = false;
    bool secure = false;
    std::string os, osVersion, device, resolution, carrier, appVersion;
};
