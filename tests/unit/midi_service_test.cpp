/*
 * Exercises v::PdrMIDI on the layer of mqtest::FakeMIDI, which lets each test plug, unplug, fail
 * and feed ports by identifier. The service raises its events into a v::EventQueue, and they are
 * delivered only when the fixture's Drain dispatches that queue. A MIDIRecorder then writes each
 * delivered event as a text line. The "deviceSetup" setting, read when the service is constructed,
 * names the disabled ports. The tests check how it is parsed, applied on each RefreshDevices and
 * written back by GetDeviceSetupXML, and they also cover messages from another thread, RPN/NRPN
 * assembly, Send filtering and endpoint lifetime.
 */
#include "capture_channel.h"
#include "midi_fake.h"

#include "v/native/v_MIDI_JUCE.h"
#include "v/v_Log.h"
#include "v/v_MIDIDeviceSetup.h"

#include <gtest/gtest.h>

#include <Poco/Thread.h>

#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Lines = std::vector<std::string>;

class MIDIServiceTest : public testing::Test {
protected:
    // The settings map is static and shared, so it is cleared before and after each test to keep
    // one test's set-up out of the next.
    void SetUp() override { v::MIDI::settings.clear(); }
    void TearDown() override {
        // The recorder was built from *midi, so it is released before the service.
        recorder.reset();
        midi.reset();
        v::MIDI::settings.clear();
    }

    // The setting is written before construction because the constructor reads it and runs the
    // first refresh.
    v::PdrMIDI& Start(const std::string& setup = std::string()) {
        if (!setup.empty()) v::MIDI::settings["deviceSetup"] = setup;
        midi = std::make_unique<v::PdrMIDI>(fake.MakeLayer(), &queue, false);
        recorder = std::make_unique<mqtest::MIDIRecorder>(*midi);
        return *midi;
    }

    // Drains the queue like the frame loop and returns what the handlers saw.
    Lines Drain() {
        queue.Dispatch();
        Lines out;
        // Swapping leaves the recorder's log empty, so each Drain returns only the lines since the
        // previous one.
        out.swap(recorder->log);
        return out;
    }

    // Checks the header and footer and returns the text between them, so cases compare only the
    // port lines.
    static std::string Body(const std::string& xml) {
        const std::string header = v::kMIDIDeviceSetupHeader;
        const std::string footer = v::kMIDIDeviceSetupFooter;
        EXPECT_EQ(xml.compare(0, header.size(), header), 0) << xml;
        EXPECT_GE(xml.size(), header.size() + footer.size());
        EXPECT_EQ(xml.substr(xml.size() - footer.size()), footer);
        return xml.substr(header.size(), xml.size() - header.size() - footer.size());
    }

    mqtest::FakeMIDI fake;
    v::EventQueue queue;
    std::unique_ptr<v::PdrMIDI> midi;
    std::unique_ptr<mqtest::MIDIRecorder> recorder;
};

// A port line as GetDeviceSetupXML writes it: two tabs, active="0", and the name in a CDATA
// section.
std::string InputLine(const std::string& name) { return "\t\t<input active=\"0\"><![CDATA[" + name + "]]></input>\n"; }
std::string OutputLine(const std::string& name) { return "\t\t<output active=\"0\"><![CDATA[" + name + "]]></output>\n"; }
std::string SetupText(const std::string& body) {
    return std::string(v::kMIDIDeviceSetupHeader) + body + v::kMIDIDeviceSetupFooter;
}

