// The text field, steppers, split views, multi-sliders, sections, dialogs and the HTML view in
// a real window under Xvfb: pictures kept under the build folder, and real keys and clicks sent
// with xdotool.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "v/v_BuiltinResourcePack.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUIDialog.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIMultiSlider.h"
#include "v/v_GUISection.h"
#include "v/v_GUISplitView.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUITextAreaHTML.h"
#include "v/v_GUITextField.h"
#include "v/v_Notification.h"
#include "v/v_UTF8.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <Poco/AutoPtr.h>
#include <Poco/Process.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// GLFW's X11 accessor, declared here to keep Xlib's macros out of the tests.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace {

using R = v::Rectangle<float>;
using Rgba = std::array<int, 4>;
constexpr int kWidth = 480;
constexpr int kHeight = 320;

using gltest::Add;

// Counts an event's values.
struct Counter {
    bool On(void*, v::VoidEventArg*) {
        ++count;
        return false;
    }
    int count = 0;
};

class GUIEditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gltest::InitGlfw());
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        ASSERT_NE(v::RenderDevice::GetDefaultRenderDevice(true), nullptr);
        display = std::make_unique<v::PdrDisplay>(kWidth, kHeight);
        ASSERT_NE(display->GetWindow(), nullptr);
        display->renderContext->MakeCurrent();
        v::Resources::GetInstance().LoadResourcesFromMemory(v::GetBuiltinResourcePack(),
                                                            v::GetBuiltinResourcePackSize());
        display->Show();
        gui = display->GetGUI();
        gui->backgroundColor = v::Color(0.12f, 0.12f, 0.14f, 1);
        Frame();
    }
    void TearDown() override {
        if (display) {
            gui->RemoveAllViews();
            display.reset();
        }
        v::Display::SetCurrent(nullptr);
        v::RenderDevice::ReleaseDefaultRenderDevice();
    }

    // One frame: window events, then the tree drawn and shown; the pixels read when asked.
    void Frame(std::vector<uint8_t>* pixels = nullptr) {
        glfwPollEvents();
        v::Display::SetCurrent(display.get());
        v::RenderContext* context = display->renderContext;
        context->MakeCurrent();
        context->BeginFrame();
        v::ClearState clear;
        clear.clearMask = 7;
        clear.clearColor[0] = clear.clearColor[1] = clear.clearColor[2] = 0.1f;
        clear.clearColor[3] = 1.0f;
        context->Clear(&clear);
        gui->Render();
        if (pixels) *pixels = gltest::ReadPixels(kWidth, kHeight);
        context->EndFrame();
        context->Present();
    }

    // Draws a few frames (layouts settle) and keeps the last one as a PNG.
    std::vector<uint8_t> Picture(const std::string& name) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 3; ++i) Frame(i == 2 ? &pixels : nullptr);
        gltest::WritePicture(name + ".png", kWidth, kHeight, pixels);
        return pixels;
    }

    static Rgba At(const std::vector<uint8_t>& p, int x, int y) {
        const size_t i = static_cast<size_t>((y * kWidth + x) * 4);
        return Rgba{p[i], p[i + 1], p[i + 2], p[i + 3]};
    }
    static bool Near(const Rgba& a, const Rgba& b, int tolerance = 3) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > tolerance) return false;
        return true;
    }
    // Pixels in the rectangle that differ from the colour (text ink on a plain fill).
    static int Ink(const std::vector<uint8_t>& p, const R& r, const Rgba& background) {
        int n = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
                if (!Near(At(p, x, y), background, 12)) ++n;
        return n;
    }

    // Runs xdotool with the window's id in place of "%w", then draws frames until the
    // condition holds (for at most thirty seconds: the limits only catch a hang).
    bool Xdotool(std::vector<std::string> args, const std::function<bool()>& until = nullptr) {
        const std::string id = std::to_string(glfwGetX11Window(display->GetWindow()));
        for (auto& a : args)
            if (a == "%w") a = id;
        // Bounded: xdotool waits on the window system.
        args.insert(args.begin(), {"--foreground", "60", "xdotool"});
        Poco::ProcessHandle handle = Poco::Process::launch("timeout", args);
        const int rc = handle.wait();
        if (rc != 0) std::fprintf(stderr, "xdotool %s ended with %d\n", args[3].c_str(), rc);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            Frame();
            if (!until || until()) return rc == 0;
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    std::unique_ptr<v::PdrDisplay> display;
    v::GUI* gui = nullptr;
};

