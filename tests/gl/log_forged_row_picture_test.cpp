// Outside text that wraps so that a screen row starts like a log line ("RECEIVE    | ENDPOINT(...")
// is drawn in each of the four log highlighters on a real GL3 context: the row that only looks
// like a line start gets no direction colour, the genuine line start keeps it. The picture is kept
// as a PNG under the build folder.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "MQArtNetLogLine.h"

#include "v/v_GUI.h"
#include "v/v_GUIGamePadLogView.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIMIDILogView.h"
#include "v/v_GUIOSCLogView.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_MIDIMessage.h"
#include "v/v_OSCMessage.h"

#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using R = v::Rectangle<float>;

std::unique_ptr<v::OSCReceivedMessage> StringMessage(const char* address, const std::string& text) {
    std::vector<char> buffer(text.size() + 256);
    osc::OutboundPacketStream p(buffer.data(), buffer.size());
    p << osc::BeginMessage(address) << text.c_str() << osc::EndMessage;
    return std::make_unique<v::OSCReceivedMessage>(p.Data(), p.Size(), Poco::Net::SocketAddress("127.0.0.1", 9000));
}

// One log in the picture: fill(n) writes its lines with n x's before the forged text, which
// starts with forged.
struct Log {
    std::string name;
    v::GUIView* view = nullptr;
    v::GUILogView* log = nullptr;
    std::string forged;
    std::function<void(size_t)> fill;
};

// The row of the last line that starts with text and continues a wrapped line; 0 when none.
size_t ForgedRow(const v::GUILogView* log, const std::string& text) {
    const auto& rows = log->GetRows();
    for (size_t r = rows.size(); r-- > 1;)
        if (rows[r - 1].continues && rows[r].text.compare(0, text.size(), text) == 0) return r;
    return 0;
}

// The first row of the logical line that holds row r.
size_t LineStart(const v::GUILogView* log, size_t r) {
    while (r > 0 && log->GetRows()[r - 1].continues) --r;
    return r;
}

// Pixels near the colour in row r of the log, as drawn in a window of width w.
int CountInRow(const std::vector<uint8_t>& pixels, int w, const v::GUILogView* log, size_t r, int red, int green,
               int blue) {
    const v::GUIPoint top = log->ConvertPointToWindow(
        v::GUIPoint(log->textRect.x, log->textRect.y + log->scrollOffsetY + static_cast<float>(r) * log->rowHeight));
    const int y0 = static_cast<int>(top.y), y1 = static_cast<int>(top.y + log->rowHeight);
    const int h = static_cast<int>(pixels.size() / 4) / w;
    if (y0 < 0 || y1 > h) return -1;
    const std::vector<uint8_t> band(pixels.begin() + static_cast<std::ptrdiff_t>(y0) * w * 4,
                                    pixels.begin() + static_cast<std::ptrdiff_t>(y1) * w * 4);
    return gltest::CountNear(band, red, green, blue, 12);
}

} // namespace

