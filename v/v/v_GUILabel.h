#pragma once

#include "v/v_Event.h"
#include "v/v_GUIDefaultFont.h"
#include "v/v_GUIView.h"
#include "v/v_List.h"

#include <cstdint>
#include <string>
#include <vector>

namespace v {

class Texture;

// The text as drawn in the width: whole when it fits, else its longest head that fits with "…"
// after it, cut between characters and outside colour markup.
std::string ElideText(Graphics2D& g, int fontSize, int fontId, const std::string& text, float width);

// The text broken at blanks into lines no wider than the width; a word wider than a line ends
// with "…". Each line after the first begins with the markup of the lines before it.
std::vector<std::string> WrapText(Graphics2D& g, int fontSize, int fontId, const std::string& text, float width);

// One line of text in the frame, measured lazily at the next draw; with wrap, lines broken at
// blanks.
class GUILabel : public GUIView {
public:
    GUILabel();
    explicit GUILabel(const std::string& text);
    GUILabel(const std::string& text, int fontSize, const GUILayoutAlignment& alignment);

    void SetText(const std::string& text);
    void SetFontSize(int size);
    void SetFont(int id);
    const std::string& GetText() const { return text; }
    int GetFontSize() const { return fontSize; }
    int GetFont() const { return fontId; }

    void DrawContent(Graphics2D& g) override;
    void SetScale(float scale) override;

    bool metricsDirty = true;
    float lineHeight = 0.0f;
    float textWidth = 0.0f;
    int horizontalAlignment = 1;
    int verticalAlignment = 2;
    int orientation = 0;
    float insetTop = 0.0f;
    float insetBottom = 0.0f;
    float insetLeft = 2.0f;
    float insetRight = 2.0f;
    bool automaticWidth = false;
    bool clipToBounds = true;
    bool widthUpdatePending = true;
    bool shadow = false;
    Color shadowColor{0, 0, 0, 0.11f};
    // A line text wider than its rectangle is cut at a character and ends with "…".
    bool elide = true;
    // A text wider than its rectangle takes further lines, broken at blanks; the owner gives the
    // label the height WrappedHeight tells.
    bool wrap = false;

    // The text as drawn in a rectangle of the width: whole when it fits, else cut with "…".
    std::string ElidedText(Graphics2D& g, float width);
    // The lines drawn in a text rectangle of the width, with wrap.
    const std::vector<std::string>& WrappedLines(Graphics2D& g, float width);
    // The insets and the lines of the text in a frame of the width.
    float WrappedHeight(Graphics2D& g, float width);

protected:
    int fontSize = GUIDefaultFontSize;
    int fontId = 1;
    std::string text;

private:
    void ForgetShapes();

    std::string elided;
    float elidedWidth = -1.0f;
    std::vector<std::string> wrapped;
    float wrappedWidth = -1.0f;
};

// A label that opens its URL in the browser when released inside and fires clickEvent.
class GUIHyperlink : public GUILabel {
public:
    GUIHyperlink();
    GUIHyperlink(const std::string& text, int fontSize, const GUILayoutAlignment& alignment);

    void OnPointerUp(int id, float x, float y, int button) override;
    void OnPointerEnter() override;
    void OnPointerLeave() override;

    Event<VoidEventArg> clickEvent;
    std::string url;

private:
    void Init();
};

// One texture drawn in the frame, tinted with the foreground colour.
class GUIImage : public GUIView {
public:
    GUIImage();
    ~GUIImage() override;

    virtual void SetTexture(Texture* texture);
    Texture* GetTexture() const;

    void DrawContent(Graphics2D& g) override;

    Link<Texture> texture;
    uint64_t imageFlags = 0;
    int scaleMode = 0;
    int horizontalAlignment = 2;
    int verticalAlignment = 2;
};

} // namespace v
