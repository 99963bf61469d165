/*
 * Tests v::List, a doubly linked list whose elements record their owner, previous and next, and
 * v::Link, which sits in its target's list of links. Walk checks every link and the count while
 * reading ids, and Item records its id on destruction so tests can tell unlinking from deleting.
 * The tests show that inserting an element already in a list moves it, that Remove, Detach and
 * Clear leave elements alive, and that deleting an element unlinks it. They also show that
 * DeleteAll and list destruction delete the elements, and that destroying a target clears each
 * link to it.
 */
#include "v/v_List.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// An element that, when given a vector, appends its id there on destruction, so tests see which
// items were deleted and in what order.
struct Item : v::ListElement<Item> {
    explicit Item(int id, std::vector<int>* deleted = nullptr) : id(id), deleted(deleted) {}
    // The base part, which unlinks the element from its list, is destroyed after this body runs.
    ~Item() override {
        if (deleted) deleted->push_back(id);
    }
    int id;
    std::vector<int>* deleted;
};

// The ids from head to tail, checking every back pointer and owner on the way.
std::vector<int> Walk(v::List& list) {
    std::vector<int> ids;
    v::ListElementBase* prev = nullptr;
    // prev starts null, so the head must have no previous element and each later one must point
    // back at the one before.
    for (v::ListElementBase* e = list.GetHead(); e; e = e->GetNext()) {
        EXPECT_EQ(e->GetPrev(), prev);
        EXPECT_EQ(e->GetOwner(), &list);
        ids.push_back(static_cast<Item*>(e)->id);
        prev = e;
    }
    // The stored tail and count must match the walk; a count not kept in step with moves would
    // fail here.
    EXPECT_EQ(list.GetTail(), prev);
    EXPECT_EQ(list.GetCount(), ids.size());
    return ids;
}

// An element in no list has a null previous, next and owner.
void ExpectFree(const v::ListElementBase& e) {
    EXPECT_EQ(e.GetPrev(), nullptr);
    EXPECT_EQ(e.GetNext(), nullptr);
    EXPECT_EQ(e.GetOwner(), nullptr);
}

// A target keeps the list of links pointing at it, reached through GetLinks().
struct Target : v::LinkTarget<Target> {};

} // namespace

TEST(List, InsertionsTable) {
    // Each case starts from the list 1 2 3 and applies one operation to a new item 9 or to one
    // of the existing items.
    enum Op { APPEND, PREPEND, BEFORE, AFTER };
    struct Case {
        const char* name;
        Op op;
        int element;  // 9 is the new item
        int other;    // 0 means null
        std::vector<int> expected;
    } cases[] = {
        {"append new", APPEND, 9, 0, {1, 2, 3, 9}},
        {"prepend new", PREPEND, 9, 0, {9, 1, 2, 3}},
        {"before middle", BEFORE, 9, 2, {1, 9, 2, 3}},
        {"before head", BEFORE, 9, 1, {9, 1, 2, 3}},
        {"before null appends", BEFORE, 9, 0, {1, 2, 3, 9}},
        {"after middle", AFTER, 9, 2, {1, 2, 9, 3}},
        {"after tail", AFTER, 9, 3, {1, 2, 3, 9}},
        {"after null prepends", AFTER, 9, 0, {9, 1, 2, 3}},
        {"append head moves it to the tail", APPEND, 1, 0, {2, 3, 1}},
        {"append tail keeps order", APPEND, 3, 0, {1, 2, 3}},
        {"prepend tail moves it to the head", PREPEND, 3, 0, {3, 1, 2}},
        {"head after tail", AFTER, 1, 3, {2, 3, 1}},
        {"tail before head", BEFORE, 3, 1, {3, 1, 2}},
    };
    // Each case builds a fresh list, so one case's moves never affect another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::List list;
        // Indexed by id, so ten slots cover ids 1 to 3 and 9.
        Item* items[10] = {};
        for (int id : {1, 2, 3, 9}) items[id] = new Item(id);
        for (int id : {1, 2, 3}) list.Append(items[id]);
        // With a null other, InsertBefore appends and InsertAfter prepends, as the table expects.
        v::ListElementBase* other = c.other ? items[c.other] : nullptr;
        switch (c.op) {
        case APPEND: list.Append(items[c.element]); break;
        case PREPEND: list.Prepend(items[c.element]); break;
        case BEFORE: list.InsertBefore(items[c.element], other); break;
        case AFTER: list.InsertAfter(items[c.element], other); break;
        }
        EXPECT_EQ(Walk(list), c.expected);
        // Cases that move an existing item never insert 9, so it is deleted here; items in the
        // list are deleted when the list goes out of scope.
        if (!items[9]->GetOwner()) delete items[9];
    }
}

