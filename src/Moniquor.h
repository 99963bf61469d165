#pragma once

#include "v/v_App.h"
#include "v/v_Rectangle.h"
#include "v/v_Display.h"

#include <Poco/Logger.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace v {
class GUIStandardIcon;
class GUITabPanel;
}
class MQLogView;

namespace v {
class Display;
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
    bool OnMainDisplayClose(void* sender, v::VoidEventArg* arg);
    // Every resize of a window gives its GUI root the window's size.
    bool OnDisplayResize(void* sender, v::Display::ResizeEventData* data);

protected:
    void OnInit() override;
    void OnUpdate() override;
    void OnRender(v::Display* display) override;
    void OnExit() override;

public:
    // Stores the window frame and the selected log tab.
    void SaveState();
    void AddLogTab(const std::string& title, MQLogView* view);
    const std::vector<MQLogView*>& GetLogViews() const { return logViews; }
    v::GUITabPanel* GetTabPanel() const { return tabPanel; }

private:
    void BuildGUI();

    v::Display* mainDisplay = nullptr;
    v::GUITabPanel* tabPanel = nullptr;
    std::vector<MQLogView*> logViews;
    std::unordered_map<MQLogView*, v::GUIStandardIcon*> activityIcons;
    int monoFontId = -1;
    int iconFontId = -1;
    std::string rendererName;
    MQUpdater* updater = nullptr;
    Poco::Logger& log;
};

extern Moniquor* g_moniquor;

// The saved window frame with its size limited to 640..8000 x 480..8000.
v::Rectangle<int> MQLimitWindowFrame(int x, int y, int width, int height);
// The UI scale applied for a stored value: 1 below or at 1.0 (or not a number), at most 5.
float MQEffectiveUIScale(double stored);
