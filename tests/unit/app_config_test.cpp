// The application's configuration keys and defaults, the command-line options and the OSC tab's
// port and forward-target rules.
#include "MQCommandLine.h"
#include "MQConfigKeys.h"
#include "MQPortRules.h"
#include "capture_channel.h"

#include "v/v_Config.h"
#include "v/v_Log.h"
#include "v/v_Notification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// One row of kKeyTable. It holds the key, one of the five type names that ExpectType switches on,
// and the default as Text() should read it back after MQSetConfigDefaults.
struct KeyRow {
    const char* key;
    const char* type;
    const char* def;
};

// Every key with its type and default, in the order the defaults are written.
const KeyRow kKeyTable[] = {
    {"general.lang", "int", "0"},
    {"general.ui.scale", "double", "1.0"},
    {"general.ui.window.position.x", "int", "100"},
    {"general.ui.window.position.y", "int", "50"},
    {"general.ui.window.size.width", "int", "700"},
    {"general.ui.window.size.height", "int", "800"},
    {"general.ui.fullscreen", "bool", "false"},
    {"general.ui.toolbar.buttons", "int", "0"},
    {"general.debug", "bool", "false"},
    {"general.update", "bool", "true"},
    {"general.update.beta", "bool", "false"},
    {"general.update.interval", "unsigned", "86400"},
    {"general.update.last", "unsigned", "0"},
    {"general.usage", "bool", "true"},
    {"general.limiter", "bool", "true"},
    {"general.renderer", "string", ""},
    {"general.log.max", "unsigned", "250"},
    {"general.log.font.size", "unsigned", "12"},
    {"general.log.active", "int", "0"},
    {"midi.enable", "bool", "false"},
    {"midi.display.timestamp", "bool", "false"},
    {"midi.display.data.format", "bool", "false"},
    {"midi.display.note.format", "bool", "false"},
    {"midi.display.note_middlec", "int", "4"},
    {"midi.events.connect", "bool", "true"},
    {"midi.events.disconnect", "bool", "true"},
    {"midi.events.receive", "bool", "true"},
    {"midi.events.send", "bool", "true"},
    {"midi.messages.note_off", "bool", "true"},
    {"midi.messages.note_on", "bool", "true"},
    {"midi.messages.polypressure", "bool", "true"},
    {"midi.messages.controlchange", "bool", "true"},
    {"midi.messages.programchange", "bool", "true"},
    {"midi.messages.channelpressure", "bool", "true"},
    {"midi.messages.pitchbend", "bool", "true"},
    {"midi.messages.systemexclusive", "bool", "true"},
    {"midi.messages.quarterframe", "bool", "true"},
    {"midi.messages.songposition", "bool", "true"},
    {"midi.messages.songselect", "bool", "true"},
    {"midi.messages.tunerequest", "bool", "true"},
    {"midi.messages.clock", "bool", "true"},
    {"midi.messages.start", "bool", "true"},
    {"midi.messages.continue", "bool", "true"},
    {"midi.messages.stop", "bool", "true"},
    {"midi.messages.activesensing", "bool", "true"},
    {"midi.messages.systemreset", "bool", "true"},
    {"midi.messages.rpn", "bool", "true"},
    {"midi.messages.nrpn", "bool", "true"},
    {"midi.input.create", "bool", "true"},
    {"midi.channels.0", "bool", "true"},
    {"midi.channels.1", "bool", "true"},
    {"midi.channels.2", "bool", "true"},
    {"midi.channels.3", "bool", "true"},
    {"midi.channels.4", "bool", "true"},
    {"midi.channels.5", "bool", "true"},
    {"midi.channels.6", "bool", "true"},
    {"midi.channels.7", "bool", "true"},
    {"midi.channels.8", "bool", "true"},
    {"midi.channels.9", "bool", "true"},
    {"midi.channels.10", "bool", "true"},
    {"midi.channels.11", "bool", "true"},
    {"midi.channels.12", "bool", "true"},
    {"midi.channels.13", "bool", "true"},
    {"midi.channels.14", "bool", "true"},
    {"midi.channels.15", "bool", "true"},
    {"midi.auto.marker", "bool", "false"},
    {"midi.auto.timeout", "int", "5"},
    {"midi.auto.clear.enable", "bool", "false"},
    {"osc.enable", "bool", "false"},
    {"osc.display.timestamp", "bool", "false"},
    {"osc.events.connect", "bool", "true"},
    {"osc.events.disconnect", "bool", "true"},
    {"osc.events.receive", "bool", "true"},
    {"osc.events.send", "bool", "true"},
    {"osc.advertise", "string", "DEFAULT"},
    {"osc.advertise.custom", "string", ""},
    {"osc.udp.receive.port", "unsigned", "8000"},
    {"osc.udp.multicast.group", "string", ""},
    {"osc.ip.version", "unsigned", "1"},
    {"osc.forward.enable", "bool", "false"},
    {"osc.forward.send.host", "string", ""},
    {"osc.forward.send.port", "unsigned", "0"},
    {"osc.auto.marker", "bool", "false"},
    {"osc.auto.timeout", "int", "5"},
    {"osc.auto.clear.enable", "bool", "false"},
    {"artnet.enable", "bool", "false"},
    {"artnet.display.timestamp", "bool", "false"},
    {"artnet.display.dmx.percent", "bool", "true"},
    {"artnet.events.connect", "bool", "true"},
    {"artnet.events.disconnect", "bool", "true"},
    {"artnet.events.receive", "bool", "true"},
    {"artnet.events.send", "bool", "true"},
    {"artnet.udp.receive.interface", "string", ""},
    {"artnet.udp.receive.port", "unsigned", "0"},
    {"artnet.udp.multicast.group", "string", ""},
    {"artnet.dmx.universe", "unsigned", "0"},
    {"artnet.messages.poll", "bool", "true"},
    {"artnet.messages.poll_reply", "bool", "true"},
    {"artnet.messages.diag_data", "bool", "true"},
    {"artnet.messages.command", "bool", "true"},
    {"artnet.messages.data_request", "bool", "true"},
    {"artnet.messages.data_reply", "bool", "true"},
    {"artnet.messages.dmx", "bool", "true"},
    {"artnet.messages.nzs", "bool", "true"},
    {"artnet.messages.sync", "bool", "true"},
    {"artnet.messages.address", "bool", "true"},
    {"artnet.messages.input", "bool", "true"},
    {"artnet.messages.tod_request", "bool", "true"},
    {"artnet.messages.tod_data", "bool", "true"},
    {"artnet.messages.tod_control", "bool", "true"},
    {"artnet.messages.rdm", "bool", "true"},
    {"artnet.messages.rdm_sub", "bool", "true"},
    {"artnet.messages.video_setup", "bool", "true"},
    {"artnet.messages.video_palette", "bool", "true"},
    {"artnet.messages.video_data", "bool", "true"},
    {"artnet.messages.mac_master", "bool", "true"},
    {"artnet.messages.mac_slave", "bool", "true"},
    {"artnet.messages.firmware_master", "bool", "true"},
    {"artnet.messages.firmware_reply", "bool", "true"},
    {"artnet.messages.file_tn_master", "bool", "true"},
    {"artnet.messages.file_fm_master", "bool", "true"},
    {"artnet.messages.file_fn_reply", "bool", "true"},
    {"artnet.messages.ip_prog", "bool", "true"},
    {"artnet.messages.ip_prog_reply", "bool", "true"},
    {"artnet.messages.media", "bool", "true"},
    {"artnet.messages.media_patch", "bool", "true"},
    {"artnet.messages.media_control", "bool", "true"},
    {"artnet.messages.media_control_reply", "bool", "true"},
    {"artnet.messages.time_code", "bool", "true"},
    {"artnet.messages.time_sync", "bool", "true"},
    {"artnet.messages.trigger", "bool", "true"},
    {"artnet.messages.directory", "bool", "true"},
    {"artnet.messages.directory_reply", "bool", "true"},
    {"artnet.auto.marker", "bool", "false"},
    {"artnet.auto.timeout", "int", "5"},
    {"artnet.auto.clear.enable", "bool", "false"},
    {"gamepad.enable", "bool", "false"},
    {"gamepad.display.timestamp", "bool", "false"},
    {"gamepad.events.connect", "bool", "true"},
    {"gamepad.events.disconnect", "bool", "true"},
    {"gamepad.events.input", "bool", "true"},
    {"gamepad.inputs.raw.button", "bool", "true"},
    {"gamepad.inputs.raw.axis", "bool", "true"},
    {"gamepad.inputs.mapped.stick.left.x", "bool", "true"},
    {"gamepad.inputs.mapped.stick.left.y", "bool", "true"},
    {"gamepad.inputs.mapped.stick.right.x", "bool", "true"},
    {"gamepad.inputs.mapped.stick.right.y", "bool", "true"},
    {"gamepad.inputs.mapped.trigger.left", "bool", "true"},
    {"gamepad.inputs.mapped.trigger.right", "bool", "true"},
    {"gamepad.inputs.mapped.button.up", "bool", "true"},
    {"gamepad.inputs.mapped.button.down", "bool", "true"},
    {"gamepad.inputs.mapped.button.left", "bool", "true"},
    {"gamepad.inputs.mapped.button.right", "bool", "true"},
    {"gamepad.inputs.mapped.button.a", "bool", "true"},
    {"gamepad.inputs.mapped.button.b", "bool", "true"},
    {"gamepad.inputs.mapped.button.x", "bool", "true"},
    {"gamepad.inputs.mapped.button.y", "bool", "true"},
    {"gamepad.inputs.mapped.button.stick.left", "bool", "true"},
    {"gamepad.inputs.mapped.button.stick.right", "bool", "true"},
    {"gamepad.inputs.mapped.bumper.left", "bool", "true"},
    {"gamepad.inputs.mapped.bumper.right", "bool", "true"},
    {"gamepad.inputs.mapped.button.start", "bool", "true"},
    {"gamepad.inputs.mapped.button.select", "bool", "true"},
    {"gamepad.inputs.mapped.button.home", "bool", "true"},
    {"gamepad.auto.marker", "bool", "false"},
    {"gamepad.auto.timeout", "int", "5"},
    {"gamepad.auto.clear.enable", "bool", "false"},
    {"run.count.0.6.5", "unsigned", "0"},
};

