#pragma once

#include "v/v_Notification.h"

#include <cstdint>

// Asks for a marker in the active log view.
class MQMarkerNotification : public v::Notification {};

// Asks for the active log view to be cleared.
class MQClearNotification : public v::Notification {};

// Asks for the log tab of an index: 0 MIDI, 1 OSC, 2 GAMEPAD, 3 ARTNET.
class MQTabNotification : public v::Notification {
public:
    explicit MQTabNotification(uint64_t index = 0) : index(index) {}
    uint64_t GetIndex() const { return index; }

private:
    uint64_t index;
};
