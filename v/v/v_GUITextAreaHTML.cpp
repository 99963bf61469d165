/*
 * Builds a read-only text area that never takes the focus; SetText turns an HTML document into
 * display text before the base area shows it.
 */
#include "v/v_GUITextAreaHTML.h"

#include "v/v_GUIFactory.h"
#include "v/v_HTMLText.h"

namespace v {

GUITextAreaHTML::GUITextAreaHTML() {
    preformatted = false;
    editable = false;
    SetFlag(Focusable, false);
}

void GUITextAreaHTML::SetText(const std::string& html) { GUITextArea::SetText(HTMLToDisplayText(html, preformatted)); }

V_GUI_VIEW_FACTORY(textAreaHTML, GUITextAreaHTML)

void LinkGUITextAreaHTMLUnit() {}

} // namespace v
