// The MIDI log widget: exact lines of every message kind and its filters, alone and over the MIDI
// service with a fake device set.
#include "log_lines.h"
#include "midi_fake.h"

#include "v/native/v_MIDI_JUCE.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIMIDILogView.h"
#include "v/v_MIDIMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Lines = std::vector<std::string>;

// Narrows each int to one byte, so a value above 255 would wrap, e.g. 0x190 would become 0x90.
v::MIDIMessage Bytes(std::initializer_list<int> bytes) {
    std::vector<uint8_t> b;
    for (int x : bytes) b.push_back(static_cast<uint8_t>(x));
    return v::MIDIMessage(b.data(), b.size());
}

// Declaring w before reader makes w exist when reader is built from w->logView, because members
// are initialised in declaration order.
struct Widget {
    // The flag goes straight to the widget: the fixture passes true and runs over the MIDI
    // service, while the standalone tests pass false and call LogMessage themselves.
    explicit Widget(bool service) : w(new v::GUIMIDILogView(service)), reader(w->logView) {}
    ~Widget() { w->release(); }
    // Lets tests call widget members as w->X while w.reader stays reachable on the wrapper.
    v::GUIMIDILogView* operator->() const { return w; }
    v::GUIMIDILogView* w;
    mqtest::LogReader reader;
};

// The prefix every received-message line shares for port "Keys"; e.g. R("TYPE(CLOCK)") gives
// "RECEIVE    | ENDPOINT(Keys) TYPE(CLOCK)".
std::string R(const std::string& groups) { return "RECEIVE    | ENDPOINT(Keys) " + groups; }

} // namespace

