// The game-pad service and its event adapters through scripted joysticks, the mappings file path
// under a temporary directory, and the mappings text filter.
#include "capture_channel.h"
#include "fake_joystick_source.h"
#include "scratch_dir.h"

#include "v/native/v_GamePad_GLFW.h"
#include "v/v_GamePad.h"
#include "v/v_GamePadMappings.h"
#include "v/v_Log.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Format.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

using mqtest::FakeJoystickSource;
using mqtest::ScopedCapture;

namespace {

// A complete mapping line. The filter returns it unchanged, and it is repeated to fill the file in
// the size-limit test.
const char* const kValidLine =
    "030000005e0400008e02000010010000,Xbox 360 Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,lefttrigger:a2,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,platform:Linux,";

// Nine significant digits are enough to tell floats apart. For example, 0.25f + 2^-24 prints as
// "0.25000006", where six digits would print "0.25".
std::string Fmt(float v) {
    std::ostringstream s;
    s.precision(9);
    s << v;
    return s.str();
}

// Records the service's slot events.
class SlotRecorder {
public:
    // The handlers are removed in the destructor. Every test declares the recorder after its
    // service, so the recorder is destroyed first.
    explicit SlotRecorder(v::GamePads& service) : service(service) {
        service.pluggedInEvent.AddHandler(v::EventHandler<SlotRecorder, v::GamePadSlot::Type>(this, &SlotRecorder::OnIn));
        service.unpluggedEvent.AddHandler(v::EventHandler<SlotRecorder, v::GamePadSlot::Type>(this, &SlotRecorder::OnOut));
    }
    ~SlotRecorder() {
        service.pluggedInEvent.RemoveHandler(v::EventHandler<SlotRecorder, v::GamePadSlot::Type>(this, &SlotRecorder::OnIn));
        service.unpluggedEvent.RemoveHandler(v::EventHandler<SlotRecorder, v::GamePadSlot::Type>(this, &SlotRecorder::OnOut));
    }
    // The record is read while the event is being handled. For example, slot 0 plugged as "Zero"
    // gives "in 0 Zero connected". Any sender other than the service is marked in the line.
    bool OnIn(void* sender, v::GamePadSlot::Type* slot) {
        const v::GamePad* pad = service.GetGamePad(*slot);
        events.push_back("in " + std::to_string(*slot) + " " + pad->name + (pad->connected ? " connected" : "") +
                         (sender == &service ? "" : " wrong sender"));
        return false;
    }
    // The record is already reset when the event arrives.
    bool OnOut(void*, v::GamePadSlot::Type* slot) {
        // A " not reset" suffix is added if the record is still connected, still flagged as a
        // gamepad, or holds any value other than 0. The expected "out 3 Unknown Unknown" therefore
        // also shows that the name and GUID fall back to "Unknown".
        const v::GamePad* pad = service.GetGamePad(*slot);
        bool zero = true;
        for (float f : pad->values) zero = zero && f == 0.0f;
        events.push_back("out " + std::to_string(*slot) + " " + pad->name + " " + pad->GUID +
                         (pad->connected || pad->isGamepad || !zero ? " not reset" : ""));
        return false;
    }
    // The swap empties the buffer, so each call returns only the events since the previous one.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }

private:
    v::GamePads& service;
    std::vector<std::string> events;
};

using Lines = std::vector<std::string>;

} // namespace

// ---------------------------------------------------------------------------------------------
// The service on its own.

TEST(GamePadService, PadPresentAtCreationIsConnectedWithValuesZeroUntilTheFirstUpdate) {
    FakeJoystickSource fake;
    FakeJoystickSource::Pad& pad = fake.Plug(2, "Pad Two");
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = 0.5f;
    // The capture is opened before the service is constructed so that the construction message is
    // caught.
    ScopedCapture log(v::GetLogger("v.glfw.PdrGamePads"), Poco::Message::PRIO_DEBUG);
    v::PdrGamePads service(&fake);
    // Without an application object there is no configuration directory to read mappings from.
    EXPECT_EQ(log->Lines(), Lines{"CONSTRUCT"});
    EXPECT_EQ(log->Priorities(), std::vector<int>{Poco::Message::PRIO_DEBUG});
    EXPECT_TRUE(fake.mappingTexts.empty());
    const v::GamePad* rec = service.GetGamePad(2);
    EXPECT_TRUE(rec->connected);
    EXPECT_TRUE(rec->isGamepad);
    EXPECT_EQ(rec->name, "Pad Two");
    EXPECT_EQ(rec->GUID, pad.guid);
    // The record is connected at construction, but its values stay 0 until the first Update copies
    // them from the source.
    EXPECT_EQ(rec->values[v::GamePadInput::TRIGGER_LEFT], 0.0f);
    EXPECT_FALSE(service.GetGamePad(0)->connected);
    EXPECT_EQ(service.GetGamePad(0)->name, "Unknown");
    EXPECT_EQ(service.GetGamePad(0)->GUID, "Unknown");
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(service.GetGamePad(slot)->slot, slot);
    // Slots run from 0 to 3. Indexes outside that range return null instead of a record.
    EXPECT_EQ(service.GetGamePad(4), nullptr);
    EXPECT_EQ(service.GetGamePad(-1), nullptr);
    service.Update(0);
    EXPECT_EQ(rec->values[v::GamePadInput::TRIGGER_LEFT], 0.5f);
}

