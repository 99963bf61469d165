/*
 * Keeps the browser's list of discovered services, turns the back end's callbacks into queued
 * events, and passes the advertiser's calls straight to its back end. The back end's poll thread
 * calls AddOrUpdateService and RemoveService, which return at once while the browser is stopped
 * and otherwise change the lists under the mutex. Start, Stop and the getters run on the main
 * thread. A removed service is held in removedServices until its cleanup event, notified after
 * ServiceRemoved, erases it.
 */
#include "v/v_ZeroConf.h"

#include "v/native/v_ZeroConf_AVAHI.h"
#include "v/v_App.h"
#include "v/v_Log.h"

#include <Poco/Format.h>

namespace v {

namespace {

EventQueue* ApplicationEventQueue() {
    App* app = App::GetInstance();
    return app ? app->GetEventQueue() : nullptr;
}

} // namespace

// ---- Browser ----

ZeroConfBrowser::ZeroConfBrowser(const std::string& serviceType)
    : serviceType(serviceType), logger(GetLogger("v.ZeroConfBrowser(" + serviceType + ")")) {
    EventQueue* queue = ApplicationEventQueue();
    ServiceAdded.SetEventQueue(queue);
    ServiceUpdated.SetEventQueue(queue);
    ServiceRemoved.SetEventQueue(queue);
    ServiceRemovedCleanup.SetEventQueue(queue);
    ServiceRemovedCleanup.AddHandler(
        EventHandler<ZeroConfBrowser, ZeroConfServiceInfo>(this, &ZeroConfBrowser::OnServiceRemovedCleanup));
    backend = new PdrZeroConfBrowser(*this);
    if (avahiEntryPoints.loaded.load() == 0) LoadAvahiLibrary();
}

// Stop runs first, so the back end is halted before it is deleted.
ZeroConfBrowser::~ZeroConfBrowser() {
    Stop();
    delete backend;
}

void ZeroConfBrowser::Start() {
    if (running.load() == 1) return;
    V_LOG_DEBUG(logger, "Start...");
    // Set before the back end starts, so callbacks that arrive during Start pass the running
    // checks instead of being dropped. They then wait on the mutex held here until Start returns.
    running.store(1);
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    backend->Start();
    V_LOG_DEBUG(logger, "Start... DONE!");
}

void ZeroConfBrowser::Stop() {
    if (running.load() == 0) return;
    V_LOG_DEBUG(logger, "Stop...");
    // Cleared first, so callbacks made during the back end's shutdown return before they touch the
    // lists.
    running.store(0);
    // Without the mutex: the poll thread's callbacks may be waiting for it.
    backend->Stop();
    {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        // Pending removals are dropped as well; their cleanup events later find nothing to erase.
        services.clear();
        removedServices.clear();
    }
    V_LOG_DEBUG(logger, "Stop... DONE!");
}

std::vector<ZeroConfServiceInfo> ZeroConfBrowser::GetServices() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return services;
}

std::size_t ZeroConfBrowser::GetPendingRemovalCount() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return removedServices.size();
}

void ZeroConfBrowser::AddOrUpdateService(const ZeroConfServiceInfo& info) {
    if (running.load() == 0) return;
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    for (ZeroConfServiceInfo& known : services) {
        // An update copies only the addresses and TXT records, because type, name and domain
        // already match.
        if (known.IsSameService(info)) {
            known.addresses = info.addresses;
            known.txtRecords = info.txtRecords;
            ServiceUpdated.Notify(this, known);
            return;
        }
    }
    // The own-instance check applies only to new services, so a service skipped here never enters
    // the list.
    App* app = App::GetInstance();
    auto iid = info.txtRecords.find("IID");
    if (app && iid != info.txtRecords.end() && iid->second == app->GetInstanceID()) {
        V_LOG_DEBUG(logger, "Skipping ZeroConfServiceInfo with own app instance ID!");
        return;
    }
    services.push_back(info);
    ServiceAdded.Notify(this, services.back());
}

void ZeroConfBrowser::RemoveService(const ZeroConfServiceInfo& info) {
    if (running.load() == 0) return;
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    for (auto it = services.begin(); it != services.end(); ++it) {
        if (it->IsSameService(info)) {
            // An unknown service is ignored. A known one moves to removedServices, where
            // GetPendingRemovalCount counts it until its cleanup runs.
            services.erase(it);
            removedServices.push_back(info);
            // The events get this local copy, not the parked element, because the cleanup handler
            // erases that element.
            ZeroConfServiceInfo parked = removedServices.back();
            ServiceRemoved.Notify(this, parked);
            // Notified after ServiceRemoved, so the parked entry is erased only once the removal
            // notice has been delivered.
            ServiceRemovedCleanup.Notify(this, parked);
            return;
        }
    }
}

bool ZeroConfBrowser::OnServiceRemovedCleanup(void*, ZeroConfServiceInfo* info) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // Erases one matching entry only, so a service removed twice stays counted until both of its
    // cleanups have run.
    for (auto it = removedServices.begin(); it != removedServices.end(); ++it) {
        if (it->IsSameService(*info)) {
            removedServices.erase(it);
            break;
        }
    }
    return true;
}

// ---- Advertiser ----

ZeroConfAdvertiser::ZeroConfAdvertiser(const std::string& serviceType, int port, const std::string& serviceName,
                                       const std::string& domain,
                                       const std::unordered_map<std::string, std::string>& txtRecords)
    : serviceType(serviceType), port(port), serviceName(serviceName), domain(domain),
      logger(GetLogger(Poco::format("v.ZeroConfAdvertiser(%s:%d)", serviceType, port))), txtRecords(txtRecords) {
    // An IID given by the caller is kept; without an App the value is empty.
    if (this->txtRecords.find("IID") == this->txtRecords.end()) {
        App* app = App::GetInstance();
        this->txtRecords["IID"] = app ? app->GetInstanceID() : std::string();
    }
    backend = new PdrZeroConfAdvertiser(*this);
}

ZeroConfAdvertiser::~ZeroConfAdvertiser() {
    Stop();
    delete backend;
}

// Start and Stop have no running guard; every call goes to the back end.
void ZeroConfAdvertiser::Start() {
    V_LOG_DEBUG(logger, "Start...");
    backend->Start();
    V_LOG_DEBUG(logger, "Start... DONE!");
}

void ZeroConfAdvertiser::Stop() {
    V_LOG_DEBUG(logger, "Stop...");
    backend->Stop();
    V_LOG_DEBUG(logger, "Stop... DONE!");
}

} // namespace v
