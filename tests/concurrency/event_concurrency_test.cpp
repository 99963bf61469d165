/*
 * Stress tests for v::Event and v::EventQueue. Producer threads call Notify on events while the
 * main thread calls Dispatch or DispatchUserInput, and collector handlers check each value's
 * producer and sequence number for loss, duplicates, order and the thread the handler runs on.
 * Other tests cover an unbound event notified from several threads at once, Links copied and
 * retargeted on several threads, handlers added and removed during drains, and a pending limit
 * that drops values under a flood. Each test drains once more after joining its producers, so the
 * counts are final when checked.
 */
#include "v/v_Event.h"

#include <Poco/SharedPtr.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Each producer notifies values numbered 0 to kValuesPerProducer - 1, so the first test expects 4
// * 2000 = 8000 values in all.
constexpr int kProducers = 4;
constexpr int kValuesPerProducer = 2000;

// The producer index also indexes the collectors' vectors, so it must stay within 0 to kProducers
// - 1.
struct Sample {
    int producer;
    int seq;
};

// Runs on the draining thread only, so its state needs no lock.
struct Collector {
    std::thread::id drainThread;
    // next[p] is the sequence number expected next from producer p. It starts at 0 and ends at
    // kValuesPerProducer when every value has arrived.
    std::vector<int> next = std::vector<int>(kProducers, 0);
    int received = 0;
    int outOfOrder = 0;
    int wrongThread = 0;

    // The event carries a Poco::SharedPtr and passes a pointer to it, so the Sample is reached
    // through two dereferences.
    bool OnSample(void*, Poco::SharedPtr<Sample>* s) {
        Take((*s)->producer, (*s)->seq);
        return false;
    }
    bool OnPlain(void*, Sample* s) {
        Take(s->producer, s->seq);
        return false;
    }
    void Take(int producer, int seq) {
        if (std::this_thread::get_id() != drainThread) ++wrongThread;
        // Exactly once and in per-thread order: each value must be the next one expected.
        if (seq != next[producer]) ++outOfOrder;
        // Taking seq + 1 even after a mismatch resynchronises the count, so one missing value
        // counts once. For example, if 5 is expected and 6 arrives, outOfOrder becomes 1 and next
        // becomes 7, and a following 7 matches.
        next[producer] = seq + 1;
        ++received;
    }
};

// Counts calls to a handler that another thread attaches and detaches, so only an upper bound on
// its count can be checked.
struct Extra {
    std::atomic<int> calls{0};
    bool On(void*, Sample*) {
        ++calls;
        return false;
    }
};

} // namespace

TEST(EventConcurrency, ProducersNotifyingOneBoundEventWhileTheMainThreadDrains) {
    v::EventQueue queue;
    v::Event<Poco::SharedPtr<Sample>> event;
    event.SetEventQueue(&queue);
    Collector c;
    c.drainThread = std::this_thread::get_id();
    event.AddHandler(v::EventHandler<Collector, Poco::SharedPtr<Sample>>(&c, &Collector::OnSample));

    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kValuesPerProducer; ++i) event.Notify(nullptr, new Sample{p, i});
            ++finished;
        });
    }
    int drains = 0;
    // Drains while the producers still run, so values are dispatched concurrently with Notify
    // rather than all at the end.
    while (finished.load() < kProducers) {
        queue.Dispatch();
        ++drains;
        std::this_thread::yield();
    }
    for (std::thread& t : producers) t.join();
    // Picks up values notified after the loop's last drain, before the producers counted
    // themselves finished.
    queue.Dispatch();

    EXPECT_EQ(c.received, kProducers * kValuesPerProducer);
    EXPECT_EQ(c.outOfOrder, 0);
    EXPECT_EQ(c.wrongThread, 0);
    for (int p = 0; p < kProducers; ++p) EXPECT_EQ(c.next[p], kValuesPerProducer);
    // After a full drain the event should have left the queue and hold no values.
    EXPECT_FALSE(event.IsQueued());
    EXPECT_EQ(event.GetPendingCount(), 0u);
    EXPECT_GT(drains, 0);
}

