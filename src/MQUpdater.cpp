/*
 * Wraps the framework updater. It builds the appcast feed URL from the server address and the beta
 * setting, hands it to the updater, and re-sends the updater's event as its own. It also records
 * each check's time in "general.update.last". Each constructor runs Init once, and Init may start
 * a silent check when the stored interval has passed.
 */
#include "MQUpdater.h"

#include "MQServers.h"

#include "v/v_App.h"
#include "v/v_Config.h"
#include "v/v_Log.h"
#include "v/v_Updater.h"

#include <Poco/Format.h>
#include <Poco/Timestamp.h>

// Delegates through the private overload so the server text and the loopback flag come from one
// MQGetUpdateServer call.
MQUpdater::MQUpdater() : MQUpdater(v::App::GetInstance()->GetConfig(), MQGetUpdateServer()) {}

MQUpdater::MQUpdater(v::Config& config_, const MQServerAddress& address)
    : updater(new v::Updater()), config(config_), server(address.address) {
    Init(address.loopbackOverride);
}

MQUpdater::MQUpdater(v::Config& config_, const std::string& server_, bool loopbackOverride, v::Updater* updater_,
                     std::function<uint32_t()> clock_)
    : updater(updater_), config(config_), server(server_), clock(std::move(clock_)) {
    Init(loopbackOverride);
}

MQUpdater::~MQUpdater() { delete updater; }

void MQUpdater::Init(bool loopbackOverride) {
    event.SetEnabled(true);
    UpdateURL();
    // The feed URL is computed before it is handed over, and the loopback flag is set before any
    // check can start.
    updater->SetLoopbackHTTPAllowed(loopbackOverride);
    updater->SetURL(feedURL);
    updater->event.AddHandler(v::EventHandler<MQUpdater, v::VoidEventArg>(this, &MQUpdater::OnUpdaterEvent));
    if (!IsEnabled()) {
        V_LOG_INFO(v::GetFrameworkLogger(), "Update check is off: no update server is set.");
        return;
    }
    if (!config.Get<bool>("general.update", false)) return;
    const uint32_t interval = config.Get<unsigned int>("general.update.interval", 0u);
    const uint32_t last = config.Get<unsigned int>("general.update.last", 0u);
    // Unsigned arithmetic: now 1000, last 400 and interval 500 give 600 > 500, so a check runs; a
    // last time ahead of the clock wraps to a large difference and also checks.
    if (static_cast<uint32_t>(Now() - last) > interval) Check(true);
}

uint32_t MQUpdater::Now() const {
    if (clock) return clock();
    return static_cast<uint32_t>(Poco::Timestamp().epochMicroseconds() / 1000000);
}

void MQUpdater::UpdateURL() {
    if (server.empty()) {
        feedURL.clear();
        return;
    }
    std::string base = server;
    while (!base.empty() && base.back() == '/') base.pop_back();
    feedURL = base + "/moniquor/appcast/linux/";
    if (config.Get<bool>("general.update.beta", false)) feedURL += "beta";
    V_LOG_DEBUG(v::GetFrameworkLogger(), Poco::format("MQUpdater: URL is '%s'", feedURL));
}

void MQUpdater::Check(bool silent) {
    if (!IsEnabled()) {
        // Nothing to ask for; a check the user asked for shows the dialog saying so.
        if (!silent) {
            updater->SetURL(std::string());
            updater->Check(false);
        }
        return;
    }
    // Rebuilt on every check, so a change to the beta setting applies without a restart.
    UpdateURL();
    updater->SetURL(feedURL);
    updater->Check(silent);
    // Stored as soon as the check is started, whatever its outcome.
    config.Set<unsigned int>("general.update.last", Now());
}

bool MQUpdater::OnUpdaterEvent(void*, v::VoidEventArg*) {
    event.Notify(this, v::VoidEventArg());
    return true;
}

bool MQUpdater::IsUpdateAvailable() const { return updater->updateFound.load() != 0; }
