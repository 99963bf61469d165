#include "v/v_App.h"
#include "v/v_Event.h"

#include <Poco/SharedPtr.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Two events A and B bound to one queue, each with one recording handler. A handler that gets
// a value of 100 to 199 notifies its own event again with the value less 100; a value of 200
// to 299 notifies the other event with the value less 200.
struct Ordering {
    v::EventQueue queue;
    std::unique_ptr<v::Event<int>> a{new v::Event<int>()};
    std::unique_ptr<v::Event<int>> b{new v::Event<int>()};
    std::vector<std::string> log;

    Ordering() {
        for (v::Event<int>* e : {a.get(), b.get()}) e->SetEventQueue(&queue);
        a->AddHandler(v::EventHandler<Ordering, int>(this, &Ordering::OnA));
        b->AddHandler(v::EventHandler<Ordering, int>(this, &Ordering::OnB));
    }

    bool OnA(void* sender, int* value) { return Handle("A", sender, *value, a.get(), b.get()); }
    bool OnB(void* sender, int* value) { return Handle("B", sender, *value, b.get(), a.get()); }

    bool Handle(const char* name, void* sender, int value, v::Event<int>* self, v::Event<int>* other) {
        EXPECT_EQ(sender, this);
        log.push_back(name + std::to_string(value));
        if (value >= 100 && value < 200) self->Notify(this, value - 100);
        if (value >= 200 && value < 300 && other) other->Notify(this, value - 200);
        return false;
    }

    v::Event<int>* Named(char c) { return c == 'A' ? a.get() : b.get(); }

    // Tokens: "A5" notifies A with 5, "|" drains (and logs "|"), "|2" drains with a budget of two
    // values (and logs "|"), "~B" destroys B, "qA" checks that A stands in the queue exactly once.
    void Run(const std::string& script) {
        std::istringstream in(script);
        std::string t;
        while (in >> t) {
            if (t == "|") {
                log.push_back("|");
                queue.Dispatch();
            } else if (t[0] == '|') {
                log.push_back("|");
                v::DispatchBudget budget = v::DispatchBudget::Values(std::stoul(t.substr(1)));
                queue.Dispatch(budget);
            } else if (t[0] == '~') {
                (t[1] == 'A' ? a : b).reset();
            } else if (t[0] == 'q') {
                v::Event<int>* e = Named(t[1]);
                EXPECT_TRUE(e->IsQueued()) << t;
                EXPECT_EQ(e->GetLinks().GetCount(), 1u) << t;
            } else {
                Named(t[0])->Notify(this, std::stoi(t.substr(1)));
            }
        }
    }

    std::string Log() const {
        std::string s;
        for (const std::string& e : log) s += (s.empty() ? "" : " ") + e;
        return s;
    }
};

} // namespace

