/*
 * Sets up and runs the process-wide application object. The constructor starts the window system
 * and fills the settings map with the identity and the paths. It creates the configuration, log
 * and document directories, opens a rotating log file and logs a banner. After Init, Update and
 * Render drive each frame: Update polls window, touch and JUCE events, runs the due updateables
 * and drains the event queue within an adaptive time budget, with user input dispatched before and
 * after that drain. Displays are kept in a list, and windows destroyed by another program are
 * parked in windowsGone so that Render skips them. Exit takes the mutex, tears everything down and
 * ends the process.
 */
#include "v/v_App.h"

#include "v/v_Audio.h"
#include "v/v_BuiltinResourcePack.h"
#include "v/v_Display.h"
#include "v/v_HttpRequest.h"
#include "v/v_Log.h"
#include "v/v_Monitors.h"
#include "v/v_Platform.h"
#include "v/native/v_GLFWTouch.h"
#include "v/native/v_X11Errors.h"
#include "v/native/v_X11WindowWatch.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v/v_Time.h"

#include <GLFW/glfw3.h>
#include <juce_events/juce_events.h>

#include <Poco/AutoPtr.h>
#include <Poco/Environment.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/SimpleFileChannel.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <Poco/UUIDGenerator.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>


namespace v {

#ifndef MQ_CONTACT_URL
// An empty default leaves kContactURL as an empty string; the startup failure message and
// OnContact test its first character to leave the contact address out.
#define MQ_CONTACT_URL ""
#endif

const char* const App::kContactURL = MQ_CONTACT_URL;

namespace {

// The live App: set by the constructor and returned by GetInstance. The destructor clears it only
// while it still points at the object being destroyed.
App* g_app = nullptr;

// The application ID is these two strings joined, prefix first.
const char* const kAppPrefix = "app.moniquor.";
const char* const kAppName = "Moniquor";

// The configuration directory that PrepareConfPath made; empty when it made none.
std::string g_preparedConfPath;

// HOME joined with a dot and kAppName; with no HOME the base is ".". PrepareConfPath and the
// constructor both call this, so they reach the same directory, which lets the constructor compare
// against g_preparedConfPath.
std::string ConfPathFromEnvironment() {
    const Poco::Path homeDir = Poco::Path::forDirectory(Poco::Environment::get("HOME", "."));
    return Poco::Path(homeDir, std::string(".") + kAppName).toString();
}

// Eighty slashes, the separator line of the banner.
std::string Rule() { return std::string(80, '/'); }

// The size at which app.log goes on in app.log.0 and back: 256 K, or less for tests
// (MQ_TEST_LOG_ROTATION, 8 to 256).
unsigned LogRotationKilobytes() {
    // Only one to three digits are accepted, so stoul cannot throw or overflow. For example, "64"
    // gives 64; "4" gives 256 rather than 8, because out-of-range values are not clamped; "1000",
    // "-8" and "12k" also give 256.
    const std::string text = Poco::Environment::get("MQ_TEST_LOG_ROTATION", "");
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return 256;
    const unsigned k = static_cast<unsigned>(std::stoul(text));
    return k >= 8 && k <= 256 ? k : 256;
}

// Why glfwInit failed, as GLFW reported it.
std::string g_windowSystemError;

// The error code is ignored, and an empty description keeps the text already stored, so the last
// non-empty description wins.
void KeepWindowSystemError(int, const char* description) {
    if (description && *description) g_windowSystemError = description;
}

// glfwInit with GLFW's error callback set for the call alone: GLFW gives the cause of a failure
// (no DISPLAY, a display that cannot be opened) only there. An empty DISPLAY is said as such, as
// GLFW's text then names no display.
bool InitWindowSystem() {
    // Cleared so that the text of an earlier failed attempt cannot be reported for this one.
    g_windowSystemError.clear();
    GLFWerrorfun previous = glfwSetErrorCallback(KeepWindowSystemError);
    const bool initialised = glfwInit() == GLFW_TRUE;
    // The previous callback is restored whatever the outcome, so GLFW errors after this call go
    // where they went before.
    glfwSetErrorCallback(previous);
    if (initialised) return true;
    if (g_windowSystemError.empty()) g_windowSystemError = "no reason given";
    const char* display = std::getenv("DISPLAY");
    // Only a DISPLAY that is set but empty gets the note. Trailing spaces are trimmed first so
    // that the appended text follows the reason directly.
    if (display && !*display) {
        while (!g_windowSystemError.empty() && g_windowSystemError.back() == ' ') g_windowSystemError.pop_back();
        g_windowSystemError += " (DISPLAY is set but empty)";
    }
    return false;
}

} // namespace

// Splits on whitespace, so the extra space that pads a one-digit day in __DATE__ disappears and
// the parts are rejoined with single spaces. A date with fewer than three words leaves the missing
// parts empty.
std::string FormatBuildDate(const std::string& date, const std::string& time) {
    std::istringstream in(date);
    std::string month, day, year;
    in >> month >> day >> year;
    return month + " " + day + " " + year + " " + time;
}

std::string GetBuildDate() { return FormatBuildDate(__DATE__, __TIME__); }

// The configured type is used if it is non-empty; otherwise NDEBUG chooses between Release and
// Debug. A sanitizer suffix is then appended, for example "Debug+TSan".
std::string GetBuildType() {
#if defined(MQ_BUILD_TYPE)
    std::string type = MQ_BUILD_TYPE;
#else
    std::string type;
#endif
    if (type.empty()) {
#if defined(NDEBUG)
        type = "Release";
#else
        type = "Debug";
#endif
    }
#if defined(MQ_SANITIZE_ADDRESS)
    type += "+ASan+UBSan";
#elif defined(MQ_SANITIZE_THREAD)
    type += "+TSan";
#endif
    return type;
}

// Parsed once, on the first call, and shared by every later caller.
const Version& GetProgramVersion() {
    static const Version version = Version::Parse(MQ_VERSION_STRING);
    return version;
}

App::App() : logger(GetLogger("v.App")) {
    // A new identifier is generated for each run of the program.
    instanceID = Poco::UUIDGenerator::defaultGenerator().createOne().toString();

    V_LOG_INFO(logger, "Creating instance...");
    g_app = this;

    // On failure the process ends here with exit code 1 after a message box. No log file is
    // attached yet, so these lines reach only the channels that already exist.
    if (!InitWindowSystem()) {
        V_LOG_FATAL(logger, "ERROR: glfwInit() failed!");
        V_LOG_FATAL(logger, "The window system cannot start: " + g_windowSystemError);
        std::string message = "Failed to initialize application!";
        if (*kContactURL) message += std::string("\nPlease contact us at ") + kContactURL;
        ShowMessageBox("Error", message);
        std::exit(1);
    }
    // X errors that other clients cause are logged, not fatal.
    x11::InstallErrorHandlers();

    // The settings are read back through GetTextSetting. appVersion is stored as a Version because
    // GetAppVersion extracts exactly that type and would throw on any other.
    settings["appID"] = std::string(kAppPrefix) + kAppName;
    settings["appName"] = std::string(kAppName);
    settings["appVersion"] = GetProgramVersion();

    std::string home = Poco::Environment::get("HOME", ".");
    Poco::Path homeDir = Poco::Path::forDirectory(home);
    std::string confPath = ConfPathFromEnvironment();
    // A working directory that was deleted has no name: fall back to "." as for a missing home.
    std::string resPath, currentDirError;
    // resPath is the working directory, in directory form with a trailing separator.
    try {
        resPath = Poco::Path::forDirectory(Poco::Path::current()).toString();
    } catch (const Poco::Exception& e) {
        resPath = "./";
        currentDirError = e.displayText();
    }
    std::string docPath = resPath;
    // docPath becomes the app-named path under ~/Documents only if Documents exists as a
    // directory. Any error while checking is swallowed, leaving docPath equal to resPath.
    Poco::Path documents(homeDir, "Documents");
    try {
        Poco::File documentsFile(documents);
        if (documentsFile.exists() && documentsFile.isDirectory())
            docPath = Poco::Path(Poco::Path::forDirectory(documents.toString()), kAppName).toString();
    } catch (const Poco::Exception&) {
    }
    settings["confPath"] = confPath;
    // Logs live in the configuration directory itself.
    settings["logPath"] = confPath;
    settings["docPath"] = docPath;
    settings["resPath"] = resPath;

    const std::string appID = GetAppID(), appName = GetAppName(), version = GetAppVersionString();
    const std::string logPath = GetLogPath();

    // Creation failures are logged, not fatal. Only the configuration directory (firstRun true)
    // marks FIRST_RUN, and only when it did not exist yet.
    auto makeDirs = [this](const std::string& dir, bool firstRun) {
        try {
            Poco::File f(dir);
            if (!f.exists()) {
                if (firstRun) settings["FIRST_RUN"] = true;
                f.createDirectories();
            }
        } catch (const Poco::Exception& e) {
            V_LOG_ERROR(logger, Poco::format("Cannot create directories '%s': %s", dir, e.displayText()));
        }
    };
    // If PrepareConfPath created this same directory earlier in the process, makeDirs will find it
    // present, so the first run is recognised here instead.
    if (!g_preparedConfPath.empty() && g_preparedConfPath == confPath) settings["FIRST_RUN"] = true;
    makeDirs(confPath, true);
    makeDirs(logPath, false);
    makeDirs(docPath, false);

    std::string logFile = Poco::Path(Poco::Path::forDirectory(logPath), "app.log").toString();
    try {
        // For example, MQ_TEST_LOG_ROTATION=16 sets the channel's rotation to "16 K" and gives
        // LogFileChannel a limit of 16384 bytes. The cast to uint64_t comes before the
        // multiplication.
        const unsigned rotationK = LogRotationKilobytes();
        Poco::AutoPtr<Poco::SimpleFileChannel> channel(new Poco::SimpleFileChannel());
        channel->setProperty("path", logFile);
        channel->setProperty("rotation", Poco::format("%u K", rotationK));
        channel->open();
        AddLogFileChannel(new LogFileChannel(channel, uint64_t(rotationK) * 1024, logFile, logger.name()));
    } catch (const Poco::Exception& e) {
        V_LOG_ERROR(logger, Poco::format("Cannot access log file at '%s': %s", logFile, e.displayText()));
    }
    // Reported only now, after the log file channel is attached, so the failure reaches the file.
    if (!currentDirError.empty()) {
        V_LOG_ERROR(logger, Poco::format("Cannot read the current directory: %s; using '%s'", currentDirError, resPath));
    }

    Banner();

    // The App owns this queue; the destructor detaches the display event from it before deleting
    // it.
    eventQueue = new EventQueue();
    config.AddObserver(GetNotificationQueue());
    displayDestroyedEvent.SetEventQueue(eventQueue);
    // Destroyed displays are deleted in OnDisplayDestroyed, which receives them through this
    // event.
    displayDestroyedEvent.AddHandler(EventHandler<App, Display*>(this, &App::OnDisplayDestroyed));

    V_LOG_INFO(logger, "Creating instance... DONE!");
}

// Undoes the constructor's registrations: both observers are removed and the event is unhooked
// before the queue it points to is deleted.
App::~App() {
    config.RemoveObserver(GetNotificationQueue());
    if (externalQueue) config.RemoveObserver(externalQueue);
    displayDestroyedEvent.SetEventQueue(nullptr);
    delete eventQueue;
    eventQueue = nullptr;
    if (g_app == this) g_app = nullptr;
}

void App::Banner() {
    // Poco levels grow toward debug, so a level below notice means none of the banner's lines
    // would be written; building them is skipped.
    if (logger.getLevel() < Poco::Message::PRIO_NOTICE) return;
    const std::string rule = Rule();
    V_LOG_NOTICE(logger, rule);
    V_LOG_NOTICE(logger, Poco::format("BUILD DATE       : %s", GetBuildDate()));
    V_LOG_NOTICE(logger, Poco::format("BUILD TYPE       : %s", GetBuildType()));
    V_LOG_NOTICE(logger, rule);
    V_LOG_NOTICE(logger, Poco::format("OS NAME          : %s (%s)", GetOSName(), Poco::Environment::osName()));
    V_LOG_NOTICE(logger, Poco::format("OS VERSION       : %s (%s)", GetOSVersion(), Poco::Environment::osVersion()));
    V_LOG_NOTICE(logger, Poco::format("OS ARCH          : %s", GetOSArchitecture()));
    V_LOG_NOTICE(logger, Poco::format("OS LANG          : %s", GetOSLanguage()));
    // The processor count is shown as at least 1.
    V_LOG_NOTICE(logger, Poco::format("CPU COUNT        : %?d", std::max(1u, Poco::Environment::processorCount())));
    V_LOG_NOTICE(logger, rule);
    V_LOG_NOTICE(logger, Poco::format("APP ID           : '%s'", GetAppID()));
    V_LOG_NOTICE(logger, Poco::format("APP NAME         : '%s'", GetAppName()));
    V_LOG_NOTICE(logger, Poco::format("APP VERSION      : '%s'", GetAppVersionString()));
    V_LOG_NOTICE(logger, Poco::format("CONFIG DIRECTORY : '%s'", GetConfPath()));
    V_LOG_NOTICE(logger, Poco::format("LOG DIRECTORY    : '%s'", GetLogPath()));
    V_LOG_NOTICE(logger, Poco::format("DOC DIRECTORY    : '%s'", GetDocPath()));
    V_LOG_NOTICE(logger, Poco::format("RES DIRECTORY    : '%s'", GetResPath()));
    V_LOG_NOTICE(logger, rule);
}

App* App::GetInstance() { return g_app; }

// Can run before any App exists. The path is recorded only if this call created the directory,
// which later makes the constructor set FIRST_RUN. The path is returned even when creation failed.
std::string App::PrepareConfPath() {
    const std::string confPath = ConfPathFromEnvironment();
    try {
        Poco::File dir(confPath);
        if (!dir.exists()) {
            dir.createDirectories();
            g_preparedConfPath = confPath;
        }
    } catch (const Poco::Exception&) {
        // The constructor tries again and logs the failure.
    }
    return confPath;
}

// The built-in resources and the JUCE message manager are set up before OnInit so that the
// subclass can use both. EndLogStart runs only after OnInit has returned.
void App::Init(const std::vector<std::string>& args) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    V_LOG_NOTICE(logger, "Init...");
    Resources::GetInstance().LoadResourcesFromMemory(GetBuiltinResourcePack(), GetBuiltinResourcePackSize());
    juce::MessageManager::getInstance();
    arguments = args;
    OnInit();
    V_LOG_NOTICE(logger, "Init... DONE!");
    EndLogStart();
}

