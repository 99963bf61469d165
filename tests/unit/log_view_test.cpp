#include "v/v_Event.h"
#include "v/v_GUILogView.h"
#include "v/v_LogText.h"
#include "v/v_Time.h"

#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// A monospaced font of 8-unit cells and 16-unit rows, so that wrapping is known in advance.
class CellMeasurer : public v::GUITextMeasurer {
public:
    static float Cells(const std::string& s) {
        float n = 0;
        for (unsigned char c : s)
            if ((c & 0xC0) != 0x80) n += 1;
        return n;
    }
    float MeasureText(int, const std::string& text, int) override { return 8.0f * Cells(text); }
    void FitText(int, const std::string& text, size_t& count, float& width, bool& cut, float maxWidth, int,
                 int) override {
        count = 0;
        width = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
            if (width + 8.0f > maxWidth) break;
            width += 8.0f;
            ++count;
        }
        cut = count < static_cast<size_t>(Cells(text));
    }
    size_t GetTextIndexAtX(int, const std::string& text, int, float x) override {
        const size_t n = static_cast<size_t>(x / 8.0f);
        const size_t total = static_cast<size_t>(Cells(text));
        return n < total ? n : total;
    }
    float GetFontLineHeight(int, int) override { return 16.0f; }
    float GetFontLineGap(int, int) override { return 0.0f; }
    float GetFontAscender(int, int) override { return 12.0f; }
    float GetFontDescender(int, int) override { return -4.0f; }
    bool IsFontMonospaced(int) override { return true; }
};

// A log view sized and measured like a small window, released at the end of the test.
struct Log {
    CellMeasurer measurer;
    v::GUILogView* view = new v::GUILogView();
    explicit Log(float width = 2000.0f) {
        view->SetMeasurer(&measurer);
        view->SetFrame(v::Rectangle<float>(0, 0, width, 200));
        view->OnLayout();
    }
    ~Log() { view->release(); }
    void Append(const std::string& text) { view->AppendLine(text, Poco::Timestamp()); }
    void Frame() { view->UpdateLayoutState(measurer); }
    std::string Text() const { return view->GetText(); }
};

std::string Lines(int first, int last) {
    std::string out;
    for (int i = first; i <= last; ++i) out += "line " + std::to_string(i) + "\n";
    return out;
}

struct LineCounter {
    int calls = 0;
    uint64_t lines = 0;
    std::vector<void*> senders;
    bool OnLine(void* sender, uint64_t* n) {
        ++calls;
        lines += *n;
        senders.push_back(sender);
        return false;
    }
};

} // namespace

TEST(GUILogView, AppendsOneLineEachAndKeepsTheLimit) {
    struct Case {
        size_t limit;
        int appends;
        std::string text;
        uint64_t lineCount;
    } cases[] = {
        {100, 1, Lines(1, 1), 1},      // the first line has no break before it
        {100, 100, Lines(1, 100), 100},
        {100, 101, Lines(2, 101), 100}, // the default limit drops line 1
        {3, 10, Lines(8, 10), 3},
        {1, 5, Lines(5, 5), 1},
        {0, 4, Lines(4, 4), 0},         // a limit of 0 keeps the newest line for the document
    };
    for (const Case& c : cases) {
        Log log;
        EXPECT_EQ(log.view->maxLines, 100u);
        if (c.limit != 100) log.view->SetMaxLines(c.limit);
        for (int i = 1; i <= c.appends; ++i) {
            log.Append("line " + std::to_string(i));
            if (i % 7 == 0) log.Frame(); // wrapping passes in between change nothing
        }
        log.Frame();
        EXPECT_EQ(log.Text(), c.text) << "limit " << c.limit << ", appends " << c.appends;
        EXPECT_EQ(log.view->lineCount, c.lineCount);
        // The caret stands at the end of the newest line.
        EXPECT_EQ(log.view->GetCaretIndex(), log.view->GetTotalLength() - 1);
    }
}

TEST(GUILogView, SetMaxLinesAndClear) {
    Log log;
    log.view->SetMaxLines(10);
    for (int i = 1; i <= 8; ++i) log.Append("line " + std::to_string(i));
    const double lastTime = log.view->lastLineTime;
    EXPECT_GT(lastTime, 0.0);

    log.view->SetMaxLines(10); // unchanged: nothing happens
    EXPECT_EQ(log.Text(), Lines(1, 8));
    log.view->SetMaxLines(20); // higher: every line stays
    EXPECT_EQ(log.Text(), Lines(1, 8));
    EXPECT_EQ(log.view->lineCount, 8u);
    log.view->SetMaxLines(3); // lower: the oldest go at once
    EXPECT_EQ(log.Text(), Lines(6, 8));
    EXPECT_EQ(log.view->lineCount, 3u);
    log.Frame();
    log.view->SetMaxLines(1);
    EXPECT_EQ(log.Text(), Lines(8, 8));

    log.view->Clear();
    EXPECT_EQ(log.view->lineCount, 0u);
    EXPECT_EQ(log.Text(), "\n");
    EXPECT_EQ(log.view->lastLineTime, lastTime);
    log.Append("after");
    EXPECT_EQ(log.Text(), "after\n");
}