// The table's keys in table order. Tests sort copies where order does not matter, and the
// command-line tests use the list as the known options.
std::vector<std::string> TableKeys() {
    std::vector<std::string> keys;
    for (const KeyRow& row : kKeyTable) keys.push_back(row.key);
    return keys;
}

// A key that is not held reads as "<absent>". A missing key therefore fails the comparison instead
// of matching an empty default such as general.renderer's.
std::string Text(v::Config& config, const std::string& key) { return config.Get<std::string>(key, "<absent>"); }

// A probe value per type and what the key reads as text afterwards; the pairs tell the five
// types apart (a failed conversion keeps the default).
void ExpectType(v::Config& config, const KeyRow& row) {
    // def is read from the config rather than from row.def, so the restoring load writes back
    // exactly what was held: "1" for the double key, not "1.0".
    const std::string key = row.key, type = row.type, def = Text(config, key);
    auto probe = [&](const std::string& value) {
        config.LoadFromString(key + ": " + value + "\n", {});
        std::string got = Text(config, key);
        config.LoadFromString(key + ": " + def + "\n", {});
        return got;
    };
    if (type == "bool") {
        // A bool key turns "on" into "true"; a string key would keep "on".
        EXPECT_EQ(probe("on"), "true") << key;
    } else if (type == "int") {
        // An int key takes a negative value but refuses "2.5", which tells it apart from a double
        // key.
        EXPECT_EQ(probe("-3"), "-3") << key;
        EXPECT_NE(probe("2.5"), "2.5") << key;
    } else if (type == "unsigned") {
        // An unsigned key takes 4000000000, which is above the int range. It refuses "-3", so the
        // reloaded default is what reads back.
        EXPECT_EQ(probe("4000000000"), "4000000000") << key;
        EXPECT_EQ(probe("-3"), def) << key;
    } else if (type == "double") {
        // A double key keeps the fraction that an int key refuses.
        EXPECT_EQ(probe("2.5"), "2.5") << key;
    } else {
        // A type name outside the five fails here, so a misspelt type in the table is caught.
        EXPECT_EQ(type, "string");
        EXPECT_EQ(probe("on"), "on") << key;
    }
}