void App::EventBudget::Next(double interval, double eventTime) {
    // The idle rest of a frame, floored at zero. leastRest falls at once to a lower rest but rises
    // by only 5% of the gap; for example, 10 with a rest of 20 becomes 10.5.
    const double rest = interval > eventTime ? interval - eventTime : 0.0;
    leastRest = rest < leastRest ? rest : leastRest + (rest - leastRest) * 0.05;
    // A frame whose events took less than the budget had no backlog: nothing to learn.
    if (eventTime < milliseconds * 0.9) return;
    // When events used the budget and the frame is more than 5% too long, the budget shrinks by a
    // fifth (10 ms becomes 8). When the frame is more than 10% short, it grows by a quarter
    // millisecond.
    if (interval > kTargetFrameMilliseconds * 1.05)
        milliseconds *= 0.8;
    else if (interval < kTargetFrameMilliseconds * 0.9)
        milliseconds += 0.25;
    // Drawing alone overruns the frame: shrinking would not bring the pace back.
    if (leastRest > kTargetFrameMilliseconds) milliseconds = std::max(milliseconds, leastRest * 0.5);
    // The result is always clamped between kMinMilliseconds and kMaxMilliseconds.
    milliseconds = std::max(kMinMilliseconds, std::min(milliseconds, kMaxMilliseconds));
}