TEST(GUILogView, TimestampPrefixOnlyOnLaterLines) {
    Log log;
    const Poco::Timestamp t = Poco::Timestamp::fromEpochTime(1700000000) + 45 * 1000;  // 45 ms past the second
    log.view->AppendLine("plain", t);
    log.view->showTimestamp = true;
    log.view->AppendLine("stamped", t);
    log.view->showTimestamp = false;
    log.view->AppendLine("plain again", t);

    const std::time_t secs = 1700000000;
    std::tm local{};
    localtime_r(&secs, &local);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%02d:%02d:%02d.045 | ", local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_EQ(std::string(expected).size(), 15u);
    EXPECT_EQ(v::GUILogView::FormatTimestamp(t), expected);
    EXPECT_EQ(log.Text(), "plain\n" + std::string(expected) + "stamped\nplain again\n");

    // Lines within one second, across seconds and back in time each get their own local time.
    Log many;
    many.view->showTimestamp = true;
    std::string text;
    for (int64_t offsetMs : {0, 1, 999, 1000, 1001, -1, 3600 * 1000 + 5, 0, 86400 * 1000 + 999}) {
        const Poco::Timestamp at = t + offsetMs * 1000;
        many.view->AppendLine("x", at);
        text += v::GUILogView::FormatTimestamp(at) + "x\n";
    }
    EXPECT_EQ(many.Text(), text);
}

TEST(GUILogView, TextIsStoredValidAndOneLinePerAppend) {
    Log log;
    log.Append("bad \xFF\xC3 end");
    log.Append("two\nlines\r\n");
    log.Append("\x1B" "cFF0000FF\x1B" "red");
    EXPECT_EQ(log.Text(), "bad \xEF\xBF\xBD\xEF\xBF\xBD end\n"
                          "two\\x0Alines\\x0D\\x0A\n"
                          "\\x1BcFF0000FF\\x1Bred\n");
    EXPECT_EQ(log.view->lineCount, 3u);
    // Escapes and the repair of invalid sequences agree: each invalid sequence gives one U+FFFD,
    // each control after it its escape.
    log.Append("\xE2\xC2\x85|\xE0\x82\x85|\xE2\x80\xAE");
    EXPECT_EQ(log.view->GetRows().back().text, "\xEF\xBF\xBD\\u0085|\xEF\xBF\xBD|\\u202E");
}

TEST(GUILogView, ThousandMessagesWithLineBreaksStayWithinTheLimit) {
    Log log(400.0f); // about 49 cells a row: these lines fit in one row each
    log.view->SetMaxLines(250);
    for (int i = 0; i < 1000; ++i) {
        log.Append("STRING(first\nsecond\nthird " + std::to_string(i) + ")");
        if (i % 50 == 0) log.Frame();
    }
    log.Frame();
    EXPECT_EQ(log.view->lineCount, 250u);
    const std::string text = log.Text();
    size_t breaks = 0;
    for (char c : text) breaks += c == '\n';
    EXPECT_EQ(breaks, 250u);
    EXPECT_EQ(log.view->GetRows().size(), 250u);
    EXPECT_EQ(text.substr(0, text.find('\n')), "STRING(first\\x0Asecond\\x0Athird 750)");

    // Wider than a row: each logical line wraps, and dropping a line drops all of its rows.
    log.view->SetWordWrap(true);
    log.view->SetFrame(v::Rectangle<float>(0, 0, 160, 200));
    log.view->OnLayout();
    for (int i = 0; i < 300; ++i) log.Append("RECEIVE    | ENDPOINT(1.2.3.4:5) ADDRESS(/x\n/y)");
    log.Frame();
    EXPECT_EQ(log.view->lineCount, 250u);
    uint64_t logicalLines = 0;
    for (const v::GUITextRow& row : log.view->GetRows()) logicalLines += row.continues ? 0 : 1;
    EXPECT_EQ(logicalLines, 250u);
    EXPECT_GT(log.view->GetRows().size(), 250u);
}

TEST(GUILogView, ReadOnlyAndFollowsTheNewestLine) {
    Log log(2000.0f);
    for (int i = 1; i <= 50; ++i) log.Append("line " + std::to_string(i));
    log.Frame();
    const std::string before = log.Text();

    v::Display::KeyEventData key{};
    EXPECT_TRUE(log.view->OnKeyDown(key));
    log.view->InsertText("typed");
    log.view->SetMarkedText("composed", 0, 8);
    log.view->Undo();
    log.view->Redo();
    EXPECT_EQ(log.Text(), before);
    EXPECT_FALSE(log.view->undoManager.enabled);

    // A selection is dropped by the next append; the caret goes back to the newest line.
    log.view->Select(0, 4);
    EXPECT_TRUE(log.view->HasSelection());
    log.view->SetCaretIndex(0, true);
    log.Frame();
    log.Append("newest");
    log.Frame();
    log.Frame(); // the new scroll position takes effect in the frame after the caret measurement
    EXPECT_FALSE(log.view->HasSelection());
    EXPECT_EQ(log.view->GetCaretPosition().row, 50u);
    // The caret row is scrolled into view: the last row ends at the bottom of the text rectangle.
    const float caretBottom = log.view->scrollOffsetY + log.view->caretY + log.view->rowHeight;
    EXPECT_LE(caretBottom, log.view->textRect.height);
    EXPECT_GT(caretBottom, log.view->textRect.height - log.view->rowHeight);
}