TEST_F(GUIEditorWindowTest, Pictures) {
    // A window with a section of fields and a stepper, then a dialog over it.
    auto* page = Add(gui, new v::GUIView(R(0, 0, kWidth, kHeight), v::Color(0, 0, 0, 0)));
    auto* column = new v::GUILayoutVertical();
    column->SetPadding(16, 16, 16, 16);
    column->SetSpacing(0, 12);
    column->SetSizing(v::GUILayoutSizing{2, 0, 1, 1});
    page->SetLayout(column);
    auto* section = Add(page, new v::GUISection());
    section->GetTitleLabel()->SetText("Connection");
    auto* empty = Add(section->GetContentView(), new v::GUITextField());
    empty->SetHeight(24);
    empty->SetSizing(v::GUILayoutSizing{2, 0, 1, 1});
    empty->placeholder = "Address Filter";
    auto* filled = Add(section->GetContentView(), new v::GUITextField());
    filled->SetHeight(24);
    filled->SetSizing(v::GUILayoutSizing{2, 0, 1, 1});
    filled->SetText("/moniquor/osc/1");
    filled->SetFlag(v::GUIView::Rounded, true);
    auto* stepper = Add(section->GetContentView(), new v::GUIStepper<int>());
    stepper->SetHeight(24);
    stepper->SetSizing(v::GUILayoutSizing{1, 0, 1, 1});
    stepper->SetWidth(140);
    stepper->maximum = 32767;
    stepper->prefix = "Universe ";
    stepper->SetValue(12);
    stepper->SetFlag(v::GUIView::Rounded, true);
    gui->SetFocus(filled);
    filled->MoveToEndOfLine(false);

    std::vector<uint8_t> fields = Picture("text_field_placeholder");
    // The placeholder's ink inside the empty field, at a third of the text colour.
    gui->LayoutIfNeededRecursive();
    const v::GUIPoint e = empty->ConvertPointToWindow(v::GUIPoint(empty->GetFrame().x, empty->GetFrame().y));
    const R emptyRect(e.x + 4, e.y + 3, 100, 18);
    EXPECT_GT(Ink(fields, emptyRect, At(fields, static_cast<int>(e.x) + 2, static_cast<int>(e.y) + 12)), 40);
    // The focused field's white outline.
    const v::GUIPoint f = filled->ConvertPointToWindow(v::GUIPoint(filled->GetFrame().x, filled->GetFrame().y));
    const int fy = static_cast<int>(f.y);
    const Rgba edge = At(fields, static_cast<int>(f.x) + 40, fy), inside = At(fields, static_cast<int>(f.x) + 40, fy + 1);
    EXPECT_TRUE(Near(edge, Rgba{255, 255, 255, 255}, 60) || Near(inside, Rgba{255, 255, 255, 255}, 60));

    auto* dialog = new v::GUIDialog();
    dialog->SetTitle("Update available");
    dialog->SetIcon(v::GUIStandardIcon::REFRESH);
    auto* message = new v::GUILabel("A newer version can be downloaded.");
    message->backgroundColor = v::Color(0, 0, 0, 0);
    message->SetSizing(v::GUILayoutSizing{2, 2, 1, 1});
    dialog->SetContentView(message);
    message->release();
    dialog->contentView->SetHeight(60);
    dialog->Show();
    std::vector<uint8_t> withDialog = Picture("dialog_over_dimmed_window");
    const R d = dialog->GetFrame();
    EXPECT_EQ(d.width, 400.0f);
    EXPECT_EQ(d.height, 170.0f);
    // The dialog's own grey inside, the dimmed window around it.
    EXPECT_TRUE(Near(At(withDialog, static_cast<int>(d.x) + 10, static_cast<int>(d.y + d.height) - 5),
                     Rgba{77, 77, 77, 255}));
    EXPECT_TRUE(Near(At(withDialog, 3, kHeight - 3), Rgba{51, 51, 52, 255}, 4));
    dialog->Close();
    dialog->release();
    gui->RemoveAllViews();

    // A stacked split view: a section above, a multi-slider below.
    auto* split = Add(gui, new v::GUISplitView());
    split->SetFrame(R(0, 0, kWidth, kHeight));
    split->SetOrientation(1);
    split->SetRatio(0.4f);
    auto* top = Add(split->GetFirstPane(), new v::GUISection());
    top->GetTitleLabel()->SetText("Log");
    auto* slider = Add(split->GetSecondPane(), new v::GUIMultiSlider());
    slider->SetCount(60);
    slider->spacing = 1;
    for (unsigned i = 0; i < 60; ++i) slider->SetValue(i, 0.5f + 0.45f * std::sin(static_cast<float>(i) * 0.2f));
    std::vector<uint8_t> splitPixels = Picture("split_view_multi_slider");
    const R sp = split->GetSplitter()->GetFrame();
    EXPECT_EQ(sp.height, 9.0f);
    EXPECT_TRUE(Near(At(splitPixels, 5, static_cast<int>(sp.y) + 4), Rgba{0, 0, 0, 255}));
    // Bar 0 at value 0.5 reaches half way up the slider; the space above it is background.
    gui->LayoutIfNeededRecursive();
    const v::GUIPoint so = slider->ConvertPointToWindow(v::GUIPoint(slider->GetFrame().x, slider->GetFrame().y));
    const float sh = slider->GetFrame().height;
    EXPECT_TRUE(Near(At(splitPixels, static_cast<int>(so.x) + 2, static_cast<int>(so.y + sh) - 3), Rgba{255, 255, 255, 255}));
    EXPECT_FALSE(Near(At(splitPixels, static_cast<int>(so.x) + 2, static_cast<int>(so.y + sh * 0.3f)), Rgba{255, 255, 255, 255}));
    gui->RemoveAllViews();

    // An HTML document.
    auto* html = Add(gui, new v::GUITextAreaHTML());
    html->SetFrame(R(0, 0, kWidth, kHeight));
    html->SetText(
        "<html><head><style>p{}</style></head><body><h1>Moniquor</h1><p>Monitors &lt;OSC&gt;, MIDI, Art-Net and "
        "game pads.</p>\n<h3>Release notes</h3>\n<ul>\n<li>Split views</li>\n<li>Numeric steppers</li>\n</ul>\n"
        "<!-- hidden --><p>&amp; stays as written.</p></body></html>");
    std::vector<uint8_t> document = Picture("html_document");
    // The heading's ink is taller than the paragraph's.
    EXPECT_GT(Ink(document, R(0, 0, kWidth, 60), At(document, kWidth - 30, kHeight - 10)), 200);
    gui->RemoveAllViews();
}

