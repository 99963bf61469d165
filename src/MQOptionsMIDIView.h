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
class GUIPopup;
class MIDIEndpoint;
} // namespace v

// MIDI settings: the virtual input, automatic clearing and markers, the display format, the
// event, channel and message filters, and the input ports with one enable box each. Settings
// are written to the configuration at once; a port's box goes straight to the MIDI service.
class MQOptionsMIDIView : public v::GUIView {
public:
    MQOptionsMIDIView();

    // Rebuilds both port lists from the MIDI service.
    void RefreshPorts();

    bool OnEndpointEvent(void* sender, v::MIDIEndpoint** endpoint);
    bool OnValueChanged(void* sender, v::VoidEventArg* arg);
    bool OnButton(void* sender, bool* pressed);
    void OnConfigNotification(v::ConfigNotification* notification);

    v::GUIStepper<int>* GetTimeoutStepper() const { return timeoutStepper; }
    v::GUIPopup* GetDataFormatPopup() const { return dataFormatPopup; }
    v::GUIPopup* GetNoteFormatPopup() const { return noteFormatPopup; }
    v::GUIPopup* GetMiddleCPopup() const { return middleCPopup; }
    v::GUIButton* GetMessagesEnableAll() const { return messagesEnableAll; }
    v::GUIButton* GetMessagesDisableAll() const { return messagesDisableAll; }
    v::GUIButton* GetChannelsEnableAll() const { return channelsEnableAll; }
    v::GUIButton* GetChannelsDisableAll() const { return channelsDisableAll; }
    v::GUIView* GetInputList() const { return inputList; }
    v::GUIView* GetOutputList() const { return outputList; }
    // The check box that shows a key, or null.
    v::GUICheckbox* GetCheckbox(const std::string& key) const;

    // The 20 message keys in the order "Enable All" and "Disable All" write them.
    static const char* const kMessageKeys[20];

protected:
    ~MQOptionsMIDIView() override;

private:
    v::GUIStepper<int>* timeoutStepper = nullptr;
    v::GUIPopup* dataFormatPopup = nullptr;
    v::GUIPopup* noteFormatPopup = nullptr;
    v::GUIPopup* middleCPopup = nullptr;
    v::GUIButton* messagesEnableAll = nullptr;
    v::GUIButton* messagesDisableAll = nullptr;
    v::GUIButton* channelsEnableAll = nullptr;
    v::GUIButton* channelsDisableAll = nullptr;
    std::unordered_map<std::string, v::GUICheckbox*> checkboxes;
    v::GUIView* inputList = nullptr;
    v::GUIView* outputList = nullptr;
};
