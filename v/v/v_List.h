#pragma once

#include <Poco/Mutex.h>

#include <atomic>
#include <cstdint>

namespace v {

class List;

// An element of an intrusive doubly linked list. Deleting an element always takes it out of its
// list first, under that list's mutex.
class ListElementBase {
public:
    ListElementBase() = default;
    virtual ~ListElementBase();

    // Takes the element out of the list it is in (under that list's mutex); does nothing when
    // it is in no list. The element itself stays alive.
    virtual void Detach();

    ListElementBase* GetPrev() const { return prev; }
    ListElementBase* GetNext() const { return next; }
    List* GetOwner() const { return owner.load(); }

    // An element is tied to its place in one list: copies start outside of any list.
    ListElementBase(const ListElementBase&) : ListElementBase() {}
    ListElementBase& operator=(const ListElementBase&) { return *this; }

private:
    friend class List;

    ListElementBase* prev = nullptr;
    ListElementBase* next = nullptr;
    // Read without the lock by Detach (to find the mutex to take), so kept atomic.
    std::atomic<List*> owner{nullptr};
};

// The typed element of a list of T.
template <class T>
class ListElement : public ListElementBase {};

// A mutex-guarded intrusive doubly linked list. Each operation holds the (recursive) mutex for
// its whole run. The list does not own its elements until DeleteAll or its destruction, which
// delete the elements still in it.
class List {
public:
    List() = default;
    ~List();

    List(const List&) = delete;
    List& operator=(const List&) = delete;

    // Each insertion first unlinks the element from the list it is in, if any.
    void Append(ListElementBase* element);
    void Prepend(ListElementBase* element);
    // With a null other element: at the tail.
    void InsertBefore(ListElementBase* element, ListElementBase* other);
    // With a null other element: at the head.
    void InsertAfter(ListElementBase* element, ListElementBase* other);
    // Unlinks an element of this list without deleting it.
    void Remove(ListElementBase* element);

    uint32_t GetCount();
    // Null when the index is not below the count.
    ListElementBase* GetAt(uint64_t index);

    // Unlinks every element without deleting it.
    void Clear();
    // Deletes every element through its virtual destructor; the list stays usable.
    void DeleteAll();

    ListElementBase* GetHead() const { return head; }
    ListElementBase* GetTail() const { return tail; }
    Poco::Mutex& GetMutex() { return mutex; }

private:
    friend class ListElementBase;

    // Both expect the mutex to be held.
    void Unlink(ListElementBase* e);
    static void Reset(ListElementBase* e);

    Poco::Mutex mutex;
    ListElementBase* head = nullptr;
    ListElementBase* tail = nullptr;
};

template <class T>
class LinkTarget;

// A weak link to a LinkTarget<T>: the target's destruction clears it.
template <class T>
class Link : public ListElement<Link<T>> {
public:
    Link() = default;
    explicit Link(T* t) { Attach(t); }
    Link(const Link& other) : ListElement<Link<T>>() { Attach(other.GetTarget()); }
    Link& operator=(const Link& other) {
        SetTarget(other.GetTarget());
        return *this;
    }
    ~Link() override = default;

    void SetTarget(T* t) {
        T* current = target.load();
        if (t == current) return;
        if (current) {
            LinksOf(current).Remove(this);
            target.store(nullptr);
        }
        Attach(t);
    }

    // Null once the target has been destroyed or when none was set.
    T* GetTarget() const { return target.load(); }

private:
    friend class LinkTarget<T>;

    void Attach(T* t) {
        if (t) {
            LinksOf(t).Append(this);
            target.store(t);
        }
    }

    // Through the LinkTarget<T> base, so a T with several link-target bases is not ambiguous.
    static List& LinksOf(T* t) { return static_cast<LinkTarget<T>*>(t)->GetLinks(); }

    // Cleared by the target's destructor, possibly on another thread than the holder's.
    std::atomic<T*> target{nullptr};
};

// An object that Link<T> holders may point at weakly. T derives from LinkTarget<T>.
template <class T>
class LinkTarget {
public:
    LinkTarget() = default;
    // Links follow the object, not its value: a copy starts with no links.
    LinkTarget(const LinkTarget&) {}
    LinkTarget& operator=(const LinkTarget&) { return *this; }

    // Clears every link to this object, one at a time. The links are not deleted: their holders
    // keep them, now pointing nowhere. The mutex is held from reading the head to clearing it,
    // so a holder destroying its link at the same time cannot free it under our feet.
    virtual ~LinkTarget() {
        for (;;) {
            Poco::ScopedLock<Poco::Mutex> lock(links.GetMutex());
            ListElementBase* head = links.GetHead();
            if (!head) break;
            links.Remove(head);
            static_cast<Link<T>*>(head)->target.store(nullptr);
        }
    }

    List& GetLinks() { return links; }

private:
    List links;
};

} // namespace v