// KeyRecorder collects the key of each config notification dispatched through the queue. It
// registers in its constructor and unregisters in its destructor, and it holds the queue by
// reference, so the queue must outlive it.
class KeyRecorder {
public:
    explicit KeyRecorder(v::NotificationQueue& queue) : queue(queue) {
        queue.AddHandler(v::NotificationHandler<KeyRecorder, v::ConfigNotification>(this, &KeyRecorder::OnConfig));
    }
    ~KeyRecorder() {
        queue.RemoveHandler(v::NotificationHandler<KeyRecorder, v::ConfigNotification>(this, &KeyRecorder::OnConfig));
    }
    // Earlier keys are cleared first, so the result holds only the notifications dispatched by
    // this call.
    std::vector<std::string> Drain() {
        keys.clear();
        queue.Dispatch();
        return keys;
    }

private:
    void OnConfig(v::ConfigNotification* n) { keys.push_back(n->GetKey()); }
    v::NotificationQueue& queue;
    std::vector<std::string> keys;
};

} // namespace

// A notification is queued and then drained before the defaults are set. The next drain therefore
// sees only what MQSetConfigDefaults itself notified, which must be nothing, and notifications
// must be enabled afterwards.
TEST(ConfigKeys, DefaultsHoldEveryKeyWithItsTypeAndDefaultAndNotifyNobody) {
    v::Config config;
    v::NotificationQueue queue;
    KeyRecorder recorder(queue);
    config.AddObserver(&queue);
    config.Set<int>("osc.udp.receive.port", -5); // a held value of another type is replaced
    // This drain discards the notification of the Set above.
    recorder.Drain();
    MQSetConfigDefaults(config);
    EXPECT_TRUE(recorder.Drain().empty());
    EXPECT_TRUE(config.GetNotificationsEnabled());

    // Both lists are sorted, so only their contents are compared. A key missing from either side,
    // an extra key, or a duplicate in either list fails the comparison.
    std::vector<std::string> held = config.GetKeys(), expected = TableKeys();
    std::sort(held.begin(), held.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held, expected);

    // The observer is removed before the probes, so their many loads queue nothing for the
    // recorder.
    config.RemoveObserver(&queue);
    // The probes refuse values on purpose. The framework logger is captured at fatal priority for
    // the loop, which keeps those messages quiet.
    mqtest::ScopedCapture quiet(v::GetFrameworkLogger(), Poco::Message::PRIO_FATAL);
    for (const KeyRow& row : kKeyTable) {
        std::string def = row.def;
        if (std::string(row.type) == "double") def = "1"; // 1.0 reads back as "1"
        EXPECT_EQ(Text(config, row.key), def) << row.key;
        ExpectType(config, row);
    }
}

