#include "v/v_Audio.h"

namespace v {

namespace {
Poco::Mutex& AudioMutex() {
    static Poco::Mutex* m = new Poco::Mutex();
    return *m;
}
Audio* g_audio = nullptr;
} // namespace

Audio* Audio::GetInstance() {
    Poco::ScopedLock<Poco::Mutex> lock(AudioMutex());
    return g_audio;
}

void Audio::SetInstance(Audio* audio) {
    Poco::ScopedLock<Poco::Mutex> lock(AudioMutex());
    g_audio = audio;
}

void Audio::DeleteInstance() {
    Audio* audio = nullptr;
    {
        Poco::ScopedLock<Poco::Mutex> lock(AudioMutex());
        audio = g_audio;
        g_audio = nullptr;
    }
    delete audio;
}

std::unordered_map<std::string, Poco::Dynamic::Var>& Audio::settings() {
    static auto* s = new std::unordered_map<std::string, Poco::Dynamic::Var>();
    return *s;
}

} // namespace v
