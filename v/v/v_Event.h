#pragma once

#include "v/v_List.h"

#include <Poco/Mutex.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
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
    // Called after a run of values delivered in one drain (or after one immediate delivery), so
    // that a handler may gather values and finish its work once for the run.
    virtual void EndRun() {}
    virtual bool Equals(const AbstractEventHandler<T>& other) const = 0;
    virtual AbstractEventHandler<T>* Clone() const = 0;
};

// Calls one member function of one receiver. The value is passed by pointer: a handler may
// change it and later handlers see the change.
template <class R, class T>
class EventHandler : public AbstractEventHandler<T> {
public:
    typedef bool (R::*Method)(void* sender, T* value);
    typedef void (R::*EndMethod)();

    EventHandler(R* object, Method method, EndMethod end = nullptr) : object(object), method(method), end(end) {}

    bool Invoke(void* sender, T* value) override {
        if (!object || !method) return false;
        return (object->*method)(sender, value);
    }

    void EndRun() override {
        if (object && end) (object->*end)();
    }

    // Same receiver and same member function. A handler of another kind is never equal.
    bool Equals(const AbstractEventHandler<T>& other) const override {
        const EventHandler* o = dynamic_cast<const EventHandler*>(&other);
        return o && o->object == object && o->method == method;
    }

    AbstractEventHandler<T>* Clone() const override { return new EventHandler(object, method, end); }

private:
    R* object;
    Method method;
    EndMethod end;
};

class EventQueue;

// What one drain may spend: a time on the steady clock and/or a number of delivered values. It
// is never spent before the first value, so every drain makes progress. The default limits
// nothing.
class DispatchBudget {
public:
    DispatchBudget() = default;
    static DispatchBudget Milliseconds(double milliseconds);
    static DispatchBudget Values(std::size_t values);

    // Counts one delivered value.
    void Count() { ++delivered; }
    bool Spent() const;

private:
    std::size_t delivered = 0;
    std::size_t maxValues = SIZE_MAX;
    bool timed = false;
    std::chrono::steady_clock::time_point deadline;
};

// Adds values that a bounded event dropped to the process-wide tally, by kind ("OSC messages").
// Any thread.
void CountDroppedEventValues(const char* kind, uint64_t count);
// The values dropped since the last call, as "12 OSC messages, 3 Art-Net packets"; empty when
// none were.
std::string TakeDroppedEventValues();

// An event as the queue sees it. The queue holds weak links to its events, so an event
// destroyed while it waits is skipped.
class AbstractEvent : public LinkTarget<AbstractEvent> {
public:
    AbstractEvent() = default;
    ~AbstractEvent() override;
    AbstractEvent(const AbstractEvent&) = delete;
    AbstractEvent& operator=(const AbstractEvent&) = delete;

    // Delivers every value that waited for the queue's drain.
    void Dispatch() { Dispatch(nullptr); }
    // Delivers the waiting values, oldest first, until the budget (when given) is spent; at
    // least one is delivered. The rest keep waiting, and the event is posted again at the end
    // of its queue.
    virtual void Dispatch(DispatchBudget* budget) = 0;

    // An event of the user's input (keys, pointer, window): its queue delivers it before the
    // other events, whatever waits there, and outside any budget, its values in the order they
    // came across all such events. Set before it is first posted.
    void SetUserInput(bool on) { userInput.store(on); }
    bool IsUserInput() const { return userInput.load(); }
    // An input event whose handlers act through a notification queue (a shortcut's command):
    // the ordered drain ends after its values, so that the command can act before the input
    // that came after it.
    void SetEndsInputDrain(bool on) { endsInputDrain.store(on); }
    bool EndsInputDrain() const { return endsInputDrain.load(); }

