// The game-pad service inside a real application object, each scenario in a process of its own
// with HOME in a fresh temporary directory: the window system's joystick layer with no devices,
// the mappings file in the configuration directory, and the order of the frame's updateables.
#include "child_check.h"
#include "fake_joystick_source.h"

#include "v/native/v_GamePad_GLFW.h"
#include "v/v_App.h"
#include "v/v_GamePad.h"
#include "fresh_directory.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

const char* const kValidLine =
    "030000005e0400008e02000010010000,Xbox 360 Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,lefttrigger:a2,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,platform:Linux,";

std::string ReadAll(const std::string& path) {
    Poco::FileInputStream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh HOME with the configuration directory already made.
std::string FreshConf() {
    std::string home = mqtest::FreshDirectory();
    setenv("HOME", home.c_str(), 1);
    std::string conf = home + "/.Moniquor";
    Poco::File(conf).createDirectories();
    return conf;
}

std::vector<std::string>& Trace() {
    static std::vector<std::string> trace;
    return trace;
}

class TraceUpdateable : public v::Updateable {
public:
    explicit TraceUpdateable(std::string label) : label(std::move(label)) {}
    void Update(double) override { Trace().push_back(label); }
    std::string label;
};

class Recorder {
public:
    void Watch(v::GamePadRawEventAdapter* a) {
        a->connectedEvent.AddHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::OnConnected));
        a->disconnectedEvent.AddHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::OnDisconnected));
        a->inputEvent.AddHandler(v::EventHandler<Recorder, v::GamePadInput::Type>(this, &Recorder::OnInput));
        a->axisEvent.AddHandler(v::EventHandler<Recorder, unsigned long>(this, &Recorder::OnRaw));
        a->buttonEvent.AddHandler(v::EventHandler<Recorder, unsigned long>(this, &Recorder::OnRaw));
    }
    bool OnConnected(void* s, v::VoidEventArg*) { return Note(s, "connected"); }
    bool OnDisconnected(void* s, v::VoidEventArg*) { return Note(s, "disconnected"); }
    bool OnInput(void* s, v::GamePadInput::Type* i) { return Note(s, v::GamePadInput::GetName(*i)); }
    bool OnRaw(void* s, unsigned long* j) { return Note(s, "raw " + std::to_string(*j)); }

private:
    bool Note(void* s, const std::string& what) {
        Trace().push_back(std::to_string(static_cast<v::GamePadEventAdapter*>(s)->GetSlot()) + " " + what);
        return false;
    }
};

std::vector<std::unique_ptr<v::GamePadRawEventAdapter>> MakeAdapters(Recorder& recorder) {
    std::vector<std::unique_ptr<v::GamePadRawEventAdapter>> adapters;
    for (int slot = 0; slot < 4; ++slot) {
        adapters.emplace_back(new v::GamePadRawEventAdapter(slot));
        recorder.Watch(adapters.back().get());
    }
    return adapters;
}

// GLFW with no joysticks: a valid and an invalid line in the mappings file update the mappings
// with the logged result; nothing connects, raw arrays are empty, frames run quietly, and the
// adapters leave the frame loop when deleted.
void NoDevicesChild() {
    const std::string conf = FreshConf();
    const std::string file = conf + "/gamecontrollerdb.txt";
    {
        Poco::FileOutputStream out(file);
        out << kValidLine << "\n" << "0123456789abcdef,not a mapping\n# comment\n";
    }
    v::App app;
    Recorder recorder;
    {
        auto adapters = MakeAdapters(recorder);
        v::GamePads* service = v::GamePads::GetInstance();
        for (int i = 0; i < 5; ++i) app.Update();
        CHILD_CHECK(Trace().empty());
        for (int slot = 0; slot < 4; ++slot) {
            const v::GamePad* pad = service->GetGamePad(slot);
            CHILD_CHECK(!pad->connected && !pad->isGamepad && pad->name == "Unknown" && pad->GUID == "Unknown");
            CHILD_CHECK(adapters[slot]->GetName() == "Unknown");
        }
        for (int slot : {0, 3, 4, 15, -1}) {
            int count = 7;
            CHILD_CHECK(service->GetRawButtons(slot, &count) == nullptr && count == 0);
            count = 7;
            CHILD_CHECK(service->GetRawAxes(slot, &count) == nullptr && count == 0);
        }
        CHILD_CHECK(service == v::GamePads::GetInstance());
    }
    app.Update();
    app.Update();
    const std::string log = ReadAll(Poco::Path(Poco::Path::forDirectory(app.GetLogPath()), "app.log").toString());
    const std::string line = "][N][v.glfw.PdrGamePads] Updated GamePad mappings from '" + file + "': 1";
    CHILD_CHECK(log.find(line) != std::string::npos);
    CHILD_CHECK(log.find(line) == log.rfind(line));
    std::_Exit(0);
}

