#pragma once

#include "v/v_App.h"
#include "v/v_Display.h"

#include <Poco/Logger.h>

#include <string>

// The application class.
class Moniquor : public v::App {
public:
    Moniquor();

    v::Display* GetMainDisplay() const { return mainDisplay; }
    const std::string& GetRendererName() const { return rendererName; }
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

private:
    v::Display* mainDisplay = nullptr;
    int monoFontId = -1;
    int iconFontId = -1;
    std::string rendererName;
    Poco::Logger& log;
};

extern Moniquor* g_moniquor;
