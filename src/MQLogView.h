#pragma once

#include "v/v_GUIView.h"

#include <string>

namespace v {
class GUILogView;
class ConfigNotification;
}

// A log tab: one protocol's log with its enable switch, driven every frame by the application.
class MQLogView : public v::GUIView {
public:
    virtual bool IsEnabled() = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual void Update() {}
    virtual void Clear();
    virtual void AddMarker();
    virtual std::string GetText();
    virtual double GetLastLogTime();
    virtual v::GUILogView* GetLogView() = 0;
    virtual void Reconnect() {}

protected:
    ~MQLogView() override = default;
    // Line limit from "general.log.max" (0 counts as 1).
    static size_t ConfiguredMaxLines();
};

// A tab whose protocol side is not connected yet: a log that only shows markers.
class MQPlainLogView : public MQLogView {
public:
    MQPlainLogView(const std::string& enableKey, int fontId);
    bool IsEnabled() override;
    void SetEnabled(bool on) override;
    v::GUILogView* GetLogView() override { return logView; }

private:
    std::string enableKey;
    v::GUILogView* logView = nullptr;
};
