#pragma once

#include "v/v_GamePad.h"

#include <GLFW/glfw3.h>
#include <Poco/Logger.h>

#include <string>

namespace v {

// The window system's joystick calls that the game-pad service makes, one to one. The service
// reaches the window system only through this, so tests can script joysticks in its place.
class JoystickSource {
public:
    virtual ~JoystickSource() = default;
    virtual bool Present(int jid) = 0;
    virtual const char* GetGUID(int jid) = 0;
    virtual const char* GetName(int jid) = 0;
    virtual bool IsGamepad(int jid) = 0;
    // Fills the state; a joystick without a mapping leaves it all zero.
    virtual bool GetGamepadState(int jid, GLFWgamepadstate* state) = 0;
    virtual const unsigned char* GetButtons(int jid, int* count) = 0;
    virtual const float* GetAxes(int jid, int* count) = 0;
    virtual int UpdateGamepadMappings(const char* text) = 0;
};

// The source over GLFW's joystick functions.
JoystickSource& GetGLFWJoystickSource();

// The source that game-pad services use when they are created; GLFW's unless set. Null puts
// GLFW's back. Set it before the service is created.
void SetJoystickSource(JoystickSource* source);
JoystickSource& GetJoystickSource();

// Mapping files larger than this are not read.
const std::size_t kMaxGamePadMappingsFileSize = 4u << 20;

// Reads the mappings file at path and hands its text to the source when the path exists, is a
// regular file and is readable (silently skipped otherwise). Logs the result at priority 5, a
// read failure or a file over the size limit as an error or warning. True when the source was
// given the text.
bool UpdateGamePadMappingsFromFile(const std::string& path, JoystickSource& source, Poco::Logger& logger);

// The game-pad service over GLFW's joystick API.
class PdrGamePads : public GamePads {
public:
    // A null source is the one set with SetJoystickSource at this moment.
    explicit PdrGamePads(JoystickSource* source = nullptr);
    ~PdrGamePads() override;

    void Update(double interval) override;
    const unsigned char* GetRawButtons(int slot, int* count) override;
    const float* GetRawAxes(int slot, int* count) override;

    // Takes a newly found device into the slot.
    void PluggedIn(int slot);
    // Resets the slot and notifies the unplugged event.
    void Unplugged(int slot);

private:
    Poco::Logger& logger;
    JoystickSource& source;
};

} // namespace v
