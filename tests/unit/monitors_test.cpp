#include "v/v_Monitors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// A monitor source the test changes between refreshes.
class FakeSource : public v::MonitorSource {
public:
    struct Entry {
        std::string name;
        int x, y, width, height;
        bool hasMode = true;
    };
    std::vector<void*> order;
    std::map<void*, Entry> entries;

    void Set(void* handle, const Entry& e) {
        if (!entries.count(handle)) order.push_back(handle);
        entries[handle] = e;
    }
    void Remove(void* handle) {
        entries.erase(handle);
        order.erase(std::remove(order.begin(), order.end(), handle), order.end());
    }
    std::vector<void*> GetMonitorHandles() override { return order; }
    std::string GetName(void* h) override { return entries.count(h) ? entries[h].name : std::string(); }
    bool GetPosition(void* h, int& x, int& y) override {
        x = entries[h].x;
        y = entries[h].y;
        return true;
    }
    bool GetVideoModeSize(void* h, int& w, int& hh) override {
        if (!entries[h].hasMode) return false;
        w = entries[h].width;
        hh = entries[h].height;
        return true;
    }
};

void* H(int i) { return reinterpret_cast<void*>(static_cast<intptr_t>(0x1000 + i)); }

// Records every event of the list and of its monitors as text, in the order of delivery.
struct Log {
    std::vector<std::string> lines;
    bool OnConnected(void*, v::Monitor** m) {
        lines.push_back("connected " + (*m)->name);
        (*m)->nameChangedEvent.AddHandler(v::EventHandler<Log, v::VoidEventArg>(this, &Log::OnName));
        (*m)->rectChangedEvent.AddHandler(v::EventHandler<Log, v::VoidEventArg>(this, &Log::OnRect));
        return false;
    }
    bool OnDisconnected(void*, v::Monitor** m) {
        lines.push_back("disconnected " + (*m)->name);
        return false;
    }
    bool OnName(void* sender, v::VoidEventArg*) {
        lines.push_back("name " + static_cast<v::Monitor*>(sender)->name);
        return false;
    }
    bool OnRect(void* sender, v::VoidEventArg*) {
        v::Monitor* m = static_cast<v::Monitor*>(sender);
        lines.push_back("rect " + m->name + " " + std::to_string(m->x) + "," + std::to_string(m->y) + " " +
                        std::to_string(m->width) + "x" + std::to_string(m->height));
        return false;
    }
};

// A list whose three events wait for the drain of a queue of the test's own.
struct QueuedList {
    FakeSource source;
    v::EventQueue queue;
    Log log;
    std::unique_ptr<v::PdrMonitors> list;

    QueuedList() {
        list.reset(new v::PdrMonitors(&source));
        for (v::Event<v::Monitor*>* e : {&list->connectedEvent, &list->disconnectedEvent, &list->releaseEvent})
            e->SetEventQueue(&queue);
        list->connectedEvent.AddHandler(v::EventHandler<Log, v::Monitor*>(&log, &Log::OnConnected));
        list->disconnectedEvent.AddHandler(v::EventHandler<Log, v::Monitor*>(&log, &Log::OnDisconnected));
    }
    std::vector<std::string> Refresh() {
        log.lines.clear();
        list->Refresh();
        queue.Dispatch();
        return log.lines;
    }
};

using Lines = std::vector<std::string>;

} // namespace

TEST(Monitors, InstanceIsAbsentUntilAskedToCreate) {
    // Nothing in this test binary creates the process-wide list before this test.
    EXPECT_EQ(v::Monitors::GetInstance(false), nullptr);
}

