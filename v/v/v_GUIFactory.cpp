#include "v/v_GUIFactory.h"

namespace v {

// Each unit that registers factories defines one of these.
void LinkGUIViewUnit();
void LinkGUILayoutUnit();
void LinkGUIWidgetUnits();
void LinkGUIEditorUnits();

void KeepGUIFactories() {
    LinkGUIViewUnit();
    LinkGUILayoutUnit();
    LinkGUIWidgetUnits();
    LinkGUIEditorUnits();
}

} // namespace v