TEST(ConfigKeys, ConstantsHoldTheirKeyTexts) {
    // The constants' names drop the dots and underscores and capitalise each part, as
    // file_fm_master becoming FileFmMaster and 0.6.5 becoming 065 show. These samples pin a few of
    // them.
    EXPECT_STREQ(MQConfigKeys::kGeneralUpdate, "general.update");
    EXPECT_STREQ(MQConfigKeys::kMidiChannels15, "midi.channels.15");
    EXPECT_STREQ(MQConfigKeys::kArtnetMessagesFileFmMaster, "artnet.messages.file_fm_master");
    EXPECT_STREQ(MQConfigKeys::kGamepadInputsMappedButtonStickRight, "gamepad.inputs.mapped.button.stick.right");
    EXPECT_STREQ(MQConfigKeys::kRunCount065, "run.count.0.6.5");
}

namespace {
// Run puts a program path in front of the arguments as argv[0] and clears the captured log. It
// returns the properties text that MQCommandLineProperties builds against keys. Errors go to log
// and are read back through capture->Lines().
struct CommandLine {
    std::string Run(const std::vector<std::string>& args) {
        std::vector<std::string> all{"/usr/bin/moniquor"};
        all.insert(all.end(), args.begin(), args.end());
        capture->Clear();
        return MQCommandLineProperties(keys, all, log);
    }
    Poco::Logger& log = v::GetLogger("mqtest.cmdline");
    // Members are initialised in declaration order, so capture must stay declared after log, which
    // it uses.
    mqtest::ScopedCapture capture{log, Poco::Message::PRIO_DEBUG};
    // The option names the parser knows; each test fills this list before calling Run.
    std::vector<std::string> keys;
};
} // namespace

