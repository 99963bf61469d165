/*
 * Tracks the desktop's monitors as Monitor objects kept in the process-wide Monitors list.
 * PdrMonitors::Refresh reads handles from a MonitorSource, by default GLFWMonitorSource, and pairs
 * them with Monitor objects through its handle map. It announces new and vanished monitors with
 * connectedEvent and disconnectedEvent, then updates each monitor's name and rectangle. A vanished
 * monitor is deleted through releaseEvent, whose handler Monitors registers on itself. The monitor
 * vector is guarded by the list's mutex, and events are bound to the application's event queue
 * when an application exists.
 */
#include "v/v_Monitors.h"

#include "v/v_App.h"
#include "v/v_Log.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace v {

namespace {

// Returns null before the application exists; the events then stay unbound.
EventQueue* AppEventQueue() {
    App* app = App::GetInstance();
    return app ? app->GetEventQueue() : nullptr;
}

class GLFWMonitorSource : public MonitorSource {
public:
    // A null list from GLFW, as when no monitor is found, gives an empty vector.
    std::vector<void*> GetMonitorHandles() override {
        int count = 0;
        GLFWmonitor** list = glfwGetMonitors(&count);
        std::vector<void*> result;
        for (int i = 0; list && i < count; ++i) result.push_back(list[i]);
        return result;
    }
    std::string GetName(void* handle) override {
        const char* name = glfwGetMonitorName(static_cast<GLFWmonitor*>(handle));
        return name ? std::string(name) : std::string();
    }
    bool GetPosition(void* handle, int& x, int& y) override {
        // Zeroed first so they read 0 if GLFW writes nothing; this source always reports success.
        x = y = 0;
        glfwGetMonitorPos(static_cast<GLFWmonitor*>(handle), &x, &y);
        return true;
    }
    bool GetVideoModeSize(void* handle, int& width, int& height) override {
        const GLFWvidmode* mode = glfwGetVideoMode(static_cast<GLFWmonitor*>(handle));
        // Without a current video mode, width and height are left as the caller set them.
        if (!mode) return false;
        width = mode->width;
        height = mode->height;
        return true;
    }
    void* GetPrimaryMonitor() override { return glfwGetPrimaryMonitor(); }
    int GetRefreshRate(void* handle) override {
        const GLFWvidmode* mode = glfwGetVideoMode(static_cast<GLFWmonitor*>(handle));
        return mode ? mode->refreshRate : 0;
    }
};

// Not owned; null means the GLFW source is used.
MonitorSource* g_displaySource = nullptr;

} // namespace

MonitorSource& GetGLFWMonitorSource() {
    // Created on first use and shared by every caller.
    static GLFWMonitorSource source;
    return source;
}

MonitorSource& GetDisplayMonitorSource() { return g_displaySource ? *g_displaySource : GetGLFWMonitorSource(); }

void SetDisplayMonitorSource(MonitorSource* source) { g_displaySource = source; }

// ---------------------------------------------------------------------------------------------

Monitor::Monitor() {
    if (EventQueue* queue = AppEventQueue()) {
        nameChangedEvent.SetEventQueue(queue);
        rectChangedEvent.SetEventQueue(queue);
    }
}

void Monitor::SetName(const std::string& text) {
    if (text == name) return;
    name = text;
    nameChangedEvent.Notify(this, VoidEventArg());
}

void Monitor::SetRect(const Rectangle<int>& rect) {
    if (rect.x == x && rect.y == y && rect.width == width && rect.height == height) return;
    x = rect.x;
    y = rect.y;
    width = rect.width;
    height = rect.height;
    rectChangedEvent.Notify(this, VoidEventArg());
}

// ---------------------------------------------------------------------------------------------

Monitors::Monitors() {
    if (EventQueue* queue = AppEventQueue()) {
        connectedEvent.SetEventQueue(queue);
        disconnectedEvent.SetEventQueue(queue);
        releaseEvent.SetEventQueue(queue);
    }
    // Released monitors are deleted only through this handler, so removal from the list and
    // deletion are separate steps.
    releaseEvent.AddHandler(EventHandler<Monitors, Monitor*>(this, &Monitors::OnMonitorReleased));
}

Monitors::~Monitors() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // Monitors still listed at destruction are deleted here; monitors already released are no
    // longer in the vector.
    for (Monitor* m : monitors) delete m;
    monitors.clear();
}