TEST(Event, OrderingTable) {
    struct Case {
        const char* name;
        const char* script;
        const char* expected;
    } cases[] = {
        {"nothing queued", "|", "|"},
        {"three notifies, one entry, three calls in order", "A1 A2 qA A3 qA |", "| A1 A2 A3"},
        {"A B A is delivered A A B", "A1 B2 A3 |", "| A1 A3 B2"},
        {"values wait for the drain", "A1 B2", ""},
        {"posted again after delivery", "A1 | A2 |", "| A1 | A2"},
        {"re-notify from own handler arrives at the next drain", "A101 | |", "| A101 | A1"},
        {"notify of an event still waiting in the batch joins it", "A201 B2 |", "| A201 B2 B1"},
        {"notify of an event already delivered waits for the next drain", "B5 A201 | |", "| B5 A201 | B1"},
        {"notify of an event not in the batch waits for the next drain", "A201 | |", "| A201 | B1"},
        {"destroyed queued event is skipped", "A1 B2 ~A |", "| B2"},
        {"destroyed first event is skipped", "A1 ~A B2 |", "| B2"},
        // A drain with a budget leaves the rest, in order, for the next one.
        {"budget spent within an event", "A1 A2 A3 |2 qA |", "| A1 A2 | A3"},
        {"new values queue behind the ones left", "A1 A2 A3 |2 A4 |", "| A1 A2 | A3 A4"},
        {"an event not reached stays in front", "A1 A2 B3 |2 qB |", "| A1 A2 | B3"},
        {"an event cut short waits behind the others", "A1 A2 A3 B4 |2 |", "| A1 A2 | B4 A3"},
        {"and behind those posted meanwhile", "A201 A2 A3 |2 |", "| A201 A2 | B1 A3"},
        {"a budget of one still delivers", "A1 B2 |1 |1 |1", "| A1 | B2 |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ordering o;
        const std::string script = c.script;
        o.Run(script);
        EXPECT_EQ(o.Log(), c.expected);
        for (v::Event<int>* e : {o.a.get(), o.b.get()}) {
            if (e && script.back() == '|') {
                EXPECT_EQ(e->GetPendingCount(), 0u);
                EXPECT_FALSE(e->IsQueued());
            }
        }
    }
}

namespace {

struct Consumer {
    std::vector<std::string>* log;
    std::string name;
    int consumeFrom;  // consumes values >= this
    bool On(void*, int* value) {
        log->push_back(name + std::to_string(*value));
        return *value >= consumeFrom;
    }
};

} // namespace

TEST(Event, FirstConsumerStopsThePass) {
    struct Case {
        const char* name;
        bool bound;
        int consumeFrom[3];
        std::vector<int> values;
        const char* expected;
    } cases[] = {
        {"unbound, nobody consumes", false, {99, 99, 99}, {1}, "x1 y1 z1"},
        {"unbound, second consumes", false, {99, 0, 99}, {1}, "x1 y1"},
        {"unbound, first consumes", false, {0, 0, 0}, {1}, "x1"},
        {"bound, each value starts a new pass", true, {99, 2, 99}, {1, 2, 3}, "x1 y1 z1 x2 y2 x3 y3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        Consumer x{&log, "x", c.consumeFrom[0]}, y{&log, "y", c.consumeFrom[1]}, z{&log, "z", c.consumeFrom[2]};
        v::EventQueue queue;
        v::Event<int> e;
        if (c.bound) e.SetEventQueue(&queue);
        for (Consumer* r : {&x, &y, &z}) e.AddHandler(v::EventHandler<Consumer, int>(r, &Consumer::On));
        for (int value : c.values) e.Notify(nullptr, value);
        queue.Dispatch();
        std::string s;
        for (const std::string& l : log) s += (s.empty() ? "" : " ") + l;
        EXPECT_EQ(s, c.expected);
    }
}

namespace {

struct Counter {
    int calls = 0;
    int last = 0;
    bool Count(void*, int* v) {
        ++calls;
        last = *v;
        return false;
    }
    bool Other(void*, int*) { return false; }
    bool AddOne(void*, int* v) {
        ++*v;
        return false;
    }
};

} // namespace

TEST(Event, HandlerSet) {
    Counter r1, r2;
    v::Event<int> e;
    EXPECT_FALSE(e.HasHandlers());
    e.Notify(nullptr, 1);  // no handlers: nothing stored, nothing called
    EXPECT_EQ(e.GetPendingCount(), 0u);

    // An equal handler is stored once; the same method on another object is a second one.
    e.AddHandler(v::EventHandler<Counter, int>(&r1, &Counter::Count));
    e.AddHandler(v::EventHandler<Counter, int>(&r1, &Counter::Count));
    e.Notify(nullptr, 1);
    EXPECT_EQ(r1.calls, 1);
    e.AddHandler(v::EventHandler<Counter, int>(&r2, &Counter::Count));
    e.AddHandler(v::EventHandler<Counter, int>(&r1, &Counter::Other));
    e.Notify(nullptr, 2);
    EXPECT_EQ(r1.calls, 2);
    EXPECT_EQ(r2.calls, 1);

    // Removing a handler that is not stored changes nothing.
    Counter r3;
    e.RemoveHandler(v::EventHandler<Counter, int>(&r3, &Counter::Count));
    e.Notify(nullptr, 3);
    EXPECT_EQ(r1.calls, 3);
    EXPECT_EQ(r2.calls, 2);

    e.RemoveHandler(v::EventHandler<Counter, int>(&r1, &Counter::Count));
    e.Notify(nullptr, 4);
    EXPECT_EQ(r1.calls, 3);
    EXPECT_EQ(r2.calls, 3);
    e.RemoveHandler(v::EventHandler<Counter, int>(&r2, &Counter::Count));
    e.RemoveHandler(v::EventHandler<Counter, int>(&r1, &Counter::Other));
    EXPECT_FALSE(e.HasHandlers());
}

TEST(Event, RemovingKeepsTheOrderOfTheRest) {
    std::vector<std::string> log;
    Consumer x{&log, "x", 99}, y{&log, "y", 99}, z{&log, "z", 99};
    v::Event<int> e;
    for (Consumer* r : {&x, &y, &z}) e.AddHandler(v::EventHandler<Consumer, int>(r, &Consumer::On));
    e.RemoveHandler(v::EventHandler<Consumer, int>(&y, &Consumer::On));
    e.Notify(nullptr, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"x1", "z1"}));
}

TEST(Event, HandlersSeeChangesOfEarlierHandlersAndNullObjectsAreSkipped) {
    Counter adder, counter;
    v::Event<int> e;
    e.AddHandler(v::EventHandler<Counter, int>(nullptr, &Counter::Count));
    e.AddHandler(v::EventHandler<Counter, int>(&adder, &Counter::AddOne));
    e.AddHandler(v::EventHandler<Counter, int>(&counter, &Counter::Count));
    e.Notify(nullptr, 41);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(counter.last, 42);
}