TEST(GUILogView, LineAppendedEventOncePerLineAtTheDrain) {
    Log log;
    v::EventQueue queue;
    LineCounter counter;
    log.view->lineAppendedEvent.SetEventQueue(&queue);
    log.view->lineAppendedEvent.AddHandler(
        v::EventHandler<LineCounter, uint64_t>(&counter, &LineCounter::OnLine));
    log.view->SetMaxLines(2);
    log.Append("a");
    log.Append("b\nc");
    log.Append("d");
    log.view->SetMaxLines(1);
    log.view->Clear();
    EXPECT_EQ(counter.calls, 0);
    queue.Dispatch();
    EXPECT_EQ(counter.calls, 3);
    EXPECT_EQ(counter.lines, 3u);
    EXPECT_EQ(counter.senders, std::vector<void*>(3, log.view));
    queue.Dispatch();
    EXPECT_EQ(counter.calls, 3);
}

TEST(GUILogView, QueuedEventOfADestroyedViewIsSkipped) {
    v::EventQueue queue;
    LineCounter counter;
    {
        Log log;
        log.view->lineAppendedEvent.SetEventQueue(&queue);
        log.view->lineAppendedEvent.AddHandler(
            v::EventHandler<LineCounter, uint64_t>(&counter, &LineCounter::OnLine));
        log.Append("a");
    }
    queue.Dispatch();
    EXPECT_EQ(counter.calls, 0);
}

// A batch of queued lines leaves what the same lines appended one by one leave: the text (rows
// and wrapping included), the line count, the announcements; in every case of the limit.
TEST(GUILogView, FlushedBatchEqualsAppendsOneByOne) {
    struct Case {
        uint64_t maxLines;
        int before;
        int batch;
        bool stamps;
        int width;
    };
    const Case cases[] = {
        {10, 0, 3, false, 2000}, {10, 4, 6, false, 2000}, {10, 8, 5, false, 2000}, {10, 3, 25, false, 2000},
        {1, 0, 4, false, 2000},  {1, 1, 1, false, 2000},  {5, 2, 4, true, 2000},   {4, 3, 3, false, 60},
        {3, 0, 0, false, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "max " << c.maxLines << ", " << c.before << " + " << c.batch);
        Log one(static_cast<float>(c.width)), batch(static_cast<float>(c.width));
        LineCounter oneCounter, batchCounter;
        one.view->lineAppendedEvent.AddHandler(v::EventHandler<LineCounter, uint64_t>(&oneCounter, &LineCounter::OnLine));
        batch.view->lineAppendedEvent.AddHandler(
            v::EventHandler<LineCounter, uint64_t>(&batchCounter, &LineCounter::OnLine));
        // One time for every line: the two logs must not differ by the moment of an append.
        const Poco::Timestamp time(Poco::Timestamp::TimeVal(1700000000123456LL));
        for (Log* log : {&one, &batch}) {
            log->view->SetMaxLines(c.maxLines);
            log->view->showTimestamp = c.stamps;
            for (int i = 0; i < c.before; ++i) log->view->AppendLine("old " + std::to_string(i) + " a wrapped row of text", time);
            log->Frame();
        }
        for (int i = 0; i < c.batch; ++i) {
            // Raw text goes through the escape; a finished line goes in as it is.
            const std::string raw = "new " + std::to_string(i) + "\x1b[1m\n";
            one.view->AppendLine(raw, time);
            if (i % 2)
                batch.view->QueueLine(raw, time, false);
            else
                batch.view->QueueLine(v::EscapeLogText(raw), time, true);
        }
        EXPECT_EQ(batch.view->GetQueuedLineCount(), static_cast<size_t>(c.batch));
        batch.view->FlushLines();
        EXPECT_EQ(batch.view->GetQueuedLineCount(), 0u);
        one.Frame();
        batch.Frame();
        EXPECT_EQ(batch.Text(), one.Text());
        EXPECT_EQ(batch.view->lineCount, one.view->lineCount);
        // The same lines announced, the batch in one notification.
        EXPECT_EQ(batchCounter.lines, oneCounter.lines);
        EXPECT_EQ(batchCounter.calls, c.before + (c.batch > 0 ? 1 : 0));
        ASSERT_EQ(batch.view->GetRows().size(), one.view->GetRows().size());
        for (size_t r = 0; r < one.view->GetRows().size(); ++r) {
            EXPECT_EQ(batch.view->GetRows()[r].text, one.view->GetRows()[r].text);
            EXPECT_EQ(batch.view->GetRows()[r].continues, one.view->GetRows()[r].continues);
        }
        EXPECT_EQ(batch.view->GetCaretPosition(), one.view->GetCaretPosition());
    }
}

}  // namespace MQ_TEST_FILE
