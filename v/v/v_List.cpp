/*
 * Keeps an intrusive doubly linked list whose elements record their list in an atomic owner
 * pointer, so an element leaving on its own can find which mutex to take. Each public list
 * operation locks the list's mutex, and each insertion first unlinks the element from any list it
 * is in. Unlink and Reset run with the lock held. Deleting an element detaches it, which is how
 * DeleteAll and the list's destructor empty the list.
 */
#include "v/v_List.h"

namespace v {

ListElementBase::~ListElementBase() {
    // Not a virtual call: the derived parts are already gone.
    ListElementBase::Detach();
}

void ListElementBase::Detach() {
    for (;;) {
        List* list = owner.load();
        if (!list) return;
        // The owner was read before this lock was taken, so another thread may have changed it
        // meanwhile.
        Poco::ScopedLock<Poco::Mutex> lock(list->mutex);
        // Taken out (or moved) by another thread while we waited: look again.
        if (owner.load() != list) continue;
        list->Unlink(this);
        List::Reset(this);
        return;
    }
}

List::~List() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    DeleteAll();
}

// Leaves e's own prev, next and owner as they are; callers follow with Reset.
void List::Unlink(ListElementBase* e) {
    if (e->prev) e->prev->next = e->next;
    if (e->next) e->next->prev = e->prev;
    if (head == e) head = e->next;
    if (tail == e) tail = e->prev;
}

void List::Reset(ListElementBase* e) {
    e->prev = nullptr;
    e->next = nullptr;
    e->owner.store(nullptr);
}

void List::Append(ListElementBase* e) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    if (List* from = e->owner.load()) {
        from->Unlink(e);
        Reset(e);
    }
    e->owner.store(this);
    if (tail) {
        tail->next = e;
        e->prev = tail;
    } else {
        head = e;
    }
    tail = e;
}

void List::Prepend(ListElementBase* e) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    if (List* from = e->owner.load()) {
        from->Unlink(e);
        Reset(e);
    }
    if (head) {
        head->prev = e;
        e->next = head;
        head = e;
    } else {
        head = tail = e;
    }
    e->owner.store(this);
}

void List::InsertBefore(ListElementBase* e, ListElementBase* other) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // Append locks the same mutex again, which the recursive mutex allows.
    if (!other) {
        Append(e);
        return;
    }
    if (List* from = e->owner.load()) {
        from->Unlink(e);
        Reset(e);
    }
    e->owner.store(this);
    // With the list A, other, e goes between A and other. When other is the head, before is null
    // and e becomes the new head.
    ListElementBase* before = other->prev;
    e->next = other;
    e->prev = before;
    other->prev = e;
    if (before)
        before->next = e;
    else
        head = e;
}

void List::InsertAfter(ListElementBase* e, ListElementBase* other) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    if (!other) {
        Prepend(e);
        return;
    }
    if (List* from = e->owner.load()) {
        from->Unlink(e);
        Reset(e);
    }
    e->owner.store(this);
    ListElementBase* after = other->next;
    e->prev = other;
    e->next = after;
    other->next = e;
    if (after)
        after->prev = e;
    else
        tail = e;
}

void List::Remove(ListElementBase* e) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    Unlink(e);
    Reset(e);
}

uint32_t List::GetCount() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    uint32_t count = 0;
    for (ListElementBase* e = head; e; e = e->next) ++count;
    return count;
}

// Walks from the head, so the cost grows with the index.
ListElementBase* List::GetAt(uint64_t index) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    ListElementBase* e = head;
    for (uint64_t i = 0; e && i < index; ++i) e = e->next;
    return e;
}

void List::Clear() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    ListElementBase* e = head;
    while (e) {
        ListElementBase* next = e->next;
        Reset(e);
        e = next;
    }
    head = tail = nullptr;
}

// Each delete runs ~ListElementBase, whose Detach locks this recursive mutex again and unlinks the
// element, so head moves on with every pass.
void List::DeleteAll() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    while (head) delete head;
}

} // namespace v
