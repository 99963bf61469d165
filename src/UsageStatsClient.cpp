/*
 * Holds the statistics client's settings and device identifier in one process-wide object. Every
 * setter and the identifier lookup take the same Poco mutex. Start only records the key, server
 * and port and marks the client as started; no request is made here.
 */
#include "UsageStatsClient.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Path.h>
#include <Poco/String.h>
#include <Poco/UUIDGenerator.h>

UsageStatsClient& UsageStatsClient::Instance() {
    // The function-local static is initialised once, even when first calls run concurrently, and
    // the object is never deleted.
    static UsageStatsClient* instance = new UsageStatsClient();
    return *instance;
}

void UsageStatsClient::SetStoragePath(const std::string& directory) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    storagePath = directory;
}

void UsageStatsClient::SetMetrics(const std::string& os_, const std::string& osVersion_, const std::string& device_,
                                  const std::string& resolution_, const std::string& carrier_,
                                  const std::string& appVersion_) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    os = os_;
    osVersion = osVersion_;
    device = device_;
    resolution = resolution_;
    carrier = carrier_;
    appVersion = appVersion_;
}

void UsageStatsClient::Start(const std::string& key, const std::string& server_, int port_) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    appKey = key;
    server = server_;
    port = port_;
    started = true;
}

void UsageStatsClient::SetMaxEventsPerRequest(int count) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    maxEventsPerRequest = count;
}

void UsageStatsClient::SetUpdateInterval(int milliseconds) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    updateInterval = milliseconds;
}

std::string UsageStatsClient::GetDeviceID() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // Without a storage directory, the identifier stays empty and nothing is written. A known
    // identifier is returned without touching the file.
    if (!deviceID.empty() || storagePath.empty()) return deviceID;
    const std::string file = Poco::Path(Poco::Path::forDirectory(storagePath), "app.dat").toString();
    try {
        if (Poco::File(file).exists()) {
            Poco::FileInputStream in(file);
            std::string id;
            std::getline(in, id);
            // Surrounding whitespace is trimmed, so a stored line ending in a carriage return
            // still gives the same identifier.
            deviceID = Poco::trim(id);
        }
        if (deviceID.empty()) {
            // A missing file or an empty first line gets a random UUID in text form, written out
            // followed by a newline.
            deviceID = Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
            Poco::FileOutputStream out(file);
            out << deviceID << '\n';
        }
    } catch (const Poco::Exception&) {
    }
    // Poco errors are swallowed. A failed read leaves the identifier empty, so a later call tries
    // again, while a failed write keeps the new UUID for this run only.
    return deviceID;
}