TEST(Monitors, RefreshTable) {
    QueuedList q;
    EXPECT_EQ(q.Refresh(), Lines{});
    EXPECT_TRUE(q.list->GetMonitors().empty());

    q.source.Set(H(1), {"A", 0, 0, 1920, 1080});
    q.source.Set(H(2), {"B", 1920, 0, 1280, 1024});
    // Connected handlers already see name and rectangle; the monitors' own events are bound to
    // no queue here, so they fired during the refresh, before anyone listened.
    EXPECT_EQ(q.Refresh(), (Lines{"connected A", "connected B"}));
    ASSERT_EQ(q.list->GetMonitors().size(), 2u);
    EXPECT_EQ(q.list->GetMonitors()[1]->GetRect(), v::Rectangle<int>(1920, 0, 1280, 1024));

    EXPECT_EQ(q.Refresh(), Lines{}); // nothing changed: no event at all

    q.source.Set(H(2), {"B", 1920, 0, 2560, 1440}); // new resolution: same monitor
    v::Monitor* b = q.list->GetMonitors()[1];
    EXPECT_EQ(q.Refresh(), (Lines{"rect B 1920,0 2560x1440"}));
    EXPECT_EQ(q.list->GetMonitors()[1], b);

    q.source.Set(H(1), {"A2", 0, 0, 1920, 1080});
    EXPECT_EQ(q.Refresh(), (Lines{"name A2"}));

    // A monitor that has just gone may report no video mode: its size reads as 0.
    q.source.entries[H(2)].hasMode = false;
    EXPECT_EQ(q.Refresh(), (Lines{"rect B 1920,0 0x0"}));
    EXPECT_FALSE(q.list->IsVisible(v::Rectangle<int>(1930, 10, 50, 50)));

    // Two gone in one refresh: both announced while they still exist, then both released.
    q.source.Remove(H(1));
    q.source.Remove(H(2));
    q.source.Set(H(3), {"C", 0, 0, 800, 600});
    EXPECT_EQ(q.Refresh(), (Lines{"connected C", "disconnected A2", "disconnected B"}));
    ASSERT_EQ(q.list->GetMonitors().size(), 1u);
    EXPECT_EQ(q.list->GetMonitors()[0]->name, "C");

    // Plugged in again: a new handle, a new monitor.
    q.source.Set(H(1), {"A", 0, 600, 1920, 1080});
    EXPECT_EQ(q.Refresh(), (Lines{"connected A"}));
    EXPECT_EQ(q.list->GetMonitors().size(), 2u);
}

TEST(Monitors, NotifyMonitorsAnnouncesEveryMonitorInOrder) {
    QueuedList q;
    q.source.Set(H(1), {"A", 0, 0, 10, 10});
    q.source.Set(H(2), {"B", 10, 0, 10, 10});
    q.Refresh();
    q.log.lines.clear();
    q.list->NotifyMonitors();
    q.queue.Dispatch();
    EXPECT_EQ(q.log.lines, (Lines{"connected A", "connected B"}));
}

TEST(Monitors, MonitorSettersFireOnlyOnChange) {
    FakeSource source;
    source.Set(H(1), {"Unknown", 0, 0, 0, 0});
    v::PdrMonitors list(&source);
    v::Monitor* m = list.GetMonitors().at(0);
    Log log;
    m->nameChangedEvent.AddHandler(v::EventHandler<Log, v::VoidEventArg>(&log, &Log::OnName));
    m->rectChangedEvent.AddHandler(v::EventHandler<Log, v::VoidEventArg>(&log, &Log::OnRect));
    m->SetName("Unknown");
    m->SetRect(v::Rectangle<int>(0, 0, 0, 0));
    EXPECT_TRUE(log.lines.empty());
    m->SetRect(v::Rectangle<int>(0, 0, 0, 1));
    m->SetName("X");
    EXPECT_EQ(log.lines, (Lines{"rect Unknown 0,0 0x1", "name X"}));
}

TEST(Monitors, VisibilityAndPointRules) {
    FakeSource source;
    v::PdrMonitors empty(&source);
    EXPECT_FALSE(empty.IsVisible(v::Rectangle<int>(0, 0, 100, 100)));
    EXPECT_FALSE(empty.ContainsPoint(0, 0));

    source.Set(H(1), {"M", 100, 100, 200, 100});
    v::PdrMonitors list(&source);
    struct RectCase {
        v::Rectangle<int> r;
        bool visible;
    } rects[] = {
        {{0, 100, 100, 50}, false},   // right edge touches the monitor's left edge
        {{0, 100, 101, 50}, true},    // one pixel of overlap
        {{300, 100, 10, 10}, false},  // starts at the monitor's right edge
        {{150, 50, 10, 50}, false},   // bottom edge touches the top
        {{150, 50, 10, 51}, true},
        {{150, 120, 0, 10}, true},    // zero width strictly inside
        {{100, 120, 0, 10}, false},   // zero width at the left edge
        {{300, 120, 0, 10}, false},   // zero width at the right edge
        {{-1000, -1000, 5000, 5000}, true},
    };
    for (const RectCase& c : rects)
        EXPECT_EQ(list.IsVisible(c.r), c.visible) << c.r.x << "," << c.r.y << " " << c.r.width << "x" << c.r.height;
    EXPECT_TRUE(list.ContainsPoint(100, 100));
    EXPECT_TRUE(list.ContainsPoint(300, 200)); // x + width, y + height count
    EXPECT_FALSE(list.ContainsPoint(301, 200));
    EXPECT_FALSE(list.ContainsPoint(99, 150));
}

}  // namespace MQ_TEST_FILE
