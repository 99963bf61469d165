/*
 * Queues reference-counted notifications and hands each one to every registered handler. The queue
 * owns clones of the handlers in a list. A handler removed while Dispatch walks that list is
 * nulled in place and parked in retired, and DispatchScope deletes it once the outermost dispatch
 * ends. Every method takes the queue's Poco mutex, which is recursive, so a handler may post, add
 * or remove handlers, or dispatch again on the same thread. NotificationHelper owns one queue and
 * registers its own empty On methods for fourteen notification types.
 */
#include "v/v_Notification.h"

#include <Poco/AutoPtr.h>

#include <algorithm>
#include <mutex>

namespace v {

// Marks a running dispatch; the outermost one sweeps out the handlers removed meanwhile.
class NotificationQueue::DispatchScope {
public:
    // Depth counts nested Dispatch calls, such as one made from inside a handler; only the
    // outermost exit sweeps.
    explicit DispatchScope(NotificationQueue& q) : queue(q) { ++queue.dispatchDepth; }
    ~DispatchScope() {
        if (--queue.dispatchDepth > 0) return;
        // Drops the entries nulled by removals during the dispatch.
        queue.handlers.remove(nullptr);
        for (AbstractNotificationHandler* h : queue.retired) delete h;
        queue.retired.clear();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    NotificationQueue& queue;
};

NotificationQueue::~NotificationQueue() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // The queue holds one reference to each pending notification.
    for (Notification* n : notifications) n->release();
    notifications.clear();
    for (AbstractNotificationHandler* h : handlers) delete h;
    handlers.clear();
    for (AbstractNotificationHandler* h : retired) delete h;
    retired.clear();
}

void NotificationQueue::AddHandler(const AbstractNotificationHandler& handler) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // The queue stores and owns its own clone, and the caller keeps its object. Adding an equal
    // handler twice gives two entries, and both are called.
    handlers.push_back(handler.Clone());
}

void NotificationQueue::RemoveHandler(const AbstractNotificationHandler& handler) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    for (auto it = handlers.begin(); it != handlers.end(); ++it) {
        // Only the first entry that Equals the handler is removed; if nothing matches, nothing
        // happens.
        if (*it && (*it)->Equals(handler)) {
            if (dispatchDepth > 0) {
                // A dispatch on this thread is walking the list: keep the node, skip it.
                retired.push_back(*it);
                *it = nullptr;
            } else {
                delete *it;
                handlers.erase(it);
            }
            return;
        }
    }
}

void NotificationQueue::RemoveAllHandlers() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    for (auto it = handlers.begin(); it != handlers.end();) {
        if (dispatchDepth > 0) {
            // Entries already nulled by an earlier removal are skipped, so nothing is retired
            // twice.
            if (*it) retired.push_back(*it);
            *it = nullptr;
            ++it;
        } else {
            // Null entries exist only while a dispatch runs and are swept when it ends; deleting
            // null does nothing anyway.
            delete *it;
            it = handlers.erase(it);
        }
    }
}

uint64_t NotificationQueue::GetHandlerCount() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // Nulled entries awaiting the sweep are not counted.
    return static_cast<uint64_t>(std::count_if(handlers.begin(), handlers.end(),
                                               [](AbstractNotificationHandler* h) { return h != nullptr; }));
}

void NotificationQueue::Post(Notification* notification) {
    if (!notification) return;
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // Takes over the caller's reference, which is released after dispatch or by Clear.
    notifications.push_back(notification);
}

void NotificationQueue::PostWithTimeout(Notification* notification, int64_t milliseconds) {
    if (!notification) return;
    // A negative timeout counts as 0. When the lock is not obtained in time the notification is
    // released, so the reference is consumed either way.
    if (!mutex.tryLock(static_cast<long>(std::max<int64_t>(milliseconds, 0)))) {
        notification->release();
        return;
    }
    // Adopts the lock already taken, so it is released at the end of the scope.
    std::unique_lock<Poco::Mutex> lock(mutex, std::adopt_lock);
    notifications.push_back(notification);
}

