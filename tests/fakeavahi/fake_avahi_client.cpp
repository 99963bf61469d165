// A stand-in for the Avahi client library with the same entry points, for tests. It talks to no
// daemon: it records every call, and the test scripts what the "network" reports through the
// mqfake_* functions; browse and resolve results reach their callbacks inside
// avahi_simple_poll_iterate, on the thread that iterates. Built without the resolver entry
// points (MQFAKE_NO_RESOLVER) it stands for a library that lacks some names.
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/strlst.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// avahi_simple_poll_get hands out a pointer to api, and avahi_client_new casts that pointer back
// to the whole object, which works only while api is the first member. Once quit is set, every
// later iterate returns 1 without running queued actions.
struct AvahiSimplePoll {
    AvahiPoll api;
    bool quit = false;
};
struct AvahiEntryGroup;
// Entry groups made for this client are owned by it and deleted in avahi_client_free.
struct AvahiClient {
    AvahiSimplePoll* poll;
    std::vector<AvahiEntryGroup*> groups;
};
// Only one browser is tracked at a time: a new one replaces the global pointer, and freeing
// another leaves it alone.
struct AvahiServiceBrowser {
    AvahiClient* client;
    AvahiServiceBrowserCallback callback;
    void* userdata;
    std::string type;
};
// ended is set when the owning client is freed; a result queued for an ended resolver is recorded
// as an error instead of reaching its callback.
struct AvahiServiceResolver {
    AvahiClient* client;
    AvahiServiceResolverCallback callback;
    void* userdata;
    AvahiIfIndex interface;
    AvahiProtocol protocol;
    std::string name, type, domain;
    bool ended = false;
};
struct AvahiEntryGroup {
    AvahiClient* client;
};

namespace {

// Recursive because some paths lock it again while holding it: avahi_service_resolver_new calls
// mqfake_resolve under the lock, and Record locks it even when the caller already holds it.
std::recursive_mutex mutex;
// Each entry point appends one text line here, so tests can compare the exact sequence of calls.
std::vector<std::string> calls;
// Written by mqfake_set; a key that was never set reads as 0, so every failure switch is off until
// a test turns it on.
std::map<std::string, int> settings;
// Names for which entry_group_add_service_strlst reports a collision.
std::set<std::string> takenNames;
// Work for the next avahi_simple_poll_iterate to run; filled by mqfake_browse and mqfake_resolve.
std::deque<std::function<void()>> actions;
AvahiServiceBrowser* browser = nullptr;
// Ended resolvers are kept (never destroyed) so that a result for one of them is caught.
std::vector<AvahiServiceResolver*>& resolvers = *new std::vector<AvahiServiceResolver*>();
// Counts every call to iterate, including those that return early.
int iterations = 0;
// Counts outstanding objects: polls, clients, browsers, resolvers not yet ended, string list
// elements and strings handed out by avahi_string_list_get_pair. Entry groups are not counted.
int live = 0;

// Callers hold the mutex; every call site in this file does.
int Setting(const char* key) {
    auto it = settings.find(key);
    return it == settings.end() ? 0 : it->second;
}

// A null argument is written as "null", so the recorded line shows that it was null.
std::string S(const char* s) { return s ? std::string(s) : std::string("null"); }

// Takes the lock itself, so it can be called whether or not the caller already holds the mutex.
void Record(const std::string& line) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    calls.push_back(line);
}

// Renders elements in list order, comma-separated and in braces: a list "a=1" then "b" gives
// "{a=1,b}", and an empty list gives "{}".
std::string TxtText(AvahiStringList* l) {
    std::string out = "{";
    for (; l; l = l->next) {
        if (out.size() > 1) out += ",";
        out.append(reinterpret_cast<const char*>(l->text), l->size);
    }
    return out + "}";
}

AvahiStringList* NewElement(const std::string& text, AvahiStringList* next) {
    // The allocation covers the header plus the text bytes; the struct's own one-byte text array
    // holds the terminator written below.
    AvahiStringList* e = static_cast<AvahiStringList*>(std::malloc(sizeof(AvahiStringList) + text.size()));
    e->next = next;
    e->size = text.size();
    std::memcpy(e->text, text.data(), text.size());
    e->text[text.size()] = 0;
    // Each element counts as live until FreeList releases it.
    ++live;
    return e;
}

