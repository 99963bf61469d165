#include "v/v_Config.h"

#include "v/v_File.h"
#include "v/v_Log.h"
#include "v/v_Notification.h"

#include <Poco/AutoPtr.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <algorithm>
#include <sstream>

namespace v {

namespace {

// The exception's full text: its kind, and for the file errors the path and the reason.
std::string Describe(const std::exception& e) {
    if (const auto* poco = dynamic_cast<const Poco::Exception*>(&e)) return poco->displayText();
    return e.what();
}

} // namespace

Config::Config() : logger(GetLogger("v.Config")) {}

std::vector<std::string> Config::GetKeys() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    std::vector<std::string> keys;
    keys.reserve(values.size());
    for (const auto& entry : values) keys.push_back(entry.first);
    return keys;
}

bool Config::Has(const std::string& key) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return values.find(key) != values.end();
}

void Config::Remove(const std::string& key) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    values.erase(key);
}

void Config::AddObserver(NotificationQueue* queue) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    observers.push_back(queue);
}

void Config::RemoveObserver(NotificationQueue* queue) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    auto it = std::find(observers.begin(), observers.end(), queue);
    if (it != observers.end()) observers.erase(it);
}

void Config::SetNotificationsEnabled(bool enabled) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    notificationsEnabled = enabled;
}

bool Config::GetNotificationsEnabled() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return notificationsEnabled;
}

void Config::NotifyObservers(const std::string& key) {
    for (NotificationQueue* queue : observers) queue->Post(new ConfigNotification(key));
}

void Config::Load(const std::string& path, const AliasMap& aliases) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    V_LOG_NOTICE(logger, Poco::format("Loading Config: '%s'...", path));
    if (!path.empty() && !Poco::File(path).exists()) {
        V_LOG_NOTICE(logger, "File does not exist... bailing!");
        return;
    }
    try {
        // Read first and parse the text: the parser reads a stream until its end and never gets
        // there on a stream that fails (a directory, for one).
        std::istringstream in(ReadFile(path));
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config =
            new Poco::Util::PropertyFileConfiguration(in);
        ApplyConfiguration(*config, aliases);
    } catch (const std::exception& e) {
        V_LOG_ERROR(logger, Poco::format("Loading Config: FAILED: '%s'", Describe(e)));
    }
    V_LOG_NOTICE(logger, "Loading Config: DONE!");
}

void Config::LoadFromString(const std::string& text, const AliasMap& aliases) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    V_LOG_NOTICE(logger, "Loading Config from string: ...");
    try {
        std::istringstream in(text);
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config =
            new Poco::Util::PropertyFileConfiguration(in);
        ApplyConfiguration(*config, aliases);
    } catch (const std::exception& e) {
        V_LOG_ERROR(logger, Poco::format("Loading Config: FAILED: '%s'", Describe(e)));
    }
    V_LOG_NOTICE(logger, "Loading Config from string: DONE!");
}

void Config::ApplyConfiguration(const Poco::Util::AbstractConfiguration& config,
                                const AliasMap& aliases) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    for (auto& entry : values) {
        const std::string& key = entry.first;
        Poco::Dynamic::Var& held = entry.second;
        std::string name = key;
        if (!config.hasProperty(name)) {
            auto alias = aliases.find(key);
            if (alias != aliases.end()) name = alias->second;
        }
        if (!config.hasProperty(name) || held.isEmpty()) continue;

        try {
            if (held.isBoolean()) {
                const bool value = config.getBool(name);
                if (held.convert<bool>() == value) continue;
                held = value;
            } else if (held.isString()) {
                const std::string value = config.getRawString(name);
                if (held.convert<std::string>() == value) continue;
                held = value;
            } else if (held.isInteger() && held.isSigned()) {
                const int value = config.getInt(name);
                if (held.convert<int>() == value) continue;
                held = value;
            } else if (held.isInteger()) {
                const unsigned int value = config.getUInt(name);
                if (held.convert<unsigned int>() == value) continue;
                held = value;
            } else if (held.isNumeric()) {
                const double value = config.getDouble(name);
                if (held.convert<double>() == value) continue;
                held = value;
            } else {
                continue;
            }
        } catch (const Poco::Exception& e) {
            V_LOG_ERROR(logger, Poco::format("Processing Config: FAILED: '%s': %s", name, e.displayText()));
            continue;
        } catch (const std::exception& e) {
            V_LOG_ERROR(logger, Poco::format("Processing Config: FAILED: '%s': %s", name, std::string(e.what())));
            continue;
        }
        if (notificationsEnabled) NotifyObservers(key);
    }
}

void Config::Save(const std::string& path) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    V_LOG_NOTICE(logger, Poco::format("Saving Config: '%s'...", path));
    try {
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config =
            new Poco::Util::PropertyFileConfiguration();
        // An existing target must be a regular file this process may read (and, for the
        // replacement below, write in place); reading it first reports an unreadable one before
        // anything is written.
        if (path.empty()) throw Poco::FileNotFoundException("empty path");
        if (Poco::File(path).exists()) {
            std::istringstream in(ReadFile(path));
            config->load(in);
        }
        config->clear();
        for (const auto& entry : values) {
            const Poco::Dynamic::Var& value = entry.second;
            if (value.isEmpty()) continue;
            if (value.isBoolean()) {
                config->setBool(entry.first, value.convert<bool>());
            } else if (value.isString()) {
                config->setString(entry.first, value.convert<std::string>());
            } else if (value.isInteger() && value.isSigned()) {
                config->setInt64(entry.first, value.convert<Poco::Int64>());
            } else if (value.isInteger()) {
                config->setUInt64(entry.first, value.convert<Poco::UInt64>());
            } else if (value.isNumeric()) {
                config->setDouble(entry.first, value.convert<double>());
            }
        }
        std::ostringstream out;
        config->save(out);
        ReplaceFile(out.str(), path);
    } catch (const std::exception& e) {
        V_LOG_ERROR(logger, Poco::format("Saving Config: FAILED: '%s'", Describe(e)));
    }
    V_LOG_NOTICE(logger, "Saving Config: DONE!");
}

} // namespace v
