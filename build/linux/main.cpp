/*
 * Linux process entry. It takes the per-directory instance lock and clears unfinished saves,
 * decodes the window icon, creates the application, registers the four renderer factories and
 * gives the application the receiver's notification queue. The quit-signal handlers go in before
 * Init. After Init, the settings decide whether usage statistics start. The frame loop then runs
 * until its quit flag is set, and Exit follows. The application and the receiver are created with
 * new and never deleted here.
 */
#include "FrameLoop.h"
#include "MQServers.h"
#include "Moniquor.h"
#include "QuitSignal.h"
#include "UsageStatsClient.h"

#include "v/v_Display.h"
#include "v/v_File.h"
#include "v/v_Log.h"
#include "v/v_Platform.h"

#include "v_renderer_es2/v_RenderDeviceFactory_ES2.h"
#include "v_renderer_es3/v_RenderDeviceFactory_ES3.h"
#include "v_renderer_gl2/v_RenderDeviceFactory_GL2.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#include <GLFW/glfw3.h>
#include <stb/stb_image.h>

#include <Poco/Environment.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include <string>
#include <vector>

extern const unsigned char mq_icon_png[];
extern const std::size_t mq_icon_png_size;

namespace {
// Set once in main and never deleted, so the queue handed to the application lives as long as the
// process.
NotificationHelperImpl* g_receiver = nullptr;

// One instance per configuration directory: a lock on a file in it, held for the life of the
// process. False when another process holds it; a lock that cannot be taken is logged and the
// program runs without it.
bool TakeInstanceLock() {
    Poco::Logger& logger = v::GetFrameworkLogger();
    const std::string confPath = v::App::PrepareConfPath();
    std::string error;
    switch (v::LockFileForProcess(v::JoinPath(confPath, "app.lock"), error)) {
    case v::FileLockResult::HeldElsewhere:
        V_LOG_INFO(logger,
                   Poco::format("Another process is locking named mutex '%s'. Exiting...", std::string("Moniquor")));
        return false;
    case v::FileLockResult::Failed:
        V_LOG_WARNING(logger, Poco::format("Cannot take the single-instance lock: %s. Running without it.", error));
        // Returning true here lets two processes share the configuration directory when locking
        // itself fails.
        return true;
    case v::FileLockResult::Locked:
        break;
    }
    // Only the holder of the lock may clear what an earlier run left midway through a save.
    for (const std::string& path : v::RemoveReplaceLeftovers(confPath, {"app.cfg", "midi.cfg", "app.dat"}))
        V_LOG_INFO(logger, Poco::format("Removed the unfinished save '%s'.", path));
    return true;
}

void StartUsageStats(Moniquor& app, const std::string& server) {
    std::string resolution;
    // The resolution is sent as "WxH", for example 1920x1080, or empty when there is no primary
    // monitor or video mode.
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor))
            resolution = Poco::format("%?dx%?d", mode->width, mode->height);
    }
    UsageStatsClient& client = UsageStatsClient::Instance();
    // A directory path, so its text ends in a separator and storagePath + "app.dat" below names a
    // file inside it.
    const std::string storagePath = Poco::Path::forDirectory(app.GetConfPath()).toString();
    client.SetStoragePath(storagePath);
    client.SetMetrics(v::GetOSName(), v::GetOSVersion(), Poco::Environment::osArchitecture(), resolution, "",
                      app.GetAppVersionString());
    std::string hostUrl;
    // Passed to MQSplitServerAddress together with hostUrl, and starts at 443.
    int port = 443;
    if (!MQSplitServerAddress(server, hostUrl, port)) {
        V_LOG_WARNING(v::GetLogger("mq"), "Usage statistics are off: the statistics server is not an http or https address.");
        return;
    }
    // Read (or made) before the first request, which carries it.
    const std::string deviceID = client.GetDeviceID();
    if (deviceID.size() > UsageStatsClient::kMaxDeviceIDBytes) {
        V_LOG_WARNING(v::GetLogger("mq"),
                      Poco::format("Usage statistics are off: the device identifier in '%s' is %?d bytes long, more "
                                   "than the %?d a request may carry. Delete the file for a new one.",
                                   storagePath + "app.dat", deviceID.size(), UsageStatsClient::kMaxDeviceIDBytes));
        return;
    }
    // Reached only when the address splits and the identifier fits. The key comes from the
    // settings and is empty when unset.
    client.Start(app.GetSetting<std::string>("usageStatsKey", ""), hostUrl, port);
    client.SetMaxEventsPerRequest(40);
    client.SetUpdateInterval(2000);
    // An empty identifier leaves the stored setting as it was.
    if (!deviceID.empty()) app.SetSetting("countlyDeviceID", deviceID);
}
} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);

    // A second instance exits with status 0 before any icon, application or window is made.
    if (!TakeInstanceLock()) return 0;

    v::IconImage& icon = v::GetWindowIcon();
    int channels = 0;
    // A desired channel count of 0 keeps the PNG's own channel count.
    icon.pixels = stbi_load_from_memory(mq_icon_png, static_cast<int>(mq_icon_png_size), &icon.width, &icon.height,
                                        &channels, 0);
    // A failed decode leaves an icon of size zero.
    if (!icon.pixels) icon.width = icon.height = 0;

    g_moniquor = new Moniquor();

    // The flag is removed before Init sees the arguments, and the same value goes to every
    // renderer's registration.
    const bool noprobe = TakeNoProbeArgument(arguments);
    v::es2::CheckAndRegisterRenderDevice(noprobe);
    v::es3::CheckAndRegisterRenderDevice(noprobe);
    v::gl2::CheckAndRegisterRenderDevice(noprobe);
    v::gl3::CheckAndRegisterRenderDevice(noprobe);

    g_receiver = new NotificationHelperImpl();
    g_moniquor->SetNotificationQueue(g_receiver->GetNotificationQueue());

    // Installed before Init, so a signal during start-up sets the flag and is answered by the
    // first frame.
    InstallQuitSignalHandlers();
    g_moniquor->Init(arguments);

    const bool usage = g_moniquor->GetConfig().Get<bool>("general.usage", false);
    const bool limiter = g_moniquor->GetConfig().Get<bool>("general.limiter", false);
    const std::string statsServer = g_moniquor->GetSetting<std::string>("usageStatsServer", "");
    // Without a server, statistics stay off whatever general.usage says. With one, general.usage,
    // which defaults to false, decides.
    if (statsServer.empty())
        V_LOG_NOTICE(v::GetLogger("mq"), "Usage statistics are off: no statistics server is set.");
    else if (usage)
        StartUsageStats(*g_moniquor, statsServer);

    // The frame count is ignored. Exit runs once a quit notification has ended the loop, and main
    // then returns 0.
    RunFrameLoop(*g_moniquor, *g_receiver, limiter);
    g_moniquor->Exit();
}
