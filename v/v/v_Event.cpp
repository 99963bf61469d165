/*
 * Provides the dispatch budget, the process-wide tally of dropped values, and the event queue's
 * posting and draining. Events are posted as weak links into one of two lists, the user's input or
 * the rest, under the mutex. A drain swaps a list out under the mutex and dispatches without
 * holding it, so handlers may post again. The user's input goes first: its values are delivered
 * across events by order number, with OldestWaiting choosing the event and DispatchBefore
 * delivering it. Then the other events are dispatched within the budget, and any links not reached
 * are put back in front.
 */
#include "v/v_Event.h"

#include "v/v_Log.h"

#include <algorithm>


namespace v {

DispatchBudget DispatchBudget::Milliseconds(double milliseconds) {
    DispatchBudget b;
    b.timed = true;
    // A negative or zero time gives a deadline of now, which is still spent only after the first
    // value.
    b.deadline = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double, std::milli>(milliseconds > 0.0 ? milliseconds : 0.0));
    return b;
}

DispatchBudget DispatchBudget::Values(std::size_t values) {
    DispatchBudget b;
    b.maxValues = values;
    return b;
}

bool DispatchBudget::Spent() const {
    // The first value is never refused, so a budget of Values(0) still lets one value through;
    // with Values(3), Spent turns true after the third Count.
    if (delivered == 0) return false;
    if (delivered >= maxValues) return true;
    return timed && std::chrono::steady_clock::now() >= deadline;
}

namespace {

KindTally& Tally() {
    // A function-local static is built on first use, in time for a count from any thread.
    static KindTally tally;
    return tally;
}

} // namespace

void CountDroppedEventValues(const char* kind, uint64_t count) { Tally().Add(kind, count); }

std::string TakeDroppedEventValues() { return Tally().Take(); }

AbstractEvent::~AbstractEvent() = default;

EventQueue::~EventQueue() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // Each link detaches itself from its event; nothing is dispatched.
    links.clear();
    inputLinks.clear();
}

void EventQueue::Post(AbstractEvent* event) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    (event->IsUserInput() ? inputLinks : links).emplace_back(event);
}

uint64_t EventQueue::PostUserInput(AbstractEvent* event, bool post, uint64_t after) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // Keeps the numbers rising across all input events and above the event's own last number: with
    // inputSequence 5, after 8 gives 9 and after 2 gives 6.
    inputSequence = std::max(inputSequence, after) + 1;
    if (post) inputLinks.emplace_back(event);
    return inputSequence;
}

bool EventQueue::HasWaiting() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return !links.empty() || (!inputLinks.empty() && !IsHoldingUserInput());
}

uint64_t EventQueue::GetInputSequence() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return inputSequence;
}

std::size_t EventQueue::DispatchUserInput() {
    bool more = false;
    return DispatchUserInput(more);
}

std::size_t EventQueue::DispatchUserInput(bool& more) {
    more = false;
    std::vector<Link<AbstractEvent>> local;
    uint64_t upTo = 0;
    {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        // Values numbered after upTo came after the drain began and are left for the next drain.
        local.swap(inputLinks);
        upTo = inputSequence;
    }
    // Clears each event's queued flag, so a value notified during the drain posts the event into
    // the now empty inputLinks.
    for (const Link<AbstractEvent>& link : local)
        if (AbstractEvent* event = link.GetTarget()) event->Unpost();
    // Whatever the drain leaves waits for the next one, in its queue again.
    const auto postWaiting = [&local] {
        for (const Link<AbstractEvent>& link : local)
            if (AbstractEvent* event = link.GetTarget()) event->PostIfWaiting();
    };
    std::size_t delivered = 0;
    try {
        // The event with the oldest value delivers its values up to the oldest of the others.
        // Handlers run in between and may destroy events: each round looks at the links again.
        while (!IsHoldingUserInput()) {
            AbstractEvent* first = nullptr;
            // Starting next at upTo + 1 lets a lone event deliver everything up to upTo. With A's
            // oldest at 3, B's at 5 and upTo 9, A delivers 3 and 4, then the next round picks B.
            uint64_t oldest = 0, next = upTo + 1;
            for (const Link<AbstractEvent>& link : local) {
                AbstractEvent* event = link.GetTarget();
                if (!event || event == first) continue;
                const uint64_t n = event->OldestWaiting();
                if (n == 0 || n > upTo) continue;
                if (!first || n < oldest) {
                    // The event pushed out of first still holds the oldest value seen so far, so
                    // it bounds next.
                    if (first) next = std::min(next, oldest);
                    first = event;
                    oldest = n;
                } else {
                    next = std::min(next, n);
                }
            }
            if (!first) break;
            const std::size_t n = first->DispatchBefore(next, *this);
            // Nothing was delivered (held, disabled or emptied), so the loop stops instead of
            // spinning.
            if (n == 0) break;
            delivered += n;
            if (inputDrainEndAsked) {
                // The asking event may hold more values before next: a further drain looks.
                inputDrainEndAsked = false;
                more = true;
                break;
            }
            if (first->EndsInputDrain()) {
                // next is at most upTo only when another event still has a value from before the
                // drain.
                more = next <= upTo;
                break;
            }
        }
    } catch (...) {
        inputDrainEndAsked = false;
        postWaiting();
        throw;
    }
    inputDrainEndAsked = false;
    postWaiting();
    return delivered;
}

void EventQueue::Dispatch() {
    DispatchBudget unlimited;
    Dispatch(unlimited);
}

void EventQueue::Dispatch(DispatchBudget& budget) {
    // The user's input is delivered before the budget is consulted and is never counted against
    // it.
    DispatchUserInput();
    Drain(links, &budget);
}

std::size_t EventQueue::Drain(std::vector<Link<AbstractEvent>>& list, DispatchBudget* budget) {
    std::vector<Link<AbstractEvent>> local;
    {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        local.swap(list);
    }
    std::size_t i = 0;
    try {
        for (; i < local.size(); ++i) {
            if (budget && budget->Spent()) break;
            if (AbstractEvent* event = local[i].GetTarget()) event->Dispatch(budget);
        }
    } catch (...) {
        // A handler threw: the events after the failing one are still marked as waiting, so
        // they go back in front of the list for the next drain instead of being lost.
        PutBack(local, i + 1, list);
        throw;
    }
    PutBack(local, i, list);
    // This is the count of links taken, not of values delivered.
    return local.size();
}

void EventQueue::PutBack(std::vector<Link<AbstractEvent>>& local, std::size_t from,
                         std::vector<Link<AbstractEvent>>& into) {
    if (from >= local.size()) return;
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    std::vector<Link<AbstractEvent>> rest;
    rest.reserve(local.size() - from + into.size());
    for (std::size_t j = from; j < local.size(); ++j) {
        // Links whose events were destroyed are dropped, and the links not reached go ahead of
        // those posted meanwhile.
        if (AbstractEvent* event = local[j].GetTarget()) rest.emplace_back(event);
    }
    for (const Link<AbstractEvent>& link : into) {
        if (AbstractEvent* event = link.GetTarget()) rest.emplace_back(event);
    }
    into.swap(rest);
}

} // namespace v
