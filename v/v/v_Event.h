#pragma once

#include "v/v_List.h"

#include <Poco/Mutex.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace v {

// The value of events that carry nothing but the fact that they happened.
struct VoidEventArg {};

template <class T>
class AbstractEventHandler {
public:
    virtual ~AbstractEventHandler() = default;
    // True when the handler consumed the value: the handlers after it are not called for it.
    virtual bool Invoke(void* sender, T* value) = 0;
    virtual bool Equals(const AbstractEventHandler<T>& other) const = 0;
    virtual AbstractEventHandler<T>* Clone() const = 0;
};

// Calls one member function of one receiver. The value is passed by pointer: a handler may
// change it and later handlers see the change.
template <class R, class T>
class EventHandler : public AbstractEventHandler<T> {
public:
    typedef bool (R::*Method)(void* sender, T* value);

    EventHandler(R* object, Method method) : object(object), method(method) {}

    bool Invoke(void* sender, T* value) override {
        if (!object || !method) return false;
        return (object->*method)(sender, value);
    }

    // Same receiver and same member function. A handler of another kind is never equal.
    bool Equals(const AbstractEventHandler<T>& other) const override {
        const EventHandler* o = dynamic_cast<const EventHandler*>(&other);
        return o && o->object == object && o->method == method;
    }

    AbstractEventHandler<T>* Clone() const override { return new EventHandler(object, method); }

private:
    R* object;
    Method method;
};

class EventQueue;

// An event as the queue sees it. The queue holds weak links to its events, so an event
// destroyed while it waits is skipped.
class AbstractEvent : public LinkTarget<AbstractEvent> {
public:
    AbstractEvent() = default;
    ~AbstractEvent() override;
    AbstractEvent(const AbstractEvent&) = delete;
    AbstractEvent& operator=(const AbstractEvent&) = delete;

    // Delivers the values that waited for the queue's drain.
    virtual void Dispatch() = 0;
};

// The main thread's queue of events waiting for delivery.
class EventQueue {
public:
    EventQueue() = default;
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Appends a weak link to the event. Any thread.
    void Post(AbstractEvent* event);
    // Drains the queue: takes every waiting link under the mutex, then dispatches each event
    // that still exists, in order of posting. Only on the thread that owns the queue.
    void Dispatch();

private:
    std::vector<Link<AbstractEvent>> links;
    Poco::Mutex mutex;
};

// A typed event with an untyped sender and a value of type T.
//
// Unbound (after construction), Notify calls the handlers at once on the notifying thread, in
// registration order, until one returns true. Bound to an EventQueue, Notify only stores
// (sender, value) and posts the event once until it is delivered; the thread draining the
// queue then calls the handlers with every stored value, oldest first.
//
// Lock order: notify mutex, pending mutex, the queue's mutex, the links list. The pending
// mutex is never held while handlers run.
template <class T>
class Event : public AbstractEvent {
public:
    Event() = default;

    ~Event() override {
        Poco::ScopedLock<Poco::Mutex> lock(handlerMutex);
        for (AbstractEventHandler<T>* h : handlers) delete h;
        handlers.clear();
        for (AbstractEventHandler<T>* h : retired) delete h;
        retired.clear();
    }

    // Binds the event to a queue, or unbinds it with null. Values already pending stay pending.
    void SetEventQueue(EventQueue* q) {
        Poco::ScopedLock<Poco::Mutex> lock(notifyMutex);
        queue.store(q);
    }

    EventQueue* GetEventQueue() const { return queue.load(); }

    // Stores a copy of the handler unless an equal one is already stored.
    void AddHandler(const AbstractEventHandler<T>& handler) {
        Poco::ScopedLock<Poco::Mutex> lock(handlerMutex);
        for (AbstractEventHandler<T>* h : handlers)
            if (h->Equals(handler)) return;
        handlers.push_back(handler.Clone());
    }

    // Removes the first stored handler equal to the given one, keeping the order of the rest.
    void RemoveHandler(const AbstractEventHandler<T>& handler) {
        Poco::ScopedLock<Poco::Mutex> lock(handlerMutex);
        for (auto it = handlers.begin(); it != handlers.end(); ++it) {
            if ((*it)->Equals(handler)) {
                AbstractEventHandler<T>* h = *it;
                handlers.erase(it);
                // A running pass may still hold the pointer in its copy: keep it alive until
                // the last pass ends. The pass does not call it any more.
                if (passDepth > 0) {
                    retired.push_back(h);
                    ++removals;
                } else {
                    delete h;
                }
                return;
            }
        }
    }

