namespace v {

// Each widget unit defines one of these, so that a static link keeps its factory.
void LinkGUIScrollbarUnit();
void LinkGUILabelUnit();
void LinkGUIStandardIconUnit();
void LinkGUIButtonUnit();
void LinkGUIScrollPanelUnit();
void LinkGUIMenuUnit();
void LinkGUIPopupUnit();
void LinkGUITabBarUnit();
void LinkGUITabPanelUnit();

void LinkGUIWidgetUnits() {
    LinkGUIScrollbarUnit();
    LinkGUILabelUnit();
    LinkGUIStandardIconUnit();
    LinkGUIButtonUnit();
    LinkGUIScrollPanelUnit();
    LinkGUIMenuUnit();
    LinkGUIPopupUnit();
    LinkGUITabBarUnit();
    LinkGUITabPanelUnit();
}

} // namespace v
