#pragma once

#include "v/v_ArtNetPacket.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIMultiSlider.h"
#include "v/v_GUIView.h"

#include <string>
#include <vector>

class MQArtNetLogView;

// One DMX channel cell: channel number, value text and a bar as high as the value. Keeps the
// channel's last 100 values in a graph that the channel info popup shows.
class MQArtNetSliderView : public v::GUIView {
public:
    static const unsigned kHistory = 100;

    // channel is 1..512; side is the cell's width and height, fontSize that of both labels.
    MQArtNetSliderView(MQArtNetLogView* owner, int channel, float side, int fontSize, bool showPercent);

    // The value text: 0..255, or 0%..100% in percent display.
    static std::string ValueText(float value, bool percent);

    void UpdateValue();
    void OnLayout() override;
    // A click opens the owner tab's channel pop-up with this cell's history.
    void OnPointerUp(int id, float x, float y, int button) override;

    // A received DMX byte: becomes the value and the newest history entry.
    void SetDMXValue(unsigned char byte);
    // Value 0, an all-zero history.
    void ResetValue();
    void SetShowPercent(bool percent);
    // New side and label font size.
    void SetCellSize(float side, int fontSize);

    v::GUIMultiSlider* historyGraph = nullptr;
    MQArtNetLogView* ownerView = nullptr;
    v::GUIView* valueBar = nullptr;
    v::GUILabel* channelLabel = nullptr;
    v::GUILabel* valueLabel = nullptr;
    bool showPercent = true;
    float cellValue = 0.0f;

protected:
    ~MQArtNetSliderView() override;
};

// The channel detail popup: the history graph of one cell with 23 guide lines over it.
class MQArtNetChannelInfoView : public v::GUIView {
public:
    MQArtNetChannelInfoView();
    void DrawChildren(v::Graphics2D& g) override;

protected:
    ~MQArtNetChannelInfoView() override = default;
};

// Gives the first min(512, data size) bytes of a DMX packet to cells 1.. when the packet's
// universe is selectedUniverse; other cells keep their values and histories.
void MQApplyDMXToCells(const std::vector<MQArtNetSliderView*>& cells, unsigned selectedUniverse,
                       const v::ArtNetDMXPacket& packet);
