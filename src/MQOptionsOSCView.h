#pragma once

#include "v/v_GUIView.h"

// OSC settings: ports, IP version, multicast, forwarding and advertising.
class MQOptionsOSCView : public v::GUIView {
public:
    MQOptionsOSCView();

    // ZeroConf browsing runs only while the preferences are on screen.
    void StartBrowsing();
    void StopBrowsing();

protected:
    ~MQOptionsOSCView() override = default;
};