// Fields too narrow for their text keep it, and their placeholder, inside their own rectangle;
// a centred number that does not fit shows its first digits instead of losing both ends.
TEST_F(GUIEditorWindowTest, NarrowFieldsKeepTheirTextInside) {
    auto* hint = Add(gui, new v::GUITextField());
    hint->SetFrame(R(20, 20, 40, 24));
    hint->placeholder = "Custom service name";
    auto* squeezed = Add(gui, new v::GUITextField());
    squeezed->SetFrame(R(20, 60, 6, 24));
    squeezed->SetText("Stage Left Monitor");
    auto* stepper = Add(gui, new v::GUIStepper<unsigned int>());
    stepper->SetFrame(R(20, 100, 100, 22));
    stepper->maximum = 4294967295u;
    stepper->SetValue(4294967295u);
    const std::vector<uint8_t> pixels = Picture("text_field_narrow");
    // Right of the two fields lies only the window's background.
    const Rgba background = At(pixels, kWidth - 5, 5);
    EXPECT_EQ(Ink(pixels, R(61, 18, 200, 28), background), 0);
    EXPECT_EQ(Ink(pixels, R(27, 58, 200, 28), background), 0);
    // The placeholder still shows inside its field.
    EXPECT_GT(Ink(pixels, R(24, 24, 32, 16), At(pixels, 21, 21)), 5);
    EXPECT_EQ(stepper->field->textOffsetX, 0.0f);
    EXPECT_GT(stepper->field->textWidth, stepper->field->textRect.width);
}

// A pasted text too wide for float's precision (3 MB, about 20 million units) shows its end,
// its selection and its caret as a short text with the same end does, and a point in the field
// maps to the same code point of that end.
TEST_F(GUIEditorWindowTest, LongPastedTextShowsItsEndAsAShortTextDoes) {
    std::string text;
    while (text.size() < (3u << 20)) text += "0123456789 ";
    text += "caf\xC3\xA9 \xE2\x82\xAC 42 /end";
    const std::string tail = text.substr(text.size() - 64);
    struct Shown {
        std::vector<uint8_t> caret, selected;
        std::vector<uint64_t> hits;
        uint64_t length = 0;
    };
    const auto show = [&](const std::string& pasted, const std::string& name) {
        Shown shown;
        auto* field = Add(gui, new v::GUITextField());
        field->SetFrame(R(20, 20, 200, 24));
        // The caret at full brightness in both.
        field->clock = [] { return Poco::Timestamp(0); };
        field->lastInputTime = Poco::Timestamp(0);
        gui->SetFocus(field);
        Poco::AutoPtr<v::ClipboardNotification> paste(new v::ClipboardNotification(1, pasted));
        gui->HandleNotification(paste.get());
        shown.caret = Picture(name);
        for (float x : {1.0f, 57.5f, 120.0f, 190.0f}) shown.hits.push_back(field->GetTextIndexAtX(x));
        shown.length = field->textLength;
        field->SelectAll();
        shown.selected = Picture(name + "_selected");
        gui->RemoveView(field);
        return shown;
    };
    const Shown shortText = show(tail, "text_field_short_end");
    const Shown longText = show(text, "text_field_long_end");
    ASSERT_EQ(longText.length, v::UTF8Length(text));
    const auto crop = [](const std::vector<uint8_t>& p) {
        std::vector<uint8_t> out;
        for (int y = 16; y < 48; ++y)
            out.insert(out.end(), p.begin() + (y * kWidth + 16) * 4, p.begin() + (y * kWidth + 224) * 4);
        return out;
    };
    EXPECT_TRUE(crop(longText.caret) == crop(shortText.caret));
    EXPECT_TRUE(crop(longText.selected) == crop(shortText.selected));
    // The text and the caret show.
    EXPECT_GT(Ink(shortText.caret, R(24, 22, 192, 20), At(shortText.caret, 30, 23)), 100);
    for (size_t i = 0; i < shortText.hits.size(); ++i)
        EXPECT_EQ(longText.hits[i], shortText.hits[i] + (longText.length - shortText.length)) << i;
}

