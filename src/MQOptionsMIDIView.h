#pragma once

#include "v/v_GUIView.h"

// MIDI settings: filters, middle C and the input ports.
class MQOptionsMIDIView : public v::GUIView {
public:
    MQOptionsMIDIView();

protected:
    ~MQOptionsMIDIView() override = default;
};
