#pragma once

#include "v/v_Event.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUIView.h"

namespace v {
class ConfigNotification;
class GUIButton;
class GUICheckbox;
class GUIHyperlink;
class GUIPopup;
} // namespace v

// General settings: the log font and line limit, the toolbar style, the interface scale, the
// update check and its channel, usage statistics and debug logging. Every change is written to
// the configuration at once; the widgets are told apart by sender.
class MQOptionsGeneralView : public v::GUIView {
public:
    MQOptionsGeneralView();

    bool OnValueChanged(void* sender, v::VoidEventArg* arg);
    bool OnCheckNow(void* sender, bool* pressed);
    void OnConfigNotification(v::ConfigNotification* notification);

    v::GUIStepper<unsigned int>* fontSizeStepper = nullptr;
    v::GUIStepper<unsigned int>* keepLinesStepper = nullptr;
    v::GUIPopup* toolbarPopup = nullptr;
    v::GUIStepper<double>* scaleStepper = nullptr;
    v::GUICheckbox* updateCheckbox = nullptr;
    v::GUIPopup* channelPopup = nullptr;
    v::GUIButton* checkNowButton = nullptr;
    v::GUICheckbox* debugCheckbox = nullptr;
    v::GUICheckbox* usageCheckbox = nullptr;
    v::GUIHyperlink* privacyLink = nullptr;
    v::GUIHyperlink* logsLink = nullptr;

protected:
    ~MQOptionsGeneralView() override;
};
