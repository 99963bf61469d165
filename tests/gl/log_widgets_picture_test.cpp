// Draws the MIDI and game-pad log widgets with highlighted lines through the GUI root on a real
// GL3 context and keeps each picture as a PNG under the build folder.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIGamePadLogView.h"
#include "v/v_GamePad.h"
#include "v/v_GUIMIDILogView.h"
#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_MIDIMessage.h"
#include "v/v_RenderContext.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"
// After the GL headers: the joystick layer brings in GLFW.
#include "fake_joystick_source.h"
#include "v/native/v_GamePad_GLFW.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using gltest::CountNear;
using R = v::Rectangle<float>;

// Renders a widget that fills the window twice and writes the picture; returns the pixels.
std::vector<uint8_t> Picture(v::GUIView* widget, v::GUILogView* log, const std::string& file,
                             const std::function<void()>& fill) {
    // The window is sized to the widget, which fills it from the origin.
    constexpr int kWidth = 760;
    constexpr int kHeight = 240;
    gltest::PictureWindow window;
    if (!window.Open(kWidth, kHeight)) {
        // ASSERT_* cannot be used in a function that returns a value, so the failure is recorded
        // and an empty picture is returned. The callers' pixel checks then fail too.
        ADD_FAILURE() << "no GL3 device";
        return {};
    }
    v::GUI* gui = window.gui;
    gui->backgroundColor = v::Color(0.1f, 0.1f, 0.12f, 1);
    widget->SetFrame(R(0, 0, kWidth, kHeight));
    gui->AddView(widget);
    const int mono = v::Graphics2DResources::GetInstance()->OpenFontFile(
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    // The font id must be positive for the mono font to have opened; the log is still drawn either
    // way.
    EXPECT_GT(mono, 0);
    log->SetFont(mono);
    log->SetFontSize(12);
    log->SetMaxLines(250);
    // Lines are filled only after the font, size and line limit are set. The 250-line limit is far
    // above the ten or so lines either test writes, so none are dropped.
    fill();
    // The second frame shows the scroll position of the first.
    std::vector<uint8_t> pixels = window.Picture(file, 2);
    // The view is removed from the GUI but not released, because the caller still reads its log
    // and releases it.
    gui->RemoveView(widget);
    return pixels;
}

// Each int is narrowed to uint8_t, which keeps only its low eight bits. The message is built from
// the vector's data while the vector is still alive.
v::MIDIMessage Bytes(std::initializer_list<int> bytes) {
    std::vector<uint8_t> b;
    for (int x : bytes) b.push_back(static_cast<uint8_t>(x));
    return v::MIDIMessage(b.data(), b.size());
}

// Each highlight colour must cover more than 20 pixels near its value, so a colour that appears
// only as a stray pixel or two does not count.
void ExpectKeywordColours(const std::vector<uint8_t>& pixels) {
    EXPECT_GT(CountNear(pixels, 0x78, 0xC7, 0x6A, 12), 20);  // direction word
    EXPECT_GT(CountNear(pixels, 0xEE, 0x61, 0xC9, 12), 20);  // type names
    EXPECT_GT(CountNear(pixels, 0x66, 0xD9, 0xEF, 12), 20);  // group keywords
    EXPECT_GT(CountNear(pixels, 0xFF, 0xFF, 0x00, 12), 20);  // CONNECT
    // The red of a device name's own markup never shows.
    EXPECT_EQ(CountNear(pixels, 0xFF, 0x00, 0x00, 60), 0);
}

} // namespace