    // For the queue's ordered drain of the user's input, only on the thread that drains.
    // The order number of the oldest waiting value; 0 when none waits or the event is disabled.
    virtual uint64_t OldestWaiting() = 0;
    // Delivers the waiting values, oldest first, while their number is below before and the
    // queue does not hold the user's input; how many. The queue knows the number of the value
    // being delivered.
    virtual std::size_t DispatchBefore(uint64_t before, EventQueue& queue) = 0;
    // The drain took the event's link: a value notified from now on posts the event again.
    virtual void Unpost() = 0;
    // Posts the event again when values wait and it is not posted.
    virtual void PostIfWaiting() = 0;

private:
    std::atomic<bool> userInput{false};
    std::atomic<bool> endsInputDrain{false};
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
    // The order number of a new value of the user's input, above every number given before and
    // above after; the event is posted with it when post is true. Any thread.
    uint64_t PostUserInput(AbstractEvent* event, bool post, uint64_t after);
    // Drains the queue: takes every waiting link under the mutex, then dispatches each event
    // that still exists, in order of posting. Only on the thread that owns the queue.
    void Dispatch();
    // Drains as above until the budget is spent. The events not reached stay at the front of the
    // queue, in order; an event whose values were not all delivered waits behind the events
    // posted meanwhile, so that a backlog of one event never holds up the others for long.
    // Events of the user's input go first, in order, outside the budget.
    void Dispatch(DispatchBudget& budget);
    // Drains only the events of the user's input: the values that waited when it began, one at
    // a time in the order they were notified, across the events, until the input is held. How
    // many were delivered.
    std::size_t DispatchUserInput();
    // The same; more tells whether it ended after an event that ends a drain with values of the
    // user's input still waiting, for a further drain once what they posted has acted.
    std::size_t DispatchUserInput(bool& more);
    // True while events wait for a drain; the user's input held waits for no drain. Any thread.
    bool HasWaiting();
    // The order number given to the newest value of the user's input. Any thread.
    uint64_t GetInputSequence();
    // The order number of the value of the user's input whose handlers run now; 0 outside an
    // ordered drain. Only on the thread that drains.
    uint64_t GetDeliveringInput() const { return deliveringInput; }
    void SetDeliveringInput(uint64_t sequence) { deliveringInput = sequence; }

    // While held (more holds than releases), the user's input keeps waiting, in order: a drain
    // stops before its next value, also when a handler of the drain holds it. Only on the thread
    // that drains; asked from any.
    void HoldUserInput() { ++inputHolds; }
    void ReleaseUserInput() { --inputHolds; }
    bool IsHoldingUserInput() const { return inputHolds.load() > 0; }
    // Asked by a handler of the value delivered now (a menu item picked with the pointer, whose
    // command is posted to a notification queue): the ordered drain ends after this value, with
    // more set, so that the command acts before the input after it. Outside a drain, nothing.
    // Only on the thread that drains.
    void EndInputDrain() {
        if (deliveringInput != 0) inputDrainEndAsked = true;
    }
    bool IsInputDrainEndAsked() const { return inputDrainEndAsked; }

private:
    // Takes the list's links and dispatches each event that still exists, in order, until the
    // budget (none: no limit) is spent; the links not reached go back in front of the list. How
    // many links were taken.
    std::size_t Drain(std::vector<Link<AbstractEvent>>& list, DispatchBudget* budget);
    // Puts the links from index from on back in front of those posted meanwhile into the list.
    void PutBack(std::vector<Link<AbstractEvent>>& local, std::size_t from, std::vector<Link<AbstractEvent>>& into);

    std::vector<Link<AbstractEvent>> links;
    // The events of the user's input.
    std::vector<Link<AbstractEvent>> inputLinks;
    // The last order number given to a value of the user's input; guarded by the mutex, so that a
    // drain that takes the links sees every event whose value has a number up to it.
    uint64_t inputSequence = 0;
    std::atomic<int> inputHolds{0};
    uint64_t deliveringInput = 0;
    bool inputDrainEndAsked = false;
    Poco::Mutex mutex;
};

// A typed event with an untyped sender and a value of type T.
//
// Unbound (after construction), Notify calls the handlers at once on the notifying thread, in
// registration order, until one returns true. Bound to an EventQueue, Notify only stores
// (sender, value) and posts the event once until it is delivered; the thread draining the
// queue then calls the handlers with every stored value, oldest first. The values of the
// user's input take their order numbers from the queue, which delivers them in that order
// across its input events.
//
// A bound event may be given a limit on what waits for delivery (SetPendingLimit): beyond it the
// oldest waiting values are dropped and counted, so a producer faster than the draining thread
// costs bounded memory and the newest values survive.
//
// Lock order: notify mutex, pending mutex, the queue's mutex, the links list. The pending
// mutex is never held while handlers run.
template <class T>
class Event : public AbstractEvent {
public:
    using AbstractEvent::Dispatch;

    Event() = default;

