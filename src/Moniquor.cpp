#include "Moniquor.h"

#include "MQServers.h"
#include "MQUpdater.h"

#include "v/v_Audio.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_Log.h"
#include "v/v_Platform.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"


#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionException.h>
#include <Poco/Util/OptionProcessor.h>
#include <Poco/Util/OptionSet.h>

#include <cstdlib>

Moniquor* g_moniquor = nullptr;

namespace {
// The statistics key, from the build.
#ifndef MQ_USAGE_STATS_KEY
#define MQ_USAGE_STATS_KEY ""
#endif

} // namespace

void MQSetConfigDefaults(v::Config& config) {
    const bool enabled = config.GetNotificationsEnabled();
    config.SetNotificationsEnabled(false);
    config.Set<bool>("general.debug", false);
    config.Set<bool>("general.usage", false);
    config.Set<bool>("general.limiter", false);
    config.Set<std::string>("general.renderer", "");
    config.Set<bool>("general.ui.fullscreen", false);
    config.Set<int>("general.ui.window.position.x", 100);
    config.Set<int>("general.ui.window.position.y", 50);
    config.Set<int>("general.ui.window.size.width", 700);
    config.Set<int>("general.ui.window.size.height", 800);
    config.Set<unsigned int>("run.count.0.6.5", 0u);
    config.Set<bool>("general.update", true);
    config.Set<bool>("general.update.beta", false);
    config.Set<unsigned int>("general.update.interval", 86400u);
    config.Set<unsigned int>("general.update.last", 0u);
    config.SetNotificationsEnabled(enabled);
}

Moniquor::Moniquor() : log(v::GetLogger("mq")) {
    v::Audio::settings["inputChannels"] = 0;
    v::Audio::settings["outputChannels"] = 0;
    SetSetting("usageStatsKey", std::string(MQ_USAGE_STATS_KEY));
    SetSetting("usageStatsServer", MQGetUsageStatsServer().address);
}

std::string Moniquor::CommandLineProperties() {
    Poco::Util::OptionSet options;
    for (const std::string& key : GetConfig().GetKeys()) {
        options.addOption(Poco::Util::Option(key, "", "", false).repeatable(false).argument("value", true));
    }
    Poco::Util::OptionProcessor processor(options);
    processor.setUnixStyle(true);
    std::string buffer;
    for (const std::string& argument : GetArguments()) {
        std::string name, value;
        try {
            if (processor.process(argument, name, value)) buffer += name + ": " + value + "\n";
        } catch (const Poco::Exception& e) {
            V_LOG_ERROR(log, Poco::format("Error processing argument: %s: '%s'", std::string(e.what()), argument));
        }
    }
    return buffer;
}

void Moniquor::OnInit() {
    V_LOG_NOTICE(log, "Init...");
    v::Config& config = GetConfig();
    MQSetConfigDefaults(config);
    config.Load(Poco::Path(Poco::Path::forDirectory(GetConfPath()), "app.cfg").toString(), {});
    config.LoadFromString(CommandLineProperties(), {});

    if (config.Get<bool>("general.debug", false)) {
        v::GetFrameworkLogger().setLevel(Poco::Message::PRIO_DEBUG);
        log.setLevel(Poco::Message::PRIO_DEBUG);
        V_LOG_DEBUG(log, "Enabled debug logging.");
    }

    v::SetRenderDevicePreferenceList(config.Get<std::string>("general.renderer", ""));
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
    if (!device) {
        V_LOG_FATAL(log, "ERROR: RenderDevice::GetDefaultRenderDevice() failed!");
        std::string message = "Failed to initialize renderer!";
        if (*kContactURL) message += std::string("\nPlease contact us at\n") + kContactURL;
        v::ShowMessageBox("Error", message);
        std::exit(1);
    }
    rendererName = device->name;
    config.Set<std::string>("general.renderer", rendererName);

    mainDisplay = CreateDisplay(640, 480);
    if (mainDisplay) mainDisplay->SetTitle(GetAppName());
    if (mainDisplay)
        mainDisplay->closeEvent.AddHandler(v::EventHandler<Moniquor, v::VoidEventArg>(this, &Moniquor::OnMainDisplayClose));
    if (mainDisplay)
        mainDisplay->resizeEvent.AddHandler(
            v::EventHandler<Moniquor, v::Display::ResizeEventData>(this, &Moniquor::OnDisplayResize));
    if (mainDisplay) mainDisplay->Show();

    updater = new MQUpdater();

    unsigned int runs = config.Get<unsigned int>("run.count.0.6.5", 0u) + 1;
    config.Set<unsigned int>("run.count.0.6.5", runs);
    V_LOG_NOTICE(log, "Init... DONE!");
}

bool Moniquor::OnMainDisplayClose(void*, v::VoidEventArg*) {
    GetNotificationQueue()->Post(new v::QuitNotification());
    return true;
}

void Moniquor::OnUpdate() {}

void Moniquor::OnRender(v::Display* display) {
    if (!display || !display->renderContext) return;
    static v::ClearState clear = [] {
        v::ClearState c;
        c.clearMask = 7;
        c.clearDepth = 1.0;
        c.clearStencil = 0;
        return c;
    }();
    clear.clearColor[0] = clear.clearColor[1] = clear.clearColor[2] = 0.1f;
    clear.clearColor[3] = 1.0f;
    display->renderContext->Clear(&clear);
    display->GetGUI()->Render();
}

bool Moniquor::OnDisplayResize(void* sender, v::Display::ResizeEventData* data) {
    auto* display = static_cast<v::Display*>(sender);
    if (display && data)
        display->GetGUI()->SetSize(static_cast<float>(data->width), static_cast<float>(data->height));
    return false;
}

void Moniquor::OnExit() {
    v::Config& config = GetConfig();
    config.SetNotificationsEnabled(false);
    config.Set<bool>("general.debug", false);
    config.Set<bool>("general.ui.fullscreen", false);
    try {
        config.Save(Poco::Path(Poco::Path::forDirectory(GetConfPath()), "app.cfg").toString());
    } catch (const Poco::Exception& e) {
        V_LOG_ERROR(log, e.displayText());
    }
    config.SetNotificationsEnabled(true);
    config.NotifyObservers("general.debug");
    config.NotifyObservers("general.ui.fullscreen");
}
