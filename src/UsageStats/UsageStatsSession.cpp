/*
 * Builds and sends the HTTP GET requests of a statistics session. Free functions supply the clock,
 * which tests can swap through an atomic function pointer, and the JSON text of events; the
 * session object holds the server address, app key, device id and metrics. Each UpdateSession pass
 * sends a begin request once, then sends up to maxEventsPerRequest queued events in one request
 * and pops them only on success. When the queue is empty, it sends a duration request instead if
 * more than 30 seconds have passed since the last successful request.
 */
#include "UsageStatsSession.h"

#include "UsageStatsEventStore.h"

#include "v/v_HttpRequest.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace {
std::atomic<UsageStatsClock> g_clock{nullptr};

// rfind starting at position 0 compares only at the start, so this is a prefix test that does not
// scan the whole text.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
} // namespace

uint64_t UsageStatsNowMs() {
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return std::numeric_limits<uint64_t>::max();
    // Example: tv_sec 1 and tv_nsec 500000000 give 1000 + 500 = 1500 ms.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void UsageStatsSetClock(UsageStatsClock clock) { g_clock.store(clock); }

uint64_t UsageStatsClockNowMs() {
    UsageStatsClock clock = g_clock.load();
    return clock ? clock() : UsageStatsNowMs();
}

bool UsageStatsHttpAvailable() { return v::IsHttpAvailable(); }

std::string UsageStatsJSONEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Iterating as unsigned char keeps bytes 0x80 and above from being taken for control
    // characters, so UTF-8 sequences pass through unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

std::string UsageStatsEventObject(uint64_t timestamp, const std::string& key, int32_t count, const double* sum,
                                  const std::map<std::string, std::string>* segmentation) {
    std::string text = "{\n";
    text += "  \"timestamp\": \"" + std::to_string(timestamp) + "\",\n";
    text += "  \"key\": \"" + UsageStatsJSONEscape(key) + "\",\n";
    text += "  \"count\": " + std::to_string(count);
    // A comma follows count only when another member comes after it; with neither sum nor
    // segmentation, the object ends at count.
    if (sum || segmentation) text += ",";
    text += "\n";
    if (sum) {
        char buffer[64];
        // %g keeps six significant digits, so 2.5 is written as 2.5 and 1234567 as 1.23457e+06.
        // The sum is sent as a JSON string, not a number.
        std::snprintf(buffer, sizeof buffer, "%g", *sum);
        text += std::string("  \"sum\": \"") + buffer + "\"";
        if (segmentation) text += ",";
        text += "\n";
    }
    if (segmentation) {
        text += "  \"segmentation\": {\n";
        std::size_t i = 0;
        for (const auto& entry : *segmentation) {
            text += "    \"" + UsageStatsJSONEscape(entry.first) + "\": \"" + UsageStatsJSONEscape(entry.second) + "\"";
            // Adds a comma after every pair but the last; std::map yields the pairs in key order.
            if (++i < segmentation->size()) text += ",";
            text += "\n";
        }
        text += "  }\n";
    }
    text += "}";
    return text;
}

UsageStatsSession::~UsageStatsSession() {
    // Only a period that has begun is closed, and the result of the request is not checked.
    if (began) SendRequest(RequestPrefix() + "&end_session=1");
}

void UsageStatsSession::SetHost(const std::string& url, int32_t newPort) {
    hostUrl = url;
    port = newPort;
    // A URL with neither scheme leaves host and secure as they were; only hostUrl and port change.
    if (StartsWith(url, "http://")) {
        secure = false;
        host = url.substr(7);
    } else if (StartsWith(url, "https://")) {
        secure = true;
        host = url.substr(8);
    }
    const std::string::size_type slash = host.find('/');
    if (slash != std::string::npos) host.erase(slash);
}

void UsageStatsSession::SetMetrics(const std::string& os_, const std::string& osVersion_, const std::string& device_,
                                   const std::string& resolution_, const std::string& carrier_,
                                   const std::string& appVersion_) {
    os = os_;
    osVersion = osVersion_;
    device = device_;
    resolution = resolution_;
    carrier = carrier_;
    appVersion = appVersion_;
}

std::string UsageStatsSession::UrlEncode(const std::string& text) {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble, then low nibble, in lower-case hex: a space (0x20) becomes %20 and a
            // slash becomes %2f.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string UsageStatsSession::MetricsObject() const {
    const std::pair<const char*, const std::string*> metrics[] = {
        {"_os", &os},           {"_os_version", &osVersion}, {"_device", &device},
        {"_resolution", &resolution}, {"_carrier", &carrier},   {"_app_version", &appVersion}};
    std::string entries;
    for (const auto& m : metrics) {
        // Empty metrics are left out. With only os and app version set, the object holds _os, then
        // _app_version, in the array's order.
        if (m.second->empty()) continue;
        if (!entries.empty()) entries += ",\n";
        entries += std::string("\"") + m.first + "\":\"" + UsageStatsJSONEscape(*m.second) + "\"";
    }
    if (entries.empty()) return std::string();
    return "{\n" + entries + "\n}";
}

std::string UsageStatsSession::RequestPrefix() const {
    return "/i?app_key=" + UrlEncode(appKey) + "&device_id=" + UrlEncode(deviceID);
}

std::string UsageStatsSession::BaseURL() const {
    return std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port);
}

