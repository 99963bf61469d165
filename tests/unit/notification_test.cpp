/*
 * Tests the reference-counted notifications, the typed handlers that select notifications by
 * class, the queue that holds posted notifications until Dispatch delivers them, and the helper
 * that wires fourteen operations to its own queue. Dispatch hands each notification, in posting
 * order, to every handler that accepts it, in the order the handlers were added. Tracked counts
 * its live instances, so a test can check that the queue released every notification it took,
 * whether delivered, cleared, thrown from or destroyed with the queue. Recorder and Mutator log
 * each call as short text, and Join turns the log into one string so the order of delivery can be
 * compared.
 */
#include "v/v_Notification.h"

#include <Poco/AutoPtr.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Counts the live instances so that tests can see every notification released.
struct Tracked : v::Notification {
    // live is constructions minus destructions and is shared by every test, so each test that
    // reads it first resets it to zero.
    explicit Tracked(int id) : id(id) { ++live; }
    ~Tracked() override { --live; }
    int id;
    static int live;
};
int Tracked::live = 0;

struct Other : v::Notification {};

struct Recorder {
    std::vector<std::string> log;
    v::NotificationQueue* queue = nullptr;

    void OnTracked(Tracked* n) { log.push_back("t" + std::to_string(n->id)); }
    void OnTrackedAgain(Tracked* n) { log.push_back("u" + std::to_string(n->id)); }
    void OnAny(v::Notification*) { log.push_back("any"); }
    // Posts a follow-up for ids below 10.
    void OnPosting(Tracked* n) {
        log.push_back("p" + std::to_string(n->id));
        // Ids 1 and 2 post 11 and 12, which are not below 10, so each chain stops after one
        // follow-up.
        if (n->id < 10) queue->Post(new Tracked(n->id + 10));
    }
    void OnThrowing(Tracked* n) {
        log.push_back("x" + std::to_string(n->id));
        // The id is logged before the throw, so the log shows which notification reached this
        // handler and failed.
        if (n->id == 2) throw std::runtime_error("handler failed");
    }
};

typedef v::NotificationHandler<Recorder, Tracked> TrackedHandler;

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    // Entries are joined by single blanks with none in front: {"t1","u1"} gives "t1 u1".
    for (const std::string& e : v) s += (s.empty() ? "" : " ") + e;
    return s;
}

} // namespace

TEST(RefCounted, CountsAndDeletesAtZero) {
    Tracked::live = 0;
    Tracked* n = new Tracked(1);
    // A new notification starts at a count of 1, which belongs to whoever created it.
    EXPECT_EQ(n->referenceCount(), 1);
    n->duplicate();
    EXPECT_EQ(n->referenceCount(), 2);
    EXPECT_EQ(n->release(), 1);
    EXPECT_EQ(Tracked::live, 1);
    // release returns the new count; at zero the object deletes itself, so live drops to 0 and n
    // must not be touched again.
    EXPECT_EQ(n->release(), 0);
    EXPECT_EQ(Tracked::live, 0);
}

TEST(Notification, FieldsAndProperties) {
    Poco::AutoPtr<v::FileNotification> file(new v::FileNotification(2, "/tmp/log.txt"));
    EXPECT_EQ(file->GetType(), 2);
    EXPECT_EQ(file->GetPath(), "/tmp/log.txt");
    EXPECT_TRUE(file->GetProperties().empty());
    // The properties map returns a writable reference, and the stored value is read back through
    // convert<int>.
    file->GetProperties()["count"] = 3;
    EXPECT_EQ(file->GetProperties().at("count").convert<int>(), 3);

    EXPECT_EQ(v::ClipboardNotification(1, "text").GetText(), "text");
    EXPECT_EQ(v::ClipboardNotification(1, "text").GetType(), 1);
    EXPECT_EQ(v::ConfigNotification("osc.port").GetKey(), "osc.port");
    EXPECT_EQ(v::QuitNotification(1).GetType(), 1);
    EXPECT_EQ(v::PreferencesNotification("supportus").GetPage(), "supportus");
    EXPECT_EQ(v::ContactNotification("hi").GetMessage(), "hi");
}

