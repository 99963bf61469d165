#include "v/v_Event.h"

namespace v {

AbstractEvent::~AbstractEvent() = default;

EventQueue::~EventQueue() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // Each link detaches itself from its event; nothing is dispatched.
    links.clear();
}

void EventQueue::Post(AbstractEvent* event) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    links.emplace_back(event);
}

void EventQueue::Dispatch() {
    std::vector<Link<AbstractEvent>> local;
    {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        local.swap(links);
    }
    std::size_t i = 0;
    try {
        for (; i < local.size(); ++i) {
            if (AbstractEvent* event = local[i].GetTarget()) event->Dispatch();
        }
    } catch (...) {
        // A handler threw: the events after the failing one are still marked as waiting, so
        // they go back in front of the queue for the next drain instead of being lost.
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        std::vector<Link<AbstractEvent>> rest;
        rest.reserve(local.size() - i - 1 + links.size());
        for (std::size_t j = i + 1; j < local.size(); ++j) {
            if (AbstractEvent* event = local[j].GetTarget()) rest.emplace_back(event);
        }
        for (const Link<AbstractEvent>& link : links) {
            if (AbstractEvent* event = link.GetTarget()) rest.emplace_back(event);
        }
        links.swap(rest);
        throw;
    }
}

} // namespace v
