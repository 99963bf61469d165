#pragma once

#include "v/v_Event.h"

#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Net/SocketAddress.h>

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

class PdrZeroConfBrowser;
class PdrZeroConfAdvertiser;

// One DNS-SD service. Names and TXT records are kept exactly as the network sent them.
struct ZeroConfServiceInfo {
    std::string type;
    std::string name;
    std::string domain;
    // Each address of the service together with its port.
    std::vector<Poco::Net::SocketAddress> addresses;
    std::unordered_map<std::string, std::string> txtRecords;

    // The same service: type, name and domain equal byte for byte.
    bool IsSameService(const ZeroConfServiceInfo& other) const {
        return type == other.type && name == other.name && domain == other.domain;
    }
};

// Watches the local network for the services of one type. The events are bound to the
// application's event queue, so their handlers run on the main thread; each gets a copy of the
// service concerned. Services carrying the TXT record "IID" with this application's instance
// identifier are skipped.
class ZeroConfBrowser {
public:
    explicit ZeroConfBrowser(const std::string& serviceType);
    ~ZeroConfBrowser();

    ZeroConfBrowser(const ZeroConfBrowser&) = delete;
    ZeroConfBrowser& operator=(const ZeroConfBrowser&) = delete;

    // Main thread. Start in the running state and Stop in the stopped state do nothing.
    void Start();
    void Stop();

    bool IsRunning() const { return running.load() != 0; }
    const std::string& GetServiceType() const { return serviceType; }

    // A copy of the known services, in the order of their discovery, taken under the mutex.
    std::vector<ZeroConfServiceInfo> GetServices();
    // The number of removal notices whose delivery is still to come.
    std::size_t GetPendingRemovalCount();

    // Called by the back end on its poll thread.
    void AddOrUpdateService(const ZeroConfServiceInfo& info);
    void RemoveService(const ZeroConfServiceInfo& info);

    Event<ZeroConfServiceInfo> ServiceAdded;
    Event<ZeroConfServiceInfo> ServiceUpdated;
    Event<ZeroConfServiceInfo> ServiceRemoved;

private:
    friend class PdrZeroConfBrowser;

    bool OnServiceRemovedCleanup(void* sender, ZeroConfServiceInfo* info);

    std::string serviceType;
    std::vector<ZeroConfServiceInfo> services;
    std::atomic<int> running{0};
    Poco::Mutex mutex;
    Poco::Logger& logger;
    std::vector<ZeroConfServiceInfo> removedServices;
    Event<ZeroConfServiceInfo> ServiceRemovedCleanup;
    PdrZeroConfBrowser* backend = nullptr;
};

// Registers one service with the system's mDNS service. Every registered service carries the
// TXT record "IID" with this application's instance identifier. No thread: everything happens
// within the calls, on the caller's thread.
class ZeroConfAdvertiser {
public:
    // An empty name stands for the host's node name, an empty domain for the default domain.
    ZeroConfAdvertiser(const std::string& serviceType, int port, const std::string& serviceName,
                       const std::string& domain, const std::unordered_map<std::string, std::string>& txtRecords);
    ~ZeroConfAdvertiser();

    ZeroConfAdvertiser(const ZeroConfAdvertiser&) = delete;
    ZeroConfAdvertiser& operator=(const ZeroConfAdvertiser&) = delete;

    // Registers the service; a name already taken is tried again with "-1", "-2", ... appended.
    void Start();
    // Withdraws the registration; a later Start registers again.
    void Stop();

    const std::string& GetServiceType() const { return serviceType; }
    int GetPort() const { return port; }
    const std::string& GetServiceName() const { return serviceName; }
    const std::string& GetDomain() const { return domain; }
    const std::unordered_map<std::string, std::string>& GetTxtRecords() const { return txtRecords; }

private:
    std::string serviceType;
    int port;
    std::string serviceName;
    std::string domain;
    Poco::Logger& logger;
    std::unordered_map<std::string, std::string> txtRecords;
    PdrZeroConfAdvertiser* backend = nullptr;
};

} // namespace v
