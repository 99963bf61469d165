#pragma once

#include "v/native/v_GamePad_GLFW.h"

#include <cstring>
#include <string>
#include <vector>

namespace mqtest {

// Scripted joysticks in place of the window system's. Identifiers 0..7, so that pads above the
// four slots can exist; every query is recorded with its identifier.
class FakeJoystickSource : public v::JoystickSource {
public:
    struct Pad {
        bool present = false;
        bool isGamepad = true;
        // The device answers no GUID or no name, as one that vanished during the poll.
        bool noGUID = false;
        bool noName = false;
        std::string guid = "03000000de280000ff11000001000000";
        std::string name = "Fake Pad";
        float axes[6] = {0, 0, 0, 0, 0, 0};
        unsigned char buttons[15] = {0};
        std::vector<float> rawAxes;
        std::vector<unsigned char> rawButtons;
    };

    static const int kIds = 8;

    void Reset() {
        for (Pad& p : pads) p = Pad();
        queried.clear();
        mappingTexts.clear();
        mappingResult = 1;
    }

    // A connected pad with a mapping, two raw axes and two buttons plus one hat (four more).
    Pad& Plug(int jid, const std::string& name = "Fake Pad") {
        Pad& p = pads[jid];
        p = Pad();
        p.present = true;
        p.name = name;
        p.rawAxes = {0.0f, 0.0f};
        p.rawButtons = {0, 0, 0, 0, 0, 0};
        return p;
    }

    bool Present(int jid) override {
        Note(jid);
        return Valid(jid) && pads[jid].present;
    }
    const char* GetGUID(int jid) override {
        Note(jid);
        if (!Valid(jid) || !pads[jid].present || pads[jid].noGUID) return nullptr;
        return pads[jid].guid.c_str();
    }
    const char* GetName(int jid) override {
        Note(jid);
        if (!Valid(jid) || !pads[jid].present || pads[jid].noName) return nullptr;
        return pads[jid].name.c_str();
    }
    bool IsGamepad(int jid) override {
        Note(jid);
        return Valid(jid) && pads[jid].present && pads[jid].isGamepad;
    }
    bool GetGamepadState(int jid, GLFWgamepadstate* state) override {
        Note(jid);
        std::memset(state, 0, sizeof(*state));
        if (!Valid(jid) || !pads[jid].present || !pads[jid].isGamepad) return false;
        std::memcpy(state->axes, pads[jid].axes, sizeof(state->axes));
        std::memcpy(state->buttons, pads[jid].buttons, sizeof(state->buttons));
        return true;
    }
    const unsigned char* GetButtons(int jid, int* count) override {
        Note(jid);
        *count = 0;
        if (!Valid(jid) || !pads[jid].present || pads[jid].rawButtons.empty()) return nullptr;
        *count = static_cast<int>(pads[jid].rawButtons.size());
        return pads[jid].rawButtons.data();
    }
    const float* GetAxes(int jid, int* count) override {
        Note(jid);
        *count = 0;
        if (!Valid(jid) || !pads[jid].present || pads[jid].rawAxes.empty()) return nullptr;
        *count = static_cast<int>(pads[jid].rawAxes.size());
        return pads[jid].rawAxes.data();
    }
    int UpdateGamepadMappings(const char* text) override {
        mappingTexts.push_back(text);
        return mappingResult;
    }

    int MaxQueried() const {
        int m = -1;
        for (int q : queried) m = q > m ? q : m;
        return m;
    }

    Pad pads[kIds];
    std::vector<int> queried;
    std::vector<std::string> mappingTexts;
    int mappingResult = 1;

private:
    static bool Valid(int jid) { return jid >= 0 && jid < kIds; }
    void Note(int jid) { queried.push_back(jid); }
};

// The one scripted source of a test process: the process-wide game-pad service keeps the source
// it was created with, so every test of a binary shares this one.
inline FakeJoystickSource& SharedJoystickSource() {
    static FakeJoystickSource* fake = new FakeJoystickSource();
    return *fake;
}

} // namespace mqtest
