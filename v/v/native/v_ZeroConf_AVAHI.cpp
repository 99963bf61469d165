/*
 * Loads the Avahi client library at run time into one global table of entry points, then uses it
 * for two classes. The browser watches one service type and resolves each service it finds,
 * reporting additions and removals to its owner. The advertiser publishes its owner's service. The
 * table's loaded flag becomes 1 only after every symbol has been found, and each method checks it
 * before any library call. The browser runs the library's poll loop on its own thread, and the
 * library's callbacks run there with the owner passed as userdata. Stop joins that thread before
 * freeing anything the callbacks use.
 */
#include "v/native/v_ZeroConf_AVAHI.h"

#include "v/v_Log.h"

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/SharedLibrary.h>

#include <exception>

namespace v {

// Empty until LoadAvahiLibrary fills it; every use is guarded by AvahiLoaded.
AvahiEntryPoints avahiEntryPoints{};

namespace {

// Tried in order: the second is loaded only if the first fails. SetAvahiLibraryNames replaces
// both.
std::string& LibraryName(int index) {
    static std::string names[2] = {"libavahi-client.so", "libavahi-client.so.3"};
    return names[index];
}

// Stores the address of the named entry point into its slot; a missing name raises.
template <class F>
void Resolve(Poco::SharedLibrary& library, const char* name, F& slot) {
    // Converts the returned symbol address to the function-pointer type of the slot.
    slot = reinterpret_cast<F>(library.getSymbol(name));
}

bool TryLoad(Poco::SharedLibrary& library, const std::string& name) {
    V_LOG_DEBUG(GetFrameworkLogger(), "Trying '" + name + "'...");
    // A load failure is swallowed; isLoaded then gives the result, so the caller can fall back to
    // the next name.
    try {
        library.load(name);
    } catch (const Poco::Exception&) {
    }
    return library.isLoaded();
}

bool AvahiLoaded() { return avahiEntryPoints.loaded.load() == 1; }

// Only called once the library is loaded, because avahi_strerror is read from the table.
std::string ErrorText(int code) {
    const char* text = avahiEntryPoints.avahi_strerror(code);
    return text ? std::string(text) : std::string();
}

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// Frees a TXT key or value handed out by the library.
struct LibraryString {
    char* text = nullptr;
    ~LibraryString() {
        if (text) avahiEntryPoints.avahi_free(text);
    }
};

} // namespace

// Takes effect only for a load that has not happened yet.
void SetAvahiLibraryNames(const std::string& first, const std::string& second) {
    LibraryName(0) = first;
    LibraryName(1) = second;
}

void LoadAvahiLibrary() {
    Poco::Logger& log = GetFrameworkLogger();
    V_LOG_INFO(log, "Loading avahi shared library...");
    // The library object only opens the library; destroying it does not unload it.
    Poco::SharedLibrary library;
    if (!TryLoad(library, LibraryName(0)) && !TryLoad(library, LibraryName(1))) {
        V_LOG_INFO(log, "FAILED!");
        return;
    }
    V_LOG_INFO(log, "SUCCESS!");
    V_LOG_INFO(log, "Loading avahi functions...");
    AvahiEntryPoints& a = avahiEntryPoints;
    // One missing symbol stops resolving here and leaves loaded unset, so the slots already filled
    // are never used.
    try {
        Resolve(library, "avahi_free", a.avahi_free);
        Resolve(library, "avahi_client_new", a.avahi_client_new);
        Resolve(library, "avahi_client_free", a.avahi_client_free);
        Resolve(library, "avahi_client_errno", a.avahi_client_errno);
        Resolve(library, "avahi_entry_group_new", a.avahi_entry_group_new);
        Resolve(library, "avahi_entry_group_is_empty", a.avahi_entry_group_is_empty);
        Resolve(library, "avahi_entry_group_add_service", a.avahi_entry_group_add_service);
        Resolve(library, "avahi_entry_group_add_service_strlst", a.avahi_entry_group_add_service_strlst);
        Resolve(library, "avahi_entry_group_get_client", a.avahi_entry_group_get_client);
        Resolve(library, "avahi_entry_group_commit", a.avahi_entry_group_commit);
        Resolve(library, "avahi_entry_group_reset", a.avahi_entry_group_reset);
        Resolve(library, "avahi_strerror", a.avahi_strerror);
        Resolve(library, "avahi_simple_poll_new", a.avahi_simple_poll_new);
        Resolve(library, "avahi_simple_poll_get", a.avahi_simple_poll_get);
        Resolve(library, "avahi_simple_poll_loop", a.avahi_simple_poll_loop);
        Resolve(library, "avahi_simple_poll_iterate", a.avahi_simple_poll_iterate);
        Resolve(library, "avahi_simple_poll_quit", a.avahi_simple_poll_quit);
        Resolve(library, "avahi_simple_poll_free", a.avahi_simple_poll_free);
        Resolve(library, "avahi_service_browser_new", a.avahi_service_browser_new);
        Resolve(library, "avahi_service_browser_free", a.avahi_service_browser_free);
        Resolve(library, "avahi_service_browser_get_client", a.avahi_service_browser_get_client);
        Resolve(library, "avahi_service_resolver_new", a.avahi_service_resolver_new);
        Resolve(library, "avahi_service_resolver_get_client", a.avahi_service_resolver_get_client);
        Resolve(library, "avahi_service_resolver_free", a.avahi_service_resolver_free);
        Resolve(library, "avahi_address_snprint", a.avahi_address_snprint);
        Resolve(library, "avahi_string_list_new", a.avahi_string_list_new);
        Resolve(library, "avahi_string_list_free", a.avahi_string_list_free);
        Resolve(library, "avahi_string_list_add_pair", a.avahi_string_list_add_pair);
        Resolve(library, "avahi_string_list_get_next", a.avahi_string_list_get_next);
        Resolve(library, "avahi_string_list_get_pair", a.avahi_string_list_get_pair);
    } catch (const Poco::Exception&) {
        V_LOG_INFO(log, "FAILED!");
        return;
    }
    // Set only after all 30 symbols have resolved.
    a.loaded.store(1);
    V_LOG_INFO(log, "Loading avahi shared library... DONE!");
}

// ---- Browser ----

PdrZeroConfBrowser::PdrZeroConfBrowser(ZeroConfBrowser& owner)
    : owner(owner), logger(GetLogger("v.avahi.PdrZeroConfBrowser(" + owner.GetServiceType() + ")")) {}

// Joins only a thread that Stop did not already join and reset.
PdrZeroConfBrowser::~PdrZeroConfBrowser() {
    // The owner stops first; this only makes sure no thread outlives the object.
    if (thread) thread->join();
}

// Does not load the library, so it relies on an earlier load. A failing step logs and returns, and
// Stop frees whatever was made before the failure.
void PdrZeroConfBrowser::Start() {
    V_LOG_DEBUG(logger, "Start...");
    if (!AvahiLoaded()) return;
    AvahiEntryPoints& a = avahiEntryPoints;
    simplePoll = a.avahi_simple_poll_new();
    if (!simplePoll) {
        V_LOG_ERROR(logger, "Failed to create simple poll object.");
        return;
    }
    int error = 0;
    client = a.avahi_client_new(a.avahi_simple_poll_get(simplePoll), static_cast<AvahiClientFlags>(0), nullptr,
                                nullptr, &error);
    if (!client) {
        V_LOG_ERROR(logger, Poco::format("Failed to create client: %s", ErrorText(error)));
        return;
    }
    serviceBrowser = a.avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                 owner.serviceType.c_str(), nullptr,
                                                 static_cast<AvahiLookupFlags>(0), &BrowseCallback, &owner);
    if (!serviceBrowser) {
        V_LOG_ERROR(logger, Poco::format("Failed to create service browser: %s", ErrorText(a.avahi_client_errno(client))));
        return;
    }
    // Started only when the poll object, client and browser all exist, so run never iterates a
    // null poll.
    thread.reset(new Poco::Thread());
    thread->start(*this);
}

