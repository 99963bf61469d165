/*
 * Runs the application on the framework App. OnInit loads the settings, picks a render device,
 * opens the main window, builds the menubar and four log tabs, creates the updater and counts the
 * run. OnUpdate and OnRender drive each frame, and OnExit writes the window frame, the selected
 * tab and the settings back to "app.cfg". The window, tab panel and log-view list set up here are
 * shared with the command handlers, which check them for null. SetRenderer swaps the render
 * back-end at run time and falls back to other back-ends before ending the program through
 * FailRenderer.
 */
#include "Moniquor.h"

#include "MQServers.h"
#include "MQUpdater.h"
#include "MQCommandLine.h"
#include "MQConfigKeys.h"
#include "MQDialogSupportUs.h"
#include "MQFonts.h"
#include "MQArtNetLogView.h"
#include "MQGamePadLogView.h"
#include "MQLogView.h"
#include "MQMIDILogView.h"
#include "MQOSCLogView.h"
#include "MQMenubar.h"
#include "MQNotifications.h"

#include "v/v_Audio.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_FallbackFontIds.h"
#include "v/v_GUIDefaultFont.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"
#include "v/v_GUITheme.h"
#include "v/v_Log.h"
#include "v/v_Monitors.h"
#include "v/v_Time.h"
#include "v/v_Platform.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"


#include <Poco/Format.h>
#include <Poco/Path.h>

#include <algorithm>
#include <cstdlib>

Moniquor* g_moniquor = nullptr;

namespace {
// The statistics key, from the build.
#ifndef MQ_USAGE_STATS_KEY
#define MQ_USAGE_STATS_KEY ""
#endif
#ifndef MQ_DONATION_SERVER
#define MQ_DONATION_SERVER ""
#endif

} // namespace

Moniquor::Moniquor() : log(v::GetLogger("mq")) {
    v::Audio::settings["inputChannels"] = 0;
    v::Audio::settings["outputChannels"] = 0;
    SetSetting("usageStatsKey", std::string(MQ_USAGE_STATS_KEY));
    // Only the address string is stored; the result's loopback flag is not passed on.
    SetSetting("usageStatsServer", MQGetUsageStatsServer().address);
    SetSetting("donationServer", std::string(MQ_DONATION_SERVER));
}

