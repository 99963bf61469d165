#pragma once

#include "v/v_GUIView.h"

// Ways to support the project.
class MQOptionsSupportUsView : public v::GUIView {
public:
    MQOptionsSupportUsView();

protected:
    ~MQOptionsSupportUsView() override = default;
};
