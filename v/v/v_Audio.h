#pragma once

#include <Poco/Dynamic/Var.h>
#include <Poco/Mutex.h>

#include <string>
#include <unordered_map>

namespace v {

// The audio object: created with the MIDI service, deleted at exit.
class Audio {
public:
    virtual ~Audio() = default;

    static Audio* GetInstance();
    // Takes the process-wide pointer and clears it under the audio mutex, then deletes the object.
    static void DeleteInstance();

    // Settings read when the device manager is initialised ("inputChannels", "outputChannels").
    static std::unordered_map<std::string, Poco::Dynamic::Var>& settings();

protected:
    Audio() = default;
    static void SetInstance(Audio* audio);
};

} // namespace v
