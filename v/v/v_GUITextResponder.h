#pragma once

#include "v/v_GUIView.h"

#include <string>

namespace v {

// A view that edits text. The GUI root hands it typed text, composition text, Tab and the
// editing commands; the defaults do nothing or answer empty.
class GUITextResponder : public GUIView {
public:
    using GUIView::GUIView;

    virtual std::string GetText() const;
    virtual std::string GetMarkedText() const;
    virtual void SetText(const std::string& text);
    virtual void DeleteBackward();
    virtual void SelectWord();
    virtual void SelectAll();
    virtual std::string GetSelectedText() const;
    virtual bool AcceptsTab() const;
    virtual void Undo();
    virtual void Redo();

    bool editable = false;

protected:
    ~GUITextResponder() override = default;
};

} // namespace v