TEST(EventConcurrency, TwoEventsWithHandlersChangingDuringDrains) {
    v::EventQueue queue;
    v::Event<Sample> a, b;
    Collector ca, cb;
    ca.drainThread = cb.drainThread = std::this_thread::get_id();
    a.SetEventQueue(&queue);
    b.SetEventQueue(&queue);
    a.AddHandler(v::EventHandler<Collector, Sample>(&ca, &Collector::OnPlain));
    b.AddHandler(v::EventHandler<Collector, Sample>(&cb, &Collector::OnPlain));

    Extra extra;
    std::atomic<bool> stop{false};
    // Adds and removes a second handler of b while the drains run.
    std::thread changer([&] {
        while (!stop.load()) {
            b.AddHandler(v::EventHandler<Extra, Sample>(&extra, &Extra::On));
            b.RemoveHandler(v::EventHandler<Extra, Sample>(&extra, &Extra::On));
        }
    });
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            // Each producer sends half as many values to each of the two events: 1000 each, so
            // each collector expects 4 * 1000 = 4000.
            for (int i = 0; i < kValuesPerProducer / 2; ++i) {
                a.Notify(nullptr, Sample{p, i});
                b.Notify(nullptr, Sample{p, i});
            }
            ++finished;
        });
    }
    while (finished.load() < kProducers) queue.Dispatch();
    for (std::thread& t : producers) t.join();
    stop = true;
    changer.join();
    // The last drain runs after the changer has stopped, so b ends with only cb's handler.
    queue.Dispatch();

    for (Collector* c : {&ca, &cb}) {
        EXPECT_EQ(c->received, kProducers * kValuesPerProducer / 2);
        EXPECT_EQ(c->outOfOrder, 0);
        EXPECT_EQ(c->wrongThread, 0);
    }
    // The extra handler is attached only part of the time, so at most it sees each of b's 4000
    // values once.
    EXPECT_LE(extra.calls.load(), kProducers * kValuesPerProducer / 2);
}

namespace {

// Takes the user's input on the draining thread, and holds it now and then.
struct HoldingCollector {
    // Must be set before any value is notified, because the handler holds through it.
    v::EventQueue* queue = nullptr;
    Collector c;
    int holds = 0;
    bool On(void*, Sample* s) {
        c.Take(s->producer, s->seq);
        // Holds on sequence numbers 0, 97, 194 and so on, which is 21 holds per producer for 0 to
        // 1999. Even and odd multiples of 97 fall on key and on text, so both events are held.
        if (s->seq % 97 == 0) {
            queue->HoldUserInput();
            ++holds;
        }
        return false;
    }
};

} // namespace

// Threads notify the user's input, each alternating between two events, while the main thread
// drains and a handler holds the input now and then: each value comes once, on the draining
// thread, and each thread's values in the order it notified them, across the two events.
TEST(EventConcurrency, UserInputFromManyThreadsKeepsItsOrderAcrossEvents) {
    v::EventQueue queue;
    v::Event<Sample> key, text;
    HoldingCollector h;
    h.queue = &queue;
    h.c.drainThread = std::this_thread::get_id();
    for (v::Event<Sample>* e : {&key, &text}) {
        // Both events are marked as user input before being bound, so their values go through
        // DispatchUserInput and the hold.
        e->SetUserInput(true);
        e->SetEventQueue(&queue);
        e->AddHandler(v::EventHandler<HoldingCollector, Sample>(&h, &HoldingCollector::On));
    }
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            // Even sequence numbers go to key and odd ones to text, so the per-producer order
            // check spans both events.
            for (int i = 0; i < kValuesPerProducer; ++i) (i % 2 ? text : key).Notify(nullptr, Sample{p, i});
            ++finished;
        });
    }
    // Releases every hold left by the last dispatch before dispatching again, so a hold made in a
    // handler delays values by at most one drain.
    const auto drain = [&] {
        while (queue.IsHoldingUserInput()) queue.ReleaseUserInput();
        queue.DispatchUserInput();
    };
    while (finished.load() < kProducers) drain();
    for (std::thread& t : producers) t.join();
    // Bounded at 8000 drains while either event still has values pending, so a drain that makes no
    // progress ends the test instead of hanging it.
    for (int i = 0; i < kProducers * kValuesPerProducer && (key.GetPendingCount() || text.GetPendingCount()); ++i)
        drain();

    EXPECT_EQ(h.c.received, kProducers * kValuesPerProducer);
    EXPECT_EQ(h.c.outOfOrder, 0);
    EXPECT_EQ(h.c.wrongThread, 0);
    // Proves the hold path actually ran during the test.
    EXPECT_GT(h.holds, 0);
    EXPECT_FALSE(queue.HasWaiting());
}

namespace {

// Not thread-safe on purpose: unbound handlers run under the event's handler mutex.
struct UnsafeCounter {
    // A plain int, so any two handler passes running at once could lose an increment and leave the
    // count below 4000.
    int count = 0;
    bool On(void*, int*) {
        ++count;
        return false;
    }
};

} // namespace