TEST(MIDILogLines, EveryMessageKindInItsExactText) {
    struct Case {
        v::MIDIMessage message;
        bool hex, names;
        int middleC;
        std::string line;
    };
    // Worked values: 0x8F gives CHANNEL(16) from low nibble 15 plus one; pitch bend 0,64 gives
    // 64*128 = 8192 = 0x2000 and 0x7F,0x7F gives 127 + 127*128 = 16383; song position 0x00,0x01
    // gives 128 = 0x80; note 61 with middleC 3 is C#3 where middleC 4 would make it C#4; SysEx
    // data is always bare hex.
    const Case cases[] = {
        {Bytes({0x90, 60, 100}), false, false, 4, R("TYPE(NOTE_ON) CHANNEL(1) DATA1(60) DATA2(100)")},
        {Bytes({0x90, 60, 100}), true, true, 4, R("TYPE(NOTE_ON) CHANNEL(1) DATA1(C4) DATA2(0x64)")},
        {Bytes({0x8F, 0, 0}), false, true, 4, R("TYPE(NOTE_OFF) CHANNEL(16) DATA1(C-1) DATA2(0)")},
        {Bytes({0x80, 127, 64}), false, true, 4, R("TYPE(NOTE_OFF) CHANNEL(1) DATA1(G9) DATA2(64)")},
        {Bytes({0x80, 0, 0}), false, true, 3, R("TYPE(NOTE_OFF) CHANNEL(1) DATA1(C-2) DATA2(0)")},
        {Bytes({0x91, 61, 1}), false, true, 3, R("TYPE(NOTE_ON) CHANNEL(2) DATA1(C#3) DATA2(1)")},
        {Bytes({0xA2, 10, 127}), true, true, 4, R("TYPE(POLYPRESSURE) CHANNEL(3) DATA1(0x0A) DATA2(0x7F)")},
        {Bytes({0xB0, 7, 90}), false, true, 4, R("TYPE(CONTROLCHANGE) CHANNEL(1) DATA1(7) DATA2(90)")},
        {Bytes({0xC4, 5}), false, false, 4, R("TYPE(PROGRAMCHANGE) CHANNEL(5) DATA(5)")},
        {Bytes({0xC4, 5}), true, false, 4, R("TYPE(PROGRAMCHANGE) CHANNEL(5) DATA(0x05)")},
        {Bytes({0xD0, 33}), false, false, 4, R("TYPE(CHANNELPRESSURE) CHANNEL(1) DATA(33)")},
        {Bytes({0xE0, 0, 64}), false, false, 4, R("TYPE(PITCHBEND) CHANNEL(1) DATA(8192)")},
        {Bytes({0xE0, 0, 64}), true, false, 4, R("TYPE(PITCHBEND) CHANNEL(1) DATA(0x2000)")},
        {Bytes({0xE0, 0x7F, 0x7F}), false, false, 4, R("TYPE(PITCHBEND) CHANNEL(1) DATA(16383)")},
        {Bytes({0xF0, 0xF7}), true, false, 4, R("TYPE(SYSTEMEXCLUSIVE) DATA(F0F7)")},
        {Bytes({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}), false, false, 4,
         R("TYPE(SYSTEMEXCLUSIVE) DATA(F07E7F0601F7)")},
        {Bytes({0xF1, 0x23}), false, false, 4, R("TYPE(QUARTERFRAME) DATA(35)")},
        {Bytes({0xF2, 0x00, 0x01}), true, false, 4, R("TYPE(SONGPOSITION) DATA(0x80)")},
        {Bytes({0xF3, 9}), false, false, 4, R("TYPE(SONGSELECT) DATA(9)")},
        {Bytes({0xF6}), false, false, 4, R("TYPE(TUNEREQUEST)")},
        {Bytes({0xF8}), false, false, 4, R("TYPE(CLOCK)")},
        {Bytes({0xFA}), false, false, 4, R("TYPE(START)")},
        {Bytes({0xFB}), false, false, 4, R("TYPE(CONTINUE)")},
        {Bytes({0xFC}), false, false, 4, R("TYPE(STOP)")},
        {Bytes({0xFE}), false, false, 4, R("TYPE(ACTIVESENSING)")},
        {Bytes({0xFF}), false, false, 4, R("TYPE(SYSTEMRESET)")},
        {v::MIDIMessage(0, 249, 1, 2), false, false, 4, R("TYPE(UNKNOWN)")},
    };
    // Nothing is written until the widget is active, so it is switched on once before the cases.
    Widget w(false);
    w->SetActive(true);
    for (const Case& c : cases) {
        // All three options persist in the widget between messages, so every case sets each of
        // them.
        w->hexData = c.hex;
        w->noteNames = c.names;
        w->middleC = c.middleC;
        w->LogMessage("Keys", c.message);
        // Take hands back and clears the lines read so far, so each check sees only the line of
        // its own case.
        EXPECT_EQ(w.reader.Take(), Lines{c.line}) << c.line;
    }
}

TEST(MIDILogLines, FiltersAndOutsideNames) {
    Widget w(false);
    // Inactive: nothing.
    w->LogMessage("Keys", Bytes({0xF8}));
    // An inactive widget drops the message: no line at all, not even a later one once activated.
    EXPECT_EQ(w.reader.Take(), Lines{});
    w->SetActive(true);

    // The message filter is keyed here by status byte; 300 lies outside any byte and changes
    // nothing, so START still shows.
    w->SetMessageFilter(0xF8, false);
    w->SetMessageFilter(300, false);  // ignored
    w->LogMessage("Keys", Bytes({0xF8}));
    w->LogMessage("Keys", Bytes({0xFA}));
    EXPECT_EQ(w.reader.Take(), Lines{R("TYPE(START)")});
    w->SetMessageFilter(0xF8, true);

    // Channel bits hold back channel messages only; system common never.
    w->SetChannelFilter(0, false);
    // Only 16 channel bits exist (0 to 15), so 16 is out of range and leaves the mask alone.
    w->SetChannelFilter(16, false);  // ignored
    // Channel bit 0 holds back 0x90 but not 0x9F (channel bit 15); F1, F2 and F3 carry no channel
    // and pass.
    w->LogMessage("Keys", Bytes({0x90, 1, 1}));
    w->LogMessage("Keys", Bytes({0x9F, 1, 1}));
    w->LogMessage("Keys", Bytes({0xF1, 1}));
    w->LogMessage("Keys", Bytes({0xF2, 1, 0}));
    w->LogMessage("Keys", Bytes({0xF3, 1}));
    w->LogMessage("Keys", Bytes({0xF8}));
    EXPECT_EQ(w.reader.Take(), (Lines{R("TYPE(NOTE_ON) CHANNEL(16) DATA1(1) DATA2(1)"), R("TYPE(QUARTERFRAME) DATA(1)"),
                                      R("TYPE(SONGPOSITION) DATA(1)"), R("TYPE(SONGSELECT) DATA(1)"), R("TYPE(CLOCK)")}));
    // Only bit 0 was cleared from the full 0xFFFF mask, which shows the call with 16 altered
    // nothing.
    EXPECT_EQ(w->channelFilter, 0xFFFEu);

    // A port name from a device: control characters become visible escapes in one line.
    w->LogMessage("Evil\x1B" "cFF0000FF\nNEXT\x7F", Bytes({0xFC}));
    // ESC, newline and DEL in the port name become \x1B, \x0A and \x7F, so the whole line stays
    // one row.
    EXPECT_EQ(w.reader.Take(), Lines{"RECEIVE    | ENDPOINT(Evil\\x1BcFF0000FF\\x0ANEXT\\x7F) TYPE(STOP)"});
}