void App::Update() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    const double now = GetElapsedMilliseconds();
    // Skipped on the first frame, when no previous start is known. A stalled frame counts as at
    // most one second, so a single pause does not collapse the budget.
    if (lastUpdateStart >= 0.0) eventBudget.Next(std::min(now - lastUpdateStart, 1000.0), lastEventTime);
    lastUpdateStart = now;

    glfwPollEvents();
    glfwxPollTouchEvents();
    NoticeDestroyedWindows();

    // The first call only starts the clock; after that, monitors are refreshed every three
    // seconds.
    if (lastMonitorRefresh < 0.0) lastMonitorRefresh = now;
    if (now - lastMonitorRefresh > 3000.0) {
        lastMonitorRefresh = now;
        if (Monitors* monitors = Monitors::GetInstance(true)) monitors->Refresh();
    }

    // JUCE's message loop gets about one millisecond per frame.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);

    // Walk a copy: an updateable may add or remove updateables while it runs.
    const std::vector<Updateable*> current = updateables;
    for (Updateable* u : current) {
        // An updateable removed by one that ran earlier in this walk is skipped. One added during
        // the walk first runs next frame.
        if (std::find(updateables.begin(), updateables.end(), u) == updateables.end()) continue;
        // An interval of zero or less runs every frame. Update receives the configured interval,
        // not the time that actually elapsed.
        if (u->interval <= 0.0 || now - u->lastRun >= u->interval) {
            u->lastRun = now;
            u->Update(u->interval);
        }
    }

    GetNotificationQueue()->Dispatch();
    // Input held for a paste waits no longer than a paste may take.
    for (Display* display : displays) display->ExpirePastes();
    // The user's keys and clicks first; a frame that has some drains received data only briefly,
    // so that their answer shows soon also during a flood.
    const bool userInput = DispatchUserInput();
    // However long the backlog of received data, the frame goes on to draw and to read input.
    const double beforeEvents = GetElapsedMilliseconds();
    // After user input the drain gets the minimum budget, so the frame reaches drawing quickly.
    DispatchBudget budget =
        DispatchBudget::Milliseconds(userInput ? EventBudget::kMinMilliseconds : eventBudget.milliseconds);
    eventQueue->Dispatch(budget);
    const double afterEvents = GetElapsedMilliseconds();
    // Read by EventBudget::Next at the start of the next frame.
    lastEventTime = afterEvents - beforeEvents;
    // Keys and clicks that came while received data was drained are answered in this frame too.
    glfwPollEvents();
    glfwxPollTouchEvents();
    DispatchUserInput();
    // At most one report per second. The time is stored only when something was dropped, so the
    // first drop after a quiet spell is reported at once.
    if (lastDropReport < 0.0 || afterEvents - lastDropReport >= 1000.0) {
        const std::string dropped = TakeDroppedEventValues();
        if (!dropped.empty()) {
            lastDropReport = afterEvents;
            V_LOG_WARNING(logger, "Incoming data faster than it can be shown, dropped: " + dropped);
        }
    }
    // Same pacing as the drop report; ReportLeftOutLines says whether it wrote anything.
    if ((lastLeftOutReport < 0.0 || afterEvents - lastLeftOutReport >= 1000.0) && ReportLeftOutLines())
        lastLeftOutReport = afterEvents;
    OnUpdate();
}

