// Drives a focused text area in a real window under Xvfb with xdotool key chords.

#include "gui_window_drive.h"

#include "v/v_BuiltinResourcePack.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUITextArea.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using R = v::Rectangle<float>;

class TextKeysDrive : public gltest::GUIWindowDrive {
protected:
    TextKeysDrive() : GUIWindowDrive("TextKeysDrive") {}
};

} // namespace

TEST_F(TextKeysDrive, KeyChordsEditAndMoveInAFocusedArea) {
    auto* area = new v::GUITextArea();
    area->SetFrame(R(20, 20, 440, 280));
    area->editable = true;
    area->caretBlink = false;
    gui->AddView(area);
    area->release();
    area->SetText("alpha beta\n    gamma\n");
    gui->SetFocus(area);
    Frames(3);
    area->SetCaretIndex(0, false);
    Keys({"ctrl+Right"});  // a word to the right
    ASSERT_TRUE(FramesUntil([&] { return area->GetCaretIndex() == 5u; }));
    Keys({"shift+End"});  // select to the end of the line
    ASSERT_TRUE(FramesUntil([&] { return area->GetSelectedText() == " beta"; }));
    Keys({"BackSpace"});
    ASSERT_TRUE(FramesUntil([&] { return area->GetText() == "alpha\n    gamma\n"; }));
    Keys({"Down", "shift+Tab"});  // outdent without a selection
    ASSERT_TRUE(FramesUntil([&] { return area->GetText() == "alpha\ngamma\n"; }));
    Keys({"ctrl+BackSpace"});
    // The word part before the caret goes.
    ASSERT_TRUE(FramesUntil([&] { return area->GetText() != "alpha\ngamma\n"; }));
    EXPECT_EQ(area->GetCaretPosition().column, 0u);
    EXPECT_EQ(area->GetText().substr(0, 6), "alpha\n");
    Keys({"ctrl+End", "Return"});
    ASSERT_TRUE(FramesUntil([&] { return area->GetRows().size() == 3u; }));
    // A read-only area ignores the same keys.
    area->editable = false;
    const std::string before = area->GetText();
    const uint64_t caret = area->GetCaretIndex();
    Keys({"ctrl+Home", "BackSpace", "Return", "alt+Left"});
    // Frames to see that the keys change nothing.
    Frames(20);
    EXPECT_EQ(area->GetText(), before);
    EXPECT_EQ(area->GetCaretIndex(), caret);
}