void Moniquor::OnInit() {
    V_LOG_NOTICE(log, "Init...");
    v::Config& config = GetConfig();
    // Defaults and rules go in before anything is loaded, and the command-line properties load
    // after app.cfg, so a command-line value overrides the file.
    MQSetConfigDefaults(config);
    MQSetConfigRules(config);
    config.Load(Poco::Path(Poco::Path::forDirectory(GetConfPath()), "app.cfg").toString(), {});
    config.LoadFromString(MQCommandLineProperties(config.GetKeys(), GetArguments(), log), {});

    // Both the framework logger and the application logger change level; OnConfig does the same
    // when the key changes later.
    if (config.Get<bool>("general.debug", false)) {
        v::GetFrameworkLogger().setLevel(Poco::Message::PRIO_DEBUG);
        log.setLevel(Poco::Message::PRIO_DEBUG);
        V_LOG_DEBUG(log, "Enabled debug logging.");
    }

    v::SetRenderDevicePreferenceList(config.Get<std::string>("general.renderer", ""));
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
    // FailRenderer does not return, so device is not null past this point.
    if (!device) FailRenderer();
    rendererName = device->name;
    // The name of the device that actually came up is written back, replacing an empty or
    // unavailable preference.
    config.Set<std::string>("general.renderer", rendererName);

    using namespace MQConfigKeys;
    // Sizes that are not stored read as 0 and become 640x480; a frame no monitor shows, or no
    // monitor information at all, falls back to 100,50 at 700x800.
    v::Rectangle<int> frame = MQLimitWindowFrame(config.Get<int>(kGeneralUiWindowPositionX, 0), config.Get<int>(kGeneralUiWindowPositionY, 0),
                                                 config.Get<int>(kGeneralUiWindowSizeWidth, 0), config.Get<int>(kGeneralUiWindowSizeHeight, 0));
    v::Monitors* monitors = v::Monitors::GetInstance(true);
    if (!monitors || !monitors->IsVisible(frame)) frame = v::Rectangle<int>(100, 50, 700, 800);
    // Every later use of the window checks for null: without a window the GUI and handlers are
    // skipped, but the fonts, the updater and the run count still happen.
    mainDisplay = CreateDisplay(640, 480);
    if (mainDisplay) {
        mainDisplay->SetMinimumSize(640, 480);
        mainDisplay->SetPosition(frame.x, frame.y);
        mainDisplay->SetSize(frame.width, frame.height);
        mainDisplay->SetTitle("Moniquor");
    }
    if (mainDisplay)
        mainDisplay->closeEvent.AddHandler(v::EventHandler<Moniquor, v::VoidEventArg>(this, &Moniquor::OnDisplayClose));
    if (mainDisplay)
        mainDisplay->resizeEvent.AddHandler(
            v::EventHandler<Moniquor, v::Display::ResizeEventData>(this, &Moniquor::OnDisplayResize));

    // Fonts are opened before the GUI because each log view is built with monoFontId.
    OpenFonts();

    if (mainDisplay) BuildGUI(mainDisplay->GetGUI());

    if (mainDisplay) mainDisplay->Show();
    // Fullscreen comes on only from the stored setting; OnExit resets that setting to false before
    // saving.
    if (mainDisplay && config.Get<bool>(kGeneralUiFullscreen, false)) mainDisplay->SetFullscreen(!mainDisplay->IsFullscreen());

    // Created after BuildGUI, so the menubar exists when OnUpdateAvailable sets the update button.
    updater = new MQUpdater();
    updater->event.AddHandler(v::EventHandler<Moniquor, v::VoidEventArg>(this, &Moniquor::OnUpdateAvailable));

    v::NotificationQueue* queue = GetNotificationQueue();
    queue->AddHandler(v::NotificationHandler<Moniquor, MQMarkerNotification>(this, &Moniquor::OnMarkerNotification));
    queue->AddHandler(v::NotificationHandler<Moniquor, MQClearNotification>(this, &Moniquor::OnClearNotification));
    queue->AddHandler(v::NotificationHandler<Moniquor, MQTabNotification>(this, &Moniquor::OnTabNotification));
    if (mainDisplay)
        mainDisplay->orientationEvent.AddHandler(
            v::EventHandler<Moniquor, v::DisplayOrientation::Type>(this, &Moniquor::OnDisplayOrientation));

    unsigned int runs = config.Get<unsigned int>(MQConfigKeys::kRunCount065, 0u) + 1;
    // The new count is stored before any prompt is chosen, so it is counted even if this run does
    // not end normally.
    config.Set<unsigned int>(MQConfigKeys::kRunCount065, runs);
    switch (MQStartPromptForRun(runs)) {
    case MQStartPrompt::SupportDialog: ShowSupportUs(); break;
    case MQStartPrompt::Review: v::PromptForReview(); break;
    default: break;
    }
    V_LOG_NOTICE(log, "Init... DONE!");
}

bool Moniquor::OnDisplayClose(void* sender, v::VoidEventArg*) {
    // Only the main window asks to quit.
    if (sender == mainDisplay) GetNotificationQueue()->Post(new v::QuitNotification(1));
    return false;
}

v::Rectangle<int> MQLimitWindowFrame(int x, int y, int width, int height) {
    // Width 0 becomes 640 and 9000 becomes 8000; the position passes through unchanged.
    width = std::max(std::min(width, 8000), 640);
    height = std::max(std::min(height, 8000), 480);
    return v::Rectangle<int>(x, y, width, height);
}

MQStartPrompt MQStartPromptForRun(unsigned int run) {
    if (run <= 1) return MQStartPrompt::None;
    // Runs 0 and 1 show nothing; run 18 shows the support dialog, run 14 the review prompt, and
    // run 63 the support dialog, because the ninth-run rule is tested first.
    if (run == 2 || run % 9 == 0) return MQStartPrompt::SupportDialog;
    if (run % 7 == 0) return MQStartPrompt::Review;
    return MQStartPrompt::None;
}

float MQEffectiveUIScale(double stored) {
    // The negated test also sends NaN to 1; for example 0.5 gives 1, 2.5 stays 2.5 and 7 gives 5.
    if (!(stored > 1.0)) return 1.0f;
    return static_cast<float>(std::min(stored, 5.0));
}

void Moniquor::OpenFonts() {
    v::Graphics2DResources* resources = v::Graphics2DResources::GetInstance();
    monoFontId = resources->OpenFontFromMemory(kMonoFontName, mq_font_mono, mq_font_mono_size);
    iconFontId = resources->OpenFontFromMemory(kIconFontName, mq_font_icons, mq_font_icons_size);
    // -1 means the font did not open; the mono font joins the fallback list only once, so calling
    // OpenFonts again adds no duplicate id.
    if (monoFontId != -1 && std::find(v::FallbackFontIds.begin(), v::FallbackFontIds.end(), monoFontId) ==
                                v::FallbackFontIds.end())
        v::FallbackFontIds.push_back(monoFontId);
}

