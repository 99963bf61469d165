#pragma once

#include "v/v_RefCounted.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Mutex.h>

#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace v {

// A reference-counted command or change message. The creator holds the first reference and
// hands it over when it posts the notification.
class Notification : public RefCounted {
public:
    typedef std::unordered_map<std::string, Poco::Dynamic::Var> PropertyMap;

    Notification() = default;

    PropertyMap& GetProperties() { return properties; }
    const PropertyMap& GetProperties() const { return properties; }

private:
    PropertyMap properties;
};

// Show the About view.
class AboutNotification : public Notification {};

// Open the preferences dialog at the named page.
class PreferencesNotification : public Notification {
public:
    explicit PreferencesNotification(const std::string& page = std::string()) : page(page) {}
    const std::string& GetPage() const { return page; }
    void SetPage(const std::string& p) { page = p; }

private:
    std::string page;
};

class NewNotification : public Notification {};
class UndoNotification : public Notification {};
class RedoNotification : public Notification {};
class SelectNotification : public Notification {};
class SelectAllNotification : public Notification {};
class DeleteNotification : public Notification {};
class HelpNotification : public Notification {};

// Type 0 "open", 2 "save", 3 "save_as"; the path of the chosen file, when there is one.
class FileNotification : public Notification {
public:
    explicit FileNotification(int32_t type = 0, const std::string& path = std::string()) : type(type), path(path) {}
    int32_t GetType() const { return type; }
    void SetType(int32_t t) { type = t; }
    const std::string& GetPath() const { return path; }
    void SetPath(const std::string& p) { path = p; }

private:
    int32_t type;
    std::string path;
};

// Type 0 copy, 1 paste, 2 cut, with the text concerned. A paste that a GUI root began
// (GUI::BeginPaste) carries its id, and may carry no text: the clipboard gave none.
class ClipboardNotification : public Notification {
public:
    explicit ClipboardNotification(int32_t type = 0, const std::string& text = std::string()) : type(type), text(text) {}
    // Takes the text over without a copy.
    ClipboardNotification(int32_t type, std::string&& text) : type(type), text(std::move(text)) {}
    int32_t GetType() const { return type; }
    void SetType(int32_t t) { type = t; }
    const std::string& GetText() const { return text; }
    void SetText(const std::string& t) { text = t; }
    // The text, moved out: for its last receiver, so that a large text is not copied.
    std::string TakeText() { return std::move(text); }
    // 0: none.
    uint64_t GetPasteId() const { return pasteId; }
    void SetPasteId(uint64_t id) { pasteId = id; }
    bool HasText() const { return hasText; }
    void SetHasText(bool on) { hasText = on; }
    // False when the clipboard's owner did not give its text in time.
    bool OwnerAnswered() const { return ownerAnswered; }
    void SetOwnerAnswered(bool on) { ownerAnswered = on; }

private:
    int32_t type;
    std::string text;
    uint64_t pasteId = 0;
    bool hasText = true;
    bool ownerAnswered = true;
};

// The configuration key whose value changed.
class ConfigNotification : public Notification {
public:
    explicit ConfigNotification(const std::string& key = std::string()) : key(key) {}
    const std::string& GetKey() const { return key; }
    void SetKey(const std::string& k) { key = k; }

private:
    std::string key;
};

// Type 1 asks to end the program.
class QuitNotification : public Notification {
public:
    explicit QuitNotification(int32_t type = 0) : type(type) {}
    int32_t GetType() const { return type; }
    void SetType(int32_t t) { type = t; }

private:
    int32_t type;
};

// Text for the maker's contact page.
class ContactNotification : public Notification {
public:
    explicit ContactNotification(const std::string& message = std::string()) : message(message) {}
    const std::string& GetMessage() const { return message; }
    void SetMessage(const std::string& m) { message = m; }

private:
    std::string message;
};