TEST_F(MIDIServiceTest, DeviceSetupIsReadIntoTheDisabledLists) {
    struct Case {
        std::string text;
        std::string body;  // what GetDeviceSetupXML writes back with no ports present
    };
    // A name repeated straight after itself is written once, while a later repeat is kept. An
    // empty name is dropped altogether.
    const Case cases[] = {
        {"", ""},
        {SetupText(InputLine("A") + InputLine("A") + InputLine("B")), InputLine("A") + InputLine("B")},
        {SetupText(InputLine("A") + InputLine("B") + InputLine("A")), InputLine("A") + InputLine("B") + InputLine("A")},
        {SetupText(InputLine("") + OutputLine("O")), OutputLine("O")},
        // Outputs written before inputs come back inputs first; the attribute and the root's
        // name do not matter, nested elements do not count.
        {"<X><output active=\"1\">O</output><input>I</input><g><input>N</input></g></X>", InputLine("I") + OutputLine("O")},
    };
    for (const Case& c : cases) {
        v::MIDI::settings.clear();
        if (!c.text.empty()) v::MIDI::settings["deviceSetup"] = c.text;
        v::PdrMIDI service(fake.MakeLayer(), &queue, false);
        EXPECT_EQ(Body(service.GetDeviceSetupXML()), c.body) << c.text;
    }
    v::MIDI::settings.clear();
    // With no setting at all, the output is only the header and footer.
    EXPECT_EQ(v::PdrMIDI(fake.MakeLayer(), &queue, false).GetDeviceSetupXML(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<DEVICESETUP>\n</DEVICESETUP>");
}

TEST_F(MIDIServiceTest, MalformedDeviceSetupIsLoggedAndEveryPortStartsEnabled) {
    for (const std::string& text : {std::string("<DEVICESETUP><input>A</input>"), std::string("<<<"),
                                   std::string("<a><input><![CDATA[a]]>b]]></input></a>"), std::string("\x01\xff", 2)}) {
        mqtest::ScopedCapture capture(v::GetFrameworkLogger(), 7);
        v::MIDI::settings["deviceSetup"] = text;
        // A is plugged and unplugged within each pass, so every pass starts from the same single
        // port.
        fake.PlugInput("A", "a");
        v::PdrMIDI service(fake.MakeLayer(), &queue, false);
        // Each text must leave exactly one warning with the fixed prefix, and the plugged port
        // must still be found and enabled.
        ASSERT_EQ(capture->Lines().size(), 1u) << text;
        EXPECT_EQ(capture->Lines()[0].rfind("MIDI: Failed to parse deviceSetup XML: '", 0), 0u) << capture->Lines()[0];
        EXPECT_EQ(capture->Priorities()[0], Poco::Message::PRIO_WARNING);
        ASSERT_NE(service.FindInput("A"), nullptr);
        EXPECT_TRUE(service.FindInput("A")->enabled.load());
        fake.UnplugInput("a");
    }
}

TEST_F(MIDIServiceTest, PortsComeAndGoAgainstTheDeviceSetup) {
    fake.PlugInput("Keys", "hw:1");
    fake.PlugInput("Pads", "hw:2");
    fake.PlugOutput("Synth", "hw:3");
    v::PdrMIDI& m = Start(SetupText(InputLine("Pads") + InputLine("Gone") + OutputLine("Synth")));

    // The first refresh ran in the constructor: disabled ports exist but stay closed.
    // Each event delivers all its values in one go, in the order it was first queued.
    EXPECT_EQ(Drain(), (Lines{"added in Keys", "added in Pads", "added out Synth", "changed in Keys on"}));
    v::MIDIEndpoint* keys = m.FindInput("Keys");
    v::MIDIEndpoint* pads = m.FindInput("Pads");
    ASSERT_TRUE(keys && pads && m.FindOutput("Synth"));
    // Name lookups match exactly, case included.
    EXPECT_EQ(m.FindInput("keys"), nullptr);
    EXPECT_TRUE(m.IsOpen(keys));
    EXPECT_FALSE(m.IsOpen(pads));
    EXPECT_FALSE(pads->enabled.load());
    EXPECT_FALSE(m.IsOpen(m.FindOutput("Synth")));
    EXPECT_EQ(m.GetInput(0), keys);
    // GetInput and GetOutput return null for an index past the end.
    EXPECT_EQ(m.GetInput(2), nullptr);
    EXPECT_EQ(m.GetOutput(1), nullptr);
    // The set-up still lists them: now from the endpoints, "Gone" from the remembered names.
    EXPECT_EQ(Body(m.GetDeviceSetupXML()), InputLine("Pads") + InputLine("Gone") + OutputLine("Synth"));

    // Unplugging an enabled and a disabled port.
    fake.UnplugInput("hw:1");
    fake.UnplugInput("hw:2");
    m.RefreshDevices();
    EXPECT_TRUE(m.GetInputs().empty());
    EXPECT_FALSE(fake.IsInputOpen("hw:1"));
    EXPECT_EQ(Drain(), (Lines{"removed in Keys", "removed in Pads"}));
    // Pads is still written after being unplugged, now after Gone. Synth stays last because
    // outputs follow inputs.
    EXPECT_EQ(Body(m.GetDeviceSetupXML()), InputLine("Gone") + InputLine("Pads") + OutputLine("Synth"));

    // Plugged in again: Keys enabled and opened, Pads disabled.
    fake.PlugInput("Keys", "hw:1");
    fake.PlugInput("Pads", "hw:2");
    m.RefreshDevices();
    // Keys comes back enabled and opened, and Pads comes back disabled, as before the unplug.
    EXPECT_EQ(Drain(), (Lines{"added in Keys", "added in Pads", "changed in Keys on"}));
    EXPECT_TRUE(fake.IsInputOpen("hw:1"));
    EXPECT_FALSE(m.FindInput("Pads")->enabled.load());

    // A refresh with nothing changed does nothing.
    m.RefreshDevices();
    EXPECT_TRUE(Drain().empty());
}

TEST_F(MIDIServiceTest, EnableAndDisableOpenAndCloseAtTheNextRefresh) {
    fake.PlugInput("Keys", "hw:1");
    fake.PlugOutput("Synth", "hw:3");
    v::PdrMIDI& m = Start();
    Drain();
    mqtest::ScopedCapture capture(v::GetLogger("v.juce.PdrMIDI"), 7);
    v::MIDIEndpoint* keys = m.FindInput("Keys");
    v::MIDIEndpoint* synth = m.FindOutput("Synth");

    // Changing enabled only marks the choice. The next RefreshDevices opens or closes the port,
    // logs it and reports the change.
    keys->enabled.store(false);
    synth->enabled.store(false);
    m.RefreshDevices();
    EXPECT_EQ(Drain(), (Lines{"changed in Keys off", "changed out Synth off"}));
    EXPECT_FALSE(m.IsOpen(keys));
    EXPECT_FALSE(fake.IsInputOpen("hw:1"));
    EXPECT_EQ(capture->Lines(), (Lines{"Closing input port: 'Keys'", "Closing output port: 'Synth'"}));

    capture->Clear();
    keys->enabled.store(true);
    m.RefreshDevices();
    EXPECT_EQ(Drain(), (Lines{"changed in Keys on"}));
    EXPECT_TRUE(fake.IsInputOpen("hw:1"));
    EXPECT_EQ(capture->Lines(), (Lines{"Trying to open input port: 'Keys'", "SUCCESS!"}));

    // A port that fails to open is disabled and stays so.
    capture->Clear();
    // SetFailing makes the open attempt on hw:3 fail. The service then clears enabled and reports
    // Synth as off.
    fake.SetFailing("hw:3", true);
    synth->enabled.store(true);
    m.RefreshDevices();
    EXPECT_EQ(Drain(), (Lines{"changed out Synth off"}));
    EXPECT_EQ(capture->Lines(), (Lines{"Trying to open output port: 'Synth'", "FAILED!"}));
    // Synth is now disabled, so the next refresh makes no new attempt, and the set-up lists Synth
    // as disabled.
    m.RefreshDevices();
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(Body(m.GetDeviceSetupXML()), OutputLine("Synth"));
}

TEST_F(MIDIServiceTest, OwnPortsAreNeverListedTheOtherWayNorRemovedByARefresh) {
    v::PdrMIDI& m = Start();
    m.CreateInput("Moniquor");
    // A second CreateInput with the same name adds nothing, so one input remains.
    m.CreateInput("Moniquor");
    m.CreateOutput("Out");
    // The system shows them in the other direction.
    fake.PlugOutput("Moniquor", "seq:moniquor-in");
    fake.PlugInput("Out", "seq:out");
    // The system lists the service's own ports in the other direction, and those listings are
    // skipped, so only the two own ports are added.
    m.RefreshDevices();
    EXPECT_EQ(Drain(), (Lines{"added in Moniquor", "added out Out"}));
    ASSERT_EQ(m.GetInputs().size(), 1u);
    ASSERT_EQ(m.GetOutputs().size(), 1u);
    EXPECT_TRUE(m.GetInputs()[0]->isVirtual);
    // An own port has the identifier "VIRTUAL", and the fake opens it under "VIRTUAL:" followed by
    // its name.
    EXPECT_EQ(m.GetInputs()[0]->identifier, "VIRTUAL");
    EXPECT_TRUE(fake.IsInputOpen("VIRTUAL:Moniquor"));

    m.DestroyInput("Moniquor");
    // Destroying a name that was never created, "Keys", raises no event.
    m.DestroyInput("Keys");
    m.DestroyOutput("Out");
    EXPECT_EQ(Drain(), (Lines{"removed in Moniquor", "removed out Out"}));
    EXPECT_FALSE(fake.IsInputOpen("VIRTUAL:Moniquor"));
    // Now the ports are foreign ones.
    m.RefreshDevices();
    // With the own ports gone, the system's listings are foreign ports and are added, enabled and
    // opened like any other.
    EXPECT_EQ(Drain(), (Lines{"added in Out", "added out Moniquor", "changed in Out on", "changed out Moniquor on"}));
}

TEST_F(MIDIServiceTest, AnOwnPortTheSystemRefusesIsNotListed) {
    fake.SetCreateFails(true);
    v::PdrMIDI& m = Start();
    mqtest::ScopedCapture capture(v::GetLogger("v.juce.PdrMIDI"), 7);
    m.CreateInput("Moniquor");
    // The attempt logs one line before and one after, and the second is a warning.
    EXPECT_EQ(capture->Lines(), (Lines{"CreateInput: 'Moniquor'...", "CreateInput: 'Moniquor'... FAILED!"}));
    EXPECT_EQ(capture->Priorities()[1], Poco::Message::PRIO_WARNING);
    EXPECT_EQ(m.FindInput("Moniquor"), nullptr);
    // Nothing was listed, so neither a refresh nor destroying the name raises an event.
    m.RefreshDevices();
    m.DestroyInput("Moniquor");
    EXPECT_TRUE(Drain().empty());
    // A later attempt that works lists it.
    fake.SetCreateFails(false);
    m.CreateInput("Moniquor");
    EXPECT_EQ(Drain(), (Lines{"added in Moniquor"}));
}

TEST_F(MIDIServiceTest, MessagesFromTheInputThreadReachHandlersOnTheDrain) {
    fake.PlugInput("Keys", "hw:1");
    fake.PlugInput("Quiet", "hw:2");
    v::PdrMIDI& m = Start();
    Drain();
    recorder->Listen(m.FindInput("Keys"), false);
    mqtest::ScopedCapture capture(v::GetLogger("v.juce.PdrMIDI"), 7);

    // The fake delivers on this thread. The recorder sees nothing until the drain, so handlers run
    // on the draining thread, not here.
    std::thread input([this] {
        fake.Receive("hw:1", {0x91, 0x3C, 0x7F});
        fake.Receive("hw:1", {0x3C, 0x00});  // running status: not delivered
        fake.Receive("hw:1", {0xF0, 0x7E, 0x01, 0xF7});
        fake.Receive("hw:1", {0x90});  // shorter than its status needs
        fake.Receive("hw:2", {0x90, 0x3C, 0x7F});  // nobody listens
        fake.Receive("hw:1", {});
    });
    input.join();
    EXPECT_TRUE(recorder->messages.empty());
    EXPECT_EQ(Drain(), (Lines{"msg Keys", "msg Keys"}));
    ASSERT_EQ(recorder->messages.size(), 2u);
    EXPECT_EQ(recorder->messages[0].second, v::MIDIMessage(1, 0x90, 60, 127));
    EXPECT_EQ(recorder->messages[1].second.sysex, std::string("\xF0\x7E\x01\xF7", 4));
    // The running-status bytes, the lone status byte and the empty buffer each log one line.
    // Quiet's message logs nothing and reaches no listener.
    EXPECT_EQ(capture->Lines(), Lines(3, "Received unknown/unimplemented message type"));
}

TEST_F(MIDIServiceTest, RPNAndNRPNAreAssembledAfterTheirControlChanges) {
    fake.PlugInput("Keys", "hw:1");
    fake.PlugInput("Plain", "hw:2");
    v::PdrMIDI& m = Start();
    Drain();
    // The second argument to Listen turns on RPN/NRPN detection for that port, so Plain gets plain
    // messages only.
    recorder->Listen(m.FindInput("Keys"), true);
    recorder->Listen(m.FindInput("Plain"), false);

    auto cc = [this](const std::string& id, int channel, int number, int value) {
        fake.Receive(id, {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(number), static_cast<uint8_t>(value)});
    };
    std::thread input([&] {
        // RPN 0 (pitch-bend range) = 2 semitones, 7-bit, channel 3.
        cc("hw:1", 3, 101, 0);
        cc("hw:1", 3, 100, 0);
        cc("hw:1", 3, 6, 2);
        // NRPN 0x1234 with a 14-bit value on channel 15: LSB first, then MSB completes it.
        cc("hw:1", 15, 99, 0x24);
        cc("hw:1", 15, 98, 0x34);
        cc("hw:1", 15, 38, 0x05);
        cc("hw:1", 15, 6, 0x10);
        // Data entry with no parameter selected, and a port without RPN detection.
        cc("hw:1", 0, 6, 1);
        cc("hw:2", 3, 101, 0);
        cc("hw:2", 3, 100, 0);
        cc("hw:2", 3, 6, 2);
        // Data bytes out of range (a fake layer can send them) never reach the detector.
        cc("hw:1", 4, 101, 0);
        cc("hw:1", 4, 100, 0x80 | 5);
        cc("hw:1", 4, 6, 0xFF);
    });
    input.join();
    const Lines lines = Drain();
    // Only two parameter changes come out. The channel-0 data entry has no selection, Plain has no
    // detection, and the out-of-range channel-4 bytes give none, though they still count among
    // Keys' eleven messages (3 + 4 + 1 + 3).
    ASSERT_EQ(recorder->rpns.size(), 2u) << testing::PrintToString(lines);
    const v::MIDIRPNMessage& rpn = recorder->rpns[0].second;
    EXPECT_EQ(rpn.channel, 3);
    EXPECT_EQ(rpn.parameterNumber, 0);
    EXPECT_EQ(rpn.value, 2);
    EXPECT_FALSE(rpn.isNRPN);
    const v::MIDIRPNMessage& nrpn = recorder->rpns[1].second;
    EXPECT_EQ(nrpn.channel, 15);
    // Each number is MSB * 128 + LSB: 0x24 * 128 + 0x34 = 4660, and for the value 0x10 * 128 +
    // 0x05 = 2053.
    EXPECT_EQ(nrpn.parameterNumber, 0x24 * 128 + 0x34);
    EXPECT_EQ(nrpn.value, 0x10 * 128 + 0x05);
    EXPECT_TRUE(nrpn.isNRPN);
    // Every control change is also a message; the parameter changes come after the messages
    // that completed them.
    Lines expected(11, "msg Keys");
    expected.insert(expected.end(), 2, "rpn Keys");
    expected.insert(expected.end(), 3, "msg Plain");
    EXPECT_EQ(lines, expected);
}

TEST_F(MIDIServiceTest, SendWritesWholeMessagesOnly) {
    fake.PlugOutput("Synth", "hw:3");
    fake.PlugInput("Keys", "hw:1");
    v::PdrMIDI& m = Start();
    v::MIDIEndpoint* synth = m.FindOutput("Synth");
    v::MIDIMessage sysex;
    sysex.type = 0xF0;
    sysex.sysex = std::string("\xF0\x01\x02\xF7", 4);
    v::MIDIMessage badSysex = sysex;
    badSysex.sysex = std::string("\xF0\x01\x92\xF7", 4);
    v::MIDIMessage unframed = sysex;
    unframed.sysex = "abc";
    v::MIDIMessage emptySysex = sysex;
    emptySysex.sysex.clear();

    // These five go out: a note on channel 2, a program change written as two bytes, a clock, a
    // pitch bend at centre and a framed system-exclusive message.
    m.Send(synth, v::MIDIMessage(2, 0x90, 60, 100));
    m.Send(synth, v::MIDIMessage(1, 0xC0, 5, 0));
    m.Send(synth, v::MIDIMessage(0, 0xF8, 0, 0));
    m.Send(synth, v::MIDIMessage(0, 0xE0, 8192, 0));
    m.Send(synth, sysex);
    // Nothing of these goes out.
    m.Send(synth, badSysex);
    m.Send(synth, unframed);
    m.Send(synth, emptySysex);
    m.Send(synth, v::MIDIMessage());
    m.Send(synth, v::MIDIMessage(0, 0xF4, 0, 0));
    m.Send(synth, v::MIDIMessage(0, 0x90, 200, 1));  // a data byte with the status bit
    m.Send(synth, v::MIDIMessage(0, 0x190, 1, 1));   // type beyond a byte
    m.Send(synth, v::MIDIMessage(0x20, 0x90, 1, 1));  // a channel that would make it a control change
    m.Send(synth, v::MIDIMessage(-1, 0x90, 1, 1));
    m.Send(synth, v::MIDIMessage(2, 0xF8, 0, 0));     // 0xFA: start, not clock
    // An input endpoint and a null endpoint take nothing.
    m.Send(m.FindInput("Keys"), v::MIDIMessage(0, 0x90, 1, 1));
    m.Send(nullptr, v::MIDIMessage(0, 0x90, 1, 1));

    using B = std::vector<uint8_t>;
    std::vector<std::pair<std::string, B>> expected = {
        {"hw:3", B{0x92, 60, 100}}, {"hw:3", B{0xC1, 5}}, {"hw:3", B{0xF8}},
        {"hw:3", B{0xE0, 0x00, 0x40}}, {"hw:3", B{0xF0, 1, 2, 0xF7}}};
    EXPECT_EQ(fake.Sent(), expected);

    v::MIDIRPNMessage rpn;
    rpn.parameterNumber = 1;
    rpn.value = 3;
    // The RPN becomes six control changes on the only output. The last one sets select LSB to 127
    // on channel 0.
    m.SendToAll(rpn);
    EXPECT_EQ(fake.Sent().size(), expected.size() + 6);
    EXPECT_EQ(fake.Sent().back().second, (B{0xB0, 100, 127}));
}

TEST_F(MIDIServiceTest, PortNamesOfEveryKindRoundTripThroughTheDeviceSetup) {
    // Names holding the CDATA end sequence, XML special characters, tabs, line breaks, padding or
    // non-ASCII letters must all come back unchanged.
    const std::vector<std::string> names = {
        "A]]>B", "]]>", "x]]", "]]]>>", "\"quoted\" & <tagged> 'name'", "tab\there", "two\nlines",
        "cr\rlf\r\n", " padded ", "Ümlaut Gerät ♪", "]]&gt;"};
    for (size_t i = 0; i < names.size(); ++i) fake.PlugInput(names[i], "in" + std::to_string(i));
    fake.PlugOutput("]]>out", "o1");
    fake.PlugInput("bad\x01" "control", "bad1");
    fake.PlugInput(std::string("bad\xff utf8"), "bad2");
    v::PdrMIDI& m = Start();
    // Every port is disabled so that every name is written to the set-up.
    for (v::MIDIEndpoint* e : m.GetInputs()) e->enabled.store(false);
    m.FindOutput("]]>out")->enabled.store(false);

    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), 7);
    // The capture sees only what building the XML logs. It shows the control character escaped and
    // the invalid byte as the UTF-8 replacement character.
    const std::string xml = m.GetDeviceSetupXML();
    // The two names XML cannot carry are left out, each with one line that shows no control
    // character.
    EXPECT_EQ(capture->Lines(), (Lines{"MIDI: Port name cannot be kept in the device set-up: 'bad\\x01control'",
                                       "MIDI: Port name cannot be kept in the device set-up: 'bad\xEF\xBF\xBD utf8'"}));

    std::list<std::string> inputs, outputs;
    std::string error;
    // ParseMIDIDeviceSetup reports success through its return value and failure through error.
    // Here the inputs must come back in plug order, without the two names that were left out.
    ASSERT_TRUE(v::ParseMIDIDeviceSetup(xml, inputs, outputs, error)) << error << "\n" << xml;
    EXPECT_EQ(std::vector<std::string>(inputs.begin(), inputs.end()), names);
    EXPECT_EQ(outputs, std::list<std::string>{"]]>out"});
}

