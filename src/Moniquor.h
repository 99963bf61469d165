#pragma once

#include "v/v_App.h"
#include "v/v_Rectangle.h"
#include "v/v_Display.h"

#include <Poco/Logger.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace v {
class GUI;
class GUIStandardIcon;
class GUITabPanel;
}
class MQLogView;
class MQMenubar;
class MQOptionsView;
class MQAboutView;
class MQDialogNetworkInterfaces;
class MQDialogSupportUs;
class MQMarkerNotification;
class MQClearNotification;
class MQTabNotification;
namespace v {
class MIDI;
}

class MQUpdater;

// The application class.
class Moniquor : public v::App {
public:
    Moniquor();

    v::Display* GetMainDisplay() const { return mainDisplay; }
    const std::string& GetRendererName() const { return rendererName; }
    MQUpdater* GetUpdater() const { return updater; }
    int GetMonoFontId() const { return monoFontId; }
    int GetIconFontId() const { return iconFontId; }

    // The main window's close button: asks the application to quit.
    bool OnDisplayClose(void* sender, v::VoidEventArg* arg);
    // Every resize of a window gives its GUI root the window's size.
    bool OnDisplayResize(void* sender, v::Display::ResizeEventData* data);

    // Notification slots.
    void OnAbout(v::AboutNotification* notification) override;
    void OnPreferences(v::PreferencesNotification* notification) override;
    void OnNew(v::NewNotification* notification) override;
    void OnUndo(v::UndoNotification* notification) override;
    void OnRedo(v::RedoNotification* notification) override;
    void OnSelectAll(v::SelectAllNotification* notification) override;
    void OnDelete(v::DeleteNotification* notification) override;
    void OnHelp(v::HelpNotification* notification) override;
    void OnFile(v::FileNotification* notification) override;
    void OnClipboard(v::ClipboardNotification* notification) override;
    void OnConfig(v::ConfigNotification* notification) override;
    void OnContact(v::ContactNotification* notification) override;
    void OnMarkerNotification(MQMarkerNotification* notification);
    void OnClearNotification(MQClearNotification* notification);
    void OnTabNotification(MQTabNotification* notification);
    bool OnDisplayOrientation(void* sender, v::DisplayOrientation::Type* orientation);
    bool OnUpdateAvailable(void* sender, v::VoidEventArg* arg);

    // Commands of the menubar and the dialogs.
    void ClearLog();
    void InsertMarker();
    void CheckForUpdates(bool silent);
    void IncreaseFontSize();
    void DecreaseFontSize();
    void ShowNetworkInterfaces();
    void ShowSupportUs();
    void ShowPrivacyPolicy();
    void OpenReleaseNotes();
    // The MIDI service; on the first call with create true, "midi.cfg" is read into its settings.
    v::MIDI* GetMIDI(bool create);
    // Writes "midi.cfg" from the MIDI service's device set-up when the service exists.
    void SaveMIDISetup();
    MQMenubar* GetMenubar() const { return menubar; }
    // The preferences dialog; null until first shown.
    MQOptionsView* GetOptionsView() const { return optionsView; }
    // The dialogs; null until first shown.
    MQAboutView* GetAboutView() const { return aboutView; }
    MQDialogNetworkInterfaces* GetNetworkDialog() const { return networkDialog; }
    MQDialogSupportUs* GetSupportDialog() const { return supportDialog; }

protected:
    void OnInit() override;
    void OnUpdate() override;
    void OnRender(v::Display* display) override;
    void OnExit() override;

public:
    // Stores the window frame and the selected log tab.
    void SaveState();
    void AddLogTab(const std::string& title, MQLogView* view);
    void ToggleFullscreen();
    void ReconnectAllLogs();
    // Switches the render back-end; when the new one cannot be created the previous one is
    // taken back, and when that fails too the program ends as at a failed start.
    void SetRenderer(const std::string& name);
    bool IsActiveLogEnabled();
    void SetActiveLogEnabled(bool on);
    MQLogView* GetActiveLog() const;
    const std::vector<MQLogView*>& GetLogViews() const { return logViews; }
    v::GUITabPanel* GetTabPanel() const { return tabPanel; }

    // Opens the log and icon fonts.
    void OpenFonts();
    // The main window's views in the root: the menubar and the log tabs, at the stored UI scale.
    void BuildGUI(v::GUI* root);

private:
    [[noreturn]] void FailRenderer();

    v::Display* mainDisplay = nullptr;
    v::GUITabPanel* tabPanel = nullptr;
    std::vector<MQLogView*> logViews;
    std::unordered_map<MQLogView*, v::GUIStandardIcon*> activityIcons;
    int monoFontId = -1;
    int iconFontId = -1;
    std::string rendererName;
    MQUpdater* updater = nullptr;
    MQMenubar* menubar = nullptr;
    MQOptionsView* optionsView = nullptr;
    MQAboutView* aboutView = nullptr;
    MQDialogNetworkInterfaces* networkDialog = nullptr;
    MQDialogSupportUs* supportDialog = nullptr;
    v::MIDI* midi = nullptr;
    // The "midi.cfg" text read did not parse: kept aside before it is overwritten.
    bool midiSetupMalformed = false;
    // An unreadable midi.cfg that could not be kept: it is not saved over this run.
    bool midiSetupUnsaved = false;
    Poco::Logger& log;
};

extern Moniquor* g_moniquor;

// A build without the web address of a command: a message box with the command's title saying
// that this build has no address for what (the manual, the release notes, ...).
void MQShowNoAddress(const std::string& title, const std::string& what);
// The saved window frame with its size limited to 640..8000 x 480..8000.
v::Rectangle<int> MQLimitWindowFrame(int x, int y, int width, int height);
// The UI scale applied for a stored value: 1 below or at 1.0 (or not a number), at most 5.
float MQEffectiveUIScale(double stored);
// What a start shows for its run number: the support dialog on the second start and every ninth,
// else the review prompt every seventh.
enum class MQStartPrompt { None, SupportDialog, Review };
MQStartPrompt MQStartPromptForRun(unsigned int run);
