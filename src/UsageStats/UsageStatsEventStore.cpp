/*
 * Keeps the formatted events waiting to be sent, together with the device identifier, behind one
 * mutex. Each queue access and the identifier getter first make sure the identifier is loaded from
 * app.dat or written there. The storage path should therefore be set before the first such call,
 * or app.dat is looked up relative to the working directory. Recording formats the event as JSON
 * text and appends it with a rising id. The session reads entries by position and pops them from
 * the front once they have been sent.
 */
#include "UsageStatsEventStore.h"

#include "UsageStatsSession.h"

#include "v/v_File.h"

#include <cstdio>
#include <cstdlib>

bool UsageStatsEventStore::EnsureDeviceID() {
    std::lock_guard<std::mutex> lock(mutex);
    // Once set, the identifier is never read from disk again.
    if (!deviceID.empty()) return true;
    const std::string path = storagePath + "app.dat";
    std::string line;
    try {
        const std::string text = v::ReadFile(path);
        // Only the first line counts; a file without a newline is taken whole.
        line = text.substr(0, text.find('\n'));
    } catch (const std::exception&) {
        // Missing or not a readable file: a new identifier.
    }
    if (line.empty()) {
        line = CreateDeviceID();
        try {
            v::ReplaceFile(line + "\n", path);
        } catch (const std::exception&) {
            // Kept for this run only.
        }
    }
    deviceID = line;
    // Always true: a failed read or write still leaves a usable identifier in memory.
    return true;
}

std::string UsageStatsEventStore::CreateDeviceID() {
    // Seeds with the low 32 bits of the millisecond clock, reseeding the shared C generator on
    // each call.
    srand(static_cast<unsigned>(UsageStatsClockNowMs() & 0xffffffffu));
    std::string id;
    char buffer[16];
    for (int i = 0; i < 5; ++i) {
        // Each rand() value is printed as exactly eight zero-padded hex digits, so five rounds
        // give 40 digits.
        std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(rand()));
        id += buffer;
    }
    return id;
}

std::string UsageStatsEventStore::GetDeviceID() {
    // EnsureDeviceID takes the mutex itself, and std::mutex is not recursive, so the call must
    // come before this lock and not under it.
    EnsureDeviceID();
    std::lock_guard<std::mutex> lock(mutex);
    return deviceID;
}

uint32_t UsageStatsEventStore::Count() {
    EnsureDeviceID();
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<uint32_t>(queue.size());
}

bool UsageStatsEventStore::AddEvent(const std::string& event) {
    EnsureDeviceID();
    std::lock_guard<std::mutex> lock(mutex);
    // Ids start at 0 and grow by one per event.
    queue.push_back(Entry{nextID++, event});
    return true;
}

std::string UsageStatsEventStore::GetEvent(std::size_t position, int32_t& id) {
    EnsureDeviceID();
    std::lock_guard<std::mutex> lock(mutex);
    if (position >= queue.size()) {
        id = -1;
        return std::string();
    }
    id = queue[position].id;
    return queue[position].event;
}

// The id is ignored and the oldest entry goes. This matches the session, which collects from
// position 0 and pops once per sent id, while new events only join at the back.
void UsageStatsEventStore::PopFront(int32_t) {
    EnsureDeviceID();
    std::lock_guard<std::mutex> lock(mutex);
    if (!queue.empty()) queue.pop_front();
}

bool UsageStatsEventStore::RecordEvent(const std::string& key, int32_t count) {
    return AddEvent(UsageStatsEventObject(UsageStatsClockNowMs(), key, count, nullptr, nullptr));
}

bool UsageStatsEventStore::RecordEvent(const std::string& key, int32_t count, double sum) {
    return AddEvent(UsageStatsEventObject(UsageStatsClockNowMs(), key, count, &sum, nullptr));
}

bool UsageStatsEventStore::RecordEvent(const std::string& key, const std::map<std::string, std::string>& segmentation,
                                       int32_t count) {
    return AddEvent(UsageStatsEventObject(UsageStatsClockNowMs(), key, count, nullptr, &segmentation));
}

bool UsageStatsEventStore::RecordEvent(const std::string& key, const std::map<std::string, std::string>& segmentation,
                                       int32_t count, double sum) {
    return AddEvent(UsageStatsEventObject(UsageStatsClockNowMs(), key, count, &sum, &segmentation));
}
