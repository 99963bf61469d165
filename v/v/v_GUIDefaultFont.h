#pragma once

namespace v {

// The toolkit's process-wide default font size, read by the constructors of labels, buttons,
// check boxes, menus, pop-ups and text views; 12 until the application sets it.
extern int GUIDefaultFontSize;

// The toolkit's process-wide default font id, and the default size under its older name (the
// same int as GUIDefaultFontSize).
struct DefaultFont {
    static int id;
    static int& size;
};

} // namespace v