TEST(NotificationHandler, AcceptsHandlesAndEquals) {
    Recorder r, r2;
    TrackedHandler h(&r, &Recorder::OnTracked);
    Poco::AutoPtr<Tracked> t(new Tracked(1));
    Poco::AutoPtr<Other> o(new Other());
    EXPECT_TRUE(h.Accepts(t.get()));
    EXPECT_FALSE(h.Accepts(o.get()));
    EXPECT_FALSE(h.Accepts(nullptr));
    // Handle does nothing for a notification the handler does not accept, for null, or for a
    // handler with no receiver, so only the last call logs t1.
    h.Handle(o.get());
    h.Handle(nullptr);
    TrackedHandler(nullptr, &Recorder::OnTracked).Handle(t.get());
    h.Handle(t.get());
    EXPECT_EQ(Join(r.log), "t1");
    // Handling took no lasting reference: the AutoPtr still holds the only one.
    EXPECT_EQ(t->referenceCount(), 1);

    // Any notification is a v::Notification.
    v::NotificationHandler<Recorder, v::Notification> any(&r, &Recorder::OnAny);
    EXPECT_TRUE(any.Accepts(o.get()));

    // Handlers are equal only with the same receiver, the same member function and the same
    // handler type.
    EXPECT_TRUE(h.Equals(TrackedHandler(&r, &Recorder::OnTracked)));
    EXPECT_FALSE(h.Equals(TrackedHandler(&r2, &Recorder::OnTracked)));
    EXPECT_FALSE(h.Equals(TrackedHandler(&r, &Recorder::OnTrackedAgain)));
    EXPECT_FALSE(h.Equals(any));
    // Clone returns a new handler that the caller owns, here the unique_ptr.
    std::unique_ptr<v::AbstractNotificationHandler> clone(h.Clone());
    EXPECT_TRUE(clone->Equals(h));
}

TEST(NotificationQueue, DeliversInOrderToEveryHandler) {
    Tracked::live = 0;
    Recorder r;
    v::NotificationQueue q;
    q.Dispatch();  // empty: nothing happens
    q.AddHandler(TrackedHandler(&r, &Recorder::OnTracked));
    q.AddHandler(TrackedHandler(&r, &Recorder::OnTrackedAgain));
    // Handlers alone do not count; IsEmpty looks only at pending notifications.
    EXPECT_TRUE(q.IsEmpty());
    q.Post(new Tracked(1));
    q.Post(new Other());  // no handler takes it
    q.Post(new Tracked(2));
    EXPECT_FALSE(q.IsEmpty());
    q.Dispatch();
    // Both handlers see notification 1 before either sees 2; Other is accepted by none and is
    // dropped.
    EXPECT_EQ(Join(r.log), "t1 u1 t2 u2");
    EXPECT_TRUE(q.IsEmpty());
    // Each delivered notification is released after its handlers run, so no Tracked outlives the
    // dispatch.
    EXPECT_EQ(Tracked::live, 0);
}

TEST(NotificationQueue, PostsFromHandlersArriveInTheSameDispatch) {
    Tracked::live = 0;
    Recorder r;
    v::NotificationQueue q;
    r.queue = &q;
    q.AddHandler(TrackedHandler(&r, &Recorder::OnPosting));
    q.Post(new Tracked(1));
    q.Post(new Tracked(2));
    q.Dispatch();
    // Follow-ups queue behind the notifications already pending and are still delivered by this
    // Dispatch: p1 p2, then p11 p12.
    EXPECT_EQ(Join(r.log), "p1 p2 p11 p12");
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(Tracked::live, 0);
}

TEST(NotificationQueue, SameHandlerTwiceRunsTwiceAndIsRemovedOneCopyAtATime) {
    Recorder r, stranger;
    v::NotificationQueue q;
    q.AddHandler(TrackedHandler(&r, &Recorder::OnTracked));
    q.AddHandler(TrackedHandler(&r, &Recorder::OnTracked));
    EXPECT_EQ(q.GetHandlerCount(), 2u);
    // A handler that equals none in the list removes nothing.
    q.RemoveHandler(TrackedHandler(&stranger, &Recorder::OnTracked));
    EXPECT_EQ(q.GetHandlerCount(), 2u);
    q.Post(new Tracked(1));
    q.Dispatch();
    EXPECT_EQ(Join(r.log), "t1 t1");
    // One removal takes away one equal copy, so the duplicate runs once for notification 2.
    q.RemoveHandler(TrackedHandler(&r, &Recorder::OnTracked));
    EXPECT_EQ(q.GetHandlerCount(), 1u);
    q.Post(new Tracked(2));
    q.Dispatch();
    EXPECT_EQ(Join(r.log), "t1 t1 t2");
    q.RemoveAllHandlers();
    EXPECT_EQ(q.GetHandlerCount(), 0u);
}

