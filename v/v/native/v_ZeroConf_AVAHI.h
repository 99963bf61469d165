#pragma once

// The Avahi back end of the ZeroConf classes. The client library is not linked: it is opened at
// run time and reached through one table of entry points; only its headers are used here.

#include "v/v_ZeroConf.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/strlst.h>

#include <Poco/Logger.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <atomic>
#include <memory>
#include <string>

namespace v {

// The process-wide table of the client library's entry points. All null and not loaded until
// LoadAvahiLibrary has resolved every one of them; never unloaded.
struct AvahiEntryPoints {
    decltype(&::avahi_free) avahi_free;
    decltype(&::avahi_client_new) avahi_client_new;
    decltype(&::avahi_client_free) avahi_client_free;
    decltype(&::avahi_client_errno) avahi_client_errno;
    decltype(&::avahi_entry_group_new) avahi_entry_group_new;
    decltype(&::avahi_entry_group_is_empty) avahi_entry_group_is_empty;
    decltype(&::avahi_entry_group_add_service) avahi_entry_group_add_service;
    decltype(&::avahi_entry_group_add_service_strlst) avahi_entry_group_add_service_strlst;
    decltype(&::avahi_entry_group_get_client) avahi_entry_group_get_client;
    decltype(&::avahi_entry_group_commit) avahi_entry_group_commit;
    decltype(&::avahi_entry_group_reset) avahi_entry_group_reset;
    decltype(&::avahi_strerror) avahi_strerror;
    decltype(&::avahi_simple_poll_new) avahi_simple_poll_new;
    decltype(&::avahi_simple_poll_get) avahi_simple_poll_get;
    decltype(&::avahi_simple_poll_loop) avahi_simple_poll_loop;
    decltype(&::avahi_simple_poll_iterate) avahi_simple_poll_iterate;
    decltype(&::avahi_simple_poll_quit) avahi_simple_poll_quit;
    decltype(&::avahi_simple_poll_free) avahi_simple_poll_free;
    decltype(&::avahi_service_browser_new) avahi_service_browser_new;
    decltype(&::avahi_service_browser_free) avahi_service_browser_free;
    decltype(&::avahi_service_browser_get_client) avahi_service_browser_get_client;
    decltype(&::avahi_service_resolver_new) avahi_service_resolver_new;
    decltype(&::avahi_service_resolver_get_client) avahi_service_resolver_get_client;
    decltype(&::avahi_service_resolver_free) avahi_service_resolver_free;
    decltype(&::avahi_address_snprint) avahi_address_snprint;
    decltype(&::avahi_string_list_new) avahi_string_list_new;
    decltype(&::avahi_string_list_free) avahi_string_list_free;
    decltype(&::avahi_string_list_add_pair) avahi_string_list_add_pair;
    decltype(&::avahi_string_list_get_next) avahi_string_list_get_next;
    decltype(&::avahi_string_list_get_pair) avahi_string_list_get_pair;

    // 1 once every entry point above was resolved.
    std::atomic<int> loaded;
};

extern AvahiEntryPoints avahiEntryPoints;

// Opens the client library and resolves the table, or logs why it could not. Main thread.
void LoadAvahiLibrary();

// The two file names tried by LoadAvahiLibrary, in order. Tests point them elsewhere.
void SetAvahiLibraryNames(const std::string& first, const std::string& second);

// The browser's back end: the Avahi objects and the thread that polls them.
class PdrZeroConfBrowser : public Poco::Runnable {
public:
    explicit PdrZeroConfBrowser(ZeroConfBrowser& owner);
    ~PdrZeroConfBrowser() override;

    PdrZeroConfBrowser(const PdrZeroConfBrowser&) = delete;
    PdrZeroConfBrowser& operator=(const PdrZeroConfBrowser&) = delete;

    // Start runs with the owner's mutex held; Stop must not hold it (the callbacks take it).
    void Start();
    void Stop();

    // The poll thread.
    void run() override;

    static void BrowseCallback(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                               AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                               AvahiLookupResultFlags flags, void* userdata);
    static void ResolveCallback(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                                AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                                const char* hostName, const AvahiAddress* address, uint16_t port,
                                AvahiStringList* txt, AvahiLookupResultFlags flags, void* userdata);

private:
    ZeroConfBrowser& owner;
    std::unique_ptr<Poco::Thread> thread;
    Poco::Logger& logger;
    AvahiClient* client = nullptr;
    AvahiSimplePoll* simplePoll = nullptr;
    AvahiServiceBrowser* serviceBrowser = nullptr;
};

// The advertiser's back end: a client and an entry group on a poll object that is never run.
class PdrZeroConfAdvertiser {
public:
    explicit PdrZeroConfAdvertiser(ZeroConfAdvertiser& owner);
    // Frees the client (and with it the entry group) and the poll object.
    ~PdrZeroConfAdvertiser();

    PdrZeroConfAdvertiser(const PdrZeroConfAdvertiser&) = delete;
    PdrZeroConfAdvertiser& operator=(const PdrZeroConfAdvertiser&) = delete;

    void Start();
    void Stop();

private:
    ZeroConfAdvertiser& owner;
    Poco::Logger& logger;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* entryGroup = nullptr;
    AvahiSimplePoll* simplePoll = nullptr;
};

} // namespace v
