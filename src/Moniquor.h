#pragma once

#include "v/v_App.h"
#include "v/v_Display.h"

#include <Poco/Logger.h>

#include <string>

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
    // Reads "--key=value" options for every held configuration key into properties text.
    std::string CommandLineProperties();

    v::Display* mainDisplay = nullptr;
    std::string rendererName;
    MQUpdater* updater = nullptr;
    Poco::Logger& log;
};

// Writes the default of every configuration key.
void MQSetConfigDefaults(v::Config& config);

extern Moniquor* g_moniquor;
