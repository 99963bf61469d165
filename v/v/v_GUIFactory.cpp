#include "v/v_GUIFactory.h"

namespace v {

// Each unit that registers factories defines one of these.
void LinkGUIViewUnit();
void LinkGUILayoutUnit();
void LinkGUITextAreaUnit();
void LinkGUIWidgetUnits();
void LinkGUIEditorUnits();

void KeepGUIFactories() {
    LinkGUIViewUnit();
    LinkGUILayoutUnit();
    LinkGUITextAreaUnit();
    LinkGUIWidgetUnits();
    LinkGUIEditorUnits();
}

} // namespace v