// Walks the whole list, lowering live once per element.
void FreeList(AvahiStringList* l) {
    while (l) {
        AvahiStringList* next = l->next;
        std::free(l);
        --live;
        l = next;
    }
}

} // namespace

extern "C" {

// ---- Control of the fake ----

__attribute__((visibility("default"))) void mqfake_set(const char* key, int value) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A repeated key overwrites the earlier value; setting 0 turns a switch back off.
    settings[key] = value;
}
__attribute__((visibility("default"))) void mqfake_take_name(const char* name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Adding the same name twice has no further effect.
    takenNames.insert(name);
}
__attribute__((visibility("default"))) int mqfake_call_count() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return static_cast<int>(calls.size());
}
// Copies call i into the buffer; returns its full length.
__attribute__((visibility("default"))) int mqfake_call(int i, char* buffer, int size) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const std::string& c = calls.at(static_cast<size_t>(i));
    std::snprintf(buffer, static_cast<size_t>(size), "%s", c.c_str());
    return static_cast<int>(c.size());
}
__attribute__((visibility("default"))) void mqfake_clear_calls() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    calls.clear();
}
__attribute__((visibility("default"))) int mqfake_iterations() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return iterations;
}
__attribute__((visibility("default"))) int mqfake_live_objects() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return live;
}
__attribute__((visibility("default"))) int mqfake_resolver_count() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return static_cast<int>(resolvers.size());
}
// Queues one event of the service browser for the next iteration.
__attribute__((visibility("default"))) void mqfake_browse(int interface, int protocol, int event, const char* name,
                                                          const char* type, const char* domain) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The texts are copied now, so the caller's buffers need not outlive the call.
    std::string n = name, t = type, d = domain;
    actions.push_back([=] {
        AvahiServiceBrowser* b;
        {
            std::lock_guard<std::recursive_mutex> l(mutex);
            // The browser is read when the action runs, not when it is queued, so an event queued
            // before the browser exists still reaches it.
            b = browser;
        }
        if (!b) {
            Record("ERROR browse event without a service browser");
            return;
        }
        // The callback runs without the mutex held by this action.
        b->callback(b, interface, protocol, static_cast<AvahiBrowserEvent>(event), n.c_str(), t.c_str(), d.c_str(),
                    static_cast<AvahiLookupResultFlags>(0), b->userdata);
    });
}
// Queues one result of resolver r for the next iteration. Each TXT element is given as its raw
// text ("key=value", "key"); an empty text stands for an element without a key.
__attribute__((visibility("default"))) void mqfake_resolve(int r, int event, const char* address, int port,
                                                           const char* const* txt, int txtCount) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::string a = address;
    // The elements are copied in the given order; the pointer array need only live during this
    // call.
    std::vector<std::string> elements(txt, txt + txtCount);
    actions.push_back([=] {
        AvahiServiceResolver* res;
        {
            std::lock_guard<std::recursive_mutex> l(mutex);
            // r indexes resolvers in creation order; at() throws if no resolver with that number
            // exists when the action runs.
            res = resolvers.at(static_cast<size_t>(r));
        }
        if (res->ended) {
            Record("ERROR result for an ended resolver");
            return;
        }
        AvahiAddress addr;
        std::memset(&addr, 0, sizeof(addr));
        // The text is tried as IPv4 first; anything else is parsed as IPv6, and text that is
        // neither leaves the IPv6 bytes zero while still marking the address IPv6.
        if (inet_pton(AF_INET, a.c_str(), &addr.data.ipv4.address) == 1) {
            addr.proto = AVAHI_PROTO_INET;
        } else {
            inet_pton(AF_INET6, a.c_str(), addr.data.ipv6.address);
            addr.proto = AVAHI_PROTO_INET6;
        }
        AvahiStringList* list = nullptr;
        // NewElement prepends, so building from the last element forward leaves the list in the
        // given order: {"a=1","b"} yields a=1 followed by b.
        for (auto it = elements.rbegin(); it != elements.rend(); ++it) list = NewElement(*it, list);
        res->callback(res, res->interface, res->protocol, static_cast<AvahiResolverEvent>(event), res->name.c_str(),
                      res->type.c_str(), res->domain.c_str(), "host.local", &addr, static_cast<uint16_t>(port), list,
                      static_cast<AvahiLookupResultFlags>(0), res->userdata);
        std::lock_guard<std::recursive_mutex> l(mutex);
        // The list is freed as soon as the callback returns, so a callback must copy anything it
        // wants to keep from it.
        FreeList(list);
    });
}

