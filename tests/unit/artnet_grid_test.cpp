/*
 * Checks the DMX grid cells. ValueText turns a 0..1 fraction into plain or percent text. The Grid
 * fixture builds 512 cells and feeds packets through MQApplyDMXToCells with a selected universe.
 * Each test then reads the cells' labels, bar frames and history graphs to see which cells a
 * packet changed.
 */
#include "MQArtNetSliderView.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

const Poco::Net::SocketAddress kPeer("10.0.0.3", 6454);

// 512 cells of side 48, as the tab makes them.
class Grid : public ::testing::Test {
protected:
    Grid() {
        // Channel numbers run 1 to 512, so cells[i] shows channel i + 1 and has side 48.
        for (int ch = 1; ch <= 512; ++ch) cells.push_back(new MQArtNetSliderView(nullptr, ch, 48, 12, false));
    }
    ~Grid() override {
        for (auto* c : cells) c->release();
    }
    void Send(int universe, std::vector<unsigned char> data) {
        v::ArtNetDMXPacket p(kPeer, Poco::Timestamp(), 0, 0, universe, data.data(), data.size());
        // Every packet goes through MQApplyDMXToCells with `selected`, so only packets for
        // universe 3 may change the cells.
        MQApplyDMXToCells(cells, selected, p);
    }
    std::vector<float> History(int i) const {
        std::vector<float> h;
        // Returns the whole history graph, index 0 first and newest last, so two calls can be
        // compared before and after a packet.
        for (unsigned j = 0; j < MQArtNetSliderView::kHistory; ++j) h.push_back(cells[i]->historyGraph->GetValue(j));
        return h;
    }
    std::vector<MQArtNetSliderView*> cells;
    unsigned selected = 3;
};

} // namespace

TEST(ArtNetGridCell, ValueTexts) {
    struct Case {
        int byte;
        const char* plain;
        const char* percent;
    } cases[] = {{0, "0", "0%"},       {1, "1", "0%"},       {2, "2", "0%"},    {3, "3", "1%"},
                 {128, "128", "50%"},  {254, "254", "99%"},  {255, "255", "100%"}};
    for (const Case& c : cases) {
        EXPECT_EQ(MQArtNetSliderView::ValueText(c.byte / 255.0f, false), c.plain);
        EXPECT_EQ(MQArtNetSliderView::ValueText(c.byte / 255.0f, true), c.percent);
    }
    // Every byte reads back as itself.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(MQArtNetSliderView::ValueText(static_cast<float>(b) / 255.0f, false), std::to_string(b));
}

TEST_F(Grid, StartsAtZeroWithChannelNumbers) {
    EXPECT_EQ(cells[0]->channelLabel->GetText(), "1");
    EXPECT_EQ(cells[511]->channelLabel->GetText(), "512");
    EXPECT_EQ(cells[7]->valueLabel->GetText(), "0");
    EXPECT_EQ(cells[7]->valueBar->GetFrame().height, 0.0f);
    EXPECT_EQ(cells[0]->GetFrame().width, 48.0f);
}

TEST_F(Grid, PacketChangesOnlyItsChannelsOfTheSelectedUniverse) {
    // Sets channel 2 to 128 first, so the second packet's 10 lands after it in that cell's
    // history.
    Send(3, {255, 128});
    std::vector<unsigned char> data(24);
    for (int i = 0; i < 24; ++i) data[i] = static_cast<unsigned char>(10 * i);
    const auto before = History(30);
    Send(3, data);
    EXPECT_EQ(cells[0]->valueLabel->GetText(), "0");
    EXPECT_EQ(cells[23]->valueLabel->GetText(), "230");
    // Bar height is the cell side times the value: 48 * 230 / 255 is about 43.3.
    EXPECT_FLOAT_EQ(cells[23]->valueBar->GetFrame().height, 48.0f * 230 / 255);
    // Channel 2: 128 then 10, newest last.
    EXPECT_FLOAT_EQ(cells[1]->historyGraph->GetValue(98), 128 / 255.0f);
    EXPECT_FLOAT_EQ(cells[1]->historyGraph->GetValue(99), 10 / 255.0f);
    // The packet holds 24 bytes, so channel 25 and later keep their values, and their histories
    // get no new entry.
    EXPECT_EQ(cells[24]->valueLabel->GetText(), "0");
    EXPECT_EQ(History(30), before);

    // Universe 4 is not the selected one, so no cell changes even though all 512 bytes are sent.
    Send(4, std::vector<unsigned char>(512, 99));
    EXPECT_EQ(cells[23]->valueLabel->GetText(), "230");
    EXPECT_EQ(cells[100]->valueLabel->GetText(), "0");

    // More than 512 bytes: the first 512 are used.
    Send(3, std::vector<unsigned char>(600, 255));
    EXPECT_EQ(cells[511]->valueLabel->GetText(), "255");
    EXPECT_FLOAT_EQ(cells[511]->valueBar->GetFrame().height, 48.0f);

    // Switching to percent redraws the current value without a new packet; cellValue stays 1.0.
    for (auto* c : cells) c->SetShowPercent(true);
    EXPECT_EQ(cells[511]->valueLabel->GetText(), "100%");
    EXPECT_FLOAT_EQ(cells[511]->cellValue, 1.0f);

    // ResetValue zeroes the label and fills the 100-entry history with zeros, keeping percent
    // mode.
    for (auto* c : cells) c->ResetValue();
    EXPECT_EQ(cells[511]->valueLabel->GetText(), "0%");
    EXPECT_EQ(History(1), std::vector<float>(100, 0.0f));
}

}  // namespace MQ_TEST_FILE