void Moniquor::BuildGUI(v::GUI* root) {
    using namespace MQConfigKeys;
    v::Config& config = GetConfig();
    v::GUIDefaultFontSize = 12;
    root->backgroundColor = v::Color(0.0f, 0.0f, 0.0f, 1.0f);
    auto* layout = new v::GUILayoutVertical();
    layout->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    root->SetLayout(layout);

    menubar = new MQMenubar();
    root->AddView(menubar);
    // The creating reference is released only after the root has taken the view; menubar and
    // tabPanel remain plain pointers into the root's views.
    menubar->release();

    tabPanel = new v::GUITabPanel();
    tabPanel->GetContentView()->backgroundColor = v::GUITheme::GetInstance()->GetColor("textArea.background");
    root->AddView(tabPanel);
    tabPanel->release();

    // This order fixes the tab indices that kGeneralLogActive and MQTabNotification use: 0 MIDI, 1
    // OSC, 2 GAMEPAD, 3 ARTNET.
    AddLogTab("MIDI", new MQMIDILogView(monoFontId));
    AddLogTab("OSC", new MQOSCLogView(monoFontId));
    AddLogTab("GAMEPAD", new MQGamePadLogView(monoFontId));
    AddLogTab("ARTNET", new MQArtNetLogView(monoFontId));
    const int active = config.Get<int>(kGeneralLogActive, 0);
    // A stored index outside the tab range selects the first tab.
    tabPanel->SetSelectedIndex(active >= 0 && active < static_cast<int>(logViews.size()) ? active : 0);

    if (config.Has(kGeneralUiScale)) {
        double stored = 1.0;
        try {
            // A stored value that does not read as a number throws here and leaves 1.0.
            stored = config.Get<double>(kGeneralUiScale, 1.0);
        } catch (const Poco::Exception&) {
        }
        const float scale = MQEffectiveUIScale(stored);
        if (scale != 1.0f) {
            V_LOG_INFO(log, Poco::format("Setting UI scale to %?f", static_cast<double>(scale)));
            root->SetScale(scale);
            // The clamped scale is written back, so a stored 7 is saved as 5; at scale 1 nothing
            // is applied or written.
            config.Set<double>(kGeneralUiScale, scale);
        }
    }
}

void Moniquor::AddLogTab(const std::string& title, MQLogView* view) {
    tabPanel->AddTab(title, view);
    logViews.push_back(view);
    view->release();
    // Each tab gets one hidden activity marker, placed on the last tab button, which is the one
    // AddTab just added; OnUpdate finds it through activityIcons.
    auto* icon = new v::GUIStandardIcon(4);
    icon->SetSize(4.0f, 4.0f);
    icon->SetMargins(0.0f, 0.0f, 0.0f, 8.0f);
    icon->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    icon->SetAlignment(v::GUILayoutAlignment{3, 2});
    icon->SetVisible(false);
    const auto& buttons = tabPanel->GetTabBar()->GetTabButtons();
    if (!buttons.empty()) buttons.back()->AddView(icon);
    icon->release();
    activityIcons[view] = icon;
}

void Moniquor::OnUpdate() {
    const double now = v::GetElapsedMilliseconds();
    for (MQLogView* view : logViews) {
        view->Update();
        auto it = activityIcons.find(view);
        // Compared on the same millisecond clock: a view that logged 80 ms ago shows its marker,
        // one that logged 150 ms ago hides it.
        if (it != activityIcons.end()) it->second->SetVisible(now - view->GetLastLogTime() <= 100.0);
    }
}

void Moniquor::SaveState() {
    using namespace MQConfigKeys;
    v::Config& config = GetConfig();
    if (tabPanel) config.Set<int>(kGeneralLogActive, tabPanel->GetSelectedIndex());
    if (mainDisplay) {
        int x = 0, y = 0, width = 0, height = 0;
        // The windowed rectangle is used, so a session closed in fullscreen still stores the
        // normal window frame.
        mainDisplay->GetWindowedRect(x, y, width, height);
        config.Set<int>(kGeneralUiWindowPositionX, x);
        config.Set<int>(kGeneralUiWindowPositionY, y);
        config.Set<int>(kGeneralUiWindowSizeWidth, width);
        config.Set<int>(kGeneralUiWindowSizeHeight, height);
    }
    try {
        config.Save(Poco::Path(Poco::Path::forDirectory(GetConfPath()), "app.cfg").toString());
    } catch (const Poco::Exception& e) {
        // A failed save is only logged, and exit carries on.
        V_LOG_ERROR(log, e.displayText());
    }
}

