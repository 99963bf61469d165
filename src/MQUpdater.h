#pragma once

#include "v/v_Event.h"

#include <cstdint>
#include <functional>
#include <string>

namespace v {
class Config;
class Updater;
} // namespace v

// Connects the update checker to the application: the feed address from the settings and the
// update server, the automatic check at start when one is due, the checks the user asks for and
// the time of the last check.
class MQUpdater {
public:
    // The application object's settings, the update server of the build (or the loopback test
    // override) and a new updater.
    MQUpdater();
    // Explicit parts: the settings, the update server ("scheme://host[:port]"; empty: no update
    // check), whether http release-notes links to the loopback host are fetched, the updater
    // (owned) and the clock in whole seconds since 1970 (null: the system clock).
    MQUpdater(v::Config& config, const std::string& server, bool loopbackOverride, v::Updater* updater,
              std::function<uint32_t()> clock = nullptr);
    // Waits for the updater's running checks.
    ~MQUpdater();
    MQUpdater(const MQUpdater&) = delete;
    MQUpdater& operator=(const MQUpdater&) = delete;

    void UpdateURL();
    void Check(bool silent);
    bool OnUpdaterEvent(void* sender, v::VoidEventArg* arg);
    bool IsUpdateAvailable() const;

    // False when the build names no update server: no feed is ever asked for, and a check the
    // user starts shows the dialog's error saying that no update server is set.
    bool IsEnabled() const { return !server.empty(); }
    const std::string& GetURL() const { return feedURL; }
    v::Updater* GetUpdater() const { return updater; }

    v::Event<v::VoidEventArg> event;

private:
    MQUpdater(v::Config& config, const struct MQServerAddress& server);
    void Init(bool loopbackOverride);
    uint32_t Now() const;

    v::Updater* updater = nullptr;
    std::string feedURL;
    v::Config& config;
    std::string server;
    std::function<uint32_t()> clock;
};