TEST_F(MIDIServiceTest, NextRunKeepsEveryChoice) {
    const std::vector<std::string> names = {"A]]>B", "cr\rlf", "\"q\"", "x]]"};
    for (size_t i = 0; i < names.size(); ++i) fake.PlugInput(names[i], "in" + std::to_string(i));
    fake.PlugInput("on", "in-on");
    std::string xml;
    {
        v::PdrMIDI first(fake.MakeLayer(), &queue, false);
        // The first service's choices are written to XML before the service is destroyed.
        for (const std::string& n : names) first.FindInput(n)->enabled.store(false);
        xml = first.GetDeviceSetupXML();
    }
    // Events queued by the first service are delivered before the second one is built.
    queue.Dispatch();
    v::MIDI::settings["deviceSetup"] = xml;
    v::PdrMIDI second(fake.MakeLayer(), &queue, false);
    for (const std::string& n : names) {
        ASSERT_NE(second.FindInput(n), nullptr) << n;
        EXPECT_FALSE(second.FindInput(n)->enabled.load()) << n;
        EXPECT_FALSE(second.IsOpen(second.FindInput(n))) << n;
    }
    EXPECT_TRUE(second.FindInput("on")->enabled.load());
    // Reading the XML back and writing it again must give the same text.
    EXPECT_EQ(second.GetDeviceSetupXML(), xml);
}