// The first part collects each key that is a strict prefix of another key. The ASSERT pins that
// list, so a new key of this kind must be added to known. Each collected key is then passed as
// "--key=false", and it must come out as its own property with no log line.
TEST(CommandLine, ExactKeyThatBeginsOtherKeysIsTakenInEveryKeyOrder) {
    std::vector<std::string> prefixes;
    for (const std::string& key : TableKeys()) {
        for (const std::string& other : TableKeys()) {
            // With other != key, comparing the first key.size() characters finds a strict prefix,
            // e.g. "midi.channels.1" of "midi.channels.10". The break records each key once.
            if (other != key && other.compare(0, key.size(), key) == 0) {
                prefixes.push_back(key);
                break;
            }
        }
    }
    const std::vector<std::string> known{"general.update",         "midi.channels.1",
                                         "osc.advertise",          "artnet.messages.poll",
                                         "artnet.messages.rdm",    "artnet.messages.media",
                                         "artnet.messages.media_control", "artnet.messages.ip_prog",
                                         "artnet.messages.directory"};
    std::vector<std::string> sortedPrefixes = prefixes, sortedKnown = known;
    std::sort(sortedPrefixes.begin(), sortedPrefixes.end());
    std::sort(sortedKnown.begin(), sortedKnown.end());
    ASSERT_EQ(sortedPrefixes, sortedKnown);

    CommandLine cl;
    // Longer keys first is the order that used to make the exact key ambiguous.
    cl.keys = TableKeys();
    // Sorting through reverse iterators gives descending order. A longer key with the same start
    // sorts above the shorter one, so "midi.channels.15" comes before "midi.channels.1".
    std::sort(cl.keys.rbegin(), cl.keys.rend());
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& key : prefixes) {
            EXPECT_EQ(cl.Run({"--" + key + "=false"}), key + ": false\n") << key;
            EXPECT_TRUE(cl.capture->Lines().empty()) << key;
        }
        // The second pass uses table order, in which the shorter key comes first.
        cl.keys = TableKeys();
    }
}

