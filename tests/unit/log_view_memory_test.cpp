// What a busy log view holds: never more than its limit's lines, drawn or not, and text buffers a
// small multiple of the text they keep, however long the lines that went before.

#include "text_area_fakes.h"

#include "v/v_GUILogView.h"
#include "v/v_LogText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace MQ_TEST_FILE {

namespace {

// Bytes of text and of buffers over all rows.
struct Held {
    size_t bytes = 0, capacity = 0;
};

Held HeldBy(const v::GUITextArea* a) {
    Held h;
    for (const auto& row : a->GetRows()) {
        h.bytes += row.text.size();
        h.capacity += row.text.capacity();
    }
    return h;
}

// A line of n bytes with control characters, invalid UTF-8 and escapes in it.
std::string Hostile(std::mt19937& random, size_t n) {
    std::string t(n, ' ');
    for (auto& c : t) c = static_cast<char>(1 + random() % 255);
    return t;
}

} // namespace

TEST(GUILogViewMemory, KeepsOnlyTheLimitAndBuffersFitTheText) {
    struct Case {
        const char* name;
        size_t limit;
        // Draw every this many appends, 0 never (a hidden tab).
        int drawEvery;
        int width;
        // Lines queued and flushed this many at a time (the batch path of a drain), 0 appended one
        // by one.
        int batch;
    } cases[] = {
        {"hidden", 250, 0, 300, 0},
        {"hidden, limit 1", 1, 0, 300, 0},
        {"shown", 250, 50, 300, 0},
        {"shown, unwrapped", 250, 50, 100000, 0},
        {"drawn once, then hidden", 250, -1, 300, 0},
        {"hidden, batches", 250, 0, 300, 37},
        {"hidden, batches over the limit", 250, 0, 300, 400},
        {"hidden, batches, limit 1", 1, 0, 300, 5},
        {"shown, batches", 250, 50, 300, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tafakes::FakeMeasurer measurer;
        v::GUILogView* log = new v::GUILogView();
        log->SetMeasurer(&measurer);
        log->SetFrame(v::Rectangle<float>(0, 0, static_cast<float>(c.width), 200));
        log->OnLayout();
        log->SetMaxLines(c.limit);
        std::mt19937 random(43);
        auto feed = [&](int lines, size_t longest) {
            for (int i = 0; i < lines; ++i) {
                const std::string line = Hostile(random, 1 + random() % longest);
                if (c.batch == 0) {
                    log->AppendLine(line, Poco::Timestamp());
                } else {
                    // Escaped lines as a delivery thread writes them, raw ones as the other tabs queue them.
                    if (i % 2) {
                        std::string escaped;
                        v::AppendLogLineText(escaped, line);
                        log->QueueLine(escaped, Poco::Timestamp(), true);
                    } else {
                        log->QueueLine(line, Poco::Timestamp(), false);
                    }
                    if ((i + 1) % c.batch == 0 || i + 1 == lines) log->FlushLines();
                }
                if (c.drawEvery > 0 && i % c.drawEvery == 0) log->UpdateLayoutState(measurer);
                if (c.drawEvery < 0 && i == 0) log->UpdateLayoutState(measurer);
            }
        };
        // Long lines first (a blob's line), then more short ones than the limit.
        feed(static_cast<int>(c.limit) + 50, 16000);
        feed(static_cast<int>(c.limit) * 3 + 100, 200);

        EXPECT_EQ(log->lineCount, c.limit);
        const std::string text = log->GetText();
        EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), c.limit);
        if (c.drawEvery <= 0) {
            EXPECT_EQ(log->GetRows().size(), c.limit);
        }
        const Held h = HeldBy(log);
        EXPECT_LE(h.capacity, 3 * h.bytes + 512 * log->GetRows().size())
            << h.capacity << " bytes of buffers for " << h.bytes << " bytes of text";
        // Every short line escapes to at most 4 bytes a byte: far below one long line.
        EXPECT_LT(h.bytes, c.limit * 200 * 4 + 1);
        log->release();
    }
}

// Widths measured for words of received text are remembered only up to a fixed number of words.
TEST(GUILogViewMemory, WidthCacheOfDistinctWordsStaysBounded) {
    tafakes::FakeMeasurer measurer;
    v::GUILogView* log = new v::GUILogView();
    log->SetMeasurer(&measurer);
    log->SetFrame(v::Rectangle<float>(0, 0, 300, 200));
    log->OnLayout();
    log->SetMaxLines(50);
    size_t most = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        for (int w = 0; w < 8; ++w) line += "w" + std::to_string(i * 8 + w) + " ";
        log->AppendLine(line, Poco::Timestamp());
        log->UpdateLayoutState(measurer);
        most = std::max(most, log->GetPieceCacheSize());
    }
    EXPECT_GT(most, 1000u); // the words were measured through the cache
    EXPECT_LE(most, 4096u);
    log->release();
}

}  // namespace MQ_TEST_FILE
