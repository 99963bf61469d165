#include "v/v_GUI.h"

namespace v {

void GUI::ForgetView(GUIView*) {}
void GUI::ClearCursorsOfCurrentDisplay() {}
RenderContext* GUI::RenderContextOfCurrentDisplay() { return nullptr; }
Graphics2D* GUI::GraphicsOfCurrentDisplay() { return nullptr; }

} // namespace v