// The accepted forms are "=value", a value in the next argument, an upper-case name, a unique
// abbreviation ("scal") and ':' as separator. Unknown names and single-dash options are refused. A
// repeated option keeps its first value and logs the second. Everything after "--" is ignored.
// "general.up" begins several update keys, so it is ambiguous.
TEST(CommandLine, ArgumentForms) {
    CommandLine cl;
    cl.keys = TableKeys();
    // properties is the exact text Run must return; error is the one log line expected, or empty
    // when none may be logged.
    struct Case {
        std::vector<std::string> args;
        std::string properties;
        std::string error;
    } cases[] = {
        {{"--general.log.max=100"}, "general.log.max: 100\n", ""},
        {{"--general.log.max", "100"}, "general.log.max: 100\n", ""},
        {{"--GENERAL.LOG.MAX=100"}, "general.log.max: 100\n", ""},
        {{"--general.ui.scal=2"}, "general.ui.scale: 2\n", ""},
        {{"--osc.udp.receive.port:9000"}, "osc.udp.receive.port: 9000\n", ""},
        {{"--general.foo=1"}, "", "Error processing argument: Unknown option specified: '--general.foo=1'"},
        {{"-x"}, "", "Error processing argument: Unknown option specified: '-x'"},
        {{"--midi.enable=true", "--midi.enable=false"}, "midi.enable: true\n",
         "Error processing argument: Option must not be given more than once: '--midi.enable=false'"},
        {{"--", "--midi.enable=true"}, "", ""},
        {{"--general.up=1"}, "", "Error processing argument: Ambiguous option specified: '--general.up=1'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cl.Run(c.args), c.properties) << c.args[0];
        std::vector<std::string> lines = cl.capture->Lines();
        if (c.error.empty()) {
            EXPECT_TRUE(lines.empty()) << c.args[0];
        } else {
            // A failing ASSERT ends the whole test, so lines[0] is read only when exactly one line
            // was logged.
            ASSERT_EQ(lines.size(), 1u) << c.args[0];
            EXPECT_EQ(lines[0], c.error);
        }
    }
}

TEST(CommandLine, ValuesLoadAsTheKeyTypesAndNeverBecomeExtraLines) {
    v::Config config;
    MQSetConfigDefaults(config);
    CommandLine cl;
    // The keys come from the defaulted config, so every default key is an accepted option.
    cl.keys = config.GetKeys();
    // The custom value carries a backslash, a newline, a second property line and a carriage
    // return. The multicast value ends in a backslash. Both must load as literal text, without
    // continuing a line or adding a property.
    config.LoadFromString(cl.Run({"--osc.udp.receive.port=9000", "--general.ui.scale=2", "--general.debug=ON",
                                  "--osc.advertise.custom=a\\\ngeneral.usage: false\r\\", "--osc.udp.multicast.group=x\\"}),
                          {});
    EXPECT_EQ(config.Get<unsigned int>("osc.udp.receive.port", 0u), 9000u);
    // The same key reads both as a number and as text, since the value is held as loaded.
    EXPECT_EQ(config.Get<std::string>("osc.udp.receive.port", ""), "9000");
    EXPECT_EQ(config.Get<double>("general.ui.scale", 0.0), 2.0);
    // "ON" is taken as true for a bool key, whatever its case.
    EXPECT_TRUE(config.Get<bool>("general.debug", false));
    EXPECT_EQ(config.Get<std::string>("osc.advertise.custom", ""), "a\\\ngeneral.usage: false\r\\");
    EXPECT_EQ(config.Get<std::string>("osc.udp.multicast.group", ""), "x\\");
    // general.usage defaults to true. Reading true here shows that the "general.usage: false"
    // inside the custom value never became a property.
    EXPECT_TRUE(config.Get<bool>("general.usage", false));
}

// Leading blanks, a plus sign and thousands commas are accepted ("  +9,000" gives 9000). Anything
// above 65535 is refused, including values past the 32-bit range. Empty text, a sign alone, a
// leading comma, an inner blank and a negative value are refused too.
TEST(PortRules, PortFieldText) {
    struct Case {
        const char* text;
        bool ok;
        unsigned int port;
    } cases[] = {
        {"9000", true, 9000},   {"  +9,000", true, 9000}, {"65535", true, 65535}, {"0", true, 0},
        {"65536", false, 0},    {"70000", false, 0},      {"4294967297", false, 0},
        {"99999999999999999999999", false, 0},             {"abc", false, 0}, {"", false, 0},
        {"-1", false, 0},       {"+", false, 0},          {",9", false, 0},  {"90 00", false, 0},
    };
    for (const Case& c : cases) {
        // 12345 is a sentinel that shows a refused text leaves the port argument untouched.
        unsigned int port = 12345;
        EXPECT_EQ(MQParsePortText(c.text, port), c.ok) << c.text;
        EXPECT_EQ(port, c.ok ? c.port : 12345u) << c.text;
    }
    // A usable port lies from 1 to 65535. 8000 + 65536 would be 8000 if cut to 16 bits, and it
    // must still be refused.
    EXPECT_FALSE(MQIsUsablePort(0));
    EXPECT_TRUE(MQIsUsablePort(1));
    EXPECT_TRUE(MQIsUsablePort(65535));
    EXPECT_FALSE(MQIsUsablePort(65536));
    EXPECT_FALSE(MQIsUsablePort(8000 + 65536));
}

// A port setting from app.cfg or the command line is taken when the port fields would take its
// text; otherwise the key keeps the value it had and the log names the key and the text once.
TEST(PortRules, PortSettingsTakeWhatTheFieldsTake) {
    // converts: whether the text is an unsigned number at all (else it is a fault of the text).
    struct Case {
        const char* text;
        // taken: whether the key ends up holding port. For every refused case the key keeps 4321.
        bool taken;
        unsigned int port;
        bool converts;
    } cases[] = {
        {"9000", true, 9000, true},    {"1", true, 1, true},           {"65535", true, 65535, true},
        {"0", true, 0, true},          {"+9,001", true, 9001, true},   {"65536", false, 0, true},
        {"70000", false, 0, true},     {"4294967295", false, 0, true}, {"0x1F40", false, 0, true},
        {"-1", false, 0, false},       {"junk", false, 0, false},
    };
    // The refusal message is expected on the logger named v.Config.
    Poco::Logger& configLog = v::GetLogger("v.Config");
    // Each of the three port keys gets each of the eleven cases along both paths. That makes
    // sixty-six runs, each on a fresh config.
    for (const char* key : {MQConfigKeys::kOscUdpReceivePort, MQConfigKeys::kOscForwardSendPort,
                            MQConfigKeys::kArtnetUdpReceivePort}) {
        for (const Case& c : cases) {
            for (const bool commandLine : {false, true}) {
                SCOPED_TRACE(std::string(key) + "=" + c.text + (commandLine ? " (command line)" : " (app.cfg text)"));
                v::Config config;
                MQSetConfigDefaults(config);
                // MQSetConfigRules adds the port rule. Without it a key takes whatever converts,
                // as the check on general.log.max at the end shows.
                MQSetConfigRules(config);
                // An earlier good value is what a refused one leaves.
                config.LoadFromString(std::string(key) + ": 4321\n", {});
                ASSERT_EQ(config.Get<unsigned int>(key, 0u), 4321u);
                // Capture starts after the 4321 load, so only messages from the load under test
                // are counted.
                mqtest::ScopedCapture capture{configLog, Poco::Message::PRIO_DEBUG};
                // LoadText reports a non-zero line only for text that is not a number at all.
                // "65536" and "0x1F40" convert, so the file is not at fault, but the rule still
                // refuses them.
                if (commandLine) {
                    CommandLine cl;
                    cl.keys = config.GetKeys();
                    config.LoadFromString(cl.Run({std::string("--") + key + "=" + c.text}), {});
                } else {
                    // Only text that is no number at all is a fault of the file.
                    EXPECT_EQ(config.LoadText(std::string(key) + ": " + c.text + "\n", {}).line != 0, !c.converts);
                }
                // A refused value leaves 4321 along both paths.
                EXPECT_EQ(config.Get<unsigned int>(key, 0u), c.taken ? c.port : 4321u);
                std::vector<std::string> naming;
                // Only log lines that contain the key are counted, so other messages do not change
                // the count. A refused value must give exactly one, and a taken value none.
                for (const std::string& line : capture->Lines())
                    if (line.find(key) != std::string::npos) naming.push_back(line);
                // On failure every captured line is printed. The ASSERT also guards naming[0]
                // below.
                ASSERT_EQ(naming.size(), c.taken ? 0u : 1u) << ::testing::PrintToString(capture->Lines());
                if (c.taken) continue;
                EXPECT_NE(naming[0].find(c.text), std::string::npos) << naming[0];
                // The exact message is checked only for text that converts. For text that is no
                // number at all, the test checks only that the line names the text.
                if (c.converts) {
                    EXPECT_EQ(naming[0], std::string("The setting ") + key + "=" + c.text +
                                             " is not a port number the program takes (0 to 65535); it stays 4321.");
                }
            }
        }
    }
    // Other keys keep taking what converts.
    v::Config config;
    MQSetConfigDefaults(config);
    MQSetConfigRules(config);
    // 70000 is out of the port range, but general.log.max has no port rule, so it is taken as it
    // converts.
    config.LoadFromString("general.log.max: 70000\n", {});
    EXPECT_EQ(config.Get<unsigned int>(MQConfigKeys::kGeneralLogMax, 0u), 70000u);
}

TEST(PortRules, ForwardTargets) {
    struct Case {
        const char* host;
        unsigned int port;
        bool ok;
    } cases[] = {
        {"127.0.0.1", 8001, true},   {"::1", 9000, true},          {"127.0.0.1", 8000, false},
        {"127.0.0.2", 8000, false},  {"::1", 8000, false},         {"0.0.0.0", 8000, false},
        {"::", 8000, false},         {"::ffff:127.0.0.1", 8000, false}, {"localhost", 8000, false},
        {"127.0.0.1", 0, false},     {"127.0.0.1", 8000 + 65536, false}, {"127.0.0.1", 70000, false},
        {"", 9000, false},
    };
    for (const Case& c : cases) {
        Poco::Net::SocketAddress address;
        std::string reason;
        // A success must fill the address with the given port; a refusal must give a non-empty
        // reason.
        EXPECT_EQ(MQMakeForwardAddress(c.host, c.port, 8000, address, reason), c.ok) << c.host << " " << c.port;
        if (c.ok) {
            EXPECT_EQ(address.port(), c.port);
        } else {
            EXPECT_FALSE(reason.empty());
        }
    }
}

#include "Moniquor.h"

#include <cmath>
#include <limits>

namespace MQ_TEST_FILE {

// Width is kept within 640 to 8000 and height within 480 to 8000: 200×100 gives 640×480, -5 gives
// 640 and 8001×479 gives 8000×480. The scale is kept within 1 to 5: NaN gives 1 and infinity gives
// 5.
TEST(StartUp, WindowFrameLimitsAndUIScale) {
    struct Frame {
        int w, h, ew, eh;
    } frames[] = {{200, 100, 640, 480}, {9000, 9000, 8000, 8000}, {700, 800, 700, 800}, {-5, 0, 640, 480},
                  {640, 480, 640, 480}, {8001, 479, 8000, 480}};
    for (const Frame& f : frames) {
        // The position is far off-screen and negative, and it must come back as given; only the
        // size is limited.
        v::Rectangle<int> r = MQLimitWindowFrame(5000, -7, f.w, f.h);
        EXPECT_EQ(r.x, 5000);
        EXPECT_EQ(r.y, -7);
        EXPECT_EQ(r.width, f.ew) << f.w;
        EXPECT_EQ(r.height, f.eh) << f.h;
    }
    struct Scale {
        double stored;
        float applied;
    } scales[] = {{0.5, 1.0f}, {1.0, 1.0f}, {1.5, 1.5f}, {5.0, 5.0f}, {7.0, 5.0f},
                  {std::numeric_limits<double>::quiet_NaN(), 1.0f}, {std::numeric_limits<double>::infinity(), 5.0f}};
    for (const Scale& s : scales) EXPECT_EQ(MQEffectiveUIScale(s.stored), s.applied) << s.stored;
}

// Only the listed run counts are pinned; runs between them are not checked here. A failure names
// the run number.
TEST(StartUp, PromptForTheRunNumber) {
    using P = MQStartPrompt;
    const std::pair<unsigned int, P> runs[] = {{0, P::None},    {1, P::None},           {2, P::SupportDialog}, {3, P::None},
                                               {7, P::Review},  {9, P::SupportDialog},  {14, P::Review},       {18, P::SupportDialog},
                                               {21, P::Review}, {27, P::SupportDialog}, {28, P::Review},
                                               {63, P::SupportDialog}, {64, P::None}};
    for (const auto& r : runs) EXPECT_EQ(MQStartPromptForRun(r.first), r.second) << r.first;
}

}  // namespace MQ_TEST_FILE
