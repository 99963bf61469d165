#pragma once

#include "v/v_GUIView.h"

// Art-Net settings: the interface and the filters.
class MQOptionsArtNetView : public v::GUIView {
public:
    MQOptionsArtNetView();

    // Re-reads the network interfaces into the list.
    void RefreshInterfaces();

protected:
    ~MQOptionsArtNetView() override = default;
};
