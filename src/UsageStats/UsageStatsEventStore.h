#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

// Events waiting to be sent, oldest first, and the device identifier kept in "app.dat".
class UsageStatsEventStore {
public:
    UsageStatsEventStore() = default;
    ~UsageStatsEventStore() = default;
    UsageStatsEventStore(const UsageStatsEventStore&) = delete;
    UsageStatsEventStore& operator=(const UsageStatsEventStore&) = delete;

    // The directory of "app.dat", ending in a separator. Set before the store is shared.
    void SetStoragePath(const std::string& path) { storagePath = path; }

    // Reads the identifier from "app.dat", or makes one and writes it there, when still empty.
    bool EnsureDeviceID();
    // 40 lower-case hexadecimal digits from the C library's generator, seeded with the clock.
    static std::string CreateDeviceID();
    std::string GetDeviceID();

    uint32_t Count();
    bool AddEvent(const std::string& event);
    // The entry at the position (0 is the oldest); an empty text and id -1 when there is none.
    std::string GetEvent(std::size_t position, int32_t& id);
    // Removes the oldest entry.
    void PopFront(int32_t id);

    bool RecordEvent(const std::string& key, int32_t count);
    bool RecordEvent(const std::string& key, int32_t count, double sum);
    bool RecordEvent(const std::string& key, const std::map<std::string, std::string>& segmentation, int32_t count);
    bool RecordEvent(const std::string& key, const std::map<std::string, std::string>& segmentation, int32_t count,
                     double sum);

private:
    struct Entry {
        int32_t id;
        std::string event;
    };

    std::string storagePath;
    std::deque<Entry> queue;
    int32_t nextID = 0;
    std::string deviceID;
    std::mutex mutex;
};
