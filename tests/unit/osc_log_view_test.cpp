/*
 * Tests how the OSC log widget turns received and sent messages into text lines in its single
 * child log view. Each test builds a fresh widget through the Widget helper, drives it with
 * SetActive, SetEventFilter, addressFilter, LogMessage or the queue-and-flush calls, and then
 * reads the log view's text back split into lines. Expected lines come from the Received and Sent
 * helpers, which fix the line prefix and the peer endpoint shared by every test message. A widget
 * writes nothing until it is made active, so most tests call SetActive(true) first.
 */
#include "v/v_GUILogView.h"
#include "v/v_GUIOSCLogView.h"
#include "v/v_LogText.h"
#include "v/v_OSCLogLine.h"
#include "v/v_OSCMessage.h"
#include "v/v_SyntaxHighlighting.h"

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Every test message claims this peer, which is why the expected lines all carry the same ENDPOINT
// text.
const Poco::Net::SocketAddress kPeer("10.0.0.5", 53000);

// Any negative value, the default included, builds a message with no argument. A value of 0 or
// more adds one int32 argument. The 256-byte stack buffer bounds how long a test address can be.
std::unique_ptr<v::OSCReceivedMessage> Message(const char* address, int value = -1) {
    char buffer[256];
    osc::OutboundPacketStream p(buffer, sizeof buffer);
    p << osc::BeginMessage(address);
    if (value >= 0) p << value;
    p << osc::EndMessage;
    // The message is built from the finished packet bytes, so the log code sees the same parsed
    // form that a real datagram would give.
    return std::make_unique<v::OSCReceivedMessage>(p.Data(), p.Size(), kPeer);
}

struct Widget {
    v::GUIOSCLogView* w = new v::GUIOSCLogView(false);
    // The widget is released rather than deleted when the helper leaves scope.
    ~Widget() { w->release(); }
    v::GUIOSCLogView* operator->() const { return w; }
    // The message is a temporary that lives only for the LogMessage call.
    void Log(const char* address, bool received) { w->LogMessage(*Message(address), received); }
    // The lines written so far, without the trailing line break.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        // Example: the text "a\nb\n" splits into "a" and "b". The cursor steps 0, 2 and then 4,
        // and stops at the end of the text.
        const std::string text = w->logView->GetText();
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t nl = text.find('\n', pos);
            out.push_back(text.substr(pos, nl - pos));
            pos = nl + 1;
        }
        // A text that is just one line break counts as no lines, so an empty log compares equal to
        // an empty expectation.
        if (out.size() == 1 && out[0].empty()) out.clear();
        return out;
    }
};

// The padded direction word keeps RECEIVE and SEND lines the same width up to the bar.
std::string Received(const std::string& address) {
    return "RECEIVE    | ENDPOINT(10.0.0.5:53000) ADDRESS(" + address + ")";
}
std::string Sent(const std::string& address) {
    return "SEND       | ENDPOINT(10.0.0.5:53000) ADDRESS(" + address + ")";
}

// Records every value that activeEvent passes, so a test can check how many notifications were
// sent and in what order.
struct ActiveCounter {
    std::vector<bool> states;
    bool OnActive(void*, bool* on) {
        states.push_back(*on);
        return false;
    }
};

} // namespace

// A fresh widget starts inactive with no socket, and holds one read-only log view that uses the
// highlighter named "OSC".
TEST(GUIOSCLogView, BuildsItsLogViewWithTheOSCHighlighter) {
    Widget w;
    ASSERT_NE(w->logView, nullptr);
    EXPECT_EQ(w->GetChildren().size(), 1u);
    EXPECT_EQ(w->GetChildren()[0], w->logView);
    ASSERT_NE(w->logView->highlighter, nullptr);
    EXPECT_EQ(static_cast<v::SyntaxHighlighting*>(w->logView->highlighter)->name, "OSC");
    EXPECT_FALSE(w->logView->editable);
    EXPECT_EQ(w->eventFilter, 15u);
    EXPECT_FALSE(w->active);
    EXPECT_EQ(w->port, 8000);
    EXPECT_EQ(w->socket, nullptr);
}

// The steps run in order on a single widget, and each step's expected lines are appended to the
// ones before. So every step also checks that earlier lines stay in place and that filtered
// messages add nothing.
TEST(GUIOSCLogView, ActiveStateEventBitsAndAddressFilter) {
    struct Step {
        const char* what;
        std::function<void(Widget&)> act;
        std::vector<std::string> added;
    } steps[] = {
        {"inactive writes nothing", [](Widget& w) { w.Log("/a", true); w.Log("/a", false); }, {}},
        {"active writes both directions", [](Widget& w) { w->SetActive(true); w.Log("/a", true); w.Log("/b", false); },
         {Received("/a"), Sent("/b")}},
        {"receive bit off", [](Widget& w) { w->SetEventFilter(2, false); w.Log("/a", true); w.Log("/b", false); },
         {Sent("/b")}},
        {"send bit off too", [](Widget& w) { w->SetEventFilter(3, false); w.Log("/a", true); w.Log("/b", false); }, {}},
        {"bits back on, modulo 64", [](Widget& w) {
             // 66 modulo 64 is 2, so this call turns the receive bit back on. The next call
             // restores the send bit.
             w->SetEventFilter(66, true);
             w->SetEventFilter(3, true);
             w.Log("/a", true);
             w.Log("/b", false);
         },
         {Received("/a"), Sent("/b")}},
        {"address filter is a case-sensitive substring, both directions",
         [](Widget& w) {
             // Of the four addresses, only "/mixer/1" and "/main/mixer" contain "mixer" with that
             // exact case. "/Mixer/1" and "/mix" are dropped in both directions.
             w->addressFilter = "mixer";
             for (const char* a : {"/mixer/1", "/main/mixer", "/Mixer/1", "/mix"}) {
                 w.Log(a, true);
                 w.Log(a, false);
             }
         },
         {Received("/mixer/1"), Sent("/mixer/1"), Received("/main/mixer"), Sent("/main/mixer")}},
        {"empty filter writes every message", [](Widget& w) { w->addressFilter.clear(); w.Log("/Mixer/1", true); },
         {Received("/Mixer/1")}},
        {"inactive again", [](Widget& w) { w->SetActive(false); w.Log("/a", true); }, {}},
    };
    Widget w;
    std::vector<std::string> expected;
    for (const Step& s : steps) {
        s.act(w);
        expected.insert(expected.end(), s.added.begin(), s.added.end());
        EXPECT_EQ(w.Lines(), expected) << s.what;
    }
    // Clearing bits 2 and 3 and then setting 66 and 3 leaves the filter at its starting value.
    EXPECT_EQ(w->eventFilter, 15u);
}