// ---------------------------------------------------------------------------------------------
// Over the MIDI service with a fake device set.

class MIDILogService : public testing::Test {
protected:
    // Ports are plugged before the service is built so it finds them, and the dispatch runs before
    // the widget exists.
    void SetUp() override {
        v::MIDI::settings.clear();
        fake.PlugInput("Keys", "hw:1");
        fake.PlugOutput("Synth", "hw:9");
        midi = std::make_unique<v::PdrMIDI>(fake.MakeLayer(), &queue, false);
        v::MIDI::SetInstance(midi.get());
        queue.Dispatch();
        widget = std::make_unique<Widget>(true);
        widget->w->activeEvent.AddHandler(v::EventHandler<MIDILogService, bool>(this, &MIDILogService::OnActive));
    }
    // Torn down in reverse: the widget goes first, and the instance is cleared before the service
    // it points to is destroyed.
    void TearDown() override {
        widget.reset();
        v::MIDI::SetInstance(nullptr);
        midi.reset();
        v::MIDI::settings.clear();
    }
    // Records each activeEvent value; returning false leaves other handlers free to run.
    bool OnActive(void*, bool* on) {
        states.push_back(*on);
        return false;
    }
    // Received bytes reach the log through the event queue, so the queue is dispatched before the
    // lines are taken.
    Lines Drain() {
        queue.Dispatch();
        return widget->reader.Take();
    }
    // An ASSERT failure here only returns from this helper; the calling test then goes on.
    void Play(const std::string& id, std::initializer_list<int> bytes) {
        std::vector<uint8_t> b;
        for (int x : bytes) b.push_back(static_cast<uint8_t>(x));
        ASSERT_TRUE(fake.Receive(id, b));
    }

    // Parameter select (MSB, LSB), then data entry MSB and LSB on one channel. The service
    // reports the parameter at the data-entry MSB, as a 7-bit value.
    void Parameter(bool nrpn, int channel, int number, int msb, int lsb) {
        // channel is zero-based, so 1 gives status 0xB1, logged as CHANNEL(2); number 133 splits
        // into 7-bit halves 1 and 5, sent on 99/98 for NRPN or 101/100 for RPN.
        const int cc = 0xB0 | channel;
        Play("hw:1", {cc, nrpn ? 99 : 101, number >> 7});
        Play("hw:1", {cc, nrpn ? 98 : 100, number & 127});
        Play("hw:1", {cc, 6, msb});
        Play("hw:1", {cc, 38, lsb});
    }

    mqtest::FakeMIDI fake;
    v::EventQueue queue;
    std::unique_ptr<v::PdrMIDI> midi;
    std::unique_ptr<Widget> widget;
    std::vector<bool> states;
};

