#include "Moniquor.h"

#include "MQCommandLine.h"
#include "MQConfigKeys.h"
#include "MQFonts.h"

#include "v/v_Audio.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_FallbackFontIds.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_Log.h"
#include "v/v_Platform.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"


#include <Poco/Format.h>
#include <Poco/Path.h>

#include <cstdlib>

Moniquor* g_moniquor = nullptr;

namespace {
// The statistics key and server, from the build; without a server nothing is sent.
#ifndef MQ_USAGE_STATS_KEY
#define MQ_USAGE_STATS_KEY ""
#endif
#ifndef MQ_USAGE_STATS_SERVER
#define MQ_USAGE_STATS_SERVER ""
#endif

} // namespace

Moniquor::Moniquor() : log(v::GetLogger("mq")) {
    v::Audio::settings["inputChannels"] = 0;
    v::Audio::settings["outputChannels"] = 0;
    SetSetting("usageStatsKey", std::string(MQ_USAGE_STATS_KEY));
    SetSetting("usageStatsServer", std::string(MQ_USAGE_STATS_SERVER));
}

void Moniquor::OnInit() {
    V_LOG_NOTICE(log, "Init...");
    v::Config& config = GetConfig();
    MQSetConfigDefaults(config);
    config.Load(Poco::Path(Poco::Path::forDirectory(GetConfPath()), "app.cfg").toString(), {});
    config.LoadFromString(MQCommandLineProperties(config.GetKeys(), GetArguments(), log), {});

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

    v::Graphics2DResources* resources = v::Graphics2DResources::GetInstance();
    monoFontId = resources->OpenFontFromMemory(kMonoFontName, mq_font_mono, mq_font_mono_size);
    iconFontId = resources->OpenFontFromMemory(kIconFontName, mq_font_icons, mq_font_icons_size);
    if (monoFontId != -1) v::FallbackFontIds.push_back(monoFontId);

    if (mainDisplay) mainDisplay->Show();

    unsigned int runs = config.Get<unsigned int>(MQConfigKeys::kRunCount065, 0u) + 1;
    config.Set<unsigned int>(MQConfigKeys::kRunCount065, runs);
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