Monitors* Monitors::GetInstance(bool create) {
    // The guard and the instance are function-local statics, created once. With create false this
    // returns null until some call has created the list, and nothing here ever destroys it.
    static Poco::Mutex* instanceMutex = new Poco::Mutex();
    static Monitors* instance = nullptr;
    Poco::ScopedLock<Poco::Mutex> lock(*instanceMutex);
    if (!instance && create) instance = new PdrMonitors();
    return instance;
}

std::vector<Monitor*> Monitors::GetMonitors() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // Returns a copy, so callers can walk it without holding the mutex while the list changes.
    return monitors;
}

bool Monitors::IsVisible(const Rectangle<int>& rect) {
    for (Monitor* m : GetMonitors()) {
        // The comparisons are strict: a 100-pixel-wide rectangle at x 1920, beside a monitor
        // spanning 0 to 1920, does not overlap it.
        if (rect.x < m->x + m->width && m->x < rect.x + rect.width && rect.y < m->y + m->height &&
            m->y < rect.y + rect.height)
            return true;
    }
    return false;
}

bool Monitors::ContainsPoint(int px, int py) {
    for (Monitor* m : GetMonitors()) {
        // Both edges are inclusive, so a point on the seam between two side-by-side monitors
        // counts for both.
        if (m->x <= px && px <= m->x + m->width && m->y <= py && py <= m->y + m->height) return true;
    }
    return false;
}

void Monitors::NotifyMonitors() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // The mutex stays held while each event is notified.
    for (Monitor* m : monitors) connectedEvent.Notify(this, m);
}

bool Monitors::OnMonitorReleased(void*, Monitor** monitor) {
    if (monitor && *monitor) {
        // Nulls the caller's pointer after deleting; always returns true.
        delete *monitor;
        *monitor = nullptr;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

PdrMonitors::PdrMonitors(MonitorSource* src)
    : logger(GetLogger("v.glfw.Monitors")), source(src ? src : &GetGLFWMonitorSource()) {
    // The first Refresh fires connectedEvent for each monitor present at construction.
    Refresh();
}

PdrMonitors::~PdrMonitors() = default;

void PdrMonitors::Refresh() {
    // Starts as every listed monitor. Each one whose handle is still reported is taken out, and
    // whatever remains has gone.
    std::vector<Monitor*> stale;
    {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        stale = monitors;
    }
    for (void* handle : source->GetMonitorHandles()) {
        auto found = handles.find(handle);
        if (found != handles.end()) {
            stale.erase(std::remove(stale.begin(), stale.end(), found->second), stale.end());
            continue;
        }
        Monitor* monitor = new Monitor();
        handles[handle] = monitor;
        {
            Poco::ScopedLock<Poco::Mutex> lock(mutex);
            monitors.push_back(monitor);
        }
        // Fired before the new monitor's name and rectangle are read. It still holds "Unknown" and
        // zero size until the loop below sets them and fires its change events.
        connectedEvent.Notify(this, monitor);
    }
    for (Monitor* monitor : stale) {
        for (auto it = handles.begin(); it != handles.end(); ++it) {
            if (it->second == monitor) {
                handles.erase(it);
                break;
            }
        }
        {
            Poco::ScopedLock<Poco::Mutex> lock(mutex);
            monitors.erase(std::remove(monitors.begin(), monitors.end(), monitor), monitors.end());
        }
        // The monitor has already been removed from the map and the list; it is announced first,
        // then released for deletion.
        disconnectedEvent.Notify(this, monitor);
        releaseEvent.Notify(this, monitor);
    }
    // Covers both old and new handles; SetName and SetRect fire their events only on a change.
    for (auto& entry : handles) {
        Monitor* monitor = entry.second;
        monitor->SetName(source->GetName(entry.first));
        int mx = 0, my = 0;
        if (!source->GetPosition(entry.first, mx, my)) mx = my = 0;
        // A monitor that has just gone may have no video mode: its size counts as 0.
        int mw = 0, mh = 0;
        if (!source->GetVideoModeSize(entry.first, mw, mh)) mw = mh = 0;
        monitor->SetRect(Rectangle<int>(mx, my, mw, mh));
    }
}

} // namespace v