TEST(NotificationQueue, ClearAndDestructionReleaseUndelivered) {
    Tracked::live = 0;
    Recorder r;
    {
        v::NotificationQueue q;
        q.AddHandler(TrackedHandler(&r, &Recorder::OnTracked));
        q.Post(new Tracked(1));
        q.Post(new Tracked(2));
        // Clear releases pending notifications without delivering them, so t1 and t2 never appear
        // in the log.
        q.Clear();
        EXPECT_TRUE(q.IsEmpty());
        EXPECT_EQ(Tracked::live, 0);
        Tracked* kept = new Tracked(3);
        // The extra reference keeps kept alive after the queue drops its own.
        kept->duplicate();
        q.Post(kept);
        q.Post(new Tracked(4));
        q.Dispatch();
        EXPECT_EQ(kept->referenceCount(), 1);  // the queue dropped only its own reference
        kept->release();
        // Never dispatched: the queue's destructor releases it, which is why live is 0 after the
        // scope.
        q.Post(new Tracked(5));
    }
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(Join(r.log), "t3 t4");
}

TEST(NotificationQueue, ThrowingHandlerLeaksNothingAndKeepsTheRestQueued) {
    Tracked::live = 0;
    Recorder r;
    v::NotificationQueue q;
    q.AddHandler(TrackedHandler(&r, &Recorder::OnThrowing));
    q.AddHandler(TrackedHandler(&r, &Recorder::OnTracked));
    for (int id : {1, 2, 3}) q.Post(new Tracked(id));
    // Dispatch lets the handler's exception pass out to its caller.
    EXPECT_THROW(q.Dispatch(), std::runtime_error);
    // The failing notification reached no further handler and was released.
    EXPECT_EQ(Join(r.log), "x1 t1 x2");
    // Notification 3 is still queued; 1 was delivered and 2 was released when its handler threw.
    EXPECT_EQ(Tracked::live, 1);
    EXPECT_FALSE(q.IsEmpty());
    // The next Dispatch goes on with notification 3 and both handlers.
    q.Dispatch();
    EXPECT_EQ(Join(r.log), "x1 t1 x2 x3 t3");
    EXPECT_EQ(Tracked::live, 0);
}

TEST(NotificationQueue, PostWithTimeoutOnAFreeQueuePosts) {
    Tracked::live = 0;
    Recorder r;
    v::NotificationQueue q;
    q.AddHandler(TrackedHandler(&r, &Recorder::OnTracked));
    // Positive, zero and negative timeouts all post at once when nothing holds the queue; the null
    // post reaches no handler.
    q.PostWithTimeout(new Tracked(1), 100);
    q.PostWithTimeout(new Tracked(2), 0);
    q.PostWithTimeout(new Tracked(3), -5);
    q.Post(nullptr);
    q.Dispatch();
    EXPECT_EQ(Join(r.log), "t1 t2 t3");
    EXPECT_EQ(Tracked::live, 0);
}

namespace {

// Handlers that change the handler list while a dispatch walks it.
struct Mutator {
    v::NotificationQueue* queue = nullptr;
    std::vector<std::string> log;
    void Remove(Tracked* n) {
        log.push_back("remove" + std::to_string(n->id));
        // Run from inside a dispatch: removes itself and Victim, then adds Added while the handler
        // list is being walked.
        queue->RemoveHandler(v::NotificationHandler<Mutator, Tracked>(this, &Mutator::Remove));
        queue->RemoveHandler(v::NotificationHandler<Mutator, Tracked>(this, &Mutator::Victim));
        queue->AddHandler(v::NotificationHandler<Mutator, Tracked>(this, &Mutator::Added));
    }
    void Victim(Tracked* n) { log.push_back("victim" + std::to_string(n->id)); }
    void Added(Tracked* n) { log.push_back("added" + std::to_string(n->id)); }
};

} // namespace

TEST(NotificationQueue, HandlersChangedDuringDispatch) {
    Tracked::live = 0;
    Mutator m;
    v::NotificationQueue q;
    m.queue = &q;
    q.AddHandler(v::NotificationHandler<Mutator, Tracked>(&m, &Mutator::Remove));
    q.AddHandler(v::NotificationHandler<Mutator, Tracked>(&m, &Mutator::Victim));
    q.Post(new Tracked(1));
    q.Post(new Tracked(2));
    q.Dispatch();
    // A handler added during the dispatch is reached for the notification being delivered.
    EXPECT_EQ(Join(m.log), "remove1 added1 added2");
    // Victim never ran, not even for notification 1, because Remove took it away first; only Added
    // is left.
    EXPECT_EQ(q.GetHandlerCount(), 1u);
    EXPECT_EQ(Tracked::live, 0);
}

