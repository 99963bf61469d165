#include "FrameLoop.h"
#include "QuitSignal.h"

#include "v/v_App.h"
#include "v/v_Platform.h"

#include <Poco/Stopwatch.h>
#include <Poco/Thread.h>

#include <algorithm>

void NotificationHelperImpl::OnFile(v::FileNotification* notification) {
    if (!notification || (notification->GetType() != 2 && notification->GetType() != 3)) return;
    v::FileDialogOptions options;
    options.allowOverwrite = true;
    options.multiSelect = false;
    options.fileName = "log.txt";
    // The frames go on while the dialog is open; its thread posts the chosen path, and the log's
    // text is taken when that arrives.
    v::ShowSaveFileDialogAsync(options, [](const std::string& path) {
        if (path.empty()) return;
        v::App* app = v::App::GetInstance();
        if (!app) return;
        app->GetNotificationQueue()->PostWithTimeout(new v::FileNotification(2, path), 2000);
    });
}

void NotificationHelperImpl::OnClipboard(v::ClipboardNotification* notification) {
    // The last to need the text: it goes to the clipboard without a copy.
    if (notification && !notification->GetText().empty()) v::SetClipboardText(notification->TakeText());
}

void NotificationHelperImpl::OnConfig(v::ConfigNotification*) {}

void NotificationHelperImpl::OnQuit(v::QuitNotification* notification) {
    quit = notification && notification->GetType() == 1;
}

bool TakeNoProbeArgument(std::vector<std::string>& arguments) {
    auto it = std::find(arguments.begin(), arguments.end(), "--general.renderer.noprobe=true");
    if (it == arguments.end()) return false;
    arguments.erase(it);
    return true;
}

long RunFrameLoop(v::App& app, NotificationHelperImpl& receiver, bool limiter) {
    long frames = 0;
    Poco::Stopwatch stopwatch;
    while (!receiver.quit) {
        stopwatch.restart();
        if (TakeQuitSignal()) app.GetNotificationQueue()->Post(new v::QuitNotification());
        receiver.GetNotificationQueue()->Dispatch();
        app.Update();
        app.Render();
        ++frames;
        if (FrameLimiterSleeps(limiter, stopwatch.elapsed(), app.GetEventQueue()->HasWaiting())) Poco::Thread::sleep(8);
    }
    return frames;
}