TEST(Event, DispatchWithNothingPendingLeavesQueuedAlone) {
    Counter r;
    v::EventQueue queue;
    v::Event<int> e;
    e.SetEventQueue(&queue);
    e.AddHandler(v::EventHandler<Counter, int>(&r, &Counter::Count));
    e.Dispatch();
    EXPECT_EQ(r.calls, 0);
    EXPECT_FALSE(e.IsQueued());
    e.Notify(nullptr, 1);
    e.Dispatch();  // delivers directly, leaving the queue's link to a drain that finds nothing
    EXPECT_EQ(r.calls, 1);
    EXPECT_FALSE(e.IsQueued());
    e.Dispatch();
    queue.Dispatch();
    EXPECT_EQ(r.calls, 1);
}

TEST(Event, UnbindingAndRebinding) {
    Counter r;
    v::EventQueue queue;
    v::Event<int> e;
    e.AddHandler(v::EventHandler<Counter, int>(&r, &Counter::Count));
    e.SetEventQueue(&queue);
    EXPECT_EQ(e.GetEventQueue(), &queue);
    e.Notify(nullptr, 1);
    EXPECT_EQ(r.calls, 0);
    e.SetEventQueue(nullptr);
    e.Notify(nullptr, 2);  // called at once; the bound value stays pending
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.last, 2);
    EXPECT_EQ(e.GetPendingCount(), 1u);
    e.SetEventQueue(&queue);
    queue.Dispatch();
    EXPECT_EQ(r.calls, 2);
    EXPECT_EQ(r.last, 1);
}

TEST(Event, DisabledEventIgnoresNotifyAndDispatch) {
    Counter r;
    v::EventQueue queue;
    v::Event<int> bound, unbound;
    bound.SetEventQueue(&queue);
    for (v::Event<int>* e : {&bound, &unbound}) e->AddHandler(v::EventHandler<Counter, int>(&r, &Counter::Count));
    bound.Notify(nullptr, 1);
    bound.SetEnabled(false);
    unbound.SetEnabled(false);
    bound.Notify(nullptr, 2);
    unbound.Notify(nullptr, 3);
    queue.Dispatch();
    EXPECT_EQ(r.calls, 0);
    EXPECT_EQ(bound.GetPendingCount(), 1u);
    bound.SetEnabled(true);
    bound.Dispatch();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.last, 1);
}

namespace {

struct Payload {
    explicit Payload(int n) : n(n) {}
    int n;
};

struct SharedReceiver {
    std::vector<Poco::SharedPtr<Payload>> got;
    int voids = 0;
    bool OnShared(void*, Poco::SharedPtr<Payload>* p) {
        got.push_back(*p);
        return false;
    }
    bool OnVoid(void*, v::VoidEventArg*) {
        ++voids;
        return true;
    }
};

} // namespace

TEST(Event, CopyableValueTypes) {
    SharedReceiver r;
    v::EventQueue queue;
    v::Event<Poco::SharedPtr<Payload>> shared;
    v::Event<v::VoidEventArg> nothing;
    shared.SetEventQueue(&queue);
    nothing.SetEventQueue(&queue);
    shared.AddHandler(v::EventHandler<SharedReceiver, Poco::SharedPtr<Payload>>(&r, &SharedReceiver::OnShared));
    nothing.AddHandler(v::EventHandler<SharedReceiver, v::VoidEventArg>(&r, &SharedReceiver::OnVoid));

    Poco::SharedPtr<Payload> p(new Payload(7));
    shared.Notify(nullptr, p);
    EXPECT_EQ(p.referenceCount(), 2);  // the pending copy shares the object
    nothing.Notify(nullptr, v::VoidEventArg());
    queue.Dispatch();
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0].get(), p.get());
    EXPECT_EQ(p.referenceCount(), 2);  // the delivered copy was dropped after the pass
    EXPECT_EQ(r.voids, 1);
}

TEST(Event, QueueDestroyedWithWaitingEventsDetachesItsLinks) {
    Counter r;
    v::Event<int> e;
    {
        v::EventQueue queue;
        e.SetEventQueue(&queue);
        e.AddHandler(v::EventHandler<Counter, int>(&r, &Counter::Count));
        e.Notify(nullptr, 1);
        EXPECT_EQ(e.GetLinks().GetCount(), 1u);
        e.SetEventQueue(nullptr);
    }
    EXPECT_EQ(e.GetLinks().GetCount(), 0u);
    EXPECT_EQ(r.calls, 0);
}

namespace {

// A handler that removes another handler (or itself) while the pass runs.
struct Remover {
    v::Event<int>* event = nullptr;
    std::vector<std::string> log;
    bool First(void*, int* v) {
        log.push_back("first" + std::to_string(*v));
        event->RemoveHandler(v::EventHandler<Remover, int>(this, &Remover::Second));
        event->RemoveHandler(v::EventHandler<Remover, int>(this, &Remover::First));
        event->AddHandler(v::EventHandler<Remover, int>(this, &Remover::Third));
        return false;
    }
    bool Second(void*, int* v) {
        log.push_back("second" + std::to_string(*v));
        return false;
    }
    bool Third(void*, int* v) {
        log.push_back("third" + std::to_string(*v));
        return false;
    }
};

} // namespace

