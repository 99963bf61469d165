#pragma once

// Building blocks shared by the preferences pages: the page frame, sections, rows, separators
// and the small widgets in their usual sizes. Each returns a view that the caller's parent owns
// (the construction reference is already dropped). A page is as wide as the area that shows it:
// where it is narrower than its content, rows wrap their controls onto further lines, captions
// stand above their controls, texts wrap at blanks (or end with "…" where a word is longer than
// a line), and controls wider than a line are narrowed to it.

#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUISection.h"
#include "v/v_GUIView.h"

#include <string>

namespace v {
template <class T>
class GUIStepper;
class GUITextField;
} // namespace v

namespace mqoptions {

// Vertical layout of spacing 15, padding 10 top, 20 bottom, left and right; the page stretches
// across and fits its content down. Where the page is narrower than its content, the paddings at
// the sides of the page and its sections keep their size at scale 1.
void SetUpPage(v::GUIView* page);

// A section added to parent; an empty title hides the header row. With fixedRows its children
// stretch across at their own height.
v::GUISection* AddSection(v::GUIView* parent, const std::string& title, bool fixedRows);

// A check box titled text, added to parent; its title wraps.
v::GUICheckbox* AddCheckbox(v::GUIView* parent, const std::string& text);

// A plain line of the separator grey: horizontal (height 1, stretched across) or vertical.
v::GUIView* AddSeparator(v::GUIView* parent, bool vertical = false);

// A label of the given size on a transparent background; horizontal 1 start, 3 end. Its text
// wraps.
v::GUILabel* AddLabel(v::GUIView* parent, const std::string& text, float width, float height, int horizontal);

// A row stretched across and fitting its content down: its children in a line, wrapping onto
// further lines where the row is narrow.
v::GUIView* AddRow(v::GUIView* parent, float spacing, bool alignStartCentred);

// A row (spacing 10, items centred) that starts with a right-aligned caption labelWidth x 20;
// on a narrow page the captions stand above their controls.
v::GUIView* AddCaptionRow(v::GUIView* parent, const std::string& text, float labelWidth);

// A row of height 23 that starts with a right-aligned label 100 wide stretched down.
v::GUIView* AddLabelledRow(v::GUIView* parent, const std::string& label, const std::string& name = std::string());

// A row of height 23 holding one 100 x 18 check box, and a filler when asked.
v::GUICheckbox* AddCheckboxRow(v::GUIView* parent, const std::string& title, bool filler = true);

// A rounded text field stretched down its row: width wide, or stretched across when width is 0.
v::GUITextField* AddField(v::GUIView* row, float width);

// The small button that opens the network-interfaces dialog.
v::GUIButton* AddInfoButton(v::GUIView* row);

// The inactivity time-out: a stepper from 1 to 300 and its "seconds" label in a row of its own.
v::GUIStepper<int>* AddTimeoutRow(v::GUIView* parent, bool alignStartCentred);

// The "Enable All" | "Disable All" button row of height 20; the buttons are returned.
void AddEnableButtonRow(v::GUIView* parent, v::GUIButton*& enableAll, v::GUIButton*& disableAll);

// Finishes a keyed check box: view name, rounded corners, height 18 and its state (by default
// the stored one).
void FinishKeyedCheckbox(v::GUICheckbox* box, const std::string& key, bool checked);
void FinishKeyedCheckbox(v::GUICheckbox* box, const std::string& key);

// The stored boolean, false when absent or unreadable.
bool ReadBool(const std::string& key);

// The stored integer, fallback when absent or unreadable.
int ReadInt(const std::string& key, int fallback);

} // namespace mqoptions
