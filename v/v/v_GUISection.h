#pragma once

#include "v/v_GUIView.h"

namespace v {

class GUILabel;

// A titled group box: a header row with a title above a rounded grey box for the caller's
// controls. Its height follows its contents.
class GUISection : public GUIView {
public:
    GUISection();

    GUIView* GetHeader() const { return header; }
    GUILabel* GetTitleLabel() const { return title; }
    GUIView* GetContentView() const { return content; }

    GUIView* header = nullptr;
    GUILabel* title = nullptr;
    GUIView* content = nullptr;

protected:
    ~GUISection() override = default;
};

} // namespace v