TEST(Event, HandlerRemovedDuringThePassIsNotCalled) {
    Remover r;
    v::EventQueue queue;
    v::Event<int> e;
    r.event = &e;
    e.SetEventQueue(&queue);
    e.AddHandler(v::EventHandler<Remover, int>(&r, &Remover::First));
    e.AddHandler(v::EventHandler<Remover, int>(&r, &Remover::Second));
    e.Notify(nullptr, 1);
    e.Notify(nullptr, 2);
    queue.Dispatch();
    // The pass reuses its copy for the second value, but calls no removed handler and not the
    // one added during the pass.
    EXPECT_EQ(r.log, (std::vector<std::string>{"first1"}));
    e.Notify(nullptr, 3);
    queue.Dispatch();
    EXPECT_EQ(r.log, (std::vector<std::string>{"first1", "third3"}));
}

namespace {

struct Thrower {
    std::vector<int> seen;
    bool On(void*, int* v) {
        seen.push_back(*v);
        if (*v < 0) throw std::runtime_error("bad value");
        return false;
    }
};

} // namespace

TEST(Event, HandlerThatThrowsLosesNoOtherValueOrEvent) {
    Thrower t;
    Counter other;
    v::EventQueue queue;
    v::Event<int> a, b;
    a.SetEventQueue(&queue);
    b.SetEventQueue(&queue);
    a.AddHandler(v::EventHandler<Thrower, int>(&t, &Thrower::On));
    b.AddHandler(v::EventHandler<Counter, int>(&other, &Counter::Count));
    a.Notify(nullptr, 1);
    a.Notify(nullptr, -1);
    a.Notify(nullptr, 2);
    b.Notify(nullptr, 5);
    EXPECT_THROW(queue.Dispatch(), std::runtime_error);
    EXPECT_EQ(t.seen, (std::vector<int>{1, -1}));
    EXPECT_EQ(other.calls, 0);
    // Both events still wait; new values keep their order behind the old ones.
    a.Notify(nullptr, 3);
    queue.Dispatch();
    EXPECT_EQ(t.seen, (std::vector<int>{1, -1, 2, 3}));
    EXPECT_EQ(other.calls, 1);
    EXPECT_FALSE(a.IsQueued());
    EXPECT_FALSE(b.IsQueued());
    EXPECT_EQ(a.GetLinks().GetCount(), 0u);
}

namespace {

struct Recorder {
    std::vector<int> seen;
    bool On(void*, int* v) {
        seen.push_back(*v);
        return false;
    }
};

} // namespace

