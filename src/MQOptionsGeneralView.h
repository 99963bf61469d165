#pragma once

#include "v/v_GUIView.h"

// General settings: update check, statistics, UI scale and the log font.
class MQOptionsGeneralView : public v::GUIView {
public:
    MQOptionsGeneralView();

protected:
    ~MQOptionsGeneralView() override = default;
};
