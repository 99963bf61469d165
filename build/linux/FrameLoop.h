#pragma once

#include "v/v_Notification.h"

#include <Poco/Timestamp.h>

#include <string>
#include <vector>

namespace v {
class App;
}

// The main-thread notification receiver of the process entry: its queue is the application
// object's external queue and is dispatched first in every frame.
class NotificationHelperImpl : public v::NotificationHelper {
public:
    bool quit = false;

    void OnFile(v::FileNotification* notification) override;
    void OnClipboard(v::ClipboardNotification* notification) override;
    void OnConfig(v::ConfigNotification* notification) override;
    void OnQuit(v::QuitNotification* notification) override;
};

// True when a frame of this many microseconds is followed by the limiter's 8 ms sleep. A frame
// that left received events waiting for the next one does not sleep.
inline bool FrameLimiterSleeps(bool limiter, Poco::Timestamp::TimeDiff frameMicroseconds, bool eventsWaiting = false) {
    return limiter && frameMicroseconds <= 8333 && !eventsWaiting;
}

// Removes the first "--general.renderer.noprobe=true" from the arguments; true when found.
bool TakeNoProbeArgument(std::vector<std::string>& arguments);

// Runs frames until the receiver's quit flag is set; returns the number of frames run.
long RunFrameLoop(v::App& app, NotificationHelperImpl& receiver, bool limiter);