void PdrZeroConfBrowser::Stop() {
    V_LOG_DEBUG(logger, "Stop...");
    if (!AvahiLoaded()) return;
    AvahiEntryPoints& a = avahiEntryPoints;
    // The owner's running flag is 0 by now, so the poll thread ends after the iteration it is
    // in. The owner's mutex is not held here: the callbacks of that iteration may wait for it.
    // Nothing is freed before the thread has ended.
    if (thread) {
        thread->join();
        thread.reset();
    }
    // The browser is freed before its client, and the client before the poll object it was made
    // on.
    if (simplePoll) a.avahi_simple_poll_quit(simplePoll);
    if (serviceBrowser) a.avahi_service_browser_free(serviceBrowser);
    // Freeing the client also ends every resolver made on it.
    if (client) a.avahi_client_free(client);
    if (simplePoll) a.avahi_simple_poll_free(simplePoll);
    serviceBrowser = nullptr;
    client = nullptr;
    simplePoll = nullptr;
    V_LOG_DEBUG(logger, "Stop... DONE!");
}

// A timeout of 0 makes each iteration non-blocking, and the 30 ms sleep caps the loop at about 33
// iterations a second. A nonzero result, an error or a quit, ends the loop early.
void PdrZeroConfBrowser::run() {
    AvahiEntryPoints& a = avahiEntryPoints;
    while (owner.running.load() == 1) {
        if (a.avahi_simple_poll_iterate(simplePoll, 0) != 0) break;
        Poco::Thread::sleep(30);
    }
}

