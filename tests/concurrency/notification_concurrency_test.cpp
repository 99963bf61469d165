/*
 * Tests v::NotificationQueue across threads using Tracked notifications that count live instances
 * in g_live, so each test can check that every posted notification was released. Holder blocks a
 * Dispatch inside its handler with two Poco::Events, letting another thread post while the queue
 * is held. The tests check that such a post lands in the next dispatch, that a timed post gives up
 * or waits, that many posters keep per-poster order while handlers change, and that reference
 * counting is consistent across threads.
 */
#include "v/v_Notification.h"

#include <Poco/Event.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Shared by all the tests and reset to 0 at the start of each one.
std::atomic<int> g_live{0};

struct Tracked : v::Notification {
    Tracked(int producer, int seq) : producer(producer), seq(seq) { ++g_live; }
    ~Tracked() override { --g_live; }
    int producer;
    int seq;
};

// Pairs of producer and sequence number, in delivery order.
typedef std::vector<std::pair<int, int>> Deliveries;

// A handler that, for the notification with producer -1, tells the test that the dispatch
// holds the queue and waits until the test lets it go.
struct Holder {
    Poco::Event holding;
    Poco::Event letGo;
    Deliveries seen;  // written under the queue's mutex
    void On(Tracked* n) {
        seen.emplace_back(n->producer, n->seq);
        if (n->producer == -1) {
            holding.set();
            letGo.wait();
        }
    }
};

typedef v::NotificationHandler<Holder, Tracked> HolderHandler;

} // namespace

TEST(NotificationConcurrency, PostFromAnotherThreadDuringDispatchWaitsForTheNextDispatch) {
    g_live = 0;
    v::NotificationQueue q;
    Holder h;
    q.AddHandler(HolderHandler(&h, &Holder::On));
    // Posted before the dispatch, so the first Dispatch reaches the holding handler.
    q.Post(new Tracked(-1, 0));
    std::thread poster([&] {
        h.holding.wait();
        h.letGo.set();  // the dispatch may end now; the post below cannot join it
        q.Post(new Tracked(1, 0));
    });
    q.Dispatch();
    poster.join();
    // The post made while the dispatch was held did not join that dispatch.
    EXPECT_EQ(h.seen, (Deliveries{{-1, 0}}));
    EXPECT_FALSE(q.IsEmpty());
    q.Dispatch();
    EXPECT_EQ(h.seen, (Deliveries{{-1, 0}, {1, 0}}));
    EXPECT_EQ(g_live.load(), 0);
}

TEST(NotificationConcurrency, PostWithTimeoutGivesUpWhileAnotherThreadHoldsTheQueue) {
    g_live = 0;
    v::NotificationQueue q;
    Holder h;
    q.AddHandler(HolderHandler(&h, &Holder::On));
    q.Post(new Tracked(-1, 0));
    std::thread poster([&] {
        h.holding.wait();
        // The dispatch keeps the queue until this thread lets it go, after the post.
        q.PostWithTimeout(new Tracked(2, 0), 20);
        q.PostWithTimeout(new Tracked(2, 1), 0);
        // Let go only after both timed posts, so both meet a queue that is still held.
        h.letGo.set();
    });
    q.Dispatch();
    poster.join();
    // Both were dropped and released, not queued.
    EXPECT_EQ(g_live.load(), 0);
    EXPECT_TRUE(q.IsEmpty());
    q.Dispatch();
    EXPECT_EQ(h.seen, (Deliveries{{-1, 0}}));
}

TEST(NotificationConcurrency, PostWithTimeoutWaitsForADispatchThatEndsInTime) {
    g_live = 0;
    v::NotificationQueue q;
    Holder h;
    q.AddHandler(HolderHandler(&h, &Holder::On));
    q.Post(new Tracked(-1, 0));
    std::thread poster([&] {
        h.holding.wait();
        h.letGo.set();
        // The dispatch is let go first, so this post finishes well within 60000 ms and lands in
        // the next dispatch.
        q.PostWithTimeout(new Tracked(3, 0), 60000);
    });
    q.Dispatch();
    poster.join();
    q.Dispatch();
    EXPECT_EQ(h.seen, (Deliveries{{-1, 0}, {3, 0}}));
    EXPECT_EQ(g_live.load(), 0);
}

namespace {

// Runs on the dispatching thread only.
struct OrderChecker {
    // Indexed by producer; it must be sized before posting begins.
    std::vector<int> next;
    int received = 0;
    int outOfOrder = 0;
    void On(Tracked* n) {
        if (n->seq != next[n->producer]) ++outOfOrder;
        next[n->producer] = n->seq + 1;
        ++received;
    }
};

struct Counting {
    std::atomic<int> calls{0};
    void On(Tracked*) { ++calls; }
};

} // namespace

TEST(NotificationConcurrency, ManyPostersOneDispatcher) {
    g_live = 0;
    constexpr int kPosters = 4;
    constexpr int kEach = 1000;
    v::NotificationQueue q;
    OrderChecker checker;
    checker.next.assign(kPosters, 0);
    q.AddHandler(v::NotificationHandler<OrderChecker, Tracked>(&checker, &OrderChecker::On));

    Counting extra;
    std::atomic<bool> stop{false};
    // Adds and removes handlers between dispatches from another thread.
    std::thread changer([&] {
        while (!stop.load()) {
            q.AddHandler(v::NotificationHandler<Counting, Tracked>(&extra, &Counting::On));
            q.RemoveHandler(v::NotificationHandler<Counting, Tracked>(&extra, &Counting::On));
        }
    });
    std::atomic<int> finished{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                // Half of the posters use the timed post with a time-out that is never reached.
                if (p % 2)
                    q.PostWithTimeout(new Tracked(p, i), 60000);
                else
                    q.Post(new Tracked(p, i));
            }
            ++finished;
        });
    }
    // Dispatches while posters run, so posts and dispatches overlap.
    while (finished.load() < kPosters) {
        q.Dispatch();
        std::this_thread::yield();
    }
    for (std::thread& t : posters) t.join();
    stop = true;
    changer.join();
    q.Dispatch();

    EXPECT_EQ(checker.received, kPosters * kEach);
    EXPECT_EQ(checker.outOfOrder, 0);
    // Every add by the changer was paired with a remove, leaving only the checker's handler.
    EXPECT_EQ(q.GetHandlerCount(), 1u);
    EXPECT_EQ(g_live.load(), 0);
}

TEST(NotificationConcurrency, SharedNotificationReleasedOnManyThreadsIsDeletedOnce) {
    g_live = 0;
    Tracked* n = new Tracked(0, 0);
    constexpr int kThreads = 4;
    // Adds one reference per thread: 1 + 4 = 5 references, and each thread gives back one of them
    // at its end, leaving 1.
    for (int t = 0; t < kThreads; ++t) n->duplicate();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([n] {
            for (int i = 0; i < 1000; ++i) {
                n->duplicate();
                n->release();
            }
            n->release();
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(n->referenceCount(), 1);
    // The last release returns 0 and deletes the notification, which brings g_live back to 0.
    EXPECT_EQ(n->release(), 0);
    EXPECT_EQ(g_live.load(), 0);
}

}  // namespace MQ_TEST_FILE