class AbstractNotificationHandler {
public:
    virtual ~AbstractNotificationHandler() = default;
    virtual bool Accepts(Notification* notification) const = 0;
    virtual void Handle(Notification* notification) = 0;
    virtual bool Equals(const AbstractNotificationHandler& other) const = 0;
    virtual AbstractNotificationHandler* Clone() const = 0;
};

// Calls one member function of one receiver for notifications of class N (or derived from
// it); ignores every other notification.
template <class R, class N>
class NotificationHandler : public AbstractNotificationHandler {
public:
    typedef void (R::*Method)(N*);

    NotificationHandler(R* object, Method method) : object(object), method(method) {}

    bool Accepts(Notification* notification) const override {
        return notification && dynamic_cast<N*>(notification) != nullptr;
    }

    // Does not touch the notification's reference count.
    void Handle(Notification* notification) override {
        if (!notification || !object || !method) return;
        N* n = dynamic_cast<N*>(notification);
        if (!n) return;
        (object->*method)(n);
    }

    // Same receiver and same member function. A handler of another kind is never equal.
    bool Equals(const AbstractNotificationHandler& other) const override {
        const NotificationHandler* o = dynamic_cast<const NotificationHandler*>(&other);
        return o && o->object == object && o->method == method;
    }

    AbstractNotificationHandler* Clone() const override { return new NotificationHandler(object, method); }

private:
    R* object;
    Method method;
};

// A mutex-guarded queue of notifications with a list of handlers. Any thread may post; the
// owner dispatches on its own thread. The (recursive) mutex is held for the whole of every
// operation, handlers included, so a handler may post to the queue that is dispatching it.
class NotificationQueue {
public:
    NotificationQueue() = default;
    ~NotificationQueue();
    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;

    // Stores a copy; an equal handler already stored is not looked for.
    void AddHandler(const AbstractNotificationHandler& handler);
    // Removes only the first stored handler equal to the given one.
    void RemoveHandler(const AbstractNotificationHandler& handler);
    void RemoveAllHandlers();
    uint64_t GetHandlerCount();

    // Takes over the caller's reference.
    void Post(Notification* notification);
    // As Post, but waits at most the given time for the queue; when it cannot get the queue in
    // time, the notification is released and nothing is reported.
    void PostWithTimeout(Notification* notification, int64_t milliseconds);

    // Delivers every queued notification to every handler, in registration order, including
    // those posted by handlers during the dispatch.
    void Dispatch();
    // Releases every queued notification undelivered.
    void Clear();
    bool IsEmpty();

private:
    class DispatchScope;

    Poco::Mutex mutex;
    std::deque<Notification*> notifications;
    // A handler removed while a dispatch walks the list leaves a null entry behind, and is
    // deleted when the outermost dispatch ends.
    std::list<AbstractNotificationHandler*> handlers;
    std::vector<AbstractNotificationHandler*> retired;
    int dispatchDepth = 0;
};

// Owns a notification queue with one handler per framework notification class, each calling
// one of the virtual operations below (empty by default).
class NotificationHelper {
public:
    NotificationHelper();
    virtual ~NotificationHelper();
    NotificationHelper(const NotificationHelper&) = delete;
    NotificationHelper& operator=(const NotificationHelper&) = delete;

    NotificationQueue* GetNotificationQueue() const { return queue; }

    virtual void OnAbout(AboutNotification* notification);
    virtual void OnPreferences(PreferencesNotification* notification);
    virtual void OnNew(NewNotification* notification);
    virtual void OnUndo(UndoNotification* notification);
    virtual void OnRedo(RedoNotification* notification);
    virtual void OnSelect(SelectNotification* notification);
    virtual void OnSelectAll(SelectAllNotification* notification);
    virtual void OnDelete(DeleteNotification* notification);
    virtual void OnHelp(HelpNotification* notification);
    virtual void OnFile(FileNotification* notification);
    virtual void OnClipboard(ClipboardNotification* notification);
    virtual void OnConfig(ConfigNotification* notification);
    virtual void OnQuit(QuitNotification* notification);
    virtual void OnContact(ContactNotification* notification);

private:
    NotificationQueue* queue = nullptr;
};

} // namespace v