// The event queue sets `more` when it stopped early. Each pass that dispatched something is
// followed by the notification queue; a pass that dispatched nothing ends the loop. Returns
// whether any input was handled.
bool App::DispatchUserInput() {
    bool any = false;
    // A shortcut's command, posted to the notification queue, acts before the input typed after
    // it: the drain ends after the shortcut, and goes on once the command has run.
    for (bool more = true; more;) {
        if (eventQueue->DispatchUserInput(more) == 0) break;
        any = true;
        GetNotificationQueue()->Dispatch();
    }
    return any;
}

// Windows that belong to no display are ignored. A matched display stays in displays, is added to
// windowsGone and triggers a quit with code 1; two destroyed windows post two quits.
void App::NoticeDestroyedWindows() {
    for (GLFWwindow* window : x11::TakeDestroyedWindows()) {
        auto it = std::find_if(displays.begin(), displays.end(),
                               [window](Display* d) { return d->GetWindow() == window; });
        if (it == displays.end()) continue;
        windowsGone.push_back(*it);
        V_LOG_WARNING(logger,
                      Poco::format("The window '%s' was destroyed by another program; quitting.", (*it)->GetTitle()));
        GetNotificationQueue()->Post(new QuitNotification(1));
    }
}

// The return value tells Update whether to restart its one-second report timer.
bool App::ReportLeftOutLines() {
    const std::string leftOut = TakeLeftOutLogLines();
    if (leftOut.empty()) return false;
    V_LOG_WARNING(logger, "Too many lines, left out: " + leftOut);
    return true;
}

