#include "v/v_Display.h"

// The display's side of its GUI root. Until the GUI root exists there is nothing to close or
// delete; the GUI root's sources take over these definitions together with GetGUI.

namespace v {

void Display::CloseGUIForFocusLoss() {}

void Display::DeleteGUI() { gui = nullptr; }

} // namespace v