TEST_F(MIDIServiceTest, ARemovedEndpointOutlivesEveryValueQueuedBeforeItsRemoval) {
    fake.PlugInput("A", "a");
    fake.PlugInput("B", "b");
    v::PdrMIDI& m = Start();
    Drain();
    recorder->Listen(m.FindInput("B"), false);

    // A message for B waits in the queue while B goes away.
    ASSERT_TRUE(fake.Receive("b", {0x90, 1, 2}));
    // A is removed first; while the main thread delivers A's removal, B's port goes too and a
    // refresh runs (as the polling thread's would): B's removal is queued behind the deletion
    // event that is already waiting.
    fake.UnplugInput("a");
    m.RefreshDevices();
    // Unplugger acts only on the first removal it sees, from inside the drain that is delivering
    // that removal.
    struct Unplugger {
        mqtest::FakeMIDI& fake;
        v::PdrMIDI& midi;
        bool done = false;
        bool OnRemoved(void*, v::MIDIEndpoint**) {
            if (!done) {
                done = true;
                fake.UnplugInput("b");
                midi.RefreshDevices();
            }
            return false;
        }
    } unplugger{fake, m};
    m.endpointRemovedEvent.AddHandler(v::EventHandler<Unplugger, v::MIDIEndpoint*>(&unplugger, &Unplugger::OnRemoved));
    Lines seen = Drain();
    // Further drains deliver whatever handlers queued while earlier values were being delivered.
    for (int i = 0; i < 4; ++i) {
        const Lines more = Drain();
        seen.insert(seen.end(), more.begin(), more.end());
    }
    // The handler is removed before unplugger leaves scope, so the event keeps no pointer to it.
    m.endpointRemovedEvent.RemoveHandler(v::EventHandler<Unplugger, v::MIDIEndpoint*>(&unplugger, &Unplugger::OnRemoved));
    // The recorder read B's name in each handler: a deleted endpoint would be caught by the
    // address sanitizer.
    EXPECT_EQ(seen, (Lines{"msg B", "removed in A", "removed in B"}));
    EXPECT_TRUE(m.GetInputs().empty());
}

} // namespace

}  // namespace MQ_TEST_FILE
