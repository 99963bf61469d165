// The game-pad log widget over the game-pad service with scripted joysticks: exact lines of
// connections, raw and mapped inputs, the filters and the float forms.
#include "fake_joystick_source.h"
#include "log_lines.h"

#include "v/native/v_GamePad_GLFW.h"
#include "v/v_GUIGamePadLogView.h"
#include "v/v_GUILogView.h"
#include "v/v_GamePad.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

using mqtest::FakeJoystickSource;

namespace {

using Lines = std::vector<std::string>;

// Each test gets the process-wide service polled over the shared scripted source with every pad
// removed, plus a fresh log widget whose activation changes are collected in states.
class GamePadLog : public testing::Test {
protected:
    // The source is installed and reset before the first poll, so the widget is made while all
    // four slots read as empty.
    void SetUp() override {
        v::SetJoystickSource(&fake());
        fake().Reset();
        v::GamePads::GetInstance()->Update(0);
        widget = new v::GUIGamePadLogView();
        // Take on the reader returns what the widget has written to its log view since the
        // previous Take.
        reader.view = widget->logView;
        widget->activeEvent.AddHandler(v::EventHandler<GamePadLog, bool>(this, &GamePadLog::OnActive));
    }
    void TearDown() override {
        // After the release, the source is reset and polled again so that the next test starts
        // from empty slots.
        widget->release();
        fake().Reset();
        v::GamePads::GetInstance()->Update(0);
    }
    FakeJoystickSource& fake() { return mqtest::SharedJoystickSource(); }
    bool OnActive(void*, bool* on) {
        states.push_back(*on);
        return false;
    }
    // One frame: the service polls, then the widget's adapters in slot order.
    Lines Frame() {
        // The service polls first so that every adapter compares against this frame's records.
        // Slots with no adapter hold null and are skipped.
        v::GamePads::GetInstance()->Update(0);
        for (v::GamePadRawEventAdapter* a : widget->adapters)
            if (a) a->Update(0);
        return reader.Take();
    }

    v::GUIGamePadLogView* widget = nullptr;
    mqtest::LogReader reader{nullptr};
    std::vector<bool> states;
};

// Builds an expected input line. For example, In("Pad One", "BUTTON_A", "1") gives "INPUT      |
// ENDPOINT(Pad One) TYPE(BUTTON_A) VALUE(1)".
std::string In(const std::string& pad, const std::string& type, const std::string& value) {
    return "INPUT      | ENDPOINT(" + pad + ") TYPE(" + type + ") VALUE(" + value + ")";
}

} // namespace

TEST(GamePadLogValues, FloatForms) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.5"},       {-1.0f, "-1"},     {0.0078125f, "0.0078125"}, {0.000001f, "0.000001"},
        {1e-7f, "1e-7"},     {1e6f, "1e+6"},    {123456.0f, "123456"},     {-0.0f, "0"},
        {0.1f, "0.1"},       {-0.123456789f, "-0.12345679"}, {inf, "inf"}, {-inf, "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    // In these cases, zeros are dropped, minus zero prints as "0", exponents are short (1e-7,
    // 1e+6), at most nine significant digits are kept (-0.123456789 becomes -0.12345679), and the
    // specials are in lower case.
    for (const auto& c : cases) EXPECT_EQ(v::GUIGamePadLogView::FormatValue(c.value), c.text) << c.text;
}