// Without a default device nothing happens, not even the frame count. Each display is made current
// even when it is skipped, and the display that was current before is restored at the end.
void App::Render() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false);
    if (!device) return;

    Display* previous = Display::GetCurrent();
    device->frameCounter += 1;
    device->BeginFrame();
    for (Display* display : displays) {
        Display::SetCurrent(display);
        renderingDisplay = display;
        RenderContext* context = display->renderContext;
        if (!context || std::find(windowsGone.begin(), windowsGone.end(), display) != windowsGone.end()) continue;
        context->BeginFrame();
        OnRender(display);
        context->EndFrame();
        context->Present();
    }
    device->EndFrame();
    Display::SetCurrent(previous);
}

// The flag is set and the HTTP requests are aborted before the mutex is taken. The mutex is never
// released, because the process ends in std::exit below.
void App::Exit() {
    exiting.store(true);
    // Exit never waits on the network: requests in flight end now and no new one starts.
    AbortHttpRequests();
    mutex.lock();
    V_LOG_NOTICE(logger, "Exit...");
    OnExit();
    // The windows leave the screen now: handing the clipboard over below may take seconds, and
    // goes on without them on the clipboard's own connection.
    for (Display* display : displays)
        if (std::find(windowsGone.begin(), windowsGone.end(), display) == windowsGone.end()) display->Hide();
    CloseClipboard();
    Audio::DeleteInstance();
    touch::Shutdown();
    x11::CloseWindowWatch();
    // Errors from the windows other programs destroyed are announced before glfwTerminate tears
    // them down.
    for (Display* display : windowsGone) x11::ExpectTeardownErrors(display->GetWindow());
    glfwTerminate();
    // What was left out since the last report, which the frame loop no longer writes.
    ReportLeftOutLines();
    V_LOG_NOTICE(logger, "Exit... DONE!");
    V_LOG_NOTICE(logger, "Calling exit()...");
    // Logging is shut down last, so nothing after this point is logged.
    ShutdownLogging();
    std::exit(0);
}