// Each input comes from its own field of the library's gamepad state.
TEST(GamePadService, MappedValuesComeFromTheirStateFields) {
    // axis chooses between the axes and buttons arrays of the scripted gamepad state, and index is
    // the position within that array.
    struct Case {
        v::GamePadInput::Type input;
        bool axis;
        int index;
    } cases[] = {
        {v::GamePadInput::STICK_LEFT_X, true, 0},       {v::GamePadInput::STICK_LEFT_Y, true, 1},
        {v::GamePadInput::STICK_RIGHT_X, true, 2},      {v::GamePadInput::STICK_RIGHT_Y, true, 3},
        {v::GamePadInput::TRIGGER_LEFT, true, 4},       {v::GamePadInput::TRIGGER_RIGHT, true, 5},
        {v::GamePadInput::BUTTON_UP, false, 11},        {v::GamePadInput::BUTTON_DOWN, false, 13},
        {v::GamePadInput::BUTTON_LEFT, false, 14},      {v::GamePadInput::BUTTON_RIGHT, false, 12},
        {v::GamePadInput::BUTTON_A, false, 0},          {v::GamePadInput::BUTTON_B, false, 1},
        {v::GamePadInput::BUTTON_X, false, 2},          {v::GamePadInput::BUTTON_Y, false, 3},
        {v::GamePadInput::BUTTON_STICK_LEFT, false, 9}, {v::GamePadInput::BUTTON_STICK_RIGHT, false, 10},
        {v::GamePadInput::BUMPER_LEFT, false, 4},       {v::GamePadInput::BUMPER_RIGHT, false, 5},
        {v::GamePadInput::BUTTON_START, false, 7},      {v::GamePadInput::BUTTON_SELECT, false, 6},
        {v::GamePadInput::BUTTON_HOME, false, 8},
    };
    // The check keeps the table at 21 rows, one for each input. GetName(21) returning "" shows
    // that 21 is past the last name.
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), 21u);
    FakeJoystickSource fake;
    fake.Plug(0);
    v::PdrGamePads service(&fake);
    for (const Case& c : cases) {
        SCOPED_TRACE(v::GamePadInput::GetName(c.input));
        FakeJoystickSource::Pad& pad = fake.pads[0];
        // Both arrays are cleared for every case, so exactly one field is set, and the loop checks
        // that every other input reads 0.
        std::fill(pad.axes, pad.axes + 6, 0.0f);
        std::fill(pad.buttons, pad.buttons + 15, 0);
        // An axis value with many digits shows that it is copied unchanged. A pressed button reads
        // 1.0.
        const float expected = c.axis ? -0.123456789f : 1.0f;
        if (c.axis)
            pad.axes[c.index] = expected;
        else
            pad.buttons[c.index] = GLFW_PRESS;
        service.Update(0);
        for (int i = 0; i < v::GamePadInput::kCount; ++i)
            EXPECT_EQ(service.GetGamePad(0)->values[i], i == c.input ? expected : 0.0f) << i;
    }
    EXPECT_STREQ(v::GamePadInput::GetName(v::GamePadInput::BUTTON_SELECT), "BUTTON_SELECT");
    EXPECT_STREQ(v::GamePadInput::GetName(21), "");
}

TEST(GamePadService, ConnectsAndDisconnectsInSlotOrderWithTheRecordResetBeforeTheEvent) {
    FakeJoystickSource fake;
    v::PdrGamePads service(&fake);
    SlotRecorder rec(service);
    // A poll with no pads raises no events.
    service.Update(0);
    EXPECT_EQ(rec.Take(), Lines{});

    fake.Plug(3, "Three").axes[0] = 0.75f;
    fake.Plug(0, "Zero");
    service.Update(0);
    // Slot 3 was plugged before slot 0, but the events still arrive in slot order.
    EXPECT_EQ(rec.Take(), (Lines{"in 0 Zero connected", "in 3 Three connected"}));
    EXPECT_EQ(service.GetGamePad(3)->values[v::GamePadInput::STICK_LEFT_X], 0.75f);

    // A poll with nothing changed raises no events.
    service.Update(0);
    EXPECT_EQ(rec.Take(), Lines{});

    fake.pads[3].present = false;
    fake.pads[0].present = false;
    service.Update(0);
    EXPECT_EQ(rec.Take(), (Lines{"out 0 Unknown Unknown", "out 3 Unknown Unknown"}));
    EXPECT_EQ(service.GetGamePad(3)->values[0], 0.0f);
}

