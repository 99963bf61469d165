#pragma once

#include <string>

namespace v {
class GUIButton;
class GUICheckbox;
class GUISection;
class GUIView;
template <class T>
class GUIStepper;
} // namespace v

// Building blocks shared by the OSC and Art-Net preference pages. Each adds the new view to its
// parent and drops the construction reference, so the parent owns it.
namespace MQOptionsNetRows {

// The page itself: a column that stretches across and fits its content.
void SetUpPage(v::GUIView* page);
// A titled section whose children stretch across at their own height.
v::GUISection* AddSection(v::GUIView* page, const std::string& title);
// A row of height 23 that starts with a right-aligned label 100 wide.
v::GUIView* AddLabelledRow(v::GUIView* parent, const std::string& label, const std::string& name = std::string());
// A row of height 23 holding one 100 x 18 check box, and a filler when asked.
v::GUICheckbox* AddCheckboxRow(v::GUIView* parent, const std::string& title, bool filler = true);
// A check box stretching across the section.
v::GUICheckbox* AddCheckbox(v::GUIView* parent, const std::string& title);
// A horizontal line, 1 high (or 1 wide when vertical).
v::GUIView* AddSeparator(v::GUIView* parent, bool vertical = false);
// The small button that opens the network-interfaces dialog.
v::GUIButton* AddInfoButton(v::GUIView* row);
// The stepper for the inactivity time-out with its "seconds" label.
v::GUIStepper<int>* AddTimeoutRow(v::GUIView* parent);
// Gives a keyed check box its name, look and stored state.
void FinishKeyedCheckbox(v::GUICheckbox* box, const std::string& key, bool checked);

} // namespace MQOptionsNetRows
