#pragma once

#include "v/v_GUIView.h"

// Game-pad settings.
class MQOptionsGamePadView : public v::GUIView {
public:
    MQOptionsGamePadView();

protected:
    ~MQOptionsGamePadView() override = default;
};