TEST_F(MIDILogService, PortsMessagesAndParameterNumbers) {
    v::GUIMIDILogView* w = widget->w;
    Play("hw:1", {0x90, 60, 100});
    // Not yet active, so the widget is not subscribed and the note leaves no line.
    EXPECT_EQ(Drain(), Lines{});  // inactive: not subscribed

    w->SetActive(true);
    // A second activation with no change raises no second activeEvent and writes no second connect
    // line.
    w->SetActive(true);
    EXPECT_EQ(states, std::vector<bool>{true});
    // The connect line is written during SetActive itself, so it is read without dispatching.
    EXPECT_EQ(widget->reader.Take(), Lines{"CONNECT    | ENDPOINT(Keys)"});
    // Activation turns on parameter tracking for the input, which yields the RPN and NRPN lines
    // below.
    EXPECT_TRUE(midi->FindInput("Keys")->rpnEnabled.load());

    // Two notes, then an RPN (pitch-bend range) and an NRPN, one message per device callback.
    Play("hw:1", {0x90, 60, 100});
    Play("hw:1", {0x90, 62, 0});
    Parameter(false, 1, 0, 2, 0);
    Parameter(true, 1, 133, 3, 0);
    const Lines lines = Drain();
    const Lines expected = {
        R("TYPE(NOTE_ON) CHANNEL(1) DATA1(60) DATA2(100)"),
        R("TYPE(NOTE_ON) CHANNEL(1) DATA1(62) DATA2(0)"),
        R("TYPE(CONTROLCHANGE) CHANNEL(2) DATA1(101) DATA2(0)"),
        R("TYPE(CONTROLCHANGE) CHANNEL(2) DATA1(100) DATA2(0)"),
        R("TYPE(CONTROLCHANGE) CHANNEL(2) DATA1(6) DATA2(2)"),
        R("TYPE(CONTROLCHANGE) CHANNEL(2) DATA1(38) DATA2(0)"),
        R("TYPE(CONTROLCHANGE) CHANNEL(2) DATA1(99) DATA2(1)"),
        R("TYPE(CONTROLCHANGE) CHANNEL(2) DATA1(98) DATA2(5)"),
        R("TYPE(CONTROLCHANGE) CHANNEL(2) DATA1(6) DATA2(3)"),
        R("TYPE(CONTROLCHANGE) CHANNEL(2) DATA1(38) DATA2(0)"),
    };
    Lines messages, rpns;
    // "RPN)" matches both TYPE(RPN) and TYPE(NRPN); splitting them out checks the controller lines
    // in order without fixing where the parameter lines fall among them.
    for (const std::string& l : lines) (l.find("RPN)") != std::string::npos ? rpns : messages).push_back(l);
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(rpns, (Lines{R("TYPE(RPN) CHANNEL(2) PARAMETER(0) VALUE(2) "),
                           R("TYPE(NRPN) CHANNEL(2) PARAMETER(133) VALUE(3) ")}));

    // RPN lines go with their filter; control-change lines stay. The receive bit stops both.
    w->SetRPNFilter(false);
    // 176 is 0xB0, the control-change status; with it and the RPN filter off, only the NRPN line
    // is expected.
    w->SetMessageFilter(176, false);
    Parameter(false, 1, 0, 2, 0);
    Parameter(true, 1, 133, 4, 0);
    EXPECT_EQ(Drain(), Lines{R("TYPE(NRPN) CHANNEL(2) PARAMETER(133) VALUE(4) ")});
    // Bit 1 is the channel of these 0xB1 messages, so the NRPN line is held back as well.
    w->SetChannelFilter(1, false);
    Parameter(true, 1, 133, 0, 5);
    EXPECT_EQ(Drain(), Lines{});
    w->SetChannelFilter(1, true);
    // With event bit 2 off, neither the clock nor the NRPN arrives.
    w->SetEventFilter(2, false);
    Play("hw:1", {0xF8});
    Parameter(true, 1, 133, 0, 6);
    EXPECT_EQ(Drain(), Lines{});
    w->SetEventFilter(2, true);

    // A port with control characters in its name comes and goes; the output never shows.
    fake.PlugInput("Pad\x1B" "c\nX", "hw:2");
    fake.PlugOutput("Out", "hw:8");
    // The rescan finds the new ports; the output "Out" adds no line.
    midi->RefreshDevices();
    EXPECT_EQ(Drain(), Lines{"CONNECT    | ENDPOINT(Pad\\x1Bc\\x0AX)"});
    Play("hw:2", {0xFA});
    EXPECT_EQ(Drain(), Lines{"RECEIVE    | ENDPOINT(Pad\\x1Bc\\x0AX) TYPE(START)"});
    fake.UnplugInput("hw:2");
    fake.UnplugOutput("hw:8");
    midi->RefreshDevices();
    // The disconnect line keeps the escaped name of the removed port.
    EXPECT_EQ(Drain(), Lines{"DISCONNECT | ENDPOINT(Pad\\x1Bc\\x0AX)"});

    // Off: disconnect lines, no more messages.
    w->SetActive(false);
    // Deactivating raises activeEvent with false and writes the disconnect line at once.
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_EQ(widget->reader.Take(), Lines{"DISCONNECT | ENDPOINT(Keys)"});
    Play("hw:1", {0xF8});
    EXPECT_EQ(Drain(), Lines{});
}

