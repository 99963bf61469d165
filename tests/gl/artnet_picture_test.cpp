// Draws the Art-Net log with highlighted packet lines above a DMX grid, and a channel's history
// pop-up, on a real GL3 context; keeps the pictures as PNGs under the build folder.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "MQArtNetLogLine.h"
#include "MQArtNetSliderView.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUILayout.h"
#include "v/v_GUILogView.h"
#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_RenderContext.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using gltest::CountNear;
using R = v::Rectangle<float>;

} // namespace

// Runs only when started as a child by the test at the end of this file, which filters for
// ArtNetPictureChild. The window is 760 by 420, with the log in the top 150 rows and the grid from
// row 152 down.
TEST(ArtNetPictureChild, LogLinesAboveTheUniverseGridAndTheChannelPopup) {
    MQ_CHILD_ONLY();
    constexpr int kWidth = 760;
    constexpr int kHeight = 420;
    gltest::PictureWindow window;
    ASSERT_TRUE(window.Open(kWidth, kHeight));
    v::GUI* gui = window.gui;
    gui->backgroundColor = v::Color(0.1f, 0.1f, 0.12f, 1);

    SyntaxHighlightingArtNetLog highlighter;
    auto* log = new v::GUILogView();
    log->SetFrame(R(0, 0, kWidth, 150));
    gui->AddView(log);
    log->release();
    // The highlighter lives on this stack frame, so it outlives every picture taken below while
    // the log view points at it.
    log->highlighter = &highlighter;
    const int mono = v::Graphics2DResources::GetInstance()->OpenFontFile(
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    // A missing DejaVu Sans Mono font stops the test here rather than drawing the log with no
    // font.
    ASSERT_GT(mono, 0);
    log->SetFont(mono);
    log->SetFontSize(12);
    log->SetMaxLines(250);

    const Poco::Net::SocketAddress peer("192.168.1.20", 6454);
    const Poco::Timestamp now;
    std::vector<unsigned char> dmx(24);
    // A ramp over 24 channels from 0 to 255: i * 255 / 23 gives 0 at i = 0, 133 at i = 12 and 255
    // at i = 23.
    for (int i = 0; i < 24; ++i) dmx[i] = static_cast<unsigned char>(i * 255 / 23);
    v::ArtNetPacket poll(0x2000, peer, now);
    // The short name carries an escape byte and a newline. The log text is checked later to hold
    // no escape byte at all.
    v::ArtNetPollReplyPacket reply(peer, now, "192.168.1.20", "0x04C1", "0x7FF0", "Dimmer\x1B" "c\nRack",
                                   "Long name (MEDIA)", 4, 2, "00:11:22:AA:BB:CC");
    v::ArtNetDMXPacket packet(peer, now, 7, 0, 0, dmx.data(), dmx.size());
    v::ArtNetPacket sync(0x5200, peer, now);
    std::string line;
    log->AppendLine("CONNECT    | ENDPOINT(127.0.0.1:6454)", now);
    // Seven lines in all: the connect line, one per packet, the reply-sent line right after the
    // poll, and the poll-sent line appended after the loop.
    for (const v::ArtNetPacket* p : std::vector<const v::ArtNetPacket*>{&poll, &reply, &packet, &sync}) {
        ASSERT_TRUE(MQFormatArtNetPacketLine(line, *p));
        log->AppendLine(line, now);
        if (p == &poll) log->AppendLine(MQArtNetPollReplySentLine(peer), now);
    }
    log->AppendLine(MQArtNetPollSentLine(Poco::Net::IPAddress("127.0.0.1"), 6454), now);
    EXPECT_EQ(log->lineCount, 7u);

    // The grid: wrapping rows of 48-unit cells on black.
    auto* grid = new v::GUIView(R(0, 152, kWidth, kHeight - 152), v::Color(0, 0, 0, 1));
    auto* rows = new v::GUILayoutRows();
    rows->SetPadding(2, 2, 2, 2);
    rows->SetSpacing(2, 2);
    grid->SetLayout(rows);
    gui->AddView(grid);
    grid->release();
    std::vector<MQArtNetSliderView*> cells;
    for (int ch = 1; ch <= 512; ++ch) {
        auto* cell = new MQArtNetSliderView(nullptr, ch, 48, 12, ch > 12);
        grid->AddView(cell);
        cell->release();
        cells.push_back(cell);
    }
    // Channel 24 gets the ramp's last value 255, which its label shows as 100%.
    MQApplyDMXToCells(cells, 0, packet);
    // One hundred three-channel packets build channel 3's history. The last one, k = 99, sets it
    // to 693 % 256 = 181, while channels 1 and 2 get 0 each time.
    for (int k = 0; k < 100; ++k) {
        unsigned char ramp[3] = {0, 0, static_cast<unsigned char>((k * 7) % 256)};
        v::ArtNetDMXPacket p(peer, now, 0, 0, 0, ramp, 3);
        MQApplyDMXToCells(cells, 0, p);
    }
    const auto picture = window.Picture("artnet_tab_grid.png", 2);
    EXPECT_GT(CountNear(picture, 0x78, 0xC7, 0x6A, 12), 20); // RECEIVE, SEND
    EXPECT_GT(CountNear(picture, 0xEE, 0x61, 0xC9, 12), 20); // opcode names
    EXPECT_GT(CountNear(picture, 0x41, 0x83, 0x52, 30), 500); // value bars
    EXPECT_EQ(log->GetText().find('\x1B'), std::string::npos);
    EXPECT_EQ(cells[23]->valueLabel->GetText(), "100%");
    EXPECT_EQ(cells[2]->valueLabel->GetText(), std::to_string((99 * 7) % 256));

    // The history of channel 3 in its pop-up below the cell.
    auto* info = new MQArtNetChannelInfoView();
    // The graph belongs to cell 3. It is lent to the pop-up here and taken out again before the
    // pop-up is released.
    info->AddView(cells[2]->historyGraph);
    const R f = cells[2]->GetFrame();
    // The anchor is the cell's frame grown by one unit on each side, converted from grid to window
    // coordinates.
    const v::GUIPoint o = grid->ConvertPointToWindow({f.x - 1, f.y - 1});
    gui->ShowPopup(info, cells[2], R(o.x, o.y, f.width + 2, f.height + 2), 1, false);
    const auto popup = window.Picture("artnet_channel_popup.png", 2);
    // With the history graph shown, the picture must hold more pixels near the value-bar green
    // than the grid picture alone had.
    EXPECT_GT(CountNear(popup, 0x41, 0x83, 0x52, 30), CountNear(picture, 0x41, 0x83, 0x52, 30));
    info->RemoveAllViews();
    info->release();
}

// In a process of its own, so the device registry of the other GL tests stays untouched.
TEST(ArtNetPicture, LogLinesAboveTheUniverseGridAndTheChannelPopup) {
    // Passes when the child exits with status 0 and its output holds gtest's OK line for the child
    // test.
    const gltest::ChildResult r = gltest::RunChild("ArtNetPictureChild.*");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[       OK ] ArtNetPictureChild.LogLinesAboveTheUniverseGridAndTheChannelPopup"),
              std::string::npos)
        << r.output;
}