    ~Event() override {
        {
            Poco::ScopedLock<Poco::Mutex> lock(handlerMutex);
            for (AbstractEventHandler<T>* h : handlers) delete h;
            handlers.clear();
            for (AbstractEventHandler<T>* h : retired) delete h;
            retired.clear();
        }
        ReportDropped();
    }

    // Binds the event to a queue, or unbinds it with null. Values already pending stay pending.
    void SetEventQueue(EventQueue* q) {
        Poco::ScopedLock<Poco::Mutex> lock(notifyMutex);
        queue.store(q);
    }

    EventQueue* GetEventQueue() const { return queue.load(); }

    // At most maxValues values and maxBytes bytes (as given to Notify) wait for delivery, those
    // taken out for delivery and not yet delivered included; 0 leaves that one unlimited. The
    // newest value is always kept. Dropped values count as kind ("OSC messages") in the
    // process-wide tally.
    void SetPendingLimit(std::size_t maxValues, std::size_t maxBytes, const char* kind) {
        Poco::ScopedLock<Poco::Mutex> lock(pendingMutex);
        limitValues = maxValues;
        limitBytes = maxBytes;
        dropKind = kind;
    }

    // Values dropped by the limit since the event was made. Any thread.
    uint64_t GetDroppedCount() const { return dropped.load(); }

    // Stores a copy of the handler unless an equal one is already stored.
    void AddHandler(const AbstractEventHandler<T>& handler) {
        Poco::ScopedLock<Poco::Mutex> lock(handlerMutex);
        for (AbstractEventHandler<T>* h : handlers)
            if (h->Equals(handler)) return;
        handlers.push_back(handler.Clone());
        handlerCount.store(handlers.size());
    }