// Event bits 0 and 1 only silence connect and disconnect lines; the widget still subscribes, so
// STOP is logged.
TEST_F(MIDILogService, ConnectBitClearStillSubscribes) {
    v::GUIMIDILogView* w = widget->w;
    w->SetEventFilter(0, false);
    w->SetEventFilter(1, false);
    w->SetActive(true);
    EXPECT_EQ(widget->reader.Take(), Lines{});
    Play("hw:1", {0xFC});
    EXPECT_EQ(Drain(), Lines{R("TYPE(STOP)")});
    w->SetActive(false);
    EXPECT_EQ(widget->reader.Take(), Lines{});
}

// A message queued before its port is removed still reaches the log with the port's name.
TEST_F(MIDILogService, MessageQueuedBeforeRemovalIsLogged) {
    widget->w->SetActive(true);
    widget->reader.Take();
    Play("hw:1", {0xF8});
    fake.UnplugInput("hw:1");
    midi->RefreshDevices();
    // The clock was queued before the port went, so it is still logged under the port's name,
    // ahead of the disconnect.
    EXPECT_EQ(Drain(), (Lines{R("TYPE(CLOCK)"), "DISCONNECT | ENDPOINT(Keys)"}));
}

// Enabled before the service's first added events were dispatched: one connect line per port.
TEST(MIDILogStartUp, AddedEventStillQueuedGivesNoSecondConnectLine) {
    v::MIDI::settings.clear();
    mqtest::FakeMIDI fake;
    fake.PlugInput("Keys", "hw:1");
    v::EventQueue queue;
    v::PdrMIDI midi(fake.MakeLayer(), &queue, false);
    v::MIDI::SetInstance(&midi);
    {
        Widget w(true);
        // Activated before the first dispatch, while the service's added event for Keys is still
        // queued; only one connect line may result.
        w->SetActive(true);
        queue.Dispatch();
        EXPECT_EQ(w.reader.Take(), Lines{"CONNECT    | ENDPOINT(Keys)"});
        ASSERT_TRUE(fake.Receive("hw:1", {0xFC}));
        queue.Dispatch();
        EXPECT_EQ(w.reader.Take(), Lines{R("TYPE(STOP)")});
        // Unplug and replug before any dispatch: one disconnect and one connect line, in that
        // order.
        fake.UnplugInput("hw:1");
        midi.RefreshDevices();
        fake.PlugInput("Keys", "hw:1");
        midi.RefreshDevices();
        queue.Dispatch();
        EXPECT_EQ(w.reader.Take(), (Lines{"DISCONNECT | ENDPOINT(Keys)", "CONNECT    | ENDPOINT(Keys)"}));
    }
    // The widget was released when its block ended; the instance is cleared before midi goes out
    // of scope.
    v::MIDI::SetInstance(nullptr);
}

}  // namespace MQ_TEST_FILE