// A directory in place of the mappings file: no line about mappings at all.
void DirectoryChild() {
    const std::string conf = FreshConf();
    Poco::File(conf + "/gamecontrollerdb.txt").createDirectories();
    v::App app;
    v::GamePads::GetInstance();
    app.Update();
    const std::string log = ReadAll(Poco::Path(Poco::Path::forDirectory(app.GetLogPath()), "app.log").toString());
    CHILD_CHECK(log.find("APP NAME") != std::string::npos);
    CHILD_CHECK(log.find("GamePad mappings") == std::string::npos);
    std::_Exit(0);
}

// The frame's updateables: whatever was registered before the service runs first, then the
// service polls, then the adapters in creation order, then later updateables. The service is
// deleted at exit with the application object exiting.
void FrameOrderChild() {
    FreshConf();
    static mqtest::FakeJoystickSource fake;
    v::SetJoystickSource(&fake);
    v::App app;
    TraceUpdateable before("before"), after("after");
    app.AddUpdateable(&before);
    Recorder recorder;
    auto adapters = MakeAdapters(recorder);
    app.AddUpdateable(&after);

    app.Update();
    CHILD_CHECK((Trace() == std::vector<std::string>{"before", "after"}));
    Trace().clear();

    fake.Plug(2, "Two").buttons[GLFW_GAMEPAD_BUTTON_A] = 1;
    fake.Plug(1, "One").axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = 0.5f;
    fake.pads[2].rawButtons = {0, 1};
    app.Update();
    CHILD_CHECK((Trace() == std::vector<std::string>{"before", "1 connected", "1 TRIGGER_LEFT", "2 connected",
                                                  "2 BUTTON_A", "after"}));
    Trace().clear();
    fake.pads[1].present = false;
    fake.pads[2].buttons[GLFW_GAMEPAD_BUTTON_A] = 0;
    app.Update();
    CHILD_CHECK((Trace() == std::vector<std::string>{"before", "1 disconnected", "2 raw 1", "2 BUTTON_A", "after"}));

    // Deleting an adapter takes it out of the frame loop.
    adapters[2].reset();
    Trace().clear();
    fake.pads[2].present = false;
    app.Update();
    CHILD_CHECK((Trace() == std::vector<std::string>{"before", "after"}));
    adapters.clear();
    app.RemoveUpdateable(&before);
    app.RemoveUpdateable(&after);
    app.Exit();
}

class GamePadProcessTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace

TEST_F(GamePadProcessTest, WindowSystemWithoutDevicesAndAMappingsFile) {
    EXPECT_EXIT(NoDevicesChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(GamePadProcessTest, DirectoryInPlaceOfTheMappingsFileLogsNothing) {
    EXPECT_EXIT(DirectoryChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(GamePadProcessTest, ServiceAndAdaptersRunInRegistrationOrderWithinTheFrame) {
    EXPECT_EXIT(FrameOrderChild(), ::testing::ExitedWithCode(0), "Calling exit\\(\\)\\.\\.\\.");
}

}  // namespace MQ_TEST_FILE