TEST(List, GetAt) {
    v::List list;
    // An empty list returns null for any index.
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(list.GetCount(), 0u);
    Item* a = new Item(1);
    Item* b = new Item(2);
    list.Append(a);
    list.Append(b);
    EXPECT_EQ(list.GetAt(0), a);
    EXPECT_EQ(list.GetAt(1), b);
    EXPECT_EQ(list.GetAt(2), nullptr);
    // An index far past the end returns null.
    EXPECT_EQ(list.GetAt(~0ull), nullptr);
}

TEST(List, MoveFromAnotherListFixesItsEnds) {
    v::List from, to;
    Item* a = new Item(1);
    Item* b = new Item(2);
    from.Append(a);
    from.Append(b);
    // Appending b to another list takes it out of from and moves from's tail back to a.
    to.Append(b);
    EXPECT_EQ(Walk(from), std::vector<int>{1});
    EXPECT_EQ(Walk(to), std::vector<int>{2});
    // Moving the last element out leaves from with a null head and tail.
    to.Prepend(a);
    EXPECT_EQ(from.GetHead(), nullptr);
    EXPECT_EQ(from.GetTail(), nullptr);
    EXPECT_EQ(Walk(to), (std::vector<int>{1, 2}));
}

TEST(List, RemoveDetachAndClearKeepElementsAlive) {
    std::vector<int> deleted;
    // Items on the stack: if any of the operations below deleted them, deleted would not stay
    // empty and the stack objects would be destroyed twice.
    Item a(1, &deleted), b(2, &deleted), c(3, &deleted);
    {
        v::List list;
        list.Append(&a);
        list.Remove(&a);
        ExpectFree(a);
        EXPECT_EQ(list.GetHead(), nullptr);
        EXPECT_EQ(list.GetTail(), nullptr);

        list.Append(&a);
        list.Append(&b);
        list.Append(&c);
        b.Detach();
        ExpectFree(b);
        EXPECT_EQ(Walk(list), (std::vector<int>{1, 3}));
        b.Detach();  // in no list: nothing happens
        ExpectFree(b);

        list.Append(&b);
        // Clear unlinks all three and resets the count, head and tail without deleting anything.
        list.Clear();
        ExpectFree(a);
        ExpectFree(b);
        ExpectFree(c);
        EXPECT_EQ(list.GetCount(), 0u);
        EXPECT_EQ(list.GetHead(), nullptr);
        EXPECT_EQ(list.GetTail(), nullptr);
    }
    EXPECT_TRUE(deleted.empty());
}

TEST(List, DeletingAnElementUnlinksIt) {
    v::List list;
    Item* a = new Item(1);
    Item* b = new Item(2);
    Item* c = new Item(3);
    list.Append(a);
    list.Append(b);
    list.Append(c);
    // Deleting the middle element joins its neighbours, so 1 and 3 point at each other.
    delete b;
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 3}));
    delete a;
    delete c;
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
}

// DeleteAll deletes the elements from head to tail and leaves the list usable; destroying the list
// deletes those added later.
TEST(List, DeleteAllAndDestructionDeleteEveryElement) {
    std::vector<int> deleted;
    {
        v::List list;
        list.Append(new Item(1, &deleted));
        list.Append(new Item(2, &deleted));
        list.DeleteAll();
        EXPECT_EQ(deleted, (std::vector<int>{1, 2}));
        EXPECT_EQ(list.GetHead(), nullptr);
        list.Append(new Item(3, &deleted));
        list.Append(new Item(4, &deleted));
    }
    EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3, 4}));
}