// A null result from Display::Create is returned but not added to the list.
Display* App::CreateDisplay(int width, int height) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    Display* display = Display::Create(width, height);
    if (display) displays.push_back(display);
    return display;
}

// Unknown displays are ignored. The event fires before the display is erased, and afterwards the
// first remaining display is shown.
void App::DestroyDisplay(Display* display) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    auto it = std::find(displays.begin(), displays.end(), display);
    if (it == displays.end()) return;
    displayDestroyedEvent.Notify(this, display);
    display->Hide();
    displays.erase(it);
    if (!displays.empty()) displays.front()->Show();
}

// renderingDisplay and windowsGone are cleared of the display before it is deleted so neither
// keeps a dangling pointer. The caller's pointer is nulled. Always returns true.
bool App::OnDisplayDestroyed(void*, Display** display) {
    if (display && *display) {
        if (renderingDisplay == *display) renderingDisplay = nullptr;
        windowsGone.erase(std::remove(windowsGone.begin(), windowsGone.end(), *display), windowsGone.end());
        delete *display;
        *display = nullptr;
    }
    return true;
}

// Duplicates are ignored. The front variant below makes the updateable run first in the next
// Update.
void App::AddUpdateable(Updateable* updateable) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    if (std::find(updateables.begin(), updateables.end(), updateable) == updateables.end())
        updateables.push_back(updateable);
}

void App::AddUpdateableFront(Updateable* updateable) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    if (std::find(updateables.begin(), updateables.end(), updateable) == updateables.end())
        updateables.insert(updateables.begin(), updateable);
}

void App::RemoveUpdateable(Updateable* updateable) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    auto it = std::find(updateables.begin(), updateables.end(), updateable);
    if (it != updateables.end()) updateables.erase(it);
}