TEST(GamePadService, PadWithoutMappingWarnsOncePerConnectionAndKeepsZeroValues) {
    FakeJoystickSource fake;
    v::PdrGamePads service(&fake);
    // The capture is opened after construction, so only the messages from the polls are counted.
    ScopedCapture log(v::GetLogger("v.glfw.PdrGamePads"), Poco::Message::PRIO_DEBUG);
    FakeJoystickSource::Pad& pad = fake.Plug(1, "Generic USB Joystick");
    pad.isGamepad = false;
    pad.axes[0] = 0.5f;
    pad.buttons[0] = 1;
    // Three polls give a single warning for this one connection.
    for (int i = 0; i < 3; ++i) service.Update(0);
    const v::GamePad* rec = service.GetGamePad(1);
    EXPECT_TRUE(rec->connected);
    EXPECT_FALSE(rec->isGamepad);
    // Without a mapping, the mapped values stay 0 even though the scripted axis reads 0.5 and the
    // button is pressed, while the raw buttons remain available.
    for (float f : rec->values) EXPECT_EQ(f, 0.0f);
    int count = 0;
    EXPECT_TRUE(service.GetRawButtons(1, &count) != nullptr);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(log->Lines(), Lines{"PluggedIn: !glfwJoystickIsGamepad"});
    EXPECT_EQ(log->Priorities(), std::vector<int>{Poco::Message::PRIO_WARNING});

    // Unplugging and plugging back in starts a new connection, which warns once more, for two
    // lines in total.
    fake.pads[1].present = false;
    service.Update(0);
    fake.pads[1].present = true;
    service.Update(0);
    service.Update(0);
    EXPECT_EQ(log->Lines().size(), 2u);
}

// Joysticks 4 and above are never asked about, whatever the lower slots hold; raw queries outside
// the slots answer nothing.
TEST(GamePadService, MoreThanFourPadsFillOnlyTheFourSlots) {
    FakeJoystickSource fake;
    // Every scripted joystick id is plugged, including those beyond the four slots.
    for (int jid = 0; jid < FakeJoystickSource::kIds; ++jid) fake.Plug(jid, "Pad " + std::to_string(jid));
    v::PdrGamePads service(&fake);
    SlotRecorder rec(service);
    service.Update(0);
    fake.pads[1].present = false;
    service.Update(0);
    // Only slot 1 reports an unplug. Joysticks 4 and above never move into the freed slot.
    EXPECT_EQ(rec.Take(), Lines{"out 1 Unknown Unknown"});
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(service.GetGamePad(slot)->connected, slot != 1);
    for (int slot : {-1, 4, 7, 100}) {
        // count is set to 99 first to show that both queries overwrite it with 0 when the slot is
        // out of range.
        int count = 99;
        EXPECT_EQ(service.GetRawButtons(slot, &count), nullptr);
        EXPECT_EQ(count, 0);
        count = 99;
        EXPECT_EQ(service.GetRawAxes(slot, &count), nullptr);
        EXPECT_EQ(count, 0);
    }
    // MaxQueried reports the highest joystick id the service asked about.
    EXPECT_LE(fake.MaxQueried(), 3);
}

// A device that answers no GUID or name (gone during the poll) stays out of its slot until it
// answers again; a name with control characters is kept exactly as received.
TEST(GamePadService, VanishingPadStaysDisconnectedAndNamesAreStoredAsReceived) {
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "no GUID" : "no name");
        FakeJoystickSource fake;
        v::PdrGamePads service(&fake);
        SlotRecorder rec(service);
        // The length is given explicitly, so the name is exactly these 16 bytes, including the
        // escape, control and 0xFF bytes.
        const std::string name("Pad\x1b[31m\n\tRED\x01\x7f \xff", 16);
        FakeJoystickSource::Pad& pad = fake.Plug(0, name);
        (which == 0 ? pad.noGUID : pad.noName) = true;
        // Two polls show that the slot stays empty and raises no event for as long as the answer
        // is missing.
        service.Update(0);
        service.Update(0);
        EXPECT_FALSE(service.GetGamePad(0)->connected);
        EXPECT_EQ(service.GetGamePad(0)->name, "Unknown");
        EXPECT_EQ(service.GetGamePad(0)->GUID, "Unknown");
        EXPECT_EQ(rec.Take(), Lines{});
        pad.noGUID = pad.noName = false;
        // Once both the GUID and the name answer, a single poll connects the pad with its name
        // byte for byte.
        service.Update(0);
        EXPECT_TRUE(service.GetGamePad(0)->connected);
        EXPECT_EQ(service.GetGamePad(0)->name, name);
        EXPECT_EQ(rec.Take().size(), 1u);
    }
}