TEST(Link, TargetDestructionClearsEveryLink) {
    // The links outlive the target, so its destruction must reach into each of them.
    v::Link<Target> l1, l2, l3;
    {
        Target t;
        l1.SetTarget(&t);
        l2.SetTarget(&t);
        l3.SetTarget(&t);
        EXPECT_EQ(t.GetLinks().GetCount(), 3u);
    }
    for (v::Link<Target>* l : {&l1, &l2, &l3}) {
        EXPECT_EQ(l->GetTarget(), nullptr);
        ExpectFree(*l);
    }
    // A cleared link may point at something new.
    Target t2;
    l1.SetTarget(&t2);
    EXPECT_EQ(l1.GetTarget(), &t2);
    EXPECT_EQ(t2.GetLinks().GetCount(), 1u);
}

// The link is cleared when t dies; deleting it afterwards must not unlink anything from another
// target's list.
TEST(Link, ClearedLinkDestroyedLaterTouchesNothing) {
    auto* link = new v::Link<Target>();
    Target other;
    v::Link<Target> keep(&other);
    {
        Target t;
        link->SetTarget(&t);
    }
    delete link;
    EXPECT_EQ(keep.GetTarget(), &other);
    EXPECT_EQ(other.GetLinks().GetCount(), 1u);
}

TEST(Link, SetTargetAndCopies) {
    Target a, b;
    v::Link<Target> link(&a);
    EXPECT_EQ(a.GetLinks().GetCount(), 1u);
    // Setting the same target again adds no second entry.
    link.SetTarget(&a);  // the current target: nothing changes
    EXPECT_EQ(a.GetLinks().GetCount(), 1u);

    // Moving a link makes it leave a's list and join b's, with b's list as its owner.
    link.SetTarget(&b);
    EXPECT_EQ(a.GetLinks().GetCount(), 0u);
    EXPECT_EQ(b.GetLinks().GetCount(), 1u);
    EXPECT_EQ(link.GetOwner(), &b.GetLinks());

    link.SetTarget(nullptr);
    EXPECT_EQ(link.GetTarget(), nullptr);
    ExpectFree(link);
    EXPECT_EQ(b.GetLinks().GetCount(), 0u);

    auto* first = new v::Link<Target>(&a);
    // A copy registers with the same target, so a now has two links.
    v::Link<Target> copy(*first);
    EXPECT_EQ(copy.GetTarget(), &a);
    EXPECT_EQ(a.GetLinks().GetCount(), 2u);
    // Deleting the original leaves the copy as the only, and so head, link.
    delete first;
    EXPECT_EQ(a.GetLinks().GetCount(), 1u);
    EXPECT_EQ(copy.GetTarget(), &a);
    EXPECT_EQ(a.GetLinks().GetHead(), &copy);

    v::Link<Target> assigned;
    // Assignment also registers the left side with the copied target.
    assigned = copy;
    EXPECT_EQ(assigned.GetTarget(), &a);
    EXPECT_EQ(a.GetLinks().GetCount(), 2u);
}

// Vector growth and erase copy or move links into new places; the counts show the target's list
// follows those objects, rising to 100, falling to 60 and then to 0.
TEST(Link, ArrayOfLinksSurvivesGrowth) {
    Target t;
    std::vector<v::Link<Target>> links;
    for (int i = 0; i < 100; ++i) links.emplace_back(&t);
    EXPECT_EQ(t.GetLinks().GetCount(), 100u);
    links.erase(links.begin(), links.begin() + 40);
    EXPECT_EQ(t.GetLinks().GetCount(), 60u);
    for (const auto& l : links) EXPECT_EQ(l.GetTarget(), &t);
    links.clear();
    EXPECT_EQ(t.GetLinks().GetCount(), 0u);
}

}  // namespace MQ_TEST_FILE