namespace {

struct QuitOnly : v::NotificationHelper {
    int quits = 0;
    int lastType = -1;
    void OnQuit(v::QuitNotification* n) override {
        ++quits;
        // Records the type given to the QuitNotification constructor, 1 in PostAllFourteen.
        lastType = n->GetType();
    }
};

// Records which of the fourteen operations was called.
struct AllHelper : v::NotificationHelper {
    std::vector<std::string> log;
    void OnAbout(v::AboutNotification*) override { log.push_back("About"); }
    void OnPreferences(v::PreferencesNotification*) override { log.push_back("Preferences"); }
    void OnNew(v::NewNotification*) override { log.push_back("New"); }
    void OnUndo(v::UndoNotification*) override { log.push_back("Undo"); }
    void OnRedo(v::RedoNotification*) override { log.push_back("Redo"); }
    void OnSelect(v::SelectNotification*) override { log.push_back("Select"); }
    void OnSelectAll(v::SelectAllNotification*) override { log.push_back("SelectAll"); }
    void OnDelete(v::DeleteNotification*) override { log.push_back("Delete"); }
    void OnHelp(v::HelpNotification*) override { log.push_back("Help"); }
    void OnFile(v::FileNotification*) override { log.push_back("File"); }
    void OnClipboard(v::ClipboardNotification*) override { log.push_back("Clipboard"); }
    void OnConfig(v::ConfigNotification*) override { log.push_back("Config"); }
    void OnQuit(v::QuitNotification*) override { log.push_back("Quit"); }
    void OnContact(v::ContactNotification*) override { log.push_back("Contact"); }
};

// One instance of each class, in the same order as AllHelper's expected log.
void PostAllFourteen(v::NotificationQueue* q) {
    q->Post(new v::AboutNotification());
    q->Post(new v::PreferencesNotification("supportus"));
    q->Post(new v::NewNotification());
    q->Post(new v::UndoNotification());
    q->Post(new v::RedoNotification());
    q->Post(new v::SelectNotification());
    q->Post(new v::SelectAllNotification());
    q->Post(new v::DeleteNotification());
    q->Post(new v::HelpNotification());
    q->Post(new v::FileNotification(2, "a"));
    q->Post(new v::ClipboardNotification(0, "b"));
    q->Post(new v::ConfigNotification("c"));
    q->Post(new v::QuitNotification(1));
    q->Post(new v::ContactNotification("d"));
}

} // namespace

TEST(NotificationHelper, EachClassReachesItsOperation) {
    AllHelper h;
    // The helper adds one handler per operation to its own queue when it is constructed.
    EXPECT_EQ(h.GetNotificationQueue()->GetHandlerCount(), 14u);
    PostAllFourteen(h.GetNotificationQueue());
    // Other matches none of the fourteen handlers and is dropped without effect.
    h.GetNotificationQueue()->Post(new Other());
    h.GetNotificationQueue()->Dispatch();
    EXPECT_EQ(Join(h.log),
              "About Preferences New Undo Redo Select SelectAll Delete Help File Clipboard Config Quit Contact");
}

TEST(NotificationHelper, OverridingOnlyOnQuitLeavesTheOthersEmpty) {
    QuitOnly h;
    PostAllFourteen(h.GetNotificationQueue());
    h.GetNotificationQueue()->Dispatch();
    EXPECT_EQ(h.quits, 1);
    EXPECT_EQ(h.lastType, 1);
    // Operations left at their defaults still consume their notifications, so the queue ends
    // empty.
    EXPECT_TRUE(h.GetNotificationQueue()->IsEmpty());
}

TEST(NotificationHelper, DestructionReleasesPendingNotifications) {
    Tracked::live = 0;
    {
        QuitOnly h;
        // No helper operation takes Tracked; it and the Quit notification are released when the
        // helper is destroyed without a dispatch.
        h.GetNotificationQueue()->Post(new Tracked(1));
        h.GetNotificationQueue()->Post(new v::QuitNotification(1));
    }
    EXPECT_EQ(Tracked::live, 0);
}

}  // namespace MQ_TEST_FILE
