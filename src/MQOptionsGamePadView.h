#pragma once

#include "v/v_Event.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUIView.h"

#include <string>
#include <unordered_map>

namespace v {
class ConfigNotification;
class GUIButton;
class GUICheckbox;
} // namespace v

// Game-pad settings: automatic clearing and markers, the timestamp, the event filters and one
// filter per input. Every change is written to the configuration at once.
class MQOptionsGamePadView : public v::GUIView {
public:
    MQOptionsGamePadView();

    bool OnValueChanged(void* sender, v::VoidEventArg* arg);
    bool OnButton(void* sender, bool* pressed);
    void OnConfigNotification(v::ConfigNotification* notification);

    v::GUIStepper<int>* GetTimeoutStepper() const { return timeoutStepper; }
    v::GUIButton* GetEnableAllButton() const { return enableAllButton; }
    v::GUIButton* GetDisableAllButton() const { return disableAllButton; }
    // The check box that shows a key, or null.
    v::GUICheckbox* GetCheckbox(const std::string& key) const;

    // The 21 mapped-input keys in the order "Enable All" and "Disable All" write them.
    static const char* const kMappedInputKeys[21];

protected:
    ~MQOptionsGamePadView() override;

private:
    v::GUIStepper<int>* timeoutStepper = nullptr;
    v::GUIButton* enableAllButton = nullptr;
    v::GUIButton* disableAllButton = nullptr;
    std::unordered_map<std::string, v::GUICheckbox*> checkboxes;
};