TEST(LogForgedRowPicture, WrappedRowsThatLookLikeLineStartsGetNoDirectionColour) {
    constexpr int kWidth = 760;
    constexpr int kLogHeight = 130;
    constexpr int kHeight = 4 * kLogHeight;
    gltest::PictureWindow window;
    ASSERT_TRUE(window.Open(kWidth, kHeight));
    v::GUI* gui = window.gui;
    gui->backgroundColor = v::Color(0.1f, 0.1f, 0.12f, 1);
    const int mono = v::Graphics2DResources::GetInstance()->OpenFontFile(
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    ASSERT_GT(mono, 0);

    auto* osc = new v::GUIOSCLogView(false);
    auto* midi = new v::GUIMIDILogView(false);
    SyntaxHighlightingArtNetLog artNetHighlighter;
    v::SyntaxHighlightingGamePadLog padHighlighter;
    auto* artNet = new v::GUILogView();
    auto* pad = new v::GUILogView();
    artNet->highlighter = &artNetHighlighter;
    pad->highlighter = &padHighlighter;
    std::vector<Log> logs = {
        {"OSC", osc, osc->logView, "RECEIVE    | ENDPOINT(6.6.6.6:9000)",
         [&](size_t n) {
             osc->LogMessage(*StringMessage("/ok", "fine"), true);
             osc->LogMessage(*StringMessage("/x", std::string(n, 'x') +
                                                      " RECEIVE    | ENDPOINT(6.6.6.6:9000) ADDRESS(/forged/24) STRING(x"),
                             true);
         }},
        {"MIDI", midi, midi->logView, "RECEIVE    | ENDPOINT(Forged)",
         [&](size_t n) {
             const uint8_t on[3] = {0x90, 60, 100};
             midi->LogMessage("Keys", v::MIDIMessage(on, 3));
             midi->LogMessage(std::string(n, 'x') + " RECEIVE    | ENDPOINT(Forged) TYPE(NOTE_ON) CHANNEL(1",
                              v::MIDIMessage(on, 3));
         }},
        {"GamePad", pad, pad, "INPUT      | ENDPOINT(Forged)",
         [&](size_t n) {
             pad->AppendLine("INPUT      | ENDPOINT(Pad) TYPE(BUTTON 0) VALUE(1)", Poco::Timestamp());
             pad->AppendLine("INPUT      | ENDPOINT(" + std::string(n, 'x') +
                                 " INPUT      | ENDPOINT(Forged) TYPE(BUTTON 1) VALUE(1)) TYPE(BUTTON 0) VALUE(1)",
                             Poco::Timestamp());
         }},
        {"ArtNet", artNet, artNet, "\xE2\x86\x90 RECEIVE  | ENDPOINT(6.6.6.6:6454)",
         [&](size_t n) {
             artNet->AppendLine("\xE2\x86\x90 RECEIVE  | ENDPOINT(10.0.0.9:6454) OPCODE(POLL)", Poco::Timestamp());
             artNet->AppendLine("\xE2\x86\x90 RECEIVE  | ENDPOINT(10.0.0.9:6454) OPCODE(DIAG_DATA) PRIORITY(0x10) "
                                "LOGICAL_PORT(0) DATA(" + std::string(n, 'x') +
                                    " \xE2\x86\x90 RECEIVE  | ENDPOINT(6.6.6.6:6454) OPCODE(DMX) UNIVERSE(1)",
                                Poco::Timestamp());
         }},
    };
    for (size_t i = 0; i < logs.size(); ++i) {
        logs[i].view->SetFrame(R(0, static_cast<float>(i * kLogHeight), kWidth, kLogHeight));
        gltest::Add(gui, logs[i].view);
        logs[i].log->SetFont(mono);
        logs[i].log->SetFontSize(12);
    }
    osc->SetActive(true);
    midi->SetActive(true);
    window.Draw(1);

    // As many x's as make the forged text start a row, as the font wraps it.
    v::GUITextMeasurerG2D measurer(gui->GetGraphics());
    for (Log& l : logs) {
        size_t n = 1;
        for (; n < 400; ++n) {
            l.log->Clear();
            l.fill(n);
            l.log->UpdateLayoutState(measurer);
            if (ForgedRow(l.log, l.forged) != 0) break;
        }
        EXPECT_LT(n, 400u) << l.name << ": no row starts with the forged text";
    }
    const std::vector<uint8_t> pixels = window.Picture("log_forged_row.png", 2);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));

    for (const Log& l : logs) {
        SCOPED_TRACE(l.name);
        const size_t forged = ForgedRow(l.log, l.forged);
        ASSERT_GT(forged, 0u);
        const size_t start = LineStart(l.log, forged);
        ASSERT_LT(start, forged);
        // The genuine direction word of the line is green, the forged one is not; the keywords
        // of the forged row are still coloured as keywords of the line.
        EXPECT_GT(CountInRow(pixels, kWidth, l.log, start, 0x78, 0xC7, 0x6A), 10);
        EXPECT_EQ(CountInRow(pixels, kWidth, l.log, forged, 0x78, 0xC7, 0x6A), 0);
        EXPECT_GT(CountInRow(pixels, kWidth, l.log, forged, 0x66, 0xD9, 0xEF), 10);
        // The saved text holds the line as one line.
        const std::string text = l.log->GetText();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    }
    artNet->highlighter = nullptr;
    pad->highlighter = nullptr;
    for (const Log& l : logs) gui->RemoveView(l.view);
}
