#pragma once

#include "v/v_Event.h"
#include "v/v_GUIView.h"
#include "v/v_GamePad.h"
#include "v/v_SyntaxHighlighting.h"

#include <cstdint>
#include <string>

namespace v {

class GUILogView;

// The game-pad log's highlighter.
class SyntaxHighlightingGamePadLog : public SyntaxHighlighting {
public:
    SyntaxHighlightingGamePadLog();
    int Apply(std::string& row) override;
};

// The game-pad log widget: hosts one log view and, while active, watches the four game-pad slots
// through one raw event adapter each, writing a line per connection, disconnection and changed
// input. Main thread only.
class GUIGamePadLogView : public GUIView {
public:
    GUIGamePadLogView();

    // Creates (true) or destroys (false) the four adapters; nothing when the state is unchanged.
    void SetActive(bool on);
    bool IsActive() const { return active; }
    void SetShowTimestamp(bool on);
    // Bit 0 connections, 1 disconnections, 2 inputs.
    void SetEventFilter(unsigned bit, bool on);
    // Bit 0 raw buttons, 1 raw axes.
    void SetRawInputFilter(unsigned bit, bool on);
    // Bit i: mapped input i.
    void SetMappedInputFilter(unsigned bit, bool on);

    // Handlers of the adapters' events; the sender is the adapter. None consumes the value.
    bool OnConnected(void* sender, VoidEventArg* arg);
    bool OnDisconnected(void* sender, VoidEventArg* arg);
    bool OnRawButton(void* sender, unsigned long* index);
    bool OnRawAxis(void* sender, unsigned long* index);
    bool OnMappedInput(void* sender, GamePadInput::Type* input);

    GUILogView* GetLogView() const { return logView; }

    // A float as the log writes it: shortest text that reads back the same, plain for decimal
    // exponents -6 to 5, else with an exponent.
    static std::string FormatValue(float value);

    Event<bool> activeEvent;
    bool active = false;
    GUILogView* logView = nullptr;
    GamePadRawEventAdapter* adapters[GamePadSlot::kCount] = {nullptr, nullptr, nullptr, nullptr};
    uint64_t mappedInputFilter = 0x3FFFFF;
    uint64_t rawInputFilter = 3;
    uint64_t eventFilter = 7;

protected:
    ~GUIGamePadLogView() override;

private:
    void AppendDisconnectionLine(const GamePadRawEventAdapter* adapter);
    void BeginInputLine(const GamePadRawEventAdapter* adapter);

    SyntaxHighlightingGamePadLog* highlighter = nullptr;
    std::string line;
};

} // namespace v