// ---- The library's entry points ----

void avahi_free(void* p) {
    if (p) {
        // p is recorded as text, so only strings are expected here; each non-null free lowers live
        // by one.
        Record(std::string("free ") + static_cast<const char*>(p));
        std::lock_guard<std::recursive_mutex> lock(mutex);
        --live;
    } else {
        Record("free null");
    }
    std::free(p);
}

// Besides the two named codes, 0 through -3 index texts by their negation, so -2 gives "Bad
// state"; every other code gives "Fake error".
const char* avahi_strerror(int error) {
    static const char* texts[] = {"OK", "Operation failed", "Bad state", "Invalid host name"};
    Record("strerror " + std::to_string(error));
    if (error == AVAHI_ERR_NO_DAEMON) return "Daemon not running";
    if (error == AVAHI_ERR_COLLISION) return "Local name collision";
    if (error <= 0 && error > -4) return texts[-error];
    return "Fake error";
}

AvahiSimplePoll* avahi_simple_poll_new(void) {
    Record("simple_poll_new");
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // With simple_poll_new_fails set the call fails and nothing is counted as live.
    if (Setting("simple_poll_new_fails")) return nullptr;
    ++live;
    return new AvahiSimplePoll();
}
const AvahiPoll* avahi_simple_poll_get(AvahiSimplePoll* s) {
    Record("simple_poll_get");
    return &s->api;
}
int avahi_simple_poll_loop(AvahiSimplePoll*) {
    // The blocking loop is not expected to be used; a call is recorded as an error.
    Record("ERROR simple_poll_loop");
    return -1;
}
int avahi_simple_poll_iterate(AvahiSimplePoll* s, int sleep_time) {
    // Everything queued before the iteration began is dispatched in it, in order.
    std::deque<std::function<void()>> due;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        ++iterations;
        // A nonzero sleep time is recorded as an error; the line is pushed directly because the
        // lock is already held.
        if (sleep_time != 0) calls.push_back("ERROR iterate with sleep time " + std::to_string(sleep_time));
        // After quit the iteration returns 1 and leaves the queued actions in place.
        if (s->quit) return 1;
        // A nonzero iterate_result is returned in place of running the queue.
        if (int r = Setting("iterate_result")) return r;
        // The whole queue is taken at once, so actions queued by callbacks during this run wait
        // for the next iteration.
        due.swap(actions);
    }
    // Actions run outside the lock; each takes it for itself where it needs it.
    for (auto& action : due) action();
    return 0;
}
void avahi_simple_poll_quit(AvahiSimplePoll* s) {
    Record("simple_poll_quit");
    std::lock_guard<std::recursive_mutex> lock(mutex);
    s->quit = true;
}
void avahi_simple_poll_free(AvahiSimplePoll* s) {
    Record("simple_poll_free");
    std::lock_guard<std::recursive_mutex> lock(mutex);
    --live;
    delete s;
}

AvahiClient* avahi_client_new(const AvahiPoll* poll_api, AvahiClientFlags flags, AvahiClientCallback callback,
                              void* userdata, int* error) {
    Record("client_new flags=" + std::to_string(flags) + (callback ? " callback" : " no-callback") +
           (userdata ? " userdata" : " no-userdata"));
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // With client_new_error set the error is written through error and no client is made.
    if (int e = Setting("client_new_error")) {
        *error = e;
        return nullptr;
    }
    ++live;
    AvahiClient* c = new AvahiClient();
    // poll_api points at the api member of an AvahiSimplePoll, so the cast recovers the poll
    // object.
    c->poll = reinterpret_cast<AvahiSimplePoll*>(const_cast<AvahiPoll*>(poll_api));
    return c;
}
void avahi_client_free(AvahiClient* client) {
    Record("client_free");
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Each of the client's resolvers is ended at most once, so live drops once per resolver even
    // if the client is freed again.
    for (AvahiServiceResolver* r : resolvers) {
        if (r->client == client && !r->ended) {
            r->ended = true;
            --live;
        }
    }
    // A browser still alive is reported, not freed; it keeps pointing at the freed client.
    if (browser && browser->client == client) Record("ERROR client freed before its service browser");
    for (AvahiEntryGroup* g : client->groups) delete g;
    --live;
    delete client;
}
int avahi_client_errno(AvahiClient*) {
    Record("client_errno");
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Returns the client_errno setting, 0 unless a test set it.
    return Setting("client_errno");
}

