/*
 * Connects the game-pad service to GLFW's joysticks through a replaceable JoystickSource. The
 * source is fixed when PdrGamePads is built: the one passed, else one set with SetJoystickSource,
 * else the GLFW one. Construction loads gamecontrollerdb.txt from the app's configuration path and
 * takes in devices already present; each Update then polls every slot, calls PluggedIn or
 * Unplugged when presence differs from the pad's connected flag, and copies a connected pad's
 * values from the gamepad state through kInputSources, in GamePadInput order.
 */
#include "v/native/v_GamePad_GLFW.h"

#include "v/v_File.h"
#include "v/v_GamePadMappings.h"
#include "v/v_Log.h"
#include "v/v_TextFile.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>

#include <atomic>
#include <exception>

namespace v {

namespace {

// GLFW accepts joystick ids 0 to GLFW_JOYSTICK_LAST and reports an error otherwise; the check
// keeps other ids silent and returns empty results.
bool ValidJoystick(int jid) { return jid >= GLFW_JOYSTICK_1 && jid <= GLFW_JOYSTICK_LAST; }

class GLFWJoystickSource : public JoystickSource {
public:
    bool Present(int jid) override { return ValidJoystick(jid) && glfwJoystickPresent(jid) != 0; }
    const char* GetGUID(int jid) override { return ValidJoystick(jid) ? glfwGetJoystickGUID(jid) : nullptr; }
    const char* GetName(int jid) override { return ValidJoystick(jid) ? glfwGetJoystickName(jid) : nullptr; }
    bool IsGamepad(int jid) override { return ValidJoystick(jid) && glfwJoystickIsGamepad(jid) != 0; }
    bool GetGamepadState(int jid, GLFWgamepadstate* state) override {
        return ValidJoystick(jid) && glfwGetGamepadState(jid, state) != 0;
    }
    const unsigned char* GetButtons(int jid, int* count) override {
        if (!ValidJoystick(jid)) {
            if (count) *count = 0;
            return nullptr;
        }
        return glfwGetJoystickButtons(jid, count);
    }
    const float* GetAxes(int jid, int* count) override {
        if (!ValidJoystick(jid)) {
            if (count) *count = 0;
            return nullptr;
        }
        return glfwGetJoystickAxes(jid, count);
    }
    int UpdateGamepadMappings(const char* text) override { return glfwUpdateGamepadMappings(text); }
};

// Atomic so it can be set and read from different threads without a data race; it owns nothing.
std::atomic<JoystickSource*> g_source{nullptr};

// Where each mapped input comes from in the library's gamepad state.
struct InputSource {
    bool axis;
    int index;
};

// Entry i gives the source of GamePadInput i: axes are copied as they are, buttons become 1.0 when
// pressed and 0.0 otherwise.
const InputSource kInputSources[GamePadInput::kCount] = {
    {true, GLFW_GAMEPAD_AXIS_LEFT_X},        {true, GLFW_GAMEPAD_AXIS_LEFT_Y},
    {true, GLFW_GAMEPAD_AXIS_RIGHT_X},       {true, GLFW_GAMEPAD_AXIS_RIGHT_Y},
    {true, GLFW_GAMEPAD_AXIS_LEFT_TRIGGER},  {true, GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER},
    {false, GLFW_GAMEPAD_BUTTON_DPAD_UP},    {false, GLFW_GAMEPAD_BUTTON_DPAD_DOWN},
    {false, GLFW_GAMEPAD_BUTTON_DPAD_LEFT},  {false, GLFW_GAMEPAD_BUTTON_DPAD_RIGHT},
    {false, GLFW_GAMEPAD_BUTTON_A},          {false, GLFW_GAMEPAD_BUTTON_B},
    {false, GLFW_GAMEPAD_BUTTON_X},          {false, GLFW_GAMEPAD_BUTTON_Y},
    {false, GLFW_GAMEPAD_BUTTON_LEFT_THUMB}, {false, GLFW_GAMEPAD_BUTTON_RIGHT_THUMB},
    {false, GLFW_GAMEPAD_BUTTON_LEFT_BUMPER}, {false, GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER},
    {false, GLFW_GAMEPAD_BUTTON_START},      {false, GLFW_GAMEPAD_BUTTON_BACK},
    {false, GLFW_GAMEPAD_BUTTON_GUIDE}};

} // namespace

JoystickSource& GetGLFWJoystickSource() {
    // Created once and never deleted, so the reference stays valid during static destruction.
    static GLFWJoystickSource* source = new GLFWJoystickSource();
    return *source;
}

void SetJoystickSource(JoystickSource* source) { g_source.store(source); }

JoystickSource& GetJoystickSource() {
    JoystickSource* source = g_source.load();
    return source ? *source : GetGLFWJoystickSource();
}

bool UpdateGamePadMappingsFromFile(const std::string& path, JoystickSource& source, Poco::Logger& logger) {
    Poco::File::FileSize size = 0;
    try {
        Poco::File file(path);
        // A missing, non-regular or unreadable file returns false without a log line.
        if (!file.exists() || !file.isFile() || !file.canRead()) return false;
        size = file.getSize();
    } catch (const Poco::Exception&) {
        // Gone or changed between the tests: as if it were absent.
        return false;
    }
    // The size is checked before reading so a large file is not loaded, and again after reading
    // since the file may have grown in between.
    if (size > kMaxGamePadMappingsFileSize) {
        V_LOG_WARNING(logger, Poco::format("GamePad mappings file '%s' is too large: %?d bytes", path, size));
        return false;
    }
    std::string text;
    try {
        text = ReadFileText(path);
    } catch (const Poco::Exception& e) {
        V_LOG_ERROR(logger, Poco::format("Cannot read GamePad mappings from '%s': %s", path, e.displayText()));
        return false;
    } catch (const std::exception& e) {
        V_LOG_ERROR(logger, Poco::format("Cannot read GamePad mappings from '%s': %s", path, std::string(e.what())));
        return false;
    }
    if (text.size() > kMaxGamePadMappingsFileSize) {
        V_LOG_WARNING(logger, Poco::format("GamePad mappings file '%s' is too large: %?d bytes", path, text.size()));
        return false;
    }
    std::size_t dropped = 0;
    // Lines the filter drops are left out of mappings and counted in dropped.
    const std::string mappings = FilterGamePadMappings(text, &dropped);
    if (dropped > 0)
        V_LOG_WARNING(logger, Poco::format("Skipped %?d GamePad mapping lines with an unfinished hat element in '%s'",
                                           dropped, path));
    // The source's result is only logged; the call returns true whatever it was.
    const int result = source.UpdateGamepadMappings(mappings.c_str());
    V_LOG_NOTICE(logger, Poco::format("Updated GamePad mappings from '%s': %?d", path, result));
    return true;
}

// ---------------------------------------------------------------------------------------------

PdrGamePads::PdrGamePads(JoystickSource* source)
    : logger(GetLogger("v.glfw.PdrGamePads")), source(source ? *source : GetJoystickSource()) {
    V_LOG_DEBUG(logger, "CONSTRUCT");
    if (App* app = App::GetInstance())
        UpdateGamePadMappingsFromFile(JoinPath(app->GetConfPath(), "gamecontrollerdb.txt"), this->source, logger);
    // Devices already present are taken in here, before the first Update.
    for (int slot = 0; slot < GamePadSlot::kCount; ++slot)
        if (this->source.Present(slot)) PluggedIn(slot);
}

PdrGamePads::~PdrGamePads() = default;

void PdrGamePads::PluggedIn(int slot) {
    GamePad* pad = GetGamePad(slot);
    if (!pad) return;
    const char* guid = source.GetGUID(slot);
    const char* name = source.GetName(slot);
    // The device went away since the presence query: it stays out of the slot, and the next
    // update asks again.
    if (!guid || !name) return;
    pad->GUID = guid;
    pad->name = name;
    pad->isGamepad = source.IsGamepad(slot);
    pad->connected = true;
    // A joystick without a gamepad mapping is still connected, but its state stays all zero, so
    // every value reads 0.
    if (!pad->isGamepad) V_LOG_WARNING(logger, "PluggedIn: !glfwJoystickIsGamepad");
    NotifyPluggedIn(slot);
}

void PdrGamePads::Unplugged(int slot) {
    GamePad* pad = GetGamePad(slot);
    if (!pad) return;
    pad->Reset();
    NotifyUnplugged(slot);
}

void PdrGamePads::Update(double) {
    for (int slot = 0; slot < GamePadSlot::kCount; ++slot) {
        // Indexed without a check: slot runs only over 0 to GamePadSlot::kCount - 1.
        GamePad* pad = gamePads[slot];
        const bool present = source.Present(slot);
        if (present != pad->connected) {
            if (present)
                PluggedIn(slot);
            else
                Unplugged(slot);
        }
        if (!pad->connected) continue;
        // Zero-initialised so that a failed GetGamepadState leaves every input at 0 rather than at
        // stale values.
        GLFWgamepadstate state{};
        source.GetGamepadState(slot, &state);
        for (int i = 0; i < GamePadInput::kCount; ++i) {
            const InputSource& from = kInputSources[i];
            pad->values[i] = from.axis ? state.axes[from.index] : (state.buttons[from.index] ? 1.0f : 0.0f);
        }
    }
}

const unsigned char* PdrGamePads::GetRawButtons(int slot, int* count) {
    // Out-of-range slots give no data and a count of 0, as the source does for invalid ids.
    if (slot < 0 || slot >= GamePadSlot::kCount) {
        if (count) *count = 0;
        return nullptr;
    }
    return source.GetButtons(slot, count);
}

const float* PdrGamePads::GetRawAxes(int slot, int* count) {
    if (slot < 0 || slot >= GamePadSlot::kCount) {
        if (count) *count = 0;
        return nullptr;
    }
    return source.GetAxes(slot, count);
}

} // namespace v
