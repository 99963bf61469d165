#pragma once

#include "v/v_Config.h"
#include "v/v_Event.h"
#include "v/v_Notification.h"
#include "v/v_Version.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

class Display;

// An object run by the frame loop at its own interval (milliseconds; 0 or less: every frame).
class Updateable {
public:
    virtual void Update(double interval) = 0;

    double lastRun = 0.0;
    double interval = 0.0;

protected:
    ~Updateable() = default;
};

// The application object: directories, identity, log file, configuration, queues, displays and
// the per-frame work. Exactly one exists in the process.
class App : public NotificationHelper {
public:
    App();
    ~App() override;

    static App* GetInstance();
    // The configuration directory the constructor will use (HOME, or ".", joined with the
    // application's dot-name), made here when missing so that it can hold the single-instance
    // lock before the application object exists; a run that made it still counts as the first.
    static std::string PrepareConfPath();

    void Init(const std::vector<std::string>& arguments);
    void Update();
    void Render();
    [[noreturn]] void Exit();

    Display* CreateDisplay(int width, int height);
    void DestroyDisplay(Display* display);

    void AddUpdateable(Updateable* updateable);
    void AddUpdateableFront(Updateable* updateable);
    void RemoveUpdateable(Updateable* updateable);

    void SetNotificationQueue(NotificationQueue* queue);
    void PostNotification(Notification* notification);
    // Delivers what PostNotification handed over so far (a copy on its way to the clipboard)
    // now rather than at the next frame. Main thread.
    void DeliverPostedNotifications();

    EventQueue* GetEventQueue() const { return eventQueue; }
    Config& GetConfig() { return config; }
    bool IsExiting() const { return exiting.load(); }
    const std::string& GetInstanceID() const { return instanceID; }
    void DispatchEvents();

    std::string GetAppID() const;
    std::string GetAppName() const;
    std::string GetConfPath() const;
    std::string GetLogPath() const;
    std::string GetDocPath() const;
    std::string GetResPath() const;
    Version GetAppVersion() const;
    std::string GetAppVersionString() const;
    std::string GetSystemInfo();
    Display* GetRenderingDisplay() const { return renderingDisplay; }

    const std::vector<std::string>& GetArguments() const { return arguments; }
    const std::vector<Display*>& GetDisplays() const { return displays; }

    // The settings entry as T, or the default when absent; a held value of another kind raises
    // the dynamic-value library's conversion error.
    template <typename T>
    T GetSetting(const std::string& key, const T& def) const {
        auto it = settings.find(key);
        if (it == settings.end()) return def;
        return it->second.convert<T>();
    }
    bool HasSetting(const std::string& key) const { return settings.count(key) != 0; }
    void SetSetting(const std::string& key, const Poco::Dynamic::Var& value) { settings[key] = value; }

    bool OnDisplayDestroyed(void* sender, Display** display);

    void OnQuit(QuitNotification* notification) override;
    void OnContact(ContactNotification* notification) override;

    // The address of the maker's contact page, a build setting; empty turns contact off.
    static const char* const kContactURL;
    // What one update may spend delivering events while a backlog waits; the rest waits for the
    // next frame. After every frame that used it up it grows while frames stay well inside a
    // 60 Hz monitor's frame and shrinks when they overrun it, so drawing keeps its pace; while
    // drawing alone overruns the frame (a slow machine, software GL), events get a third of the
    // time, so the rate handled does not fall with the frame rate.
    struct EventBudget {
        static constexpr double kMinMilliseconds = 4.0;
        static constexpr double kMaxMilliseconds = 250.0;
        static constexpr double kTargetFrameMilliseconds = 1000.0 / 60.0;
        double milliseconds = 10.0;
        // The least time a recent frame spent outside events (drawing, input, waiting for the
        // display); rises slowly towards later frames'.
        double leastRest = 0.0;
        // Learns from a frame of the given interval that spent eventTime on events.
        void Next(double frameInterval, double eventTime);
    };

    Event<Display*> displayDestroyedEvent;

protected:
    virtual void OnInit() {}
    virtual void OnUpdate() {}
    virtual void OnRender(Display*) {}
    virtual void OnExit() {}

    Poco::Logger& logger;

private:
    std::string GetTextSetting(const std::string& key) const;
    void Banner();
    // Logs how many rate-limited lines were left out since the last call, by kind; false when none
    // were.
    bool ReportLeftOutLines();
    // Delivers the user's input that waits, then what it posted to the notification queue (a tab, a
    // dialog), so that its answer shows in this frame; false when none was delivered (none waited,
    // or the input is held).
    bool DispatchUserInput();
    // Quits as a close does for each display whose window another program destroyed; such a
    // display is no longer drawn.
    void NoticeDestroyedWindows();

    std::atomic<bool> exiting{false};
    std::string instanceID;
    std::vector<Display*> displays;
    std::vector<Updateable*> updateables;
    EventQueue* eventQueue = nullptr;
    NotificationQueue* externalQueue = nullptr;
    Config config;
    std::unordered_map<std::string, Poco::Dynamic::Var> settings;
    std::vector<std::string> arguments;
    Poco::Mutex mutex;
    Display* renderingDisplay = nullptr;
    // Displays whose window another program destroyed.
    std::vector<Display*> windowsGone;
    double lastMonitorRefresh = -1.0;
    double lastDropReport = -1.0;
    // When rate-limited lines were last reported as left out.
    double lastLeftOutReport = -1.0;
    // Start of the last update, the time it spent on events and its event budget (milliseconds).
    double lastUpdateStart = -1.0;
    double lastEventTime = 0.0;
    EventBudget eventBudget;
};

// The program's version, parsed once while the process starts.
const Version& GetProgramVersion();
// The build's one stamp: the compile date and time of day as "Mmm d yyyy hh:mm:ss" (single blanks).
std::string GetBuildDate();
// The build type: the CMake build type ("Release", "RelWithDebInfo", "Debug", ...), or "Release" or
// "Debug" by NDEBUG when the build names none, followed by "+ASan+UBSan" or "+TSan" in a sanitizer build.
std::string GetBuildType();
// GetBuildDate's text of the compiler's __DATE__ ("Mmm dd yyyy", a blank before a one-digit day)
// and __TIME__.
std::string FormatBuildDate(const std::string& date, const std::string& time);

} // namespace v