TEST(EventConcurrency, UnboundEventCalledFromManyThreadsRunsOneHandlerPassAtATime) {
    v::Event<int> event;
    UnsafeCounter counter;
    event.AddHandler(v::EventHandler<UnsafeCounter, int>(&counter, &UnsafeCounter::On));
    std::vector<std::thread> threads;
    for (int t = 0; t < kProducers; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) event.Notify(nullptr, i);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(counter.count, kProducers * 1000);
}

namespace {
// Deriving from LinkTarget<Target> lets Links point at a Target, which keeps a list of them in
// GetLinks.
struct Target : v::LinkTarget<Target> {};
} // namespace

TEST(EventConcurrency, LinksMadeAndDroppedOnManyThreads) {
    Target first, second;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kProducers; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                // The link and its copy are destroyed at the end of each iteration, so both
                // targets' link lists must be empty once the threads join.
                v::Link<Target> link(&first);
                v::Link<Target> copy(link);
                link.SetTarget(&second);
                if (copy.GetTarget() != &first || link.GetTarget() != &second) ++wrong;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(first.GetLinks().GetCount(), 0u);
    EXPECT_EQ(second.GetLinks().GetCount(), 0u);
}

namespace {

// Per producer, values in increasing order with gaps where values were dropped.
struct GapCollector {
    // Starts at -1 so that a first value of 0 counts as increasing.
    std::vector<int> last = std::vector<int>(kProducers, -1);
    int received = 0;
    int outOfOrder = 0;
    bool OnSample(void*, Poco::SharedPtr<Sample>* s) {
        // Using <= catches duplicates and reordering but allows gaps from dropped values. For
        // example, 3 then 7 passes, while 7 then 7 counts as out of order.
        if ((*s)->seq <= last[(*s)->producer]) ++outOfOrder;
        last[(*s)->producer] = (*s)->seq;
        ++received;
        return false;
    }
};

// Records the last tick that the input event delivered.
struct Ticks {
    int last = -1;
    bool On(void*, int* tick) {
        last = *tick;
        return false;
    }
};

} // namespace

// A flood on a limited event, drained with small budgets: memory stays bounded, every value is
// delivered or counted as dropped, each producer's values keep their order, and another event
// of the same queue is never held up for more than one drain.
TEST(EventConcurrency, LimitedEventUnderAFloodWithBudgetedDrains) {
    constexpr std::size_t kLimit = 500;
    v::EventQueue queue;
    v::Event<Poco::SharedPtr<Sample>> flood;
    v::Event<int> input;
    flood.SetEventQueue(&queue);
    input.SetEventQueue(&queue);
    // Caps flood's pending values at kLimit; values notified beyond that are counted in
    // GetDroppedCount instead of being kept.
    flood.SetPendingLimit(kLimit, 0, "samples");
    GapCollector c;
    Ticks ticks;
    flood.AddHandler(v::EventHandler<GapCollector, Poco::SharedPtr<Sample>>(&c, &GapCollector::OnSample));
    input.AddHandler(v::EventHandler<Ticks, int>(&ticks, &Ticks::On));

    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            // 10 * 2000 = 20000 values per producer, 80000 in all, which is far above the limit.
            for (int i = 0; i < 10 * kValuesPerProducer; ++i) flood.Notify(nullptr, new Sample{p, i});
            ++finished;
        });
    }
    std::size_t mostPending = 0;
    int tick = 0, lateTicks = 0;
    while (finished.load() < kProducers) {
        // The tick is notified before two drains of 50 values each. If it waited behind the
        // flood's backlog, it would not be delivered by then and would count as late.
        input.Notify(nullptr, tick);
        v::DispatchBudget budget = v::DispatchBudget::Values(50);
        queue.Dispatch(budget);
        // A fresh budget for the second Dispatch, since the first one may have used up the budget
        // it was given.
        budget = v::DispatchBudget::Values(50);
        queue.Dispatch(budget);
        if (ticks.last != tick) ++lateTicks;
        ++tick;
        mostPending = std::max(mostPending, flood.GetPendingCount());
    }
    for (std::thread& t : producers) t.join();
    queue.Dispatch();

    const int total = kProducers * 10 * kValuesPerProducer;
    EXPECT_EQ(c.outOfOrder, 0);
    // Every one of the 80000 values is either delivered or dropped, with none lost and none
    // counted twice.
    EXPECT_EQ(static_cast<uint64_t>(c.received) + flood.GetDroppedCount(), static_cast<uint64_t>(total));
    EXPECT_LE(mostPending, kLimit);
    EXPECT_EQ(lateTicks, 0);
    EXPECT_EQ(flood.GetPendingCount(), 0u);
    EXPECT_FALSE(flood.IsQueued());
    v::TakeDroppedEventValues();
}

}  // namespace MQ_TEST_FILE
