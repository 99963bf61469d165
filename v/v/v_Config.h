#pragma once

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Util/AbstractConfiguration.h>

#include <cstddef>
#include <functional>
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

    // A check of the text that loading gives the key (app.cfg, the command line): text that
    // converts but that accepts refuses is not taken, the key keeps its value, and the log says
    // "The setting <key>=<text> is not <what>; it stays <value>." once per load. Text that does
    // not convert is a fault as for any key (see LoadText). Set changes values unchecked.
    void SetRule(const std::string& key, std::function<bool(const std::string& text)> accepts, const std::string& what);

    // Where properties text could not be used: the first line at fault (from 1) and what was
    // wrong; line 0 when nothing was.
    struct Fault {
        std::size_t line = 0;
        std::string reason;
    };

    // Take over the values of keys the store already holds, converted to the held types. A
    // symbolic link is followed; one that cannot be resolved is logged and read no further.
    // When the file's text could not be used in whole or in part (see LoadText), the next Save
    // to the same path that can replace the file first keeps it as it then is beside it, as
    // "<path>.bad" or the first free one of ".bad.1" to ".bad.9", or else in place of the oldest
    // earlier copy (KeepCopy, v_File.h), and logs the first line at fault and the name used.
    // When no copy can be made, that save and every later one to the path leave the file alone,
    // and the log says so once. Text values that are not UTF-8 are repaired (U+FFFD) and logged.
    void Load(const std::string& path, const AliasMap& aliases);
    void LoadFromString(const std::string& text, const AliasMap& aliases);
    void ApplyConfiguration(const Poco::Util::AbstractConfiguration& config, const AliasMap& aliases);
    // Takes over the values like LoadFromString, without its log lines around, and returns the
    // text's first fault: a zero byte, bytes that are not UTF-8, an entry without a key or
    // without ':' or '=', a value that does not convert to its key's type, or, in text with
    // entries, not one key the store holds.
    Fault LoadText(const std::string& text, const AliasMap& aliases);

    // Writes every held key as "key: value" lines sorted by key. The file is replaced as a
    // whole (ReplaceFile, v_File.h), so an interrupted save leaves the previous file in place. A
    // symbolic link is followed and stays a link; one that cannot be resolved is left alone and
    // nothing is saved. A save that fails logs "Saving Config: FAILED: ..." and no "DONE!".
    void Save(const std::string& path);

private:
    // ApplyConfiguration that adds to failed, when given, the name of each entry whose value did
    // not convert.
    void Apply(const Poco::Util::AbstractConfiguration& config, const AliasMap& aliases,
               std::vector<std::string>* failed);

    std::unordered_map<std::string, Poco::Dynamic::Var> values;
    struct Rule {
        std::function<bool(const std::string&)> accepts;
        std::string what;
    };
    std::unordered_map<std::string, Rule> rules;
    // The file last loaded with a fault, kept by the next save to it.
    std::string faultyPath;
    // A faulty file that could not be kept: no save replaces it.
    std::string unsavedPath;
    Fault fault;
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
