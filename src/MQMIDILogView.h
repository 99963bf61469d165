#pragma once

#include "MQLogView.h"

namespace v {
class GUIMIDILogView;
}

// The "MIDI" tab: turns the "midi." settings into the MIDI log widget's filters and formats,
// switches it with "midi.enable" and keeps the virtual input "Moniquor" while asked to.
class MQMIDILogView : public MQLogView {
public:
    explicit MQMIDILogView(int fontId);

    bool IsEnabled() override;
    void SetEnabled(bool on) override;
    v::GUILogView* GetLogView() override;

    void OnConfig(v::ConfigNotification* notification);
    bool OnActiveChanged(void* sender, bool* active);

    v::GUIMIDILogView* GetWidget() const { return widget; }
    v::GUIMenu* GetMessagesMenu() const { return messagesMenu; }
    v::GUIMenu* GetChannelsMenu() const { return channelsMenu; }

    // The name of the program's own virtual input.
    static const char* const kVirtualInputName;

protected:
    ~MQMIDILogView() override;
    uint64_t GetDroppedMessages() override;

private:
    void ReadDisplay();
    void ReadEvents();
    void ReadMessages();
    void ReadChannels();

    v::GUIMIDILogView* widget = nullptr;
    v::GUIMenu* messagesMenu = nullptr;
    v::GUIMenu* channelsMenu = nullptr;
};