TEST(MIDILogPicture, HighlightedLinesAndDeviceMarkupDrawnAsText) {
    auto* widget = new v::GUIMIDILogView(false);
    v::GUILogView* log = widget->logView;
    const std::vector<uint8_t> pixels = Picture(widget, log, "midi_log_view.png", [&] {
        // The widget is activated before any message, and the timestamp, note-name and hex flags
        // change part way, so the log holds lines in several formats.
        widget->SetActive(true);
        log->AppendLine("CONNECT    | ENDPOINT(Keys)", Poco::Timestamp());
        widget->SetShowTimestamp(true);
        widget->LogMessage("Keys", Bytes({0x90, 60, 100}));
        widget->noteNames = true;
        widget->hexData = true;
        widget->LogMessage("Keys", Bytes({0x80, 61, 0}));
        widget->LogMessage("Keys", Bytes({0xE3, 0, 64}));
        widget->LogMessage("Keys", Bytes({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
        widget->LogMessage("Keys", Bytes({0xF8}));
        // The device name carries escape markup and a newline; the checks below expect neither to
        // reach the log as control bytes or red text.
        widget->LogMessage("Evil\x1B" "cFF0000FF\x1B" "s40BIG\nSECOND LINE", Bytes({0xB0, 7, 127}));
        widget->SetShowTimestamp(false);
        log->AppendLine("RECEIVE    | ENDPOINT(Keys) TYPE(NRPN) CHANNEL(1) PARAMETER(133) VALUE(3) ", Poco::Timestamp());
        log->AppendLine("MARKER", Poco::Timestamp());
    });
    ExpectKeywordColours(pixels);
    EXPECT_EQ(log->lineCount, 9u);
    // No raw escape byte may remain in the stored text.
    EXPECT_EQ(log->GetText().find('\x1B'), std::string::npos);
    widget->release();
}

TEST(GamePadLogPicture, HighlightedLinesAndPadMarkupDrawnAsText) {
    auto* widget = new v::GUIGamePadLogView();
    v::GUILogView* log = widget->logView;
    const std::vector<uint8_t> pixels = Picture(widget, log, "gamepad_log_view.png", [&] {
        // The shared fake source is installed and reset, so pads plugged by earlier tests are gone
        // before this one plugs its own.
        mqtest::FakeJoystickSource& fake = mqtest::SharedJoystickSource();
        v::SetJoystickSource(&fake);
        fake.Reset();
        // Each frame polls the pad manager first and then every adapter of the widget, so the
        // adapters see the state just updated.
        auto frame = [&] {
            v::GamePads::GetInstance()->Update(0);
            for (v::GamePadRawEventAdapter* a : widget->adapters) a->Update(0);
        };
        widget->SetActive(true);
        mqtest::FakeJoystickSource::Pad& pad = fake.Plug(0, "Xbox 360 Controller");
        pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = -0.5f;
        pad.buttons[GLFW_GAMEPAD_BUTTON_LEFT_THUMB] = 1;
        // The raw axes include a near-zero value next to exact ones, and the raw buttons press
        // only the last entry.
        pad.rawAxes = {-0.5f, 0.0f, 1e-7f};
        pad.rawButtons = {0, 0, 0, 0, 0, 0, 0, 1};
        // A second, non-gamepad device with markup in its name and an explicit GUID is logged
        // alongside the gamepad.
        mqtest::FakeJoystickSource::Pad& generic = fake.Plug(1, "Stick\x1B" "cFF0000FF\nNEXT");
        generic.isGamepad = false;
        generic.guid = "03000000790000000600000010010000";
        frame();
        widget->SetShowTimestamp(true);
        frame();
        // The pad is unplugged, so the next frame sees its removal.
        pad.present = false;
        frame();
        // After deactivation the fake is reset and the manager polled once more. The final MARKER
        // line then marks the end, and the count of 10 shows what the widget logged up to that
        // point.
        widget->SetActive(false);
        fake.Reset();
        v::GamePads::GetInstance()->Update(0);
        log->AppendLine("MARKER", Poco::Timestamp());
    });
    ExpectKeywordColours(pixels);
    EXPECT_EQ(log->lineCount, 10u);
    EXPECT_EQ(log->GetText().find('\x1B'), std::string::npos);
    widget->release();
}
