#pragma once

#include "v/v_Event.h"
#include "v/v_GUIDefaultFont.h"
#include "v/v_GUIView.h"

#include <string>

namespace v {

class GUILabel;
class GUIStandardIcon;

// A push button with a label child; event fires true on a press and false on a release inside.
class GUIButton : public GUIView {
public:
    GUIButton();

    void SetOn(bool on);
    bool IsOn() const { return on; }
    void UpdateColors();
    void SetBackgroundColorOff(const Color& c);
    void SetBackgroundColorOn(const Color& c);
    void SetForegroundColorOff(const Color& c);
    void SetForegroundColorOn(const Color& c);

    void OnPointerDown(int id, float x, float y, int button) override;
    void OnPointerDrag(int id, float x, float y, int button) override;
    void OnPointerUp(int id, float x, float y, int button) override;
    void OnPointerCancel(int id, float x, float y, int button) override;

    Event<bool> event;
    bool heldState = false;
    GUILabel* label = nullptr;
    Color backgroundOff;
    Color backgroundOn;
    Color foregroundOn;

protected:
    bool Inside(float x, float y) const;
    void ChangeOn(bool value);
    bool on = false;
};

// A square box with a check mark and a caption; a release inside toggles it.
class GUICheckbox : public GUIView {
public:
    GUICheckbox();
    explicit GUICheckbox(bool checked);

    void SetChecked(bool checked);

    void OnPointerUp(int id, float x, float y, int button) override;
    void OnLayout() override;
    void Draw(Graphics2D& g) override;
    void SetScale(float scale) override;

    // The side of the box; 0: the frame's height.
    float BoxSide() const;
    // The height the title takes at the frame width with wrap: the box and its further lines.
    float WrappedHeight(Graphics2D& g, float width);

    Event<VoidEventArg> event;
    bool checked = false;
    bool heldState = false;
    std::string text;
    int fontSize = GUIDefaultFontSize;
    int fontId = 1;
    GUIStandardIcon* icon = nullptr;
    // A title wider than the room beside the box ends with "…", or with wrap takes further lines
    // under its first, broken at blanks; the owner gives the box the height WrappedHeight tells.
    bool wrap = false;
    float boxSize = 0.0f;
};

} // namespace v