AvahiEntryGroup* avahi_entry_group_new(AvahiClient* c, AvahiEntryGroupCallback callback, void* userdata) {
    Record(std::string("entry_group_new") + (callback ? " callback" : " no-callback") +
           (userdata ? " userdata" : " no-userdata"));
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // With entry_group_new_fails set no group is made.
    if (Setting("entry_group_new_fails")) return nullptr;
    AvahiEntryGroup* g = new AvahiEntryGroup();
    g->client = c;
    c->groups.push_back(g);
    return g; // freed with the client, as the library does; not counted as live
}
int avahi_entry_group_is_empty(AvahiEntryGroup*) {
    // Not expected to be called; recorded as an error.
    Record("ERROR entry_group_is_empty");
    return 0;
}
int avahi_entry_group_add_service(AvahiEntryGroup*, AvahiIfIndex, AvahiProtocol, AvahiPublishFlags, const char*,
                                  const char*, const char*, const char*, uint16_t, ...) {
    // Not expected; callers should use the string-list form. Recorded as an error and fails.
    Record("ERROR entry_group_add_service");
    return -1;
}
int avahi_entry_group_add_service_strlst(AvahiEntryGroup*, AvahiIfIndex interface, AvahiProtocol protocol,
                                         AvahiPublishFlags flags, const char* name, const char* type,
                                         const char* domain, const char* host, uint16_t port, AvahiStringList* txt) {
    Record("entry_group_add_service_strlst if=" + std::to_string(interface) + " proto=" + std::to_string(protocol) +
           " flags=" + std::to_string(flags) + " name=" + S(name) + " type=" + S(type) + " domain=" + S(domain) +
           " host=" + S(host) + " port=" + std::to_string(port) + " txt=" + TxtText(txt));
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A taken name reports a collision before add_result is consulted.
    if (takenNames.count(name)) return AVAHI_ERR_COLLISION;
    return Setting("add_result");
}
AvahiClient* avahi_entry_group_get_client(AvahiEntryGroup* g) {
    Record("ERROR entry_group_get_client");
    return g->client;
}
int avahi_entry_group_commit(AvahiEntryGroup*) {
    Record("entry_group_commit");
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // commit_result decides the outcome, 0 unless a test set it.
    return Setting("commit_result");
}
int avahi_entry_group_reset(AvahiEntryGroup*) {
    Record("entry_group_reset");
    return 0;
}

AvahiServiceBrowser* avahi_service_browser_new(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol,
                                               const char* type, const char* domain, AvahiLookupFlags flags,
                                               AvahiServiceBrowserCallback callback, void* userdata) {
    Record("service_browser_new if=" + std::to_string(interface) + " proto=" + std::to_string(protocol) +
           " type=" + S(type) + " domain=" + S(domain) + " flags=" + std::to_string(flags));
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // With service_browser_new_fails set no browser is made and the previous pointer stays.
    if (Setting("service_browser_new_fails")) return nullptr;
    ++live;
    browser = new AvahiServiceBrowser{client, callback, userdata, type};
    return browser;
}
int avahi_service_browser_free(AvahiServiceBrowser* b) {
    Record("service_browser_free");
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The global is cleared only when the tracked browser itself is freed.
    if (b == browser) browser = nullptr;
    --live;
    delete b;
    return 0;
}
AvahiClient* avahi_service_browser_get_client(AvahiServiceBrowser* b) {
    Record("service_browser_get_client");
    return b->client;
}