TEST_F(GUIEditorWindowTest, RealKeysAndClicks) {
    auto* field = Add(gui, new v::GUITextField());
    field->SetFrame(R(20, 20, 200, 24));
    Counter commits;
    field->commitEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&commits, &Counter::On));
    auto* stepper = Add(gui, new v::GUIStepper<int>());
    stepper->SetFrame(R(20, 60, 140, 24));
    stepper->maximum = 10;
    Counter steps;
    stepper->changedEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&steps, &Counter::On));
    auto* split = Add(gui, new v::GUISplitView());
    split->SetFrame(R(20, 100, 209, 100));
    for (int i = 0; i < 3; ++i) Frame();

    ASSERT_TRUE(Xdotool({"windowfocus", "%w"}, [&] { return display->IsFocused(); }));
    // Type into the field, then Enter commits once and Escape changes nothing.
    ASSERT_TRUE(Xdotool({"mousemove", "--window", "%w", "60", "32", "click", "1"},
                        [&] { return gui->GetFocusedView() == field; }));
    ASSERT_TRUE(Xdotool({"type", "--delay", "20", "port 8000"}, [&] { return field->GetText() == "port 8000"; }));
    EXPECT_EQ(commits.count, 0);
    ASSERT_TRUE(Xdotool({"key", "Return"}, [&] { return commits.count == 1; }));
    ASSERT_TRUE(Xdotool({"key", "ctrl+BackSpace", "Escape"}, [&] { return field->GetText() == "port "; }));
    EXPECT_EQ(commits.count, 1);
    // Focus leaving the changed field commits it.
    const v::GUIPoint up = stepper->buttonUp->ConvertPointToWindow(
        v::GUIPoint(stepper->buttonUp->GetFrame().x + 12, stepper->buttonUp->GetFrame().y + 12));
    ASSERT_TRUE(Xdotool({"mousemove", "--window", "%w", std::to_string(static_cast<int>(up.x)),
                         std::to_string(static_cast<int>(up.y)), "click", "1"},
                        [&] { return steps.count == 1; }));
    EXPECT_EQ(commits.count, 2);
    EXPECT_EQ(stepper->GetValue(), 1);
    EXPECT_EQ(stepper->field->GetText(), "1");

    // Drag the splitter from its centre 50 units to the left: ratio (74 - 20 - 4.5) / 200. One
    // step per call: the window layer reads a button's position when the event is handled.
    ASSERT_TRUE(Xdotool({"mousemove", "--window", "%w", "124", "150", "mousedown", "1"}, [&] { return split->IsDragging(); }));
    ASSERT_TRUE(Xdotool({"mousemove", "--window", "%w", "100", "150"}, [&] { return split->GetRatio() < 0.45f; }));
    ASSERT_TRUE(Xdotool({"mousemove", "--window", "%w", "74", "150", "mouseup", "1"},
                        [&] { return !split->IsDragging(); }));
    EXPECT_NEAR(split->GetRatio(), 0.2475f, 0.01f);
    EXPECT_NEAR(split->GetFirstPane()->GetFrame().width, 50.0f, 2.0f);

    // A dialog: Escape answers Cancel and closes it.
    auto* dialog = new v::GUIDialog();
    int cancels = 0;
    struct CancelCounter {
        bool On(void*, v::GUIDialogButton::Type* t) {
            if (*t == v::GUIDialogButton::Cancel) ++*count;
            return false;
        }
        int* count;
    } counter{&cancels};
    dialog->buttonEvent.AddHandler(v::EventHandler<CancelCounter, v::GUIDialogButton::Type>(&counter, &CancelCounter::On));
    dialog->Show();
    ASSERT_TRUE(Xdotool({"key", "Escape"}, [&] { return gui->GetModalView() == nullptr; }));
    EXPECT_EQ(cancels, 1);
    dialog->release();
}

} // namespace
