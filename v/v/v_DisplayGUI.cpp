#include "v/v_Display.h"

#include "v/v_GUI.h"

// The display's side of its GUI root.

namespace v {

GUI* Display::GetGUI() {
    if (!gui) gui = new GUI(this);
    return gui;
}

void Display::ExpirePastes() {
    if (gui) gui->ExpirePastes();
}

void Display::DropPastes() {
    if (gui) gui->DropPastes();
}

void Display::DeleteGUI() {
    GUI* root = gui;
    gui = nullptr;
    delete root;
}

} // namespace v