TEST_F(GamePadLog, ConnectRawMappedUnplugAndReplug) {
    widget->SetActive(true);
    // A second activation with the same value raises no second activeEvent, so states holds one
    // entry.
    widget->SetActive(true);
    EXPECT_EQ(states, std::vector<bool>{true});
    EXPECT_EQ(Frame(), Lines{});

    // Connection frame: the connection, then mapped inputs away from 0 in index order.
    FakeJoystickSource::Pad& pad = fake().Plug(1, "Pad One");
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = -1.0f;
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = 0.0078125f;
    pad.buttons[GLFW_GAMEPAD_BUTTON_A] = 1;
    pad.rawAxes = {-1.0f, 0.0f, 1e-7f};
    pad.rawButtons = {1, 0, 0, 0, 0, 0};
    // In the connection frame, the CONNECT line comes first, then only the mapped inputs that are
    // not 0, in input order. Raw arrays give no lines yet.
    EXPECT_EQ(Frame(), (Lines{"CONNECT    | ENDPOINT(Pad One)", In("Pad One", "STICK_LEFT_X", "-1"),
                              In("Pad One", "TRIGGER_LEFT", "0.0078125"), In("Pad One", "BUTTON_A", "1")}));
    // Next frame: raw axes, then buttons.
    EXPECT_EQ(Frame(), (Lines{In("Pad One", "AXIS 0", "-1"), In("Pad One", "AXIS 2", "1e-7"),
                              In("Pad One", "BUTTON 0", "1")}));
    // With nothing changed, a frame writes nothing.
    EXPECT_EQ(Frame(), Lines{});

    // Filters: mapped bit 4 silences TRIGGER_LEFT only; its raw axis still shows.
    widget->SetMappedInputFilter(4, false);
    // TRIGGER_LEFT changes to 1e6 but writes no line, because mapped bit 4 is clear. Raw lines
    // come before the mapped ones.
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = 1e6f;
    pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = 0.5f;
    pad.rawAxes[1] = 0.000001f;
    pad.rawButtons[0] = 0;
    pad.buttons[GLFW_GAMEPAD_BUTTON_A] = 0;
    EXPECT_EQ(Frame(), (Lines{In("Pad One", "AXIS 1", "0.000001"), In("Pad One", "BUTTON 0", "0"),
                              In("Pad One", "TRIGGER_RIGHT", "0.5"), In("Pad One", "BUTTON_A", "0")}));
    // With raw bit 1 clear, the axis change to 0.25 is silent while the raw button still shows.
    // The next step shows that raw bit 0 governs buttons.
    widget->SetRawInputFilter(1, false);
    pad.rawAxes[1] = 0.25f;
    pad.rawButtons[3] = 1;
    EXPECT_EQ(Frame(), Lines{In("Pad One", "BUTTON 3", "1")});
    widget->SetRawInputFilter(0, false);
    widget->SetRawInputFilter(1, true);
    pad.rawAxes[1] = -0.25f;
    pad.rawButtons[3] = 0;
    EXPECT_EQ(Frame(), Lines{In("Pad One", "AXIS 1", "-0.25")});
    // With event bit 2 clear, neither raw nor mapped changes write lines, even with both raw bits
    // set.
    widget->SetEventFilter(2, false);
    widget->SetRawInputFilter(0, true);
    pad.rawAxes[1] = 0.75f;
    pad.rawButtons[3] = 1;
    pad.buttons[GLFW_GAMEPAD_BUTTON_B] = 1;
    EXPECT_EQ(Frame(), Lines{});
    widget->SetEventFilter(2, true);

    // Unplug: the disconnection with the old name; replug reports only mapped values that changed.
    pad.present = false;
    EXPECT_EQ(Frame(), Lines{"DISCONNECT | ENDPOINT(Pad One)"});
    // After the replug, LEFT_X, RIGHT_TRIGGER and BUTTON_B equal the values held at the unplug, so
    // they write nothing. TRIGGER_LEFT falls from 1e6 to 0, but mapped bit 4 still keeps it
    // silent.
    FakeJoystickSource::Pad& again = fake().Plug(1, "Pad One");
    again.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = -1.0f;
    again.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = 0.5f;
    again.buttons[GLFW_GAMEPAD_BUTTON_B] = 1;
    EXPECT_EQ(Frame(), Lines{"CONNECT    | ENDPOINT(Pad One)"});

    // Deactivation writes the disconnection of a present pad even with bit 1 clear.
    widget->SetEventFilter(1, false);
    widget->SetActive(false);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    // This line is written by SetActive(false) itself, so it is read without running a frame.
    EXPECT_EQ(reader.Take(), Lines{"DISCONNECT | ENDPOINT(Pad One)"});
    // Deactivation leaves every adapter slot empty.
    for (v::GamePadRawEventAdapter* a : widget->adapters) EXPECT_EQ(a, nullptr);
}

TEST_F(GamePadLog, NoMappingWarningOutsideNamesAndSlotLimit) {
    // In the expected lines, the escape, newline and bell bytes of the name and GUID appear as
    // \x1B, \x0A and \x07.
    FakeJoystickSource::Pad& generic = fake().Plug(0, "Stick\x1B" "cFF0000FF\nTwo");
    generic.isGamepad = false;
    generic.guid = "0300000079000000\x07";
    fake().Plug(2, "Mapped");
    // Slot 5 lies beyond the four slots, so it never appears in the log.
    fake().Plug(5, "Fifth");
    // The pads are polled before activation, so they are already connected when the widget becomes
    // active.
    v::GamePads::GetInstance()->Update(0);
    widget->SetEventFilter(2, false);
    widget->SetActive(true);
    // Activation writes nothing by itself. The connections appear in the next frame, in slot order
    // 0 then 2.
    EXPECT_EQ(reader.Take(), Lines{});
    EXPECT_EQ(Frame(), (Lines{"CONNECT    | ENDPOINT(Stick\\x1BcFF0000FF\\x0ATwo) WARNING(No controller mapping found "
                              "for GUID '0300000079000000\\x07')",
                              "CONNECT    | ENDPOINT(Mapped)"}));
    EXPECT_EQ(Frame(), Lines{});

    // With the connection bit clear, a new activation shows no connections.
    widget->SetActive(false);
    // Deactivation writes one disconnection for each connected pad, in slot order.
    EXPECT_EQ(reader.Take(), (Lines{"DISCONNECT | ENDPOINT(Stick\\x1BcFF0000FF\\x0ATwo)", "DISCONNECT | ENDPOINT(Mapped)"}));
    // With event bit 0 clear, the pads already connected at activation write no CONNECT line.
    widget->SetEventFilter(0, false);
    widget->SetActive(true);
    EXPECT_EQ(Frame(), Lines{});
    // An unplugged pad gives its line only with bit 1 set.
    fake().pads[2].present = false;
    EXPECT_EQ(Frame(), Lines{"DISCONNECT | ENDPOINT(Mapped)"});
    widget->SetEventFilter(1, false);
    fake().pads[0].present = false;
    // With bit 1 clear as well, unplugging slot 0 is silent.
    EXPECT_EQ(Frame(), Lines{});
}

TEST_F(GamePadLog, TimestampPrefixOnLinesWrittenAfterwards) {
    widget->SetActive(true);
    fake().Plug(3, "Three");
    // This line was written before timestamps were enabled, so it has no prefix.
    EXPECT_EQ(Frame(), Lines{"CONNECT    | ENDPOINT(Three)"});
    widget->SetShowTimestamp(true);
    fake().pads[3].present = false;
    const Lines lines = Frame();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0], "DISCONNECT | ENDPOINT(Three)");
    // The unprefixed text is 28 bytes long and ends the line, so the timestamp is written in front
    // of it.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 28), "DISCONNECT | ENDPOINT(Three)");
}

}  // namespace MQ_TEST_FILE
