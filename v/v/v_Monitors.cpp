#include "v/v_Monitors.h"

#include <Poco/Mutex.h>

namespace v {

Monitors* Monitors::GetInstance(bool create) {
    static Poco::Mutex* mutex = new Poco::Mutex();
    static Monitors* instance = nullptr;
    Poco::ScopedLock<Poco::Mutex> lock(*mutex);
    if (!instance && create) instance = new Monitors();
    return instance;
}

} // namespace v
