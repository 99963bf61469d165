// Draws an OSC log widget with highlighted lines through the GUI root on a real GL3 context and
// keeps the picture as a PNG under the build folder.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIOSCLogView.h"
#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_OSCMessage.h"
#include "v/v_RenderContext.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using gltest::CountNear;
using R = v::Rectangle<float>;

std::unique_ptr<v::OSCReceivedMessage> Message(const char* address,
                                               const std::function<void(osc::OutboundPacketStream&)>& args,
                                               const char* peer = "192.168.1.20") {
    char buffer[1024];
    osc::OutboundPacketStream p(buffer, sizeof buffer);
    p << osc::BeginMessage(address);
    args(p);
    p << osc::EndMessage;
    return std::make_unique<v::OSCReceivedMessage>(p.Data(), p.Size(), Poco::Net::SocketAddress(peer, 9000));
}

} // namespace

TEST(OSCLogPicture, HighlightedLinesAndOutsideMarkupDrawnAsText) {
    constexpr int kWidth = 720;
    constexpr int kHeight = 220;
    gltest::PictureWindow window;
    ASSERT_TRUE(window.Open(kWidth, kHeight));
    v::GUI* gui = window.gui;
    gui->backgroundColor = v::Color(0.1f, 0.1f, 0.12f, 1);

    auto* widget = new v::GUIOSCLogView(false);
    widget->SetFrame(R(0, 0, kWidth, kHeight));
    gui->AddView(widget);
    widget->release();
    v::GUILogView* log = widget->logView;
    const int mono = v::Graphics2DResources::GetInstance()->OpenFontFile(
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    ASSERT_GT(mono, 0);
    log->SetFont(mono);
    log->SetFontSize(12);
    log->SetMaxLines(250);

    widget->SetActive(true);
    widget->SetShowTimestamp(true);
    log->AppendLine("CONNECT    | ENDPOINT(0.0.0.0:8000)", Poco::Timestamp());
    widget->LogMessage(*Message("/ping", [](osc::OutboundPacketStream&) {}), true);
    widget->LogMessage(*Message("/mixer/1/fader", [](osc::OutboundPacketStream& p) {
        p << 0.75f << 3 << osc::int64(-12) << 1e6f;
    }), true);
    widget->LogMessage(*Message("/SEND/x", [](osc::OutboundPacketStream& p) {
        p << "two words (x)" << osc::Symbol("RECEIVE") << true << osc::OscNil << osc::Infinitum;
    }), false);
    widget->LogMessage(*Message("/light", [](osc::OutboundPacketStream& p) {
        static const char blob[] = {0x0A, static_cast<char>(0xFF), 0x00};
        p << osc::RgbaColor(0xFF8800FFu) << osc::MidiMessage(0x0190407Fu) << osc::Blob(blob, 3)
          << osc::TimeTag(0x0000000100000000ull) << 'A' << 2.5;
    }, "fe80::1"), true);
    // A string holding colour and size commands, and a line break: shown as text in one line.
    widget->LogMessage(*Message("/evil", [](osc::OutboundPacketStream& p) {
        p << "\x1B" "cFF0000FF\x1B" "RED\x1B" "s40\x1B" "BIG\nSECOND LINE";
    }), true);
    widget->SetShowTimestamp(false);
    log->AppendLine("MARKER", Poco::Timestamp());
    EXPECT_EQ(log->lineCount, 7u);
    EXPECT_EQ(log->GetText().find('\x1B'), std::string::npos);

    // The second frame shows the scroll position of the first.
    const std::vector<uint8_t> pixels = window.Picture("osc_log_view.png", 2);

    // Every keyword colour is on screen; the red of the string's own markup is not.
    EXPECT_GT(CountNear(pixels, 0x78, 0xC7, 0x6A, 12), 20);  // RECEIVE, SEND
    EXPECT_GT(CountNear(pixels, 0xEE, 0x61, 0xC9, 12), 20);  // type keywords
    EXPECT_GT(CountNear(pixels, 0x66, 0xD9, 0xEF, 12), 20);  // ENDPOINT, ADDRESS
    EXPECT_GT(CountNear(pixels, 0xFF, 0xFF, 0x00, 12), 20);  // CONNECT
    EXPECT_EQ(CountNear(pixels, 0xFF, 0x00, 0x00, 60), 0);
    // Drawing leaves the stored text without markup, and one line per message.
    EXPECT_EQ(log->GetText().find('\x1B'), std::string::npos);
    EXPECT_EQ(log->lineCount, 7u);
}
