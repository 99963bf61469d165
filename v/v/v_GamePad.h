#pragma once

#include "v/v_App.h"
#include "v/v_Event.h"

#include <memory>
#include <string>

namespace v {

// A game-pad slot, equal to the window system's joystick identifier.
struct GamePadSlot {
    enum Type { SLOT_0 = 0, SLOT_1 = 1, SLOT_2 = 2, SLOT_3 = 3 };
    static const int kCount = 4;
};

// The mapped controller inputs, in the order of the values of a slot record.
struct GamePadInput {
    enum Type {
        STICK_LEFT_X = 0,
        STICK_LEFT_Y,
        STICK_RIGHT_X,
        STICK_RIGHT_Y,
        TRIGGER_LEFT,
        TRIGGER_RIGHT,
        BUTTON_UP,
        BUTTON_DOWN,
        BUTTON_LEFT,
        BUTTON_RIGHT,
        BUTTON_A,
        BUTTON_B,
        BUTTON_X,
        BUTTON_Y,
        BUTTON_STICK_LEFT,
        BUTTON_STICK_RIGHT,
        BUMPER_LEFT,
        BUMPER_RIGHT,
        BUTTON_START,
        BUTTON_SELECT,
        BUTTON_HOME
    };
    static const int kCount = 21;

    // The enumerator's name ("STICK_LEFT_X" ...), or empty text outside the range.
    static const char* GetName(int input);
};

// The state of one slot, owned by the game-pad service and read directly by its users.
class GamePad {
public:
    explicit GamePad(int slot);

    // Disconnected: flags false, GUID and name "Unknown", all values 0.0. The slot stays.
    void Reset();

    // The service's raw arrays of this slot (see GamePads). Callers set count to 0 first.
    const unsigned char* GetRawButtons(int* count) const;
    const float* GetRawAxes(int* count) const;

    int slot;
    bool connected = false;
    bool isGamepad = false;
    std::string GUID;
    std::string name;
    float values[GamePadInput::kCount];
};

// The game-pad service: polls the first four joysticks once per frame and keeps one record per
// slot. One per process, created by the first GetInstance; the window system must be
// initialised by then.
class GamePads : public Updateable {
public:
    static GamePads* GetInstance();

    virtual ~GamePads();

    // The window system's raw arrays of a slot; they belong to the window system and stay valid
    // only until its next query. The base answers null and leaves count alone.
    virtual const unsigned char* GetRawButtons(int slot, int* count);
    virtual const float* GetRawAxes(int slot, int* count);

    // The record of a slot, null outside 0..3.
    GamePad* GetGamePad(int slot) const;

    void NotifyPluggedIn(int slot);
    void NotifyUnplugged(int slot);
    // The plugged-in event once for every connected slot, in slot order.
    void NotifyGamePads();

    Event<GamePadSlot::Type> pluggedInEvent;
    Event<GamePadSlot::Type> unpluggedEvent;

protected:
    GamePads();

    GamePad* gamePads[GamePadSlot::kCount];
};

// Watches one slot of the service and turns its changes into events, each run inside the
// adapter's update on the main thread. Handlers read the new values from the adapter (the sender).
class GamePadEventAdapter : public Updateable {
public:
    explicit GamePadEventAdapter(int slot);
    virtual ~GamePadEventAdapter();
    GamePadEventAdapter(const GamePadEventAdapter&) = delete;
    GamePadEventAdapter& operator=(const GamePadEventAdapter&) = delete;

    void Update(double interval) override;

    Event<VoidEventArg> connectedEvent;
    Event<VoidEventArg> disconnectedEvent;
    Event<GamePadInput::Type> inputEvent;

    GamePad* GetGamePad() const { return gamePad; }
    bool IsConnected() const { return previousConnected; }
    const std::string& GetName() const { return name; }
    const std::string& GetGUID() const { return GUID; }
    int GetSlot() const { return slot; }
    // The value last seen for a mapped input; 0.0 outside the range.
    float GetValue(int input) const;

protected:
    GamePad* gamePad;
    bool previousConnected = false;
    std::string name;
    std::string GUID;
    int slot;
    float previousValues[GamePadInput::kCount];
};

// Adds the raw buttons and axes of the slot. Per frame: raw axis events, raw button events, then
// the connection and mapped-input events of the base.
class GamePadRawEventAdapter : public GamePadEventAdapter {
public:
    explicit GamePadRawEventAdapter(int slot);
    ~GamePadRawEventAdapter() override;

    void Update(double interval) override;

    Event<unsigned long> buttonEvent;
    Event<unsigned long> axisEvent;

    int GetAxisCount() const { return previousAxisCount; }
    int GetButtonCount() const { return previousButtonCount; }
    // The value last seen for a raw axis or button; 0 outside the stored array.
    float GetAxis(int index) const;
    unsigned char GetButton(int index) const;

private:
    int previousAxisCount = 0;
    std::unique_ptr<float[]> previousAxes;
    int previousButtonCount = 0;
    std::unique_ptr<unsigned char[]> previousButtons;
};

} // namespace v
