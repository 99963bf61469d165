/*
 * Shows one DMX channel per cell: a bar whose height is the value's fraction of the cell height,
 * the channel number, and the value as 0–255 or as a percent. MQApplyDMXToCells feeds packet bytes
 * to the cells in order. SetDMXValue also shifts a history of kHistory samples kept in a graph
 * that is not part of the cell's own view tree. Releasing the pointer calls the owner's
 * ShowChannelInfo, which moves that graph into the shared MQArtNetChannelInfoView pop-up, and the
 * pop-up draws guide lines over it.
 */
#include "MQArtNetSliderView.h"

#include "MQArtNetLogView.h"

#include "v/v_GUILayout.h"
#include "v/v_GUITheme.h"
#include "v/v_Graphics2D.h"

#include <cmath>

namespace {

const v::Color kBarColor = v::Color::FromHex("418352");
// At most this many bytes of a packet reach the cells.
const std::size_t kChannels = 512;

// One builder for both labels; they differ only in vertical alignment, text color and shadow.
v::GUILabel* MakeLabel(int verticalAlign, const v::Color& textColor, bool shadow, int fontSize) {
    auto* label = new v::GUILabel("", fontSize, v::GUILayoutAlignment{2, verticalAlign});
    label->SetAlignment(v::GUILayoutAlignment{2, verticalAlign});
    label->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    label->insetTop = label->insetBottom = label->insetLeft = label->insetRight = 2.0f;
    label->clipToBounds = false;
    label->shadow = shadow;
    label->shadowColor = v::Color(0, 0, 0, 1);
    label->backgroundColor = v::Color(0, 0, 0, 0);
    label->foregroundColor = textColor;
    return label;
}

} // namespace

MQArtNetSliderView::MQArtNetSliderView(MQArtNetLogView* owner, int channel, float side, int fontSize,
                                       bool percent)
    : ownerView(owner) {
    backgroundColor = v::GUITheme::GetInstance()->GetColor("slider.background");
    foregroundColor = v::GUITheme::GetInstance()->GetColor("slider.value");
    SetFlag(Gloss, true);
    SetFlag(GlossInverted, true);
    auto* stack = new v::GUILayoutStack();
    stack->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    SetLayout(stack);
    SetFlag(PointerTarget, true);

    valueBar = new v::GUIView();
    valueBar->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    valueBar->SetAlignment(v::GUILayoutAlignment{2, 3});
    valueBar->backgroundColor = kBarColor;
    valueBar->SetFlag(Gloss, true);
    valueBar->SetFlag(GlossInverted, true);
    AddView(valueBar);
    valueBar->release();

    channelLabel = MakeLabel(1, v::Color(0.85f, 0.85f, 0.85f, 1), true, fontSize);
    channelLabel->SetText(std::to_string(channel));
    AddView(channelLabel);
    channelLabel->release();

    valueLabel = MakeLabel(3, v::Color(0, 0, 0, 1), false, fontSize);
    AddView(valueLabel);
    valueLabel->release();

    // Not added to this cell; it is held by the cell, released in the destructor, and placed in
    // the pop-up by ShowChannelInfo.
    historyGraph = new v::GUIMultiSlider();
    historyGraph->SetCount(kHistory);
    historyGraph->spacing = 0.0f;
    historyGraph->valueColor = kBarColor;
    historyGraph->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});

    SetSize(side, side);
    // Set directly rather than through SetShowPercent, so the single UpdateValue below draws the
    // initial state.
    showPercent = percent;
    cellValue = 0.0f;
    UpdateValue();
}

MQArtNetSliderView::~MQArtNetSliderView() {
    if (historyGraph) historyGraph->release();
}

std::string MQArtNetSliderView::ValueText(float value, bool percent) {
    // Truncated, not rounded: 0.5 shows "50%" or "127" (from 127.5); 1.0 shows "100%" or "255".
    if (percent) return std::to_string(static_cast<int>(std::floor(100.0f * value))) + "%";
    return std::to_string(static_cast<int>(std::floor(255.0f * value)));
}