void NotificationQueue::Dispatch() {
    // The mutex is held through every handler call, so Post, AddHandler and Dispatch on other
    // threads wait until the queue is drained.
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    DispatchScope scope(*this);
    // Notifications posted by a handler on this thread are appended and handled in this same loop.
    while (!notifications.empty()) {
        // Takes over the queue's reference, so the notification is released even when a
        // handler throws.
        Poco::AutoPtr<Notification> notification(notifications.front());
        notifications.pop_front();
        // Handlers added meanwhile are appended to the list and reached by this walk.
        for (AbstractNotificationHandler* h : handlers) {
            if (h) h->Handle(notification.get());
        }
    }
}

void NotificationQueue::Clear() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    while (!notifications.empty()) {
        Notification* n = notifications.front();
        notifications.pop_front();
        // Each pending notification is released without being dispatched.
        n->release();
    }
}

bool NotificationQueue::IsEmpty() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return notifications.empty();
}

// Each handler is bound to this object, so the queue must go before the object does; the
// destructor deletes it.
NotificationHelper::NotificationHelper() : queue(new NotificationQueue()) {
    typedef NotificationHelper H;
    queue->AddHandler(NotificationHandler<H, AboutNotification>(this, &H::OnAbout));
    queue->AddHandler(NotificationHandler<H, PreferencesNotification>(this, &H::OnPreferences));
    queue->AddHandler(NotificationHandler<H, NewNotification>(this, &H::OnNew));
    queue->AddHandler(NotificationHandler<H, UndoNotification>(this, &H::OnUndo));
    queue->AddHandler(NotificationHandler<H, RedoNotification>(this, &H::OnRedo));
    queue->AddHandler(NotificationHandler<H, SelectNotification>(this, &H::OnSelect));
    queue->AddHandler(NotificationHandler<H, SelectAllNotification>(this, &H::OnSelectAll));
    queue->AddHandler(NotificationHandler<H, DeleteNotification>(this, &H::OnDelete));
    queue->AddHandler(NotificationHandler<H, HelpNotification>(this, &H::OnHelp));
    queue->AddHandler(NotificationHandler<H, FileNotification>(this, &H::OnFile));
    queue->AddHandler(NotificationHandler<H, ClipboardNotification>(this, &H::OnClipboard));
    queue->AddHandler(NotificationHandler<H, ConfigNotification>(this, &H::OnConfig));
    queue->AddHandler(NotificationHandler<H, QuitNotification>(this, &H::OnQuit));
    queue->AddHandler(NotificationHandler<H, ContactNotification>(this, &H::OnContact));
}

NotificationHelper::~NotificationHelper() {
    // Deleting the queue also deletes the handlers bound to this object and releases any
    // notifications not yet dispatched.
    delete queue;
    queue = nullptr;
}

void NotificationHelper::OnAbout(AboutNotification*) {}
void NotificationHelper::OnPreferences(PreferencesNotification*) {}
void NotificationHelper::OnNew(NewNotification*) {}
void NotificationHelper::OnUndo(UndoNotification*) {}
void NotificationHelper::OnRedo(RedoNotification*) {}
void NotificationHelper::OnSelect(SelectNotification*) {}
void NotificationHelper::OnSelectAll(SelectAllNotification*) {}
void NotificationHelper::OnDelete(DeleteNotification*) {}
void NotificationHelper::OnHelp(HelpNotification*) {}
void NotificationHelper::OnFile(FileNotification*) {}
void NotificationHelper::OnClipboard(ClipboardNotification*) {}
void NotificationHelper::OnConfig(ConfigNotification*) {}
void NotificationHelper::OnQuit(QuitNotification*) {}
void NotificationHelper::OnContact(ContactNotification*) {}

} // namespace v