    bool HasHandlers() {
        Poco::ScopedLock<Poco::Mutex> lock(handlerMutex);
        return !handlers.empty();
    }

    void Notify(void* sender, T value) {
        if (!enabled.load()) return;
        Poco::ScopedLock<Poco::Mutex> notifyLock(notifyMutex);
        if (EventQueue* q = queue.load()) {
            Poco::ScopedLock<Poco::Mutex> pendingLock(pendingMutex);
            pending.push_back(Entry{sender, std::move(value)});
            if (!queued.load()) {
                q->Post(this);
                queued.store(true);
            }
        } else {
            Poco::ScopedLock<Poco::Mutex> handlerLock(handlerMutex);
            Pass pass(*this);
            pass.Deliver(sender, &value);
        }
    }

    void Dispatch() override {
        if (!enabled.load()) return;
        std::vector<Entry> local;
        {
            Poco::ScopedLock<Poco::Mutex> pendingLock(pendingMutex);
            if (pending.empty()) return;
            local.swap(pending);
            queued.store(false);
        }
        Poco::ScopedLock<Poco::Mutex> handlerLock(handlerMutex);
        Pass pass(*this);
        std::size_t i = 0;
        try {
            for (; i < local.size(); ++i) pass.Deliver(local[i].sender, &local[i].value);
        } catch (...) {
            // The value being delivered reaches no further handler; the values after it go
            // back in front of the pending ones and the event waits for the next drain again.
            Requeue(local, i + 1);
            throw;
        }
    }

    // While false, Notify and Dispatch return at once.
    void SetEnabled(bool on) { enabled.store(on); }
    bool IsEnabled() const { return enabled.load(); }

    // True from the post to the queue until Dispatch takes the pending values.
    bool IsQueued() {
        Poco::ScopedLock<Poco::Mutex> lock(pendingMutex);
        return queued.load();
    }

    std::size_t GetPendingCount() {
        Poco::ScopedLock<Poco::Mutex> lock(pendingMutex);
        return pending.size();
    }

private:
    struct Entry {
        void* sender;
        T value;
    };

    // One pass over a copy of the handler pointers, made under the handler mutex (held by the
    // caller for the pass's whole life). Handlers removed meanwhile are skipped, and deleted
    // when the outermost pass ends.
    class Pass {
    public:
        explicit Pass(Event& e) : event(e), copy(e.handlers), removalsAtCopy(e.removals) { ++event.passDepth; }
        ~Pass() {
            if (--event.passDepth == 0) {
                for (AbstractEventHandler<T>* h : event.retired) delete h;
                event.retired.clear();
            }
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        void Deliver(void* sender, T* value) {
            for (AbstractEventHandler<T>* h : copy) {
                if (event.removals != removalsAtCopy &&
                    std::find(event.handlers.begin(), event.handlers.end(), h) == event.handlers.end())
                    continue;
                if (h->Invoke(sender, value)) break;
            }
        }

    private:
        Event& event;
        std::vector<AbstractEventHandler<T>*> copy;
        uint64_t removalsAtCopy;
    };

    void Requeue(std::vector<Entry>& local, std::size_t from) {
        if (from >= local.size()) return;
        Poco::ScopedLock<Poco::Mutex> pendingLock(pendingMutex);
        pending.insert(pending.begin(), local.begin() + static_cast<std::ptrdiff_t>(from), local.end());
        EventQueue* q = queue.load();
        if (!queued.load() && q) {
            q->Post(this);
            queued.store(true);
        }
    }

    std::vector<AbstractEventHandler<T>*> handlers;
    std::vector<Entry> pending;
    // Written under the notify mutex; atomic because a failed drain reads it without that mutex.
    std::atomic<EventQueue*> queue{nullptr};
    Poco::Mutex handlerMutex;
    Poco::Mutex pendingMutex;
    Poco::Mutex notifyMutex;
    std::atomic<bool> queued{false};
    std::atomic<bool> enabled{true};

    // Guarded by the handler mutex.
    int passDepth = 0;
    uint64_t removals = 0;
    std::vector<AbstractEventHandler<T>*> retired;
};

} // namespace v