// Beyond the limit the oldest waiting values go, counted, wherever they wait: among the values
// notified since the last drain or among those a budget left behind.
TEST(Event, PendingLimitKeepsTheNewestAndCountsTheRest) {
    struct Case {
        const char* name;
        std::size_t maxValues, maxBytes, bytesEach;
        int notified;           // values 1..notified before a full drain
        std::vector<int> kept;  // what the drain delivers
    } cases[] = {
        {"no limit", 0, 0, 4, 5, {1, 2, 3, 4, 5}},
        {"by count", 3, 0, 4, 5, {3, 4, 5}},
        {"by bytes", 0, 10, 4, 5, {4, 5}},
        {"the newest stays even when it alone is over", 0, 2, 4, 3, {3}},
        {"the tighter limit holds", 3, 9, 3, 6, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::TakeDroppedEventValues();
        v::EventQueue queue;
        v::Event<int> e;
        Recorder r;
        e.SetEventQueue(&queue);
        e.SetPendingLimit(c.maxValues, c.maxBytes, "test values");
        e.AddHandler(v::EventHandler<Recorder, int>(&r, &Recorder::On));
        for (int i = 1; i <= c.notified; ++i) e.Notify(nullptr, i, c.bytesEach);
        EXPECT_EQ(e.GetPendingCount(), c.kept.size());
        queue.Dispatch();
        EXPECT_EQ(r.seen, c.kept);
        const uint64_t dropped = static_cast<uint64_t>(c.notified) - c.kept.size();
        EXPECT_EQ(e.GetDroppedCount(), dropped);
        EXPECT_EQ(v::TakeDroppedEventValues(), dropped ? std::to_string(dropped) + " test values" : "");
        EXPECT_EQ(v::TakeDroppedEventValues(), "");
    }

    // Values a budget left behind are older than new ones and go first.
    v::EventQueue queue;
    v::Event<int> e;
    Recorder r;
    e.SetEventQueue(&queue);
    e.SetPendingLimit(3, 0, "test values");
    e.AddHandler(v::EventHandler<Recorder, int>(&r, &Recorder::On));
    for (int i = 1; i <= 3; ++i) e.Notify(nullptr, i);
    v::DispatchBudget one = v::DispatchBudget::Values(1);
    queue.Dispatch(one);
    EXPECT_EQ(e.GetPendingCount(), 2u);
    e.Notify(nullptr, 4);
    e.Notify(nullptr, 5);
    queue.Dispatch();
    EXPECT_EQ(r.seen, (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(e.GetDroppedCount(), 1u);
    EXPECT_EQ(v::TakeDroppedEventValues(), "1 test value");
}

// Values taken out for delivery count against the limit until their run is delivered: producers
// that notify meanwhile (here the handler of the run's first value) cannot fill the limit again.
TEST(Event, PendingLimitCountsTheRunTakenOutForDelivery) {
    struct Case {
        const char* name;
        std::size_t maxValues, maxBytes;
        int inRun, notifiedMeanwhile;
        std::vector<int> nextDrain;  // what waits after the run
    } cases[] = {
        {"by count", 4, 0, 4, 4, {8}},
        {"by bytes", 0, 16, 4, 4, {8}},
        {"room for some", 6, 0, 4, 4, {7, 8}},
        {"a run under the limit", 0, 40, 4, 4, {5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::TakeDroppedEventValues();
        v::EventQueue queue;
        v::Event<int> e;
        struct Producer {
            v::Event<int>* event;
            int from, count;
            std::vector<int> seen;
            std::size_t waitingAfter = 0;
            bool On(void*, int* value) {
                seen.push_back(*value);
                if (*value == 1) {
                    for (int i = 0; i < count; ++i) event->Notify(nullptr, from + i, 4);
                    waitingAfter = event->GetPendingCount();
                }
                return false;
            }
        } producer{&e, c.inRun + 1, c.notifiedMeanwhile, {}};
        e.SetEventQueue(&queue);
        e.SetPendingLimit(c.maxValues, c.maxBytes, "test values");
        e.AddHandler(v::EventHandler<Producer, int>(&producer, &Producer::On));
        for (int i = 1; i <= c.inRun; ++i) e.Notify(nullptr, i, 4);
        queue.Dispatch();
        std::vector<int> run;
        for (int i = 1; i <= c.inRun; ++i) run.push_back(i);
        EXPECT_EQ(producer.seen, run);
        EXPECT_EQ(producer.waitingAfter, c.nextDrain.size());
        queue.Dispatch();
        run.insert(run.end(), c.nextDrain.begin(), c.nextDrain.end());
        EXPECT_EQ(producer.seen, run);
        const uint64_t dropped = static_cast<uint64_t>(c.notifiedMeanwhile) - c.nextDrain.size();
        EXPECT_EQ(e.GetDroppedCount(), dropped);
        EXPECT_EQ(v::TakeDroppedEventValues(), dropped ? std::to_string(dropped) + " test values" : "");
        // Once delivered, the run no longer counts.
        for (int i = 1; i <= c.inRun; ++i) e.Notify(nullptr, 100 + i, 4);
        EXPECT_EQ(e.GetPendingCount(), static_cast<std::size_t>(c.inRun));
        queue.Dispatch();
    }
}

// A spent time budget ends the drain after its first value; the rest follows in later drains, in
// order, with the event standing in the queue once.
TEST(Event, TimeBudgetSpreadsABacklogOverDrains) {
    Recorder slow;
    v::EventQueue queue;
    v::Event<int> e;
    e.SetEventQueue(&queue);
    e.AddHandler(v::EventHandler<Recorder, int>(&slow, &Recorder::On));
    for (int i = 0; i < 20; ++i) e.Notify(nullptr, i);
    int drains = 0;
    while (e.GetPendingCount() > 0 && drains < 100) {
        v::DispatchBudget budget = v::DispatchBudget::Milliseconds(0.0);
        queue.Dispatch(budget);
        ++drains;
        EXPECT_EQ(slow.seen.size(), static_cast<std::size_t>(drains));
        if (e.GetPendingCount() > 0) {
            EXPECT_EQ(e.GetLinks().GetCount(), 1u);
        }
    }
    EXPECT_EQ(drains, 20);
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[i] = i;
    EXPECT_EQ(slow.seen, expected);
    EXPECT_FALSE(e.IsQueued());
}

// The user's input waits for no backlog: its events go first, in the order they came, outside
// the budget, also when posted after a data event whose backlog the budget cuts.
TEST(EventQueue, UserInputGoesBeforeABacklogAndOutsideTheBudget) {
    struct Log {
        std::vector<std::string> seen;
        bool Data(void*, int* v) {
            seen.push_back("data " + std::to_string(*v));
            return false;
        }
        bool Input(void*, int* v) {
            seen.push_back("input " + std::to_string(*v));
            return false;
        }
    } log;
    v::EventQueue queue;
    v::Event<int> data, key, click;
    key.SetUserInput(true);
    click.SetUserInput(true);
    for (v::Event<int>* e : {&data, &key, &click}) e->SetEventQueue(&queue);
    data.AddHandler(v::EventHandler<Log, int>(&log, &Log::Data));
    key.AddHandler(v::EventHandler<Log, int>(&log, &Log::Input));
    click.AddHandler(v::EventHandler<Log, int>(&log, &Log::Input));
    for (int i = 0; i < 5; ++i) data.Notify(nullptr, i);
    key.Notify(nullptr, 1);
    click.Notify(nullptr, 2);
    key.Notify(nullptr, 3);
    v::DispatchBudget one = v::DispatchBudget::Values(1);
    queue.Dispatch(one);
    EXPECT_EQ(log.seen, (std::vector<std::string>{"input 1", "input 2", "input 3", "data 0"}));

    // Alone, only the input is delivered; the backlog keeps waiting.
    log.seen.clear();
    click.Notify(nullptr, 4);
    EXPECT_EQ(queue.DispatchUserInput(), 1u);
    EXPECT_EQ(log.seen, (std::vector<std::string>{"input 4"}));
    EXPECT_EQ(queue.DispatchUserInput(), 0u);
    EXPECT_EQ(data.GetPendingCount(), 4u);
    EXPECT_TRUE(queue.HasWaiting());
    queue.Dispatch();
    EXPECT_EQ(log.seen.size(), 5u);
    EXPECT_FALSE(queue.HasWaiting());
}

namespace {

// The display's kinds of input (keys, text, pointers, shortcuts) and a data event, bound to one
// queue, each with a handler that logs what it gets: "k5" a key of code 5, "t5" the text "5",
// "p5" a pointer at x 5, "s5" a shortcut of key 5, "d5" data 5. A handler that gets 100 to 199
// holds the queue's input; 200 to 299 notifies a key of the value less 200; 300 notifies its own
// event with 300 again; 400 throws; 500 to 599 asks the drain to end after it.
struct Input {
    v::EventQueue queue;
    std::unique_ptr<v::Event<v::Display::KeyEventData>> key{new v::Event<v::Display::KeyEventData>()};
    std::unique_ptr<v::Event<std::string>> text{new v::Event<std::string>()};
    std::unique_ptr<v::Event<std::vector<v::Pointer>>> pointer{new v::Event<std::vector<v::Pointer>>()};
    std::unique_ptr<v::Event<v::Shortcut>> shortcut{new v::Event<v::Shortcut>()};
    v::Event<int> data;
    std::string log;

    Input() {
        for (v::AbstractEvent* e : std::initializer_list<v::AbstractEvent*>{key.get(), text.get(), pointer.get(), shortcut.get()})
            e->SetUserInput(true);
        key->SetEventQueue(&queue);
        text->SetEventQueue(&queue);
        pointer->SetEventQueue(&queue);
        shortcut->SetEventQueue(&queue);
        data.SetEventQueue(&queue);
        key->AddHandler(v::EventHandler<Input, v::Display::KeyEventData>(this, &Input::OnKey));
        text->AddHandler(v::EventHandler<Input, std::string>(this, &Input::OnText));
        pointer->AddHandler(v::EventHandler<Input, std::vector<v::Pointer>>(this, &Input::OnPointer));
        shortcut->AddHandler(v::EventHandler<Input, v::Shortcut>(this, &Input::OnShortcut));
        data.AddHandler(v::EventHandler<Input, int>(this, &Input::OnData));
    }

    bool OnKey(void*, v::Display::KeyEventData* k) { return Got('k', k->key, [&] { KeyNotify(300); }); }
    bool OnText(void*, std::string* t) { return Got('t', std::stoi(*t), [&] { text->Notify(nullptr, "300"); }); }
    bool OnPointer(void*, std::vector<v::Pointer>* p) {
        return Got('p', static_cast<int>(p->at(0).x), [&] { PointerNotify(300); });
    }
    bool OnShortcut(void*, v::Shortcut* s) {
        return Got('s', s->GetKey(), [&] { shortcut->Notify(nullptr, v::Shortcut(true, false, false, 300)); });
    }
    bool OnData(void*, int* v) { return Got('d', *v, [&] { data.Notify(nullptr, 300); }); }

    template <class Again>
    bool Got(char kind, int value, Again again) {
        log += std::string(log.empty() ? "" : " ") + kind + std::to_string(value);
        if (value >= 100 && value < 200) queue.HoldUserInput();
        if (value >= 200 && value < 300) KeyNotify(value - 200);
        if (value == 300) again();
        if (value == 400) throw std::runtime_error("bad value");
        if (value >= 500 && value < 600) queue.EndInputDrain();
        return false;
    }

    void KeyNotify(int code) {
        v::Display::KeyEventData k;
        k.key = code;
        k.state = 2;
        key->Notify(nullptr, k);
    }
    void PointerNotify(int x) {
        v::Pointer p;
        p.x = static_cast<float>(x);
        pointer->Notify(nullptr, std::vector<v::Pointer>{p});
    }

    // Tokens as logged notify; "|" drains (logged), "|1" drains with a budget of one value,
    // "u" drains the input alone (logged "|"), "!" drains and expects a throw (logged "|"),
    // "h" holds and "r" releases the input, "?" logs "w" while the queue has events waiting for
    // a drain (else "-"), "~t" destroys the text event, "b" makes the
    // shortcut event end a drain, "m" drains the input alone and logs "+" when it says more waits,
    // "e" asks for the end of a drain from outside one.
    void Run(const std::string& script) {
        std::istringstream in(script);
        std::string t;
        while (in >> t) {
            const int n = t.size() > 1 && t[0] != '~' && t[0] != '|' ? std::stoi(t.substr(1)) : 0;
            if (t == "|") {
                Mark();
                queue.Dispatch();
            } else if (t == "|1") {
                Mark();
                v::DispatchBudget one = v::DispatchBudget::Values(1);
                queue.Dispatch(one);
            } else if (t == "u") {
                Mark();
                queue.DispatchUserInput();
            } else if (t == "!") {
                Mark();
                EXPECT_THROW(queue.Dispatch(), std::runtime_error);
            } else if (t == "m") {
                Mark();
                bool more = false;
                queue.DispatchUserInput(more);
                if (more) log += " +";
            } else if (t == "e") {
                queue.EndInputDrain();
            } else if (t == "b") {
                shortcut->SetEndsInputDrain(true);
            } else if (t == "h") {
                queue.HoldUserInput();
            } else if (t == "r") {
                queue.ReleaseUserInput();
            } else if (t == "?") {
                log += std::string(log.empty() ? "" : " ") + (queue.HasWaiting() ? "w" : "-");
            } else if (t == "~t") {
                text.reset();
            } else if (t[0] == 'k') {
                KeyNotify(n);
            } else if (t[0] == 't') {
                text->Notify(nullptr, std::to_string(n));
            } else if (t[0] == 'p') {
                PointerNotify(n);
            } else if (t[0] == 's') {
                shortcut->Notify(nullptr, v::Shortcut(true, false, false, n));
            } else if (t[0] == 'd') {
                data.Notify(nullptr, n);
            } else {
                ADD_FAILURE() << "unknown token " << t;
            }
        }
    }
    void Mark() { log += log.empty() ? "|" : " |"; }

    std::size_t Waiting() {
        std::size_t n = data.GetPendingCount();
        n += key->GetPendingCount() + pointer->GetPendingCount() + shortcut->GetPendingCount();
        if (text) n += text->GetPendingCount();
        return n;
    }
};

} // namespace

// The user's input reaches its handlers in the order it was notified, across its events, and
// a hold keeps the rest waiting, in order, however many drains pass.
TEST(EventQueue, UserInputInTheOrderItCameAndHeld) {
    struct Case {
        const char* name;
        const char* script;
        const char* expected;
        bool settles = true;  // a last drain leaves nothing waiting
    } cases[] = {
        {"each kind interleaved", "k1 t2 p3 s4 k5 t6 s7 p8 p9 t10 |", "| k1 t2 p3 s4 k5 t6 s7 p8 p9 t10"},
        {"a shortcut between its key and the next text", "k1 s2 k3 t4 k5 t6 |", "| k1 s2 k3 t4 k5 t6"},
        {"before data notified earlier", "d1 k2 d3 t4 k5 |", "| k2 t4 k5 d1 d3"},
        {"outside the budget", "d1 d2 k3 t4 |1 |", "| k3 t4 d1 | d2"},
        {"the input alone", "d1 k2 t3 u |", "| k2 t3 | d1"},
        {"a hold set by a handler stops the drain after its value", "k1 s102 t3 k4 p5 | r |",
         "| k1 s102 | t3 k4 p5"},
        {"held input waits through drains, data goes on", "k1 s102 t3 d4 | d5 | r |", "| k1 s102 d4 | d5 | t3"},
        {"input notified while held waits behind the held", "k1 s102 t3 | k4 p5 r |", "| k1 s102 | t3 k4 p5"},
        {"held from outside", "h k1 t2 | r |", "| | k1 t2"},
        {"held input keeps no drain waiting, other events do", "h k1 ? u ? d2 ? r ? |", "- | - w w | k1 d2"},
        {"two holds need two releases", "h h k1 | r | r |", "| | | k1"},
        {"each hold in turn", "s101 k2 s103 t4 | r | r |", "| s101 | k2 s103 | t4"},
        {"a notify from a handler waits for the next drain", "k201 t2 | |", "| k201 t2 | k1"},
        {"a handler that notifies itself again does not loop", "k300 t1 p300 | |", "| k300 t1 p300 | k300 p300",
         false},
        {"a destroyed event is skipped", "k1 t2 p3 ~t k4 |", "| k1 p3 k4"},
        {"a throwing handler loses no other value", "k1 t400 p3 k4 ! |", "| k1 t400 | p3 k4"},
        {"a shortcut's command acts before the input after it", "b k1 s2 t3 k4 m m", "| k1 s2 + | t3 k4"},
        {"shortcuts in a row end one drain", "b k1 s2 s3 k4 m m", "| k1 s2 s3 + | k4"},
        {"a shortcut with nothing after it", "b k1 s2 m", "| k1 s2"},
        {"a shortcut that holds", "b k1 s102 t3 m r m", "| k1 s102 + | t3"},
        {"a value whose handler asks ends the drain after itself", "k1 p2 p503 p4 t5 m m", "| k1 p2 p503 + | p4 t5"},
        {"asked for outside a drain, nothing ends", "e k1 p2 t3 m", "| k1 p2 t3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input in;
        in.Run(c.script);
        EXPECT_EQ(in.log, c.expected);
        EXPECT_FALSE(in.queue.IsHoldingUserInput());
        if (c.settles) {
            in.queue.Dispatch();
            EXPECT_EQ(in.Waiting(), 0u);
            EXPECT_FALSE(in.queue.HasWaiting());
        }
    }
}

// While a backlog waits, a frame spends most of its measured interval on it, keeping a few
// milliseconds for input and drawing; slow frames take larger batches, up to a cap that keeps
// a close request prompt.
// The event budget, driven frame by frame as a flood's backlog never drains: frames keep a 60 Hz
// pace where drawing leaves room, and events keep a share of slow frames.
TEST(AppEventBudget, FollowsTheFrames) {
    using Budget = v::App::EventBudget;
    const double target = Budget::kTargetFrameMilliseconds;
    const struct {
        const char* name;
        double draw;  // drawing and input per frame
        bool vsync;   // swaps wait for the next 1/60 s
        double minFramesPerSecond, minEventShare, maxFrame;
    } cases[] = {
        {"free, cheap drawing", 3.0, false, 58.0, 0.75, target * 1.05},
        {"free, costly drawing", 9.0, false, 58.0, 0.4, target * 1.05},
        {"60 Hz, cheap drawing", 3.0, true, 55.0, 0.5, 2 * target},
        {"60 Hz, costly drawing", 9.0, true, 45.0, 0.25, 2 * target},
        {"slow machine", 40.0, false, 0.0, 0.33, 1000.0},
        {"slow machine, 60 Hz", 40.0, true, 0.0, 0.33, 1000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Budget budget;
        double elapsed = 0.0, events = 0.0, longest = 0.0;
        int frames = 0;
        for (int frame = 0; frame < 2000; ++frame) {
            const double spent = budget.milliseconds;
            double interval = spent + c.draw;
            if (c.vsync) interval = std::ceil(interval / target - 1e-9) * target;
            if (frame >= 1000) {
                elapsed += interval;
                events += spent;
                longest = std::max(longest, interval);
                ++frames;
            }
            budget.Next(interval, spent);
            ASSERT_GE(budget.milliseconds, Budget::kMinMilliseconds);
            ASSERT_LE(budget.milliseconds, Budget::kMaxMilliseconds);
        }
        EXPECT_GE(frames * 1000.0 / elapsed, c.minFramesPerSecond);
        EXPECT_GE(events / elapsed, c.minEventShare);
        EXPECT_LE(longest, c.maxFrame + 1e-9);
    }
    // A frame that drained everything inside its budget leaves it; the bounds hold.
    Budget idle;
    idle.milliseconds = 7.0;
    idle.Next(30.0, 1.0);
    EXPECT_EQ(idle.milliseconds, 7.0);
    Budget least;
    least.milliseconds = 4.0;
    least.Next(17.5, 4.0);
    EXPECT_EQ(least.milliseconds, Budget::kMinMilliseconds);
    Budget most;
    most.milliseconds = 250.0;
    most.leastRest = 5000.0;
    most.Next(5000.0, 250.0);
    EXPECT_EQ(most.milliseconds, Budget::kMaxMilliseconds);
}

namespace {

struct RunRecorder {
    std::string log;
    bool On(void*, int* value) {
        log += std::to_string(*value) + " ";
        return false;
    }
    void End() { log += "| "; }
};

} // namespace

// A handler's end of run follows the values one drain (or one immediate notification) delivered
// to it, once; a drain that delivers nothing ends no run.
TEST(Event, EndOfRunFollowsEachDrainsValues) {
    v::EventQueue queue;
    v::Event<int> e;
    RunRecorder r;
    e.AddHandler(v::EventHandler<RunRecorder, int>(&r, &RunRecorder::On, &RunRecorder::End));
    e.Notify(nullptr, 1);
    e.SetEventQueue(&queue);
    queue.Dispatch();
    for (int i = 2; i <= 600; ++i) e.Notify(nullptr, i);
    v::DispatchBudget some = v::DispatchBudget::Values(300);
    queue.Dispatch(some);
    EXPECT_EQ(e.GetPendingCount(), 299u);
    queue.Dispatch();
    queue.Dispatch();
    std::string expected = "1 | ";
    for (int i = 2; i <= 600; ++i) expected += std::to_string(i) + (i == 301 || i == 600 ? " | " : " ");
    EXPECT_EQ(r.log, expected);
}

}  // namespace MQ_TEST_FILE
