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

    // The main window's close button: asks the application to quit.
    bool OnMainDisplayClose(void* sender, v::VoidEventArg* arg);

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
    Poco::Logger& log;
};

// Writes the default of every configuration key.
void MQSetConfigDefaults(v::Config& config);

extern Moniquor* g_moniquor;