// NEW starts a resolver with the same owner, REMOVE reports the service by type, name and domain
// only, and FAILURE is logged at debug level.
void PdrZeroConfBrowser::BrowseCallback(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                                        AvahiBrowserEvent event, const char* name, const char* type,
                                        const char* domain, AvahiLookupResultFlags, void* userdata) {
    // Nothing may be thrown back into the library.
    try {
        AvahiEntryPoints& a = avahiEntryPoints;
        ZeroConfBrowser* owner = static_cast<ZeroConfBrowser*>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW: {
            AvahiClient* client = a.avahi_service_browser_get_client(browser);
            // The resolver lives until the client is freed; it reports every resolution.
            if (!a.avahi_service_resolver_new(client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                              static_cast<AvahiLookupFlags>(0), &ResolveCallback, userdata)) {
                V_LOG_DEBUG(GetFrameworkLogger(), Poco::format("Failed to resolve service '%s': %s", Text(name),
                                                               ErrorText(a.avahi_client_errno(client))));
            }
            break;
        }
        case AVAHI_BROWSER_REMOVE: {
            ZeroConfServiceInfo info;
            info.type = Text(type);
            info.name = Text(name);
            info.domain = Text(domain);
            owner->RemoveService(info);
            break;
        }
        case AVAHI_BROWSER_FAILURE:
            V_LOG_DEBUG(GetFrameworkLogger(),
                        Poco::format("(Browser) %s",
                                     ErrorText(a.avahi_client_errno(a.avahi_service_browser_get_client(browser)))));
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        V_LOG_ERROR(GetFrameworkLogger(), std::string("ZeroConf browse callback: ") + e.what());
    } catch (...) {
    }
}

void PdrZeroConfBrowser::ResolveCallback(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol,
                                         AvahiResolverEvent event, const char* name, const char* type,
                                         const char* domain, const char*, const AvahiAddress* address,
                                         uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags,
                                         void* userdata) {
    // Failed resolutions and other events are ignored without a report.
    if (event != AVAHI_RESOLVER_FOUND) return;
    try {
        AvahiEntryPoints& a = avahiEntryPoints;
        ZeroConfBrowser* owner = static_cast<ZeroConfBrowser*>(userdata);
        // 40 bytes fit the longest IPv6 text form, 39 characters, plus the terminator.
        char text[40] = {0};
        if (address) a.avahi_address_snprint(text, sizeof(text), address);
        ZeroConfServiceInfo info;
        info.type = Text(type);
        info.name = Text(name);
        info.domain = Text(domain);
        // The library writes numeric text; parsing it never asks a name server.
        Poco::Net::IPAddress host;
        if (!Poco::Net::IPAddress::tryParse(text, host)) {
            V_LOG_DEBUG(GetFrameworkLogger(), "ZeroConf: unreadable address of service '" + info.name + "'");
            return;
        }
        info.addresses.push_back(Poco::Net::SocketAddress(host, port));
        // A key without a value, or with an empty one, is stored as an empty string; a repeated
        // key keeps the later entry's value.
        for (AvahiStringList* l = txt; l; l = a.avahi_string_list_get_next(l)) {
            // Declared so that the key is freed before its value.
            LibraryString value;
            LibraryString key;
            size_t size = 0;
            a.avahi_string_list_get_pair(l, &key.text, &value.text, &size);
            if (key.text) info.txtRecords[key.text] = (value.text && size) ? std::string(value.text, size) : std::string();
        }
        owner->AddOrUpdateService(info);
    } catch (const std::exception& e) {
        V_LOG_ERROR(GetFrameworkLogger(), std::string("ZeroConf resolve callback: ") + e.what());
    } catch (...) {
    }
}

// ---- Advertiser ----

