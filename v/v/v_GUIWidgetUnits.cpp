namespace v {

// Each widget unit defines one of these, so that a static link keeps its factory.
void LinkGUIScrollbarUnit();
void LinkGUILabelUnit();
void LinkGUIStandardIconUnit();
void LinkGUIButtonUnit();

void LinkGUIWidgetUnits() {
    LinkGUIScrollbarUnit();
    LinkGUILabelUnit();
    LinkGUIStandardIconUnit();
    LinkGUIButtonUnit();
}

} // namespace v
