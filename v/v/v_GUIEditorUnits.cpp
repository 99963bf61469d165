namespace v {

// Each unit of the containers, steppers, dialogs and text fields defines one of these, so that
// a static link keeps its factory.
void LinkGUISplitViewUnit();
void LinkGUIMultiSliderUnit();

void LinkGUIEditorUnits() {
    LinkGUISplitViewUnit();
    LinkGUIMultiSliderUnit();
}

} // namespace v