PdrZeroConfAdvertiser::PdrZeroConfAdvertiser(ZeroConfAdvertiser& owner)
    : owner(owner),
      logger(GetLogger(Poco::format("v.avahi.PdrZeroConfAdvertiser(%s:%d)", owner.GetServiceType(), owner.GetPort()))) {
    // The first advertiser loads the library, and a failed load leaves loaded unset at 1, so
    // AvahiLoaded stays false.
    if (avahiEntryPoints.loaded.load() == 0) LoadAvahiLibrary();
    if (!AvahiLoaded()) return;
    AvahiEntryPoints& a = avahiEntryPoints;
    simplePoll = a.avahi_simple_poll_new();
    if (!simplePoll) {
        V_LOG_ERROR(logger, "Failed to create simple poll object.");
        return;
    }
    int error = 0;
    client = a.avahi_client_new(a.avahi_simple_poll_get(simplePoll), static_cast<AvahiClientFlags>(0), nullptr,
                                nullptr, &error);
    if (!client) {
        V_LOG_ERROR(logger, Poco::format("Failed to create client: %s", ErrorText(error)));
        return;
    }
    // No state callback is given, so the group's state is never reported.
    entryGroup = a.avahi_entry_group_new(client, nullptr, nullptr);
    if (!entryGroup) {
        V_LOG_ERROR(logger, Poco::format("avahi_entry_group_new() failed: %s", ErrorText(a.avahi_client_errno(client))));
    }
}

// Only the client and poll object are freed; the entry group goes with the client.
PdrZeroConfAdvertiser::~PdrZeroConfAdvertiser() {
    if (!AvahiLoaded()) return;
    AvahiEntryPoints& a = avahiEntryPoints;
    // The entry group goes with its client.
    if (client) a.avahi_client_free(client);
    if (simplePoll) a.avahi_simple_poll_free(simplePoll);
}

void PdrZeroConfAdvertiser::Start() {
    V_LOG_DEBUG(logger, "Start...");
    // Needs everything the constructor made; any failure there makes this a no-op.
    if (!AvahiLoaded() || !client || !entryGroup) return;
    AvahiEntryPoints& a = avahiEntryPoints;
    const std::unordered_map<std::string, std::string>& records = owner.GetTxtRecords();
    AvahiStringList* list = nullptr;
    // Each call returns the new head of the list; with no records the list stays null.
    for (const auto& record : records) list = a.avahi_string_list_add_pair(list, record.first.c_str(), record.second.c_str());

    // An empty service name falls back to the host's node name.
    const std::string base = owner.GetServiceName().empty() ? Poco::Environment::nodeName() : owner.GetServiceName();
    // An empty domain passes null, leaving the choice of domain to the library.
    const char* domain = owner.GetDomain().empty() ? nullptr : owner.GetDomain().c_str();
    const uint16_t port = static_cast<uint16_t>(owner.GetPort());
    int counter = 1;
    std::string name = base;
    int result = 0;
    // Retries on a name collision with a numbered suffix: if "studio" collides, the next try is
    // "studio-1", then "studio-2". The name is advanced after each attempt, even one that
    // succeeds.
    do {
        result = a.avahi_entry_group_add_service_strlst(entryGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                        static_cast<AvahiPublishFlags>(0), name.c_str(),
                                                        owner.GetServiceType().c_str(), domain, nullptr, port, list);
        name = Poco::format("%s-%?d", base, counter);
        ++counter;
    } while (result == AVAHI_ERR_COLLISION);

    // Freed only when records were added, since an empty record set leaves the list null.
    if (!records.empty()) a.avahi_string_list_free(list);
    // Negative results are Avahi error codes.
    if (result < 0) {
        V_LOG_ERROR(logger, Poco::format("Failed to add service: %s", ErrorText(result)));
        return;
    }
    result = a.avahi_entry_group_commit(entryGroup);
    if (result < 0) {
        V_LOG_ERROR(logger, Poco::format("Failed to commit entry group: %s\n", ErrorText(result)));
        return;
    }
    V_LOG_DEBUG(logger, "Start... DONE!");
}

// Resetting withdraws the published service but keeps the group and client, so Start can publish
// again.
void PdrZeroConfAdvertiser::Stop() {
    V_LOG_DEBUG(logger, "Stop...");
    if (!AvahiLoaded() || !client) return;
    if (entryGroup) avahiEntryPoints.avahi_entry_group_reset(entryGroup);
    V_LOG_DEBUG(logger, "Stop... DONE!");
}

} // namespace v
