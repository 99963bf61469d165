#pragma once

#include "v/v_App.h"

#include <Poco/Logger.h>

#include <string>

namespace v {
class Display;
}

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