void MQArtNetSliderView::UpdateValue() {
    const std::string text = ValueText(cellValue, showPercent);
    // The label text is reset only when it changes; the bar height uses the current frame, so
    // OnLayout recomputes it after a resize.
    if (text != valueLabel->GetText()) valueLabel->SetText(text);
    valueBar->SetHeight(cellValue * frame.height);
}

void MQArtNetSliderView::OnLayout() { UpdateValue(); }

void MQArtNetSliderView::OnPointerUp(int id, float x, float y, int button) {
    v::GUIView::OnPointerUp(id, x, y, button);
    if (ownerView) ownerView->ShowChannelInfo(this);
}

void MQArtNetSliderView::SetDMXValue(unsigned char byte) {
    float value = static_cast<float>(byte) / 255.0f;
    if (value > 1.0f) value = 1.0f;
    cellValue = value;
    // Shifts the history left, dropping the oldest sample at index 0 and putting the newest at
    // kHistory - 1.
    for (unsigned j = 0; j + 1 < kHistory; ++j) historyGraph->SetValue(j, historyGraph->GetValue(j + 1));
    historyGraph->SetValue(kHistory - 1, value);
    UpdateValue();
}

void MQArtNetSliderView::ResetValue() {
    cellValue = 0.0f;
    UpdateValue();
    // Clears the whole history as well, so the pop-up graph starts empty.
    for (unsigned j = 0; j < kHistory; ++j) historyGraph->SetValue(j, 0.0f);
}

void MQArtNetSliderView::SetShowPercent(bool percent) {
    if (percent != showPercent) {
        showPercent = percent;
        UpdateValue();
    }
}

void MQArtNetSliderView::SetCellSize(float side, int fontSize) {
    SetSize(side, side);
    channelLabel->SetFontSize(fontSize);
    valueLabel->SetFontSize(fontSize);
}

MQArtNetChannelInfoView::MQArtNetChannelInfoView() {
    SetSize(220, 200);
    backgroundColor = v::Color(0.25f, 0.25f, 0.25f, 1);
    SetFlag(Rounded, true);
    auto* column = new v::GUILayoutVertical();
    column->SetPadding(3, 3, 3, 3);
    column->SetSpacing(3, 3);
    column->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    SetLayout(column);
}

void MQArtNetChannelInfoView::DrawChildren(v::Graphics2D& g) {
    // Children are drawn first, so the lines lie over the history graph.
    v::GUIView::DrawChildren(g);
    g.PushTranslation();
    g.Translate({frame.x, frame.y});
    // Divides the height, less 3 pixels top and bottom, into 24 bands and draws only the 23 inner
    // borders: at a height of 200 the step is 194 / 24, about 8.08.
    const float step = (frame.height - 6.0f) / 24.0f;
    for (int i = 1; i <= 23; ++i) {
        const float y = 3.0f + static_cast<float>(i) * step;
        g.DrawLine({6.0f, y}, {frame.width - 6.0f, y}, v::Color(0.8f, 0.8f, 0.8f, 0.2f), 1, 0.5f);
    }
    g.PopTranslation();
}

void MQApplyDMXToCells(const std::vector<MQArtNetSliderView*>& cells, unsigned selectedUniverse,
                       const v::ArtNetDMXPacket& packet) {
    // A negative universe or any universe other than the selected one leaves the cells unchanged.
    if (packet.GetUniverse() < 0 || static_cast<unsigned>(packet.GetUniverse()) != selectedUniverse) return;
    const auto& data = packet.GetData();
    // n is the smallest of the data length, 512 and the cell count; a 24-byte packet updates
    // channels 1 to 24, and the other cells keep their values.
    std::size_t n = data.size() < kChannels ? data.size() : kChannels;
    if (n > cells.size()) n = cells.size();
    for (std::size_t i = 0; i < n; ++i) cells[i]->SetDMXValue(data[i]);
}
