#pragma once

#include "v/v_Event.h"
#include "v/v_GUIView.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace v {
class GUIButton;
class GUICheckbox;
class GUILabel;
class GUILogView;
class GUIMenu;
class ConfigNotification;
}

// A log tab: one protocol's log with its enable switch, driven every frame by the application.
// The base builds the common toolbar (Enabled, Marker, Clear, Options, rate label), the options
// menu with its filter submenus, and runs the rate label and the auto-marker.
class MQLogView : public v::GUIView {
public:
    virtual bool IsEnabled() = 0;
    virtual void SetEnabled(bool on) = 0;
    // The rate label and the auto-marker; tabs do their own per-frame work first.
    virtual void Update();
    virtual void Clear();
    virtual void AddMarker();
    virtual std::string GetText();
    virtual double GetLastLogTime();
    virtual v::GUILogView* GetLogView() = 0;
    virtual void Reconnect() {}

    // Sets the check marks of the items whose ids name configuration keys from those keys.
    static void UpdateMenuChecks(v::GUIMenu* menu);
    // The rate text: two decimals, then " m/s" with "m/s" drawn dimmed.
    static std::string FormatRate(double perSecond);
    // Asks for a file with the save dialog, without waiting for it, and writes the text as it is
    // now there when the answer comes (on the dialog's thread; a failure is logged). False when
    // another save dialog is open.
    static bool SaveTextWithDialog(const std::string& text);
    bool SaveToFile() { return SaveTextWithDialog(GetText()); }

    // The clock of the rate label and the auto-marker; tests replace it.
    using Clock = double (*)();
    static void SetClock(Clock clock);
    static double Now();

    v::GUIView* GetToolbar() const { return toolbar; }
    v::GUICheckbox* GetEnabledBox() const { return enabledBox; }
    v::GUIButton* GetMarkerButton() const { return markerButton; }
    v::GUIButton* GetClearButton() const { return clearButton; }
    v::GUIButton* GetOptionsButton() const { return optionsButton; }
    v::GUILabel* GetRateLabel() const { return rateLabel; }
    v::GUIMenu* GetOptionsMenu() const { return optionsMenu; }
    v::GUIMenu* GetDisplayMenu() const { return displayMenu; }
    v::GUIMenu* GetEventsMenu() const { return eventsMenu; }

    // Auto-marker state.
    bool autoMarker = false;
    double autoMarkerTimeout = 5000.0;
    double lastMarkerLineTime = -1.0;
    bool enabledSeen = false;
    double enabledSince = 0.0;

    // Rate label state: window start and lines (or packets) counted since.
    double rateWindowStart = 0.0;
    uint64_t rateCount = 0;
    // Of GetDroppedMessages, what the rate label has counted.
    uint64_t droppedCounted = 0;

    // The menu item handler: toggles the key an item names, "Enable All"/"Disable All", "More...".
    bool OnMenuSelect(void* sender, v::VoidEventArg* arg);
    bool OnToolbarButton(void* sender, bool* pressed);
    bool OnEnabledToggle(void* sender, v::VoidEventArg* arg);

protected:
    MQLogView() = default;
    ~MQLogView() override;
    // Line limit from "general.log.max" (0 counts as 1).
    static size_t ConfiguredMaxLines();
    // Messages dropped under load before they reached the tab, since it was made; the rate label
    // counts them too.
    virtual uint64_t GetDroppedMessages() { return 0; }

    // Builds the vertical tab layout and its toolbar: Enabled, the items before the buttons, the
    // three buttons, the items after them, the rate label. Then the options menu: "Display",
    // "Events" (one item per kind), the extra submenus, "More...".
    void BuildToolbar(const std::string& keyPrefix, bool namedToolbar, const std::vector<std::string>& eventKinds,
                      const std::vector<v::GUIView*>& beforeButtons, const std::vector<v::GUIView*>& afterButtons,
                      const std::vector<std::pair<std::string, v::GUIMenu*>>& extraMenus);
    // Counts appended lines for the rate label.
    void CountLinesOf(v::GUILogView* view);
    bool OnLinesAppended(void* sender, uint64_t* lines);
    // The keys every tab handles alike: the toolbar style, the auto-marker, the marks of the
    // "Display" and "Events" menus, the Enabled box. The tab applies the rest itself.
    void ApplyCommonConfig(const std::string& key);
    void ApplyToolbarButtons(int style);

    std::string keyPrefix;
    v::GUIView* toolbar = nullptr;
    v::GUICheckbox* enabledBox = nullptr;
    v::GUIButton* markerButton = nullptr;
    v::GUIButton* clearButton = nullptr;
    v::GUIButton* optionsButton = nullptr;
    v::GUILabel* rateLabel = nullptr;
    v::GUIMenu* optionsMenu = nullptr;
    v::GUIMenu* displayMenu = nullptr;
    v::GUIMenu* eventsMenu = nullptr;
    std::vector<v::GUIMenu*> filterMenus;
};
