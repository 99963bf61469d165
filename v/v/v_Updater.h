#pragma once

#include "v/v_Event.h"
#include "v/v_GUIDialog.h"
#include "v/v_HttpRequest.h"
#include "v/v_Version.h"

#include <Poco/ActiveMethod.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace v {

class GUIStandardIcon;
class GUITextArea;
class GUITextAreaHTML;

// What the update dialog shows: one of four states with its title, message, release notes and
// the views and buttons it shows.
struct UpdaterDialogState {
    enum Kind { Checking, Error, UpToDate, NewVersion };
    Kind kind = Checking;
    std::string title = "Checking for Updates...";
    std::string message;
    std::string changelog;
    bool spinnerVisible = true;
    bool messageVisible = false;
    bool changelogVisible = false;
    bool okVisible = false;     // "Close"
    bool otherVisible = false;  // "Download"
    bool cancelVisible = true;  // "Cancel"
};

// The outcome of one check as it travels to the main thread.
struct UpdaterOutcome {
    bool error = false;
    // The error message when it is not the general one.
    std::string message;
    Version running;
    Version highest;
    std::string releaseNotes;
};

// Checks an RSS appcast for a version higher than the running one, on a pool thread, one check
// at a time. The outcome goes to the dialog on the thread that drains the event queue; after
// every check that read the feed the update-found flag is stored and the event notified. The
// dialog and its state are touched on that thread only (GetDialogState excepted).
class Updater {
public:
    // Bound to the application object's event queue, with its name and version.
    Updater();
    // For use without an application object.
    Updater(EventQueue* queue, const std::string& appName, const Version& running);
    // Waits for the checks that were started.
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    void SetURL(const std::string& url);
    // Starts a check on a pool thread; a check that is not silent shows the dialog in its
    // Checking state on the current display's GUI root.
    void Check(bool silent);
    void RunCheck();
    // The error state; an empty message shows the general one.
    void ShowError(const std::string& message = std::string());
    void ShowResult(const Version& running, const Version& highest);

    // The releases page on the web site of the build; empty when none is set.
    std::string GetReleasesPageURL() const;
    // Opens the releases page in the desktop's browser (the Download button); false without one.
    bool OpenReleasesPage();
    // The web site that serves the releases page ("https://host"); the build's by default.
    void SetReleasesServer(const std::string& server) { releasesServer = server; }

    // The dialog's buttons: Download opens the releases page (true); Close and Cancel do nothing.
    bool OnDialogButton(void* sender, GUIDialogButton::Type* button);
    GUIDialog* GetDialog() const { return dialog; }

    // Release-notes links are fetched over https only; with this set, http links to the
    // loopback host are fetched too (test servers).
    void SetLoopbackHTTPAllowed(bool allowed) { loopbackHTTPAllowed.store(allowed); }
    // True when the link may be fetched as release notes.
    bool IsReleaseNotesLinkAllowed(const std::string& link) const;

    // The dialog texts by key ("title_checking", "message_found", ...).
    static const std::map<std::string, std::string>& GetTexts();

    UpdaterDialogState GetDialogState() const;
    // True once a check that is not silent asked for the dialog while no GUI root could show
    // it, until cleared.
    bool IsPresentRequested() const { return presentRequested.load(); }
    void ClearPresentRequest() { presentRequested.store(false); }
    // Main thread: the outcomes applied so far.
    int GetOutcomeCount() const { return outcomeCount.load(); }

    Event<VoidEventArg> event;
    std::atomic<int32_t> updateFound{0};

private:
    void Init(EventQueue* queue);
    bool OnOutcome(void* sender, UpdaterOutcome* outcome);
    void Finish(const UpdaterOutcome& outcome);
    // A GET with the connection time-out and a body of at most maxBytes; true when the whole
    // document came with status 200.
    bool Fetch(const std::string& url, int timeoutMs, std::size_t maxBytes, HttpResponse& response);
    void RunStartedCheck();
    void BuildDialog();
    // Shows the dialog state in the dialog's views.
    void ApplyDialogState();
    // Presents the dialog on the current display's GUI root unless it is shown or queued there.
    void ShowDialog();

    Poco::ActiveMethod<void, void, Updater> activeCheck;
    Poco::Mutex mutex;
    std::string feedURL;
    // Release notes by link.
    std::map<std::string, std::string> releaseNotesCache;
    Poco::Logger& logger;
    std::string releasesServer;

    GUIDialog* dialog = nullptr;
    GUIStandardIcon* spinner = nullptr;
    GUITextArea* message = nullptr;
    GUITextAreaHTML* changelog = nullptr;

    std::string appName;
    Version running;
    Event<UpdaterOutcome> outcomeEvent;
    mutable std::mutex stateMutex;
    UpdaterDialogState state;
    std::string shownReleaseNotes;
    std::atomic<bool> presentRequested{false};
    std::atomic<int> outcomeCount{0};
    std::atomic<bool> loopbackHTTPAllowed{false};

    std::mutex pendingMutex;
    std::condition_variable pendingDone;
    int pending = 0;
};

} // namespace v