    // Removes the first stored handler equal to the given one, keeping the order of the rest.
    void RemoveHandler(const AbstractEventHandler<T>& handler) {
        Poco::ScopedLock<Poco::Mutex> lock(handlerMutex);
        for (auto it = handlers.begin(); it != handlers.end(); ++it) {
            if ((*it)->Equals(handler)) {
                AbstractEventHandler<T>* h = *it;
                handlers.erase(it);
                handlerCount.store(handlers.size());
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

    // Read without the handler mutex: a receive thread asks for every datagram and must not wait
    // for a delivery pass on the main thread.
    bool HasHandlers() const { return handlerCount.load() != 0; }

    void Notify(void* sender, T value) { Notify(sender, std::move(value), sizeof(Entry)); }

    // As above; bytes is what the value holds, counted against the pending limit.
    void Notify(void* sender, T value, std::size_t bytes) {
        if (!enabled.load()) return;
        Poco::ScopedLock<Poco::Mutex> notifyLock(notifyMutex);
        if (EventQueue* q = queue.load()) {
            // Dropped values are freed here, on the notifying thread, after the lock. Empty, the
            // vector costs no allocation.
            std::vector<Entry> droppedValues;
            {
                Poco::ScopedLock<Poco::Mutex> pendingLock(pendingMutex);
                const bool post = !queued.load();
                if (IsUserInput()) {
                    lastSequence = q->PostUserInput(this, post, lastSequence);
                } else {
                    ++lastSequence;
                    if (post) q->Post(this);
                }
                queued.store(true);
                pending.push_back(Entry{sender, std::move(value), bytes, lastSequence});
                pendingBytes += bytes;
                Trim(droppedValues);
            }
        } else {
            Poco::ScopedLock<Poco::Mutex> handlerLock(handlerMutex);
            Pass pass(*this);
            pass.Deliver(sender, &value);
            pass.EndRun();
        }
    }

    // Delivers the values notified before it began, oldest first; only on the thread that
    // drains the queue.
    void Dispatch(DispatchBudget* budget) override {
        if (!enabled.load()) return;
        uint64_t last = 0, newlyDropped = 0;
        const char* kind = nullptr;
        {
            Poco::ScopedLock<Poco::Mutex> pendingLock(pendingMutex);
            if (pending.empty()) return;
            // From here on a notification posts the event again, for the next drain.
            queued.store(false);
            last = lastSequence;
            newlyDropped = unreported;
            unreported = 0;
            kind = dropKind;
        }
        if (newlyDropped) CountDroppedEventValues(kind, newlyDropped);
        Poco::ScopedLock<Poco::Mutex> handlerLock(handlerMutex);
        Pass pass(*this);
        // Taken out in runs, one lock per run: the notifying threads may drop the oldest
        // meanwhile. A value whose handler throws reaches no further handler and is not
        // delivered again; the rest of its run goes back to the front.
        std::vector<Entry> run;
        std::size_t next = 0;
        bool delivered = false;
        try {
            for (;;) {
                if (next == run.size()) {
                    const std::size_t lastCount = run.size(), lastBytes = BytesOf(run);
                    run.clear();
                    next = 0;
                    TakeRun(last, kRunLength, run, lastCount, lastBytes);
                    if (run.empty()) break;
                }
                Entry& entry = run[next++];
                delivered = true;
                pass.Deliver(entry.sender, &entry.value);
                if (budget) {
                    budget->Count();
                    if (budget->Spent()) break;
                }
            }
        } catch (...) {
            PutBackRun(run, next);
            if (delivered) EndRunQuietly(pass);
            PostAgainIfWaiting(last);
            throw;
        }
        PutBackRun(run, next);
        if (delivered) pass.EndRun();
        PostAgainIfWaiting(last);
    }

    uint64_t OldestWaiting() override {
        if (!enabled.load()) return 0;
        Poco::ScopedLock<Poco::Mutex> pendingLock(pendingMutex);
        return pending.empty() ? 0 : pending.front().sequence;
    }

    std::size_t DispatchBefore(uint64_t before, EventQueue& q) override {
        if (!enabled.load() || before == 0) return 0;
        ReportDropped();
        Poco::ScopedLock<Poco::Mutex> handlerLock(handlerMutex);
        Pass pass(*this);
        // One value at a time: a handler may hold the input, and the next value must then wait.
        // A value whose handler throws is not delivered again.
        const uint64_t outer = q.GetDeliveringInput();
        std::vector<Entry> run;
        std::size_t delivered = 0;
        try {
            while (!q.IsHoldingUserInput()) {
                const std::size_t lastCount = run.size(), lastBytes = BytesOf(run);
                run.clear();
                TakeRun(before - 1, 1, run, lastCount, lastBytes);
                if (run.empty()) break;
                ++delivered;
                q.SetDeliveringInput(run[0].sequence);
                pass.Deliver(run[0].sender, &run[0].value);
                q.SetDeliveringInput(outer);
                if (q.IsInputDrainEndAsked()) break;
            }
        } catch (...) {
            q.SetDeliveringInput(outer);
            PutBackRun(run, run.size());
            if (delivered) EndRunQuietly(pass);
            throw;
        }
        PutBackRun(run, run.size());
        if (delivered) pass.EndRun();
        return delivered;
    }

    void Unpost() override {
        Poco::ScopedLock<Poco::Mutex> pendingLock(pendingMutex);
        queued.store(false);
    }

    void PostIfWaiting() override {
        Poco::ScopedLock<Poco::Mutex> pendingLock(pendingMutex);
        EventQueue* q = queue.load();
        if (pending.empty() || queued.load() || !q) return;
        q->Post(this);
        queued.store(true);
    }

    // While false, Notify and Dispatch return at once.
    void SetEnabled(bool on) { enabled.store(on); }
    bool IsEnabled() const { return enabled.load(); }

    // True from the post to the queue until a drain takes the pending values (or, for the
    // user's input, the event's link).
    bool IsQueued() {
        Poco::ScopedLock<Poco::Mutex> lock(pendingMutex);
        return queued.load();
    }

    // The values waiting for delivery, those a budget left behind included.
    std::size_t GetPendingCount() {
        Poco::ScopedLock<Poco::Mutex> lock(pendingMutex);
        return pending.size();
    }

private:
    struct Entry {
        void* sender;
        T value;
        std::size_t bytes;
        // Order of notification.
        uint64_t sequence;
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

        // Ends the run for every handler still stored.
        void EndRun() {
            for (AbstractEventHandler<T>* h : copy) {
                if (event.removals != removalsAtCopy &&
                    std::find(event.handlers.begin(), event.handlers.end(), h) == event.handlers.end())
                    continue;
                h->EndRun();
            }
        }

    private:
        Event& event;
        std::vector<AbstractEventHandler<T>*> copy;
        uint64_t removalsAtCopy;
    };

    // Moves the oldest values beyond the limit into dropped, keeping the newest; the run taken out
    // for delivery counts too. Under the pending mutex.
    void Trim(std::vector<Entry>& droppedValues) {
        uint64_t n = 0;
        while (pending.size() > 1 && ((limitValues && pending.size() + takenCount > limitValues) ||
                                      (limitBytes && pendingBytes + takenBytes > limitBytes))) {
            pendingBytes -= pending.front().bytes;
            droppedValues.push_back(std::move(pending.front()));
            pending.pop_front();
            ++n;
        }
        if (n) {
            dropped.fetch_add(n);
            unreported += n;
        }
    }

    // Moves up to length of the oldest waiting values notified no later than the given sequence
    // into run, which the last run has left (delivered and freed). The run counts against the
    // limit until it is given back.
    void TakeRun(uint64_t last, std::size_t length, std::vector<Entry>& run, std::size_t lastCount,
                 std::size_t lastBytes) {
        Poco::ScopedLock<Poco::Mutex> pendingLock(pendingMutex);
        takenCount -= lastCount;
        takenBytes -= lastBytes;
        while (!pending.empty() && run.size() < length && pending.front().sequence <= last) {
            pendingBytes -= pending.front().bytes;
            takenBytes += pending.front().bytes;
            ++takenCount;
            run.push_back(std::move(pending.front()));
            pending.pop_front();
        }
    }

    static std::size_t BytesOf(const std::vector<Entry>& run) {
        std::size_t bytes = 0;
        for (const Entry& entry : run) bytes += entry.bytes;
        return bytes;
    }

    // Gives the run back: the values from index from on go in front of the waiting ones, and the
    // limit then drops the oldest as it would have.
    void PutBackRun(std::vector<Entry>& run, std::size_t from) {
        if (run.empty()) return;
        std::vector<Entry> droppedValues;
        {
            Poco::ScopedLock<Poco::Mutex> pendingLock(pendingMutex);
            takenCount -= run.size();
            takenBytes -= BytesOf(run);
            for (std::size_t i = run.size(); i > from; --i) {
                pendingBytes += run[i - 1].bytes;
                pending.push_front(std::move(run[i - 1]));
            }
            Trim(droppedValues);
        }
        run.clear();
    }

    static void EndRunQuietly(Pass& pass) {
        try {
            pass.EndRun();
        } catch (...) {
        }
    }

    static constexpr std::size_t kRunLength = 256;

    // Values a budget or a throwing handler left behind wait for the next drain.
    void PostAgainIfWaiting(uint64_t last) {
        Poco::ScopedLock<Poco::Mutex> pendingLock(pendingMutex);
        if (pending.empty() || pending.front().sequence > last) return;
        EventQueue* q = queue.load();
        if (!queued.load() && q) {
            q->Post(this);
            queued.store(true);
        }
    }

    void ReportDropped() {
        uint64_t n = 0;
        const char* kind = nullptr;
        {
            Poco::ScopedLock<Poco::Mutex> lock(pendingMutex);
            n = unreported;
            unreported = 0;
            kind = dropKind;
        }
        if (n) CountDroppedEventValues(kind, n);
    }

    std::vector<AbstractEventHandler<T>*> handlers;
    std::atomic<std::size_t> handlerCount{0};
    // Notified values, oldest first, with their bytes and the last sequence number given out (by
    // the queue for the user's input); guarded by the pending mutex.
    std::deque<Entry> pending;
    std::size_t pendingBytes = 0;
    // The run taken out for delivery and not yet given back.
    std::size_t takenCount = 0;
    std::size_t takenBytes = 0;
    uint64_t lastSequence = 0;
    // Written under the notify mutex; atomic because a failed drain reads it without that mutex.
    std::atomic<EventQueue*> queue{nullptr};
    Poco::Mutex handlerMutex;
    Poco::Mutex pendingMutex;
    Poco::Mutex notifyMutex;
    std::atomic<bool> queued{false};
    std::atomic<bool> enabled{true};

    // The pending limit and the dropped values; guarded by the pending mutex.
    std::size_t limitValues = 0;
    std::size_t limitBytes = 0;
    const char* dropKind = "values";
    uint64_t unreported = 0;
    std::atomic<uint64_t> dropped{0};

    // Guarded by the handler mutex.
    int passDepth = 0;
    uint64_t removals = 0;
    std::vector<AbstractEventHandler<T>*> retired;
};

} // namespace v