// Moves the config observer to the new queue. Passing null detaches it, after which notifications
// are released instead of posted.
void App::SetNotificationQueue(NotificationQueue* queue) {
    if (externalQueue) config.RemoveObserver(externalQueue);
    externalQueue = queue;
    if (externalQueue) config.AddObserver(externalQueue);
}

// Takes over the caller's reference: the notification is either posted to the external queue or
// released.
void App::PostNotification(Notification* notification) {
    if (!notification) return;
    if (externalQueue)
        externalQueue->Post(notification);
    else
        notification->release();
}

void App::DeliverPostedNotifications() {
    if (externalQueue) externalQueue->Dispatch();
}

// Dispatches with no time budget, unlike the drain in Update.
void App::DispatchEvents() { eventQueue->Dispatch(); }

// A missing key gives an empty string; any stored value is converted to text.
std::string App::GetTextSetting(const std::string& key) const {
    auto it = settings.find(key);
    if (it == settings.end()) return std::string();
    return it->second.convert<std::string>();
}

std::string App::GetAppID() const { return GetTextSetting("appID"); }
std::string App::GetAppName() const { return GetTextSetting("appName"); }
std::string App::GetConfPath() const { return GetTextSetting("confPath"); }
std::string App::GetLogPath() const { return GetTextSetting("logPath"); }
std::string App::GetDocPath() const { return GetTextSetting("docPath"); }
std::string App::GetResPath() const { return GetTextSetting("resPath"); }

// A missing key gives a default Version.
Version App::GetAppVersion() const {
    auto it = settings.find("appVersion");
    if (it == settings.end()) return Version();
    return it->second.extract<Version>();
}

std::string App::GetAppVersionString() const { return GetAppVersion().ToString(); }

// Builds three lines: app and build, OS, and render device. Each device field is looked up in the
// driver info map first and then in the properties; with no device the third line has empty
// fields.
std::string App::GetSystemInfo() {
    std::string info = Poco::format("%s %s %s %s\n", GetAppID(), GetAppVersionString(), GetBuildType(), GetBuildDate());
    info += Poco::format("%s %s %s %?d-bit %s\n", GetOSName(), GetOSVersion(), GetOSArchitecture(),
                         GetArchitectureBits(), GetOSLanguage());
    std::string name, version, renderer, mtl, adapter;
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(true)) {
        // The GL back-ends keep the driver's strings in their information map; other entries
        // may sit among the properties.
        const auto driver = device->info;
        const auto properties = device->properties;
        auto get = [&driver, &properties](const char* key) {
            auto it = driver.find(key);
            if (it != driver.end()) return it->second;
            auto p = properties.find(key);
            return p == properties.end() ? std::string() : p->second.convert<std::string>();
        };
        name = device->name;
        version = get("VERSION");
        renderer = get("RENDERER");
        mtl = get("MTLDevice");
        adapter = get("ADAPTER");
    }
    info += Poco::format("%s %s %s %s %s", name, version, renderer, mtl, adapter);
    return info;
}

// The incoming notification is not used. A new quit with code 1 is forwarded to the external
// queue, or released when there is none.
void App::OnQuit(QuitNotification*) {
    auto* quit = new QuitNotification(1);
    if (externalQueue)
        externalQueue->Post(quit);
    else
        quit->release();
}

// With no contact URL only a message box appears. Otherwise the system info, followed by the
// notification's message on its own line, goes out as the hw query parameter, which the URI
// encodes.
void App::OnContact(ContactNotification* notification) {
    if (!*kContactURL) {
        ShowMessageBox("Contact Us", "This build of " + GetAppName() + " has no address for the contact page.");
        return;
    }
    std::string text = GetSystemInfo();
    if (notification && !notification->GetMessage().empty())
        text = Poco::format("%s\n%s", text, notification->GetMessage());
    Poco::URI uri(kContactURL);
    uri.addQueryParameter("app", Poco::toLower(GetAppName()));
    uri.addQueryParameter("os", Poco::toLower(GetOSName()));
    uri.addQueryParameter("hw", text);
    OpenURL(uri.toString());
}

} // namespace v