void Moniquor::OnRender(v::Display* display) {
    if (!display || !display->renderContext) return;
    // Built on the first render only; just the clear colour is rewritten each frame.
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
    // Applies to any display whose resize event is routed here, not only the main window.
    auto* display = static_cast<v::Display*>(sender);
    if (display && data)
        display->GetGUI()->SetSize(static_cast<float>(data->width), static_cast<float>(data->height));
    return false;
}

void Moniquor::OnExit() {
    V_LOG_NOTICE(log, "Exit...");
    v::Config& config = GetConfig();
    // Notifications are off while debug and fullscreen are reset, so OnConfig does not react to
    // the debug change, and the next start begins without debug logging or fullscreen.
    config.SetNotificationsEnabled(false);
    config.Set<bool>(MQConfigKeys::kGeneralDebug, false);
    config.Set<bool>(MQConfigKeys::kGeneralUiFullscreen, false);
    config.SetNotificationsEnabled(true);
    // The settings are saved after that reset, so the reset values are what gets written.
    SaveState();
    SaveMIDISetup();
    V_LOG_NOTICE(log, "Exit... DONE!");
}

void Moniquor::ToggleFullscreen() {
    if (mainDisplay) mainDisplay->SetFullscreen(!mainDisplay->IsFullscreen());
}

void Moniquor::ReconnectAllLogs() {
    for (MQLogView* view : logViews) view->Reconnect();
}

MQLogView* Moniquor::GetActiveLog() const {
    if (!tabPanel) return nullptr;
    const int index = tabPanel->GetSelectedIndex();
    // With no selected tab, or an index past the list, the result is null, and callers then do
    // nothing.
    return index >= 0 && index < static_cast<int>(logViews.size()) ? logViews[index] : nullptr;
}

bool Moniquor::IsActiveLogEnabled() {
    MQLogView* view = GetActiveLog();
    return view && view->IsEnabled();
}

void Moniquor::SetActiveLogEnabled(bool on) {
    if (MQLogView* view = GetActiveLog()) view->SetEnabled(on);
}

// Recreates the window's context with a new device: of the named back-end only, or, with an empty
// name, the first that comes up in the usual order. Null when none came up.
static v::RenderDevice* SwitchBackEnd(v::Display* display, const std::string& name, const std::string& configured) {
    // The context goes first: it unregisters itself from its device, which must still exist.
    delete display->renderContext;
    display->renderContext = nullptr;
    // Releasing the default device lets the following Get or Create call make a new one.
    v::RenderDevice::ReleaseDefaultRenderDevice();
    v::RenderDevice* device = nullptr;
    if (name.empty()) {
        v::SetRenderDevicePreferenceList(configured);
        device = v::RenderDevice::GetDefaultRenderDevice(true);
    } else {
        // The named back-end becomes the only preference, so this call tries no other back-end.
        v::RenderDevicePreferenceList = {name};
        device = v::RenderDevice::CreateDefaultRenderDevice(name);
    }
    if (!device) return nullptr;
    display->RecreateRenderContext();
    // A device without a new context counts as a failure.
    return display->renderContext ? device : nullptr;
}

void Moniquor::SetRenderer(const std::string& name) {
    // The same name, no window, or a name without a registered factory leaves everything as it is.
    if (name == rendererName || !mainDisplay) return;
    v::RenderDeviceFactoryMap& factories = v::GetRenderDeviceFactoryMap();
    if (factories.find(name) == factories.end()) return;
    // The window stays hidden during the switch and is shown again only when some device works.
    mainDisplay->Hide();
    const std::string previous = rendererName;
    v::RenderDevice* device = SwitchBackEnd(mainDisplay, name, previous);
    // With no previous name, the second attempt is skipped and the search for any back-end follows
    // directly.
    if (!device && !previous.empty()) {
        V_LOG_ERROR(log, "Render back-end '" + name + "' failed; going back to '" + previous + "'");
        device = SwitchBackEnd(mainDisplay, previous, previous);
    }
    // Then any back-end that works, as at start.
    if (!device) device = SwitchBackEnd(mainDisplay, "", previous);
    if (!device) FailRenderer();
    mainDisplay->Show();
    // Stores the device that actually runs, which after a fallback may differ from the name asked
    // for.
    rendererName = device->name;
    GetConfig().Set<std::string>(MQConfigKeys::kGeneralRenderer, rendererName);
}

void Moniquor::FailRenderer() {
    V_LOG_FATAL(log, "ERROR: RenderDevice::GetDefaultRenderDevice() failed!");
    std::string message = "Failed to initialize renderer!";
    // The contact line is added only when kContactURL is not empty.
    if (*kContactURL) message += std::string("\nPlease contact us at\n") + kContactURL;
    v::ShowMessageBox("Error", message);
    std::exit(1);
}
