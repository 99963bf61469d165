#pragma once

#include "v/v_GUITextArea.h"

#include <string>

namespace v {

// A read-only text area that shows a simple HTML document as text (HTMLToDisplayText):
// headings enlarged, list items as " - " lines, tags removed. Never takes the focus.
class GUITextAreaHTML : public GUITextArea {
public:
    GUITextAreaHTML();

    // Converts the document and shows the result; GetText returns the converted text.
    void SetText(const std::string& html) override;

    // Keep the document's own line structure; set before SetText.
    bool preformatted = false;

protected:
    ~GUITextAreaHTML() override = default;
};

} // namespace v