bool UsageStatsSession::SendRequest(const std::string& pathAndQuery) {
    v::HttpResponse response;
    // Success needs both a completed call and status 200; any other status counts as failure.
    return v::HttpGet(BaseURL() + pathAndQuery, 0, false, 0, response) && response.status == 200;
}

bool UsageStatsSession::BeginSession() {
    std::string request = RequestPrefix() + "&sdk_version=" + UrlEncode(sdkVersion) + "&begin_session=1";
    const std::string metrics = MetricsObject();
    if (!metrics.empty()) request += "&metrics=" + UrlEncode(metrics);
    if (!SendRequest(request)) return false;
    // The clock starts only after a successful begin, so the first duration request comes at least
    // 30 seconds later.
    lastUpdateTime = UsageStatsClockNowMs();
    return true;
}

bool UsageStatsSession::UpdateSession(UsageStatsEventStore& store) {
    // The id is fetched from the store once and cached; the store creates it on first use.
    if (deviceID.empty()) deviceID = store.GetDeviceID();
    if (!began) {
        // began stays false on failure, so the next pass retries the begin request before any
        // events go out.
        if (!BeginSession()) return false;
        began = true;
    }

    std::string collected;
    std::vector<int32_t> ids;
    // The limit is read on every step, so a change from another thread applies mid-pass. A limit
    // of 0 or less collects nothing, and the pass takes the duration branch.
    for (int32_t position = 0; position < maxEventsPerRequest.load(); ++position) {
        int32_t id = -1;
        std::string event = store.GetEvent(static_cast<std::size_t>(position), id);
        // An id of -1 marks the end of the queue.
        if (id == -1) break;
        ids.push_back(id);
        if (!collected.empty()) collected += ",";
        collected += event;
    }

    if (ids.empty()) {
        const uint64_t now = UsageStatsClockNowMs();
        // Example: with the last success at 1000000 ms and now at 1030001 ms, the difference of
        // 30001 exceeds 30000 and one duration request is sent. At exactly 30000, nothing is sent.
        if (now - lastUpdateTime > 30000u) {
            if (!SendRequest(RequestPrefix() + "&session_duration=30")) return false;
            lastUpdateTime = UsageStatsClockNowMs();
        }
        return true;
    }

    // The events are joined with commas inside brackets into one JSON array, then percent-encoded
    // as a single query value.
    if (!SendRequest(RequestPrefix() + "&events=" + UrlEncode("[" + collected + "]"))) return false;
    lastUpdateTime = UsageStatsClockNowMs();
    // Popping happens only after a successful send; on failure, the same events are sent again on
    // the next pass.
    for (int32_t id : ids) store.PopFront(id);
    return true;
}