#ifndef MQFAKE_NO_RESOLVER
AvahiServiceResolver* avahi_service_resolver_new(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol,
                                                 const char* name, const char* type, const char* domain,
                                                 AvahiProtocol aprotocol, AvahiLookupFlags flags,
                                                 AvahiServiceResolverCallback callback, void* userdata) {
    Record("service_resolver_new if=" + std::to_string(interface) + " proto=" + std::to_string(protocol) +
           " name=" + S(name) + " type=" + S(type) + " domain=" + S(domain) + " aproto=" + std::to_string(aprotocol) +
           " flags=" + std::to_string(flags));
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // With resolver_new_fails set no resolver is made or counted.
    if (Setting("resolver_new_fails")) return nullptr;
    ++live;
    AvahiServiceResolver* r = new AvahiServiceResolver{client, callback, userdata, interface, protocol, name, type, domain};
    // Resolvers are never removed from the list, so a resolver's number stays valid for
    // mqfake_resolve.
    resolvers.push_back(r); // kept (ended, not deleted) so that late results are caught
    if (Setting("auto_resolve")) {
        // Found at once, on the next iteration: 10.0.0.1, port 1000 + its number, TXT "n=<number>".
        const int index = static_cast<int>(resolvers.size()) - 1;
        const std::string txt = "n=" + std::to_string(index);
        const char* elements[] = {txt.c_str()};
        mqfake_resolve(index, AVAHI_RESOLVER_FOUND, "10.0.0.1", 1000 + index, elements, 1);
    }
    return r;
}
AvahiClient* avahi_service_resolver_get_client(AvahiServiceResolver* r) {
    Record("ERROR service_resolver_get_client");
    return r->client;
}
int avahi_service_resolver_free(AvahiServiceResolver*) {
    // Recorded as an error and frees nothing; resolvers end only through avahi_client_free.
    Record("ERROR service_resolver_free");
    return 0;
}
#endif

char* avahi_address_snprint(char* buffer, size_t size, const AvahiAddress* address) {
    Record("address_snprint size=" + std::to_string(size));
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // With snprint_text_garbage set, a fixed text that is not an address is written in place
        // of the real one.
        if (Setting("snprint_text_garbage")) {
            std::snprintf(buffer, size, "%s", "no.such.host.invalid");
            return buffer;
        }
    }
    // Formatted according to the address family, so text from mqfake_resolve prints back in its
    // own family.
    if (address->proto == AVAHI_PROTO_INET)
        inet_ntop(AF_INET, &address->data.ipv4.address, buffer, static_cast<socklen_t>(size));
    else
        inet_ntop(AF_INET6, address->data.ipv6.address, buffer, static_cast<socklen_t>(size));
    return buffer;
}

AvahiStringList* avahi_string_list_new(const char*, ...) {
    // Not expected; recorded as an error and returns no list.
    Record("ERROR string_list_new");
    return nullptr;
}
void avahi_string_list_free(AvahiStringList* l) {
    Record("string_list_free");
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Lowers live once for each element freed.
    FreeList(l);
}
AvahiStringList* avahi_string_list_add_pair(AvahiStringList* l, const char* key, const char* value) {
    Record("string_list_add_pair " + S(key) + "=" + S(value));
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The new element is prepended. A null value gives the bare key: key "a" with value "1" gives
    // "a=1", and with value null gives "a".
    return NewElement(std::string(key) + (value ? std::string("=") + value : std::string()), l);
}
AvahiStringList* avahi_string_list_get_next(AvahiStringList* l) { return l->next; }
int avahi_string_list_get_pair(AvahiStringList* l, char** key, char** value, size_t* size) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::string text(reinterpret_cast<const char*>(l->text), l->size);
    *key = nullptr;
    *value = nullptr;
    if (size) *size = 0;
    // An empty element yields null key and value and still returns 0.
    if (text.empty()) return 0;
    // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c"; text without '=' gives a
    // key and a null value.
    const size_t eq = text.find('=');
    *key = strdup(text.substr(0, eq).c_str());
    // Each string handed out counts as live until avahi_free releases it; both are allocated with
    // malloc, which matches its std::free.
    ++live;
    if (eq != std::string::npos) {
        const std::string v = text.substr(eq + 1);
        *value = static_cast<char*>(std::malloc(v.size() + 1));
        std::memcpy(*value, v.data(), v.size());
        (*value)[v.size()] = 0;
        if (size) *size = v.size();
        ++live;
    }
    return 0;
}

} // extern "C"