// A message's line handed over by its sole owner gives the log what the copied line gives, under
// the same filters; a message without a written line is formatted as before.
TEST(GUIOSCLogView, HandedOverLinesEqualCopiedOnes) {
    // Each case runs a copy-queued widget and a handed-over widget side by side, under identical
    // setup.
    struct Case {
        const char* what;
        std::function<void(Widget&)> setUp;
        size_t lines;
    } cases[] = {
        {"no filter", [](Widget&) {}, 8},
        {"address filter", [](Widget& w) { w->addressFilter = "mixer"; }, 4},
        {"receive bit off", [](Widget& w) { w->SetEventFilter(2, false); }, 0},
        {"inactive", [](Widget& w) { w->SetActive(false); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Widget copied, handed;
        for (Widget* w : {&copied, &handed}) {
            (*w)->SetActive(true);
            c.setUp(*w);
        }
        int i = 0;
        // The third address carries control characters and a line break, so both paths must write
        // it the same way.
        for (const char* address : {"/mixer/1", "/main", "/a\x1b[1m\nb", "/mixer/2"}) {
            for (bool written : {true, false}) {
                // Two separate but equal messages are built, because the handed-over one is given
                // up to the widget. i runs from 0 to 7, so each message has its own int argument.
                auto forCopy = Message(address, i), forHand = Message(address, i);
                ++i;
                if (written) {
                    // As the receiving thread writes it.
                    std::string raw, line;
                    v::FormatOSCLogLine(raw, *forCopy, true);
                    v::AppendLogLineText(line, raw);
                    forCopy->SetLogLine(line);
                    forHand->SetLogLine(line);
                }
                // Queued lines only reach the log view once FlushLines is called below.
                copied->QueueMessage(*forCopy, true);
                handed->QueueOwnedMessage(*forHand);
            }
        }
        copied->FlushLines();
        handed->FlushLines();
        EXPECT_EQ(copied.Lines().size(), c.lines);
        EXPECT_EQ(handed.Lines(), copied.Lines());
        // lineCount is compared as well, so both paths must count lines the same way and not just
        // produce equal text.
        EXPECT_EQ(handed->logView->lineCount, copied->logView->lineCount);
    }
}

// The first SetActive(false) matches the initial state and so sends no notification, and neither
// does the repeated true. That leaves only the two real changes.
TEST(GUIOSCLogView, SetActiveNotifiesOnlyChanges) {
    Widget w;
    ActiveCounter counter;
    w->activeEvent.AddHandler(v::EventHandler<ActiveCounter, bool>(&counter, &ActiveCounter::OnActive));
    w->SetActive(false);
    w->SetActive(true);
    w->SetActive(true);
    w->SetActive(false);
    EXPECT_EQ(counter.states, std::vector<bool>({true, false}));
    // Without attached sockets no connection line is written.
    EXPECT_TRUE(w.Lines().empty());
}

// The message is built, then the test waits 30 ms before logging it. A received line stamped with
// the logging time would therefore differ from the message's own GetTime.
TEST(GUIOSCLogView, ReceivedLinesCarryTheReceiveTimeSentLinesTheCurrentTime) {
    Widget w;
    w->SetActive(true);
    w->SetShowTimestamp(true);
    EXPECT_TRUE(w->logView->showTimestamp);
    const auto message = Message("/t", 1);
    Poco::Thread::sleep(30);
    w->LogMessage(*message, true);
    // The sent line's stamp must fall between stamps taken just before and just after the send.
    // These are compared as strings, so the check depends on the formatted stamps sorting the same
    // way as the times they show.
    const std::string beforeSend = v::GUILogView::FormatTimestamp(Poco::Timestamp());
    w->LogMessage(*message, false);
    const std::string afterSend = v::GUILogView::FormatTimestamp(Poco::Timestamp());
    const std::vector<std::string> lines = w.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], v::GUILogView::FormatTimestamp(message->GetTime()) + Received("/t") + " INT32(1)");
    // The first line equals a formatted stamp followed by the Received text, so a stamp takes the
    // first 15 characters.
    const std::string sentStamp = lines[1].substr(0, 15);
    EXPECT_GE(sentStamp, beforeSend);
    EXPECT_LE(sentStamp, afterSend);
    EXPECT_EQ(lines[1].substr(15), Sent("/t") + " INT32(1)");
}

}  // namespace MQ_TEST_FILE
