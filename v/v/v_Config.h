#pragma once

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Util/AbstractConfiguration.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace v {

class NotificationQueue;

// The program's settings: a thread-safe map from key to typed value, with change notifications
// to observer queues and loading and saving in the properties-file format. Changes are made
// on the main thread (notifications are posted with the store's mutex held).
class Config {
public:
    using AliasMap = std::unordered_map<std::string, std::string>;

    Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // The held value converted to T, or the default when the key is absent.
    template <typename T>
    T Get(const std::string& key, const T& defaultValue);
    std::string Get(const std::string& key, const char* defaultValue) {
        return Get<std::string>(key, defaultValue);
    }

    // Stores the value unless the held value, converted to T, equals it; a change posts a
    // ConfigNotification to every observer while notifications are enabled.
    template <typename T>
    void Set(const std::string& key, const T& value);
    void Set(const std::string& key, const char* value) { Set<std::string>(key, value); }

    bool Has(const std::string& key);
    // Every held key, in the store's own order.
    std::vector<std::string> GetKeys();
    void Remove(const std::string& key);

    // The queues are not owned. A queue added twice gets every notification twice.
    void AddObserver(NotificationQueue* queue);
    void RemoveObserver(NotificationQueue* queue);

    void SetNotificationsEnabled(bool enabled);
    bool GetNotificationsEnabled();

    // Posts one ConfigNotification for the key to each observer, whatever the switch says.
    void NotifyObservers(const std::string& key);

    // Take over the values of keys the store already holds, converted to the held types.
    void Load(const std::string& path, const AliasMap& aliases);
    void LoadFromString(const std::string& text, const AliasMap& aliases);
    void ApplyConfiguration(const Poco::Util::AbstractConfiguration& config, const AliasMap& aliases);

    // Writes every held key as "key: value" lines sorted by key. The file is replaced as a
    // whole, so an interrupted save leaves the previous file in place.
    void Save(const std::string& path);

private:
    std::unordered_map<std::string, Poco::Dynamic::Var> values;
    std::vector<NotificationQueue*> observers;
    bool notificationsEnabled = true;
    Poco::Mutex mutex;
    Poco::Logger& logger;
};

template <typename T>
T Config::Get(const std::string& key, const T& defaultValue) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    if (it->second.isEmpty()) throw Poco::InvalidAccessException("Can not convert empty value.");
    return it->second.template convert<T>();
}

template <typename T>
void Config::Set(const std::string& key, const T& value) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    auto it = values.find(key);
    if (it != values.end() && !it->second.isEmpty()) {
        // A held value that does not convert (out of range, not a number) differs.
        bool equal = false;
        try {
            equal = it->second.template convert<T>() == value;
        } catch (const Poco::Exception&) {
        }
        if (equal) return;
    }
    values[key] = Poco::Dynamic::Var(value);
    if (notificationsEnabled) NotifyObservers(key);
}

} // namespace v
