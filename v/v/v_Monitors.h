#pragma once

#include "v/v_Event.h"
#include "v/v_Rectangle.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

// One monitor on the virtual desktop; owned by the monitor list.
class Monitor {
public:
    Monitor();

    // Fires nameChangedEvent when the name differs.
    void SetName(const std::string& name);
    // Fires rectChangedEvent when any of the four values differs.
    void SetRect(const Rectangle<int>& rect);
    Rectangle<int> GetRect() const { return Rectangle<int>(x, y, width, height); }

    Event<VoidEventArg> nameChangedEvent;
    Event<VoidEventArg> rectChangedEvent;
    std::unordered_map<std::string, Poco::Dynamic::Var> properties;
    std::string name = "Unknown";
    int x = 0;
    int y = 0;
    int width = 0; // size of the current video mode, pixels
    int height = 0;
};

// The process-wide list of monitors, kept in step with the window system by Refresh.
class Monitors {
public:
    virtual void Refresh() {}
    virtual ~Monitors();

    // The process-wide list; created (and filled) when absent and create is true.
    static Monitors* GetInstance(bool create);

    std::vector<Monitor*> GetMonitors();
    // True when the rectangle overlaps a monitor; a shared edge is not an overlap.
    bool IsVisible(const Rectangle<int>& rect);
    // True when the point lies on a monitor, both edges included.
    bool ContainsPoint(int x, int y);
    // Fires connectedEvent for every listed monitor, in list order.
    void NotifyMonitors();

    // Deletes the released monitor.
    bool OnMonitorReleased(void* sender, Monitor** monitor);

    Event<Monitor*> connectedEvent;
    Event<Monitor*> disconnectedEvent;
    std::vector<Monitor*> monitors;
    Event<Monitor*> releaseEvent;

protected:
    Monitors();

    Poco::Mutex mutex;
};

// What the monitor list reads from the window system.
class MonitorSource {
public:
    virtual ~MonitorSource() = default;
    // Monitor handles, the primary monitor first.
    virtual std::vector<void*> GetMonitorHandles() = 0;
    virtual std::string GetName(void* handle) = 0;
    // Position; false when the window system gives none.
    virtual bool GetPosition(void* handle, int& x, int& y) = 0;
    // Size of the current video mode; false when the monitor has none (it may just have gone).
    virtual bool GetVideoModeSize(void* handle, int& width, int& height) = 0;
    // The primary monitor; null when there is none.
    virtual void* GetPrimaryMonitor() { return nullptr; }
    // Refresh rate of the current video mode; 0 when unknown.
    virtual int GetRefreshRate(void*) { return 0; }
};

// The windowing library's monitors (GLFW).
MonitorSource& GetGLFWMonitorSource();
// The source the displays choose full-screen monitors from: GLFW's unless replaced (tests);
// null puts GLFW's back.
MonitorSource& GetDisplayMonitorSource();
void SetDisplayMonitorSource(MonitorSource* source);

// The monitor list on a monitor source (GLFW's unless told).
class PdrMonitors : public Monitors {
public:
    explicit PdrMonitors(MonitorSource* source = nullptr);
    ~PdrMonitors() override;

    void Refresh() override;

private:
    std::map<void*, Monitor*> handles;
    Poco::Logger& logger;
    MonitorSource* source;
};

} // namespace v