TEST(GamePadService, ValuesAreStoredExactly) {
    FakeJoystickSource fake;
    FakeJoystickSource::Pad& pad = fake.Plug(0);
    v::PdrGamePads service(&fake);
    // The smallest denormal, a value beyond -1, and NaN all pass through unchanged. NaN is checked
    // with isnan because it never compares equal.
    const float tiny = std::numeric_limits<float>::denorm_min();
    pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = tiny;
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = -1.5f;
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = std::numeric_limits<float>::quiet_NaN();
    service.Update(0);
    EXPECT_EQ(service.GetGamePad(0)->values[v::GamePadInput::TRIGGER_RIGHT], tiny);
    EXPECT_EQ(service.GetGamePad(0)->values[v::GamePadInput::STICK_LEFT_X], -1.5f);
    EXPECT_TRUE(std::isnan(service.GetGamePad(0)->values[v::GamePadInput::STICK_LEFT_Y]));
}

// ---------------------------------------------------------------------------------------------
// The mappings file.

namespace {

// Removes a file, link, fifo or directory tree at path, if any.
void RemovePath(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a link is unlinked itself and its target directory is left
    // in place.
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode))
        Poco::File(path).remove(true);
    else
        unlink(path.c_str());
}

void WriteText(const std::string& path, const std::string& text) {
    // Binary mode with truncation writes exactly these bytes over any earlier content.
    Poco::FileOutputStream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace

TEST(GamePadMappingsFile, ReadOnlyWhenARegularReadableFile) {
    ScratchDir dir;
    Poco::Logger& logger = v::GetLogger("v.glfw.PdrGamePads");
    const std::string path = dir.File("gamecontrollerdb.txt");
    // The number after this prefix is the source's result for the mappings text. With
    // mappingResult set to 0, the log ends in "0".
    const std::string updated = "Updated GamePad mappings from '" + path + "': ";

    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool given;
        Lines lines;
    };
    // Besides the mapping line, valid holds a comment, a non-mapping line and a CRLF ending, none
    // of which stop the file from being read.
    const std::string valid = std::string(kValidLine) + "\n# comment\nnot a mapping\r\n";
    std::vector<Case> cases = {
        {"absent", [] {}, false, {}},
        {"directory", [&] { Poco::File(path).createDirectory(); }, false, {}},
        {"symbolic link to a directory",
         [&] {
             Poco::File(dir.File("d")).createDirectory();
             ASSERT_EQ(symlink(dir.File("d").c_str(), path.c_str()), 0);
         },
         false, {}},
        {"dangling symbolic link", [&] { ASSERT_EQ(symlink("/nonexistent/x", path.c_str()), 0); }, false, {}},
        {"fifo", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false, {}},
        {"unreadable",
         [&] {
             WriteText(path, valid);
             ASSERT_EQ(chmod(path.c_str(), 0), 0);
         },
         false, {}},
        {"valid and invalid lines", [&] { WriteText(path, valid + "zzzz,broken\n0123,short,a:b0\n"); }, true,
         {updated + "1"}},
        {"empty", [&] { WriteText(path, ""); }, true, {updated + "1"}},
        {"too large",
         [&] {
             WriteText(path, "");
             // The file is grown to one byte over the limit. It is refused with an error line and
             // no text reaches the source.
             ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(v::kMaxGamePadMappingsFileSize) + 1), 0);
         },
         false,
         {Poco::format("GamePad mappings file '%s' is too large: %?d bytes", path,
                       v::kMaxGamePadMappingsFileSize + 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with nothing at the path, and uses its own source and capture, so
        // results do not carry over between cases.
        RemovePath(path);
        c.prepare();
        FakeJoystickSource fake;
        ScopedCapture log(logger, Poco::Message::PRIO_DEBUG);
        EXPECT_EQ(v::UpdateGamePadMappingsFromFile(path, fake, logger), c.given);
        EXPECT_EQ(log->Lines(), c.lines);
        // A file that is read gives exactly one text to the source, and a refused one gives none.
        EXPECT_EQ(fake.mappingTexts.size(), c.given ? 1u : 0u);
        if (!c.lines.empty() && c.given) {
            EXPECT_EQ(log->Priorities().back(), Poco::Message::PRIO_NOTICE);
        }
        if (std::string(c.what) == "valid and invalid lines") {
            // The invalid lines contain no unfinished hat, so the text reaches the source whole.
            EXPECT_EQ(fake.mappingTexts.at(0), valid + "zzzz,broken\n0123,short,a:b0\n");
        }
    }
    RemovePath(path);

    // The library's failure is only logged.
    WriteText(path, kValidLine);
    FakeJoystickSource fake;
    // A failure reported by the source still counts as the file having been read, so the call
    // returns true.
    fake.mappingResult = 0;
    ScopedCapture log(logger, Poco::Message::PRIO_DEBUG);
    EXPECT_TRUE(v::UpdateGamePadMappingsFromFile(path, fake, logger));
    EXPECT_EQ(log->Lines(), Lines{updated + "0"});
}

// A file at the size limit is still read; lines the library would read past are left out and
// counted in a warning.
TEST(GamePadMappingsFile, LargeFileAtTheLimitAndUnfinishedHatLines) {
    ScratchDir dir;
    Poco::Logger& logger = v::GetLogger("v.glfw.PdrGamePads");
    const std::string path = dir.File("gamecontrollerdb.txt");
    // The hat ends right at the line end, so the filter drops this line.
    const std::string bad = "030000005e0400008e02000010010000,Bad,a:b0,dpup:h0\n";
    std::string text = bad;
    const std::string line = std::string(kValidLine) + "\n";
    while (text.size() + line.size() <= v::kMaxGamePadMappingsFileSize) text += line;
    text.append(v::kMaxGamePadMappingsFileSize - text.size(), '#');
    ASSERT_EQ(text.size(), v::kMaxGamePadMappingsFileSize);
    WriteText(path, text);
    FakeJoystickSource fake;
    ScopedCapture log(logger, Poco::Message::PRIO_DEBUG);
    EXPECT_TRUE(v::UpdateGamePadMappingsFromFile(path, fake, logger));
    ASSERT_EQ(fake.mappingTexts.size(), 1u);
    // The bad line is removed without its newline. The text is one line shorter by bad.size() - 1
    // bytes and begins with that kept "\n".
    EXPECT_EQ(fake.mappingTexts[0].size(), text.size() - (bad.size() - 1));
    EXPECT_EQ(fake.mappingTexts[0].compare(0, 1, "\n"), 0);
    // Two lines are logged: the skipped-line warning first, then the updated notice.
    ASSERT_EQ(log->Lines().size(), 2u);
    EXPECT_EQ(log->Lines()[0], "Skipped 1 GamePad mapping lines with an unfinished hat element in '" + path + "'");
}

TEST(GamePadMappingsFilter, KeepsEverythingButLinesTheLibraryWouldReadPast) {
    const std::string g = "030000005e0400008e02000010010000,Pad,";
    // A dropped line loses its content but keeps its line ending, as the CRLF and "A\n" cases
    // show. Hats left unfinished, as "h", "h0" at the end or "h 7", are dropped. Endings such as
    // "h0." or "h0x", unknown keys, comments and lines with other starts are kept. The length
    // cases give 1016 + 8 = 1024 bytes, which is kept, and 1023 bytes, which is dropped.
    struct Case {
        std::string in;
        std::string out;
        std::size_t dropped;
    } cases[] = {
        {std::string(kValidLine), std::string(kValidLine), 0},
        {g + "a:b0,dpup:h0.1", g + "a:b0,dpup:h0.1", 0},
        {g + "a:b0,dpup:h0", "", 1},
        {g + "dpup:h", "", 1},
        {g + "dpup:-h12", "", 1},
        {g + "dpup:h 7", "", 1},
        {g + "dpup:h0.", g + "dpup:h0.", 0},
        {g + "dpup:h0,", g + "dpup:h0,", 0},
        {g + "dpup:h0x", g + "dpup:h0x", 0},
        {g + "dpup:b0", g + "dpup:b0", 0},
        {g + "unknown:h0", g + "unknown:h0", 0},
        {g + "platform:h0", g + "platform:h0", 0},
        {"# " + g + "dpup:h0", "# " + g + "dpup:h0", 0},
        {"x" + g + "dpup:h0", "x" + g + "dpup:h0", 0},
        {g + "dpup:h0\r\n" + g + "a:b1\r\n", "\r\n" + g + "a:b1\r\n", 1},
        {"A\n" + g + "dpup:h3\n\n" + g + "x:h1", "A\n\n\n", 2},
        // The library reads the text up to its first zero byte.
        {g + "a:b0" + std::string(1, '\0') + "dpup:h0", g + "a:b0", 0},
        {g + "dpup:h0" + std::string(1, '\0') + ".1", "", 1},
        // Lines of 1024 bytes or more are not parsed by the library at all.
        {g + std::string(1016 - g.size(), 'x') + ",dpup:h0", g + std::string(1016 - g.size(), 'x') + ",dpup:h0", 0},
        {g + std::string(1015 - g.size(), 'x') + ",dpup:h0", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // dropped starts at 99 to show that the filter always writes the count.
        std::size_t dropped = 99;
        EXPECT_EQ(v::FilterGamePadMappings(c.in, &dropped), c.out);
        EXPECT_EQ(dropped, c.dropped);
    }
}

// ---------------------------------------------------------------------------------------------
// The adapters, on the process-wide service over one scripted source.

namespace {

FakeJoystickSource& SharedFake() { return mqtest::SharedJoystickSource(); }

// Subscribes to the five events of raw adapters and writes each as a line with the value read
// from the adapter at that moment.
class AdapterRecorder {
public:
    // All five adapter events go to this recorder, and every handler reads the adapter's current
    // value while the event is being handled.
    void Watch(v::GamePadRawEventAdapter* a) {
        a->connectedEvent.AddHandler(v::EventHandler<AdapterRecorder, v::VoidEventArg>(this, &AdapterRecorder::OnConnected));
        a->disconnectedEvent.AddHandler(v::EventHandler<AdapterRecorder, v::VoidEventArg>(this, &AdapterRecorder::OnDisconnected));
        a->inputEvent.AddHandler(v::EventHandler<AdapterRecorder, v::GamePadInput::Type>(this, &AdapterRecorder::OnInput));
        a->axisEvent.AddHandler(v::EventHandler<AdapterRecorder, unsigned long>(this, &AdapterRecorder::OnAxis));
        a->buttonEvent.AddHandler(v::EventHandler<AdapterRecorder, unsigned long>(this, &AdapterRecorder::OnButton));
    }
    bool OnConnected(void* s, v::VoidEventArg*) {
        auto* a = static_cast<v::GamePadRawEventAdapter*>(s);
        // A pad without a mapping is marked " unmapped" on its connection line.
        lines.push_back(Prefix(s) + "connected " + a->GetName() + (a->GetGamePad()->isGamepad ? "" : " unmapped"));
        return false;
    }
    bool OnDisconnected(void* s, v::VoidEventArg*) {
        lines.push_back(Prefix(s) + "disconnected " + static_cast<v::GamePadRawEventAdapter*>(s)->GetName());
        return false;
    }
    bool OnInput(void* s, v::GamePadInput::Type* i) {
        lines.push_back(Prefix(s) + v::GamePadInput::GetName(*i) + "=" +
                        Fmt(static_cast<v::GamePadRawEventAdapter*>(s)->GetValue(*i)));
        return false;
    }
    bool OnAxis(void* s, unsigned long* j) {
        lines.push_back(Prefix(s) + "axis " + std::to_string(*j) + "=" +
                        Fmt(static_cast<v::GamePadRawEventAdapter*>(s)->GetAxis(static_cast<int>(*j))));
        return false;
    }
    bool OnButton(void* s, unsigned long* j) {
        lines.push_back(Prefix(s) + "button " + std::to_string(*j) + "=" +
                        std::to_string(static_cast<v::GamePadRawEventAdapter*>(s)->GetButton(static_cast<int>(*j))));
        return false;
    }
    Lines Take() {
        Lines out;
        out.swap(lines);
        return out;
    }
    // names pairs each adapter's address with its label, which Prefix puts at the start of each
    // line.
    std::vector<std::pair<const void*, std::string>> names;

private:
    std::string Prefix(const void* s) const {
        for (const auto& n : names)
            if (n.first == s) return n.second + " ";
        // A sender that was never named is printed as "? ".
        return "? ";
    }
    Lines lines;
};

class GamePadAdapters : public ::testing::Test {
protected:
    // The same reset as in the log-view fixture: the scripted source is installed and emptied
    // before the service polls.
    void SetUp() override {
        v::SetJoystickSource(&SharedFake());
        fake().Reset();
        // Brings the process-wide records back to four empty slots.
        v::GamePads::GetInstance()->Update(0);
    }
    void TearDown() override { adapters.clear(); }

    FakeJoystickSource& fake() { return SharedFake(); }

    // Adapters run in the order they were added, which sets the order of lines within a frame.
    v::GamePadRawEventAdapter* Add(int slot, const std::string& label) {
        adapters.emplace_back(new v::GamePadRawEventAdapter(slot));
        recorder.Watch(adapters.back().get());
        recorder.names.emplace_back(adapters.back().get(), label);
        return adapters.back().get();
    }
    // One frame: the service polls, then the adapters run in the order they were made.
    Lines Frame() {
        v::GamePads::GetInstance()->Update(0);
        for (auto& a : adapters) a->Update(0);
        return recorder.Take();
    }

    std::vector<std::unique_ptr<v::GamePadRawEventAdapter>> adapters;
    AdapterRecorder recorder;
};

} // namespace

TEST_F(GamePadAdapters, ConnectRawFramesUnplugAndReplugWithOnlyChangedInputs) {
    for (int slot = 0; slot < 4; ++slot) Add(slot, std::to_string(slot));
    // Before any pad is connected, the adapter reports "Unknown" for both name and GUID.
    EXPECT_EQ(adapters[1]->GetName(), "Unknown");
    EXPECT_EQ(adapters[1]->GetGUID(), "Unknown");
    EXPECT_EQ(Frame(), Lines{});

    // Connection frame: connected, then the mapped inputs away from 0 in index order.
    FakeJoystickSource::Pad& pad = fake().Plug(1, "Pad One");
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = 0.25f;
    pad.buttons[GLFW_GAMEPAD_BUTTON_A] = 1;
    pad.rawAxes = {0.0f, -0.5f};
    pad.rawButtons = {1, 0, 0, 0, 0, 0};
    // The connection frame gives mapped lines only. Raw axis 0 at 0 and the unpressed buttons
    // write nothing in the next frame either.
    EXPECT_EQ(Frame(), (Lines{"1 connected Pad One", "1 TRIGGER_LEFT=0.25", "1 BUTTON_A=1"}));
    EXPECT_EQ(adapters[1]->GetGUID(), pad.guid);

    // Next frame: the raw arrays appear; every axis not at 0 and every pressed button.
    EXPECT_EQ(Frame(), (Lines{"1 axis 1=-0.5", "1 button 0=1"}));
    EXPECT_EQ(Frame(), Lines{});

    // The smallest move is a change; a hat pressed up is its raw button and the mapped d-pad.
    const float tiny = std::numeric_limits<float>::denorm_min();
    // The smallest denormal already counts as a change from 0.
    pad.rawAxes[0] = tiny;
    pad.rawButtons[2] = 1;
    pad.buttons[GLFW_GAMEPAD_BUTTON_DPAD_UP] = 1;
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = 0.25f + 1.0f / (1 << 24);
    // Raw axes come first, then raw buttons, then mapped inputs in input order. The trigger's
    // 2^-24 step is printed by Fmt as 0.25000006.
    EXPECT_EQ(Frame(), (Lines{"1 axis 0=" + Fmt(tiny), "1 button 2=1", "1 TRIGGER_LEFT=0.25000006", "1 BUTTON_UP=1"}));
    EXPECT_EQ(adapters[1]->GetAxisCount(), 2);
    EXPECT_EQ(adapters[1]->GetButtonCount(), 6);

    // Unplug: arrays dropped without events, then disconnected with the old name.
    pad.present = false;
    // The unplug drops the raw arrays without raising events and keeps the old name. The held
    // mapped values stay readable until the replug.
    EXPECT_EQ(Frame(), Lines{"1 disconnected Pad One"});
    EXPECT_EQ(adapters[1]->GetAxisCount(), 0);
    EXPECT_EQ(adapters[1]->GetName(), "Pad One");
    EXPECT_EQ(adapters[1]->GetValue(v::GamePadInput::BUTTON_A), 1.0f);
    EXPECT_EQ(Frame(), Lines{});

    // Replug: mapped events only for inputs that differ from the values held at the unplug; raw
    // events for what is not at rest, one frame later.
    FakeJoystickSource::Pad& again = fake().Plug(1, "Pad One Again");
    again.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = 0.25f + 1.0f / (1 << 24);
    again.buttons[GLFW_GAMEPAD_BUTTON_B] = 1;
    again.rawAxes = {0.0f, 0.0f, 0.125f};
    again.rawButtons = {0, 0, 0, 0, 0, 0, 0, 1};
    // BUTTON_UP and BUTTON_A were 1 at the unplug and are now 0, and B is newly pressed. The
    // trigger matches its held value, so it writes no line.
    EXPECT_EQ(Frame(), (Lines{"1 connected Pad One Again", "1 BUTTON_UP=0", "1 BUTTON_A=0", "1 BUTTON_B=1"}));
    // As at the first connection, raw arrays report one frame later: the axis not at 0 and the
    // pressed button.
    EXPECT_EQ(Frame(), (Lines{"1 axis 2=0.125", "1 button 7=1"}));
    EXPECT_EQ(Frame(), Lines{});
}

TEST_F(GamePadAdapters, AdaptersReportInCreationOrderAfterTheServicePolled) {
    for (int slot = 0; slot < 4; ++slot) Add(slot, std::to_string(slot));
    fake().Plug(3, "C").buttons[GLFW_GAMEPAD_BUTTON_START] = 1;
    fake().Plug(0, "A").buttons[GLFW_GAMEPAD_BUTTON_BACK] = 1;
    fake().Plug(5, "beyond the slots");
    // The adapters report in creation order, 0 then 3, whatever order the pads were plugged in.
    // BACK maps to BUTTON_SELECT, and the pad on joystick 5 is never seen.
    EXPECT_EQ(Frame(), (Lines{"0 connected A", "0 BUTTON_SELECT=1", "3 connected C", "3 BUTTON_START=1"}));
    fake().pads[0].present = false;
    fake().pads[3].present = false;
    EXPECT_EQ(Frame(), (Lines{"0 disconnected A", "3 disconnected C"}));
    EXPECT_LE(fake().MaxQueried(), 3);
}

TEST_F(GamePadAdapters, AdapterMadeWhileConnectedAndTwoAdaptersOnOneSlot) {
    FakeJoystickSource::Pad& pad = fake().Plug(2, "Held");
    pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = -1.0f;
    pad.rawAxes = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f};
    // One frame runs before the adapters exist, so the slot is already connected when they are
    // made.
    Frame();
    Add(2, "a");
    Add(2, "b");
    // The new adapters take the name the slot holds at their creation.
    EXPECT_EQ(adapters[0]->GetName(), "Held");
    // Each adapter reports its own connection and inputs in full before the next adapter runs.
    EXPECT_EQ(Frame(), (Lines{"a connected Held", "a TRIGGER_RIGHT=-1", "b connected Held", "b TRIGGER_RIGHT=-1"}));
    EXPECT_EQ(Frame(), (Lines{"a axis 5=-1", "b axis 5=-1"}));
    pad.rawAxes[0] = 0.5f;
    EXPECT_EQ(Frame(), (Lines{"a axis 0=0.5", "b axis 0=0.5"}));
}

TEST_F(GamePadAdapters, PadWithoutMappingAfterAGamepadInTheSameSlot) {
    Add(0, "0");
    FakeJoystickSource::Pad& pad = fake().Plug(0, "Gamepad");
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = 0.5f;
    pad.buttons[GLFW_GAMEPAD_BUTTON_Y] = 1;
    EXPECT_EQ(Frame(), (Lines{"0 connected Gamepad", "0 STICK_LEFT_X=0.5", "0 BUTTON_Y=1"}));
    pad.present = false;
    // This frame disconnects the first pad. Its held values are STICK_LEFT_X 0.5 and BUTTON_Y 1.
    Frame();
    FakeJoystickSource::Pad& raw = fake().Plug(0, "Joystick");
    raw.isGamepad = false;
    raw.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = 0.5f;
    raw.rawButtons = {0, 1};
    raw.rawAxes = {};
    // Without a mapping, the mapped values read 0, so both held inputs report a change to 0 even
    // though the scripted axis is still 0.5.
    EXPECT_EQ(Frame(), (Lines{"0 connected Joystick unmapped", "0 STICK_LEFT_X=0", "0 BUTTON_Y=0"}));
    // The empty raw axes give no lines, and only the pressed raw button is reported.
    EXPECT_EQ(Frame(), Lines{"0 button 1=1"});
    // A raw array that changes its length starts again from zeros.
    raw.rawButtons = {0, 1, 1};
    // Button 1 is reported again even though it was already pressed.
    EXPECT_EQ(Frame(), (Lines{"0 button 1=1", "0 button 2=1"}));
}

TEST_F(GamePadAdapters, NotANumberIsAChangeEveryFrame) {
    Add(0, "0");
    fake().Plug(0).axes[GLFW_GAMEPAD_AXIS_RIGHT_X] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Frame(), (Lines{"0 connected Fake Pad", "0 STICK_RIGHT_X=nan"}));
    // NaN never compares equal to the held value, so the same input is reported on every frame.
    EXPECT_EQ(Frame(), Lines{"0 STICK_RIGHT_X=nan"});
}

TEST_F(GamePadAdapters, RawArraysGoThroughTheProcessWideService) {
    FakeJoystickSource::Pad& pad = fake().Plug(3);
    pad.rawAxes = {0.25f};
    Frame();
    int count = 0;
    // The record in the process-wide service exposes the raw array polled from joystick 3.
    const float* axes = v::GamePads::GetInstance()->GetGamePad(3)->GetRawAxes(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(axes[0], 0.25f);
    // Slot 2 is empty, so it gives null and sets count from 5 to 0.
    count = 5;
    EXPECT_EQ(v::GamePads::GetInstance()->GetGamePad(2)->GetRawButtons(&count), nullptr);
    EXPECT_EQ(count, 0);
}

}  // namespace MQ_TEST_FILE
