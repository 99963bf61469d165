#pragma once

#include "v/v_GUIView.h"

namespace v {

class Graphics2D;
class RenderContext;

// The root view of one display's view tree.
class GUI : public GUIView {
public:
    // Removes every plain pointer any root keeps to the view; called by the view's destructor.
    static void ForgetView(GUIView* view);
    static void ClearCursorsOfCurrentDisplay();
    static RenderContext* RenderContextOfCurrentDisplay();
    static Graphics2D* GraphicsOfCurrentDisplay();
};

} // namespace v
