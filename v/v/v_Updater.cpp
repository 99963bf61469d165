/*
 * Checks an RSS appcast for a version newer than the running one and moves a modal dialog through
 * its checking, error, up-to-date and new-version states. Check sets the Checking state, counts
 * one more pending check and starts RunStartedCheck through a Poco active method, so RunCheck runs
 * off the caller's thread. RunCheck holds the feed mutex for the whole check, reads the feed and
 * at most one set of release notes, and hands an UpdaterOutcome to Finish, which notifies
 * outcomeEvent on the event queue. OnOutcome writes the dialog state under stateMutex, and
 * ApplyDialogState copies it into the views. The destructor waits until the pending count is back
 * to zero before it detaches its handlers and releases the dialog.
 */
#include "v/v_Updater.h"

#include "v/v_App.h"
#include "v/v_Appcast.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_GUITextAreaHTML.h"
#include "v/v_Log.h"
#include "v/v_Platform.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <Poco/XML/XMLException.h>

#include <exception>
#include <vector>

#ifndef MQ_RELEASES_SERVER
// Builds that do not define the releases server get an empty one, which turns the releases page
// and the Download button off.
#define MQ_RELEASES_SERVER ""
#endif

namespace v {

namespace {

// The most the feed and the release notes may bring; more ends the check with its error outcome.
const std::size_t kMaxFeedBytes = 1u << 20;
// 1u << 20 is 1,048,576 bytes for the feed; 4u << 20 is 4,194,304 bytes for the release notes.
const std::size_t kMaxReleaseNotesBytes = 4u << 20;

bool IsLoopbackHost(const std::string& host) {
    const std::string h = Poco::toLower(host);
    return h == "localhost" || h == "::1" || h.rfind("127.", 0) == 0;
}

// map::at throws std::out_of_range for a key that GetTexts does not hold.
std::string Text(const char* key) { return Updater::GetTexts().at(key); }

} // namespace

// The function-local static is built once on first use, so both the checking thread and the queue
// thread read the same map. The %s slots are filled in order by Poco::format in ShowResult.
const std::map<std::string, std::string>& Updater::GetTexts() {
    static const std::map<std::string, std::string> texts = {
        {"title_checking", "Checking for Updates..."},
        {"title_error", "Update Error!"},
        {"title_found", "A new version of %s is available!"},
        {"title_notfound", "You're up to date!"},
        {"message_error", "An error occurred while retrieving update information.\nPlease try again later."},
        {"message_no_server", "No update server is set in this build."},
        {"message_found", "%s version %s is now available - you have %s."},
        {"message_notfound", "%s %s is currently the newest version available."},
        {"button_cancel", "Cancel"},
        {"button_close", "Close"},
        {"button_download", "Download"},
    };
    return texts;
}

// activeCheck is bound to RunStartedCheck, so every started check lowers the pending count when it
// ends.
Updater::Updater()
    : activeCheck(this, &Updater::RunStartedCheck), logger(GetLogger("v.Updater")), releasesServer(MQ_RELEASES_SERVER) {
    App* app = App::GetInstance();
    appName = app ? app->GetAppName() : std::string();
    running = app ? app->GetAppVersion() : Version();
    Init(app ? app->GetEventQueue() : nullptr);
}

Updater::Updater(EventQueue* queue, const std::string& name, const Version& version)
    : activeCheck(this, &Updater::RunStartedCheck),
      logger(GetLogger("v.Updater")),
      releasesServer(MQ_RELEASES_SERVER),
      appName(name),
      running(version) {
    Init(queue);
}

// Both events go to the same queue, so OnOutcome runs on the thread that drains it. The handler
// must be added before any check can call Finish.
void Updater::Init(EventQueue* queue) {
    event.SetEnabled(true);
    event.SetEventQueue(queue);
    outcomeEvent.SetEventQueue(queue);
    outcomeEvent.AddHandler(EventHandler<Updater, UpdaterOutcome>(this, &Updater::OnOutcome));
    if (releasesServer.empty()) V_LOG_INFO(logger, "Releases page is off: no releases server is set.");
    BuildDialog();
}

// The dialog keeps the reference from new until the destructor releases it. Each child view has
// its own reference released right after AddView, and its member pointer is kept for later
// updates.
void Updater::BuildDialog() {
    dialog = new GUIDialog();
    dialog->SetIcon(GUIStandardIcon::REFRESH);
    dialog->SetTitle(Text("title_checking"));
    dialog->okButton->label->SetText(Text("button_close"));
    dialog->cancelButton->label->SetText(Text("button_cancel"));
    dialog->otherButton->label->SetText(Text("button_download"));
    dialog->otherButton->SetWidth(100);
    // These visibilities match the Checking defaults of UpdaterDialogState: Cancel shown, Close
    // and Download hidden.
    dialog->okButton->SetVisible(false);
    dialog->otherButton->SetVisible(false);
    dialog->cancelButton->SetVisible(true);
    dialog->buttonEvent.AddHandler(EventHandler<Updater, GUIDialogButton::Type>(this, &Updater::OnDialogButton));

    GUIView* content = dialog->contentView;
    content->SetSizing(GUILayoutSizing{2, 3, 1.0f, 1.0f});
    auto* layout = new GUILayoutVertical();
    layout->SetAlignment(GUILayoutAlignment{2, 1});
    content->SetLayout(layout);

    spinner = new GUIStandardIcon(GUIStandardIcon::SPINNER);
    spinner->name = "spinner";
    spinner->SetSize(50, 50);
    content->AddView(spinner);
    spinner->release();

    message = new GUITextArea();
    message->name = "message";
    message->SetSizing(GUILayoutSizing{2, 1, 1.0f, 1.0f});
    message->editable = false;
    message->backgroundColor = Color(0, 0, 0, 0);
    message->SetHeight(50);
    message->SetVisible(false);
    content->AddView(message);
    message->release();

    changelog = new GUITextAreaHTML();
    changelog->name = "changelog";
    changelog->SetFlag(GUIView::Outline, true);
    changelog->SetFontSize(11);
    changelog->SetSizing(GUILayoutSizing{2, 1, 1.0f, 1.0f});
    changelog->editable = false;
    changelog->backgroundColor = Color(0.25f, 0.25f, 0.25f, 1);
    changelog->SetHeight(170);
    changelog->SetVisible(false);
    content->AddView(changelog);
    changelog->release();
}

// A check still running on the pool thread uses this object, so the destructor blocks until
// RunStartedCheck or the failed start in Check has lowered pending to zero.
Updater::~Updater() {
    {
        std::unique_lock<std::mutex> lock(pendingMutex);
        pendingDone.wait(lock, [this] { return pending == 0; });
    }
    outcomeEvent.RemoveHandler(EventHandler<Updater, UpdaterOutcome>(this, &Updater::OnOutcome));
    dialog->buttonEvent.RemoveHandler(EventHandler<Updater, GUIDialogButton::Type>(this, &Updater::OnDialogButton));
    dialog->Close();
    dialog->release();
}

void Updater::ApplyDialogState() {
    // Works on a copy taken under stateMutex, so the views are updated without holding the lock.
    const UpdaterDialogState s = GetDialogState();
    dialog->SetTitle(s.title);
    spinner->SetVisible(s.spinnerVisible);
    message->SetVisible(s.messageVisible);
    message->SetText(s.message);
    // The changelog text is replaced only in the NewVersion state; other states just hide the view
    // and leave its last text in place.
    if (s.kind == UpdaterDialogState::NewVersion) changelog->SetText(s.changelog);
    changelog->SetVisible(s.changelogVisible);
    dialog->okButton->SetVisible(s.okVisible);
    dialog->otherButton->SetVisible(s.otherVisible);
    dialog->cancelButton->SetVisible(s.cancelVisible);
}

// Close and Cancel return false. Download returns true even when no releases page is set, in which
// case it only logs.
bool Updater::OnDialogButton(void*, GUIDialogButton::Type* button) {
    if (!button || *button != GUIDialogButton::Other) return false;
    if (!OpenReleasesPage()) V_LOG_NOTICE(logger, "No address is set for the releases page.");
    return true;
}

void Updater::SetURL(const std::string& url) {
    // RunCheck holds this same mutex for the whole check, so a new URL waits until the running
    // check has ended and is used by the next one.
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    feedURL = url;
}

void Updater::ShowDialog() {
    // The state is applied before any early return, so a dialog that is already shown or queued
    // still shows the current state.
    ApplyDialogState();
    Display* display = Display::GetCurrent();
    GUI* gui = display ? display->GetGUI() : nullptr;
    if (!gui) {
        // With no display or GUI the request is only recorded; IsPresentRequested reports it until
        // ClearPresentRequest.
        presentRequested.store(true);
        return;
    }
    // Shown already, or waiting behind another modal view.
    if (gui->GetModalView() == dialog) return;
    for (const GUI::ModalRequest& request : gui->GetModalQueue())
        if (request.view == dialog) return;
    dialog->Show();
}

void Updater::Check(bool silent) {
    // A silent check leaves the dialog state and its visibility alone, but its outcome still
    // updates the state through OnOutcome.
    if (!silent) {
        std::lock_guard<std::mutex> lock(stateMutex);
        state.kind = UpdaterDialogState::Checking;
        state.title = Text("title_checking");
        state.spinnerVisible = true;
        state.messageVisible = false;
        state.changelogVisible = false;
        state.okVisible = false;
        state.otherVisible = false;
        state.cancelVisible = true;
    }
    if (!silent) ShowDialog();
    {
        // The count is raised before the check starts, so the destructor cannot miss a check that
        // is about to run.
        std::lock_guard<std::mutex> lock(pendingMutex);
        ++pending;
    }
    try {
        // The returned active result is dropped, so Check does not wait for the check. If starting
        // it throws, the count is lowered again and the exception passes to the caller.
        activeCheck();
    } catch (...) {
        std::lock_guard<std::mutex> lock(pendingMutex);
        --pending;
        pendingDone.notify_all();
        throw;
    }
}

// RunCheck catches what it throws, so the count is lowered after every check that ran.
void Updater::RunStartedCheck() {
    RunCheck();
    std::lock_guard<std::mutex> lock(pendingMutex);
    --pending;
    pendingDone.notify_all();
}

bool Updater::Fetch(const std::string& address, int timeoutMs, std::size_t maxBytes, HttpResponse& response) {
    // Another status than 200 brings an error page, not the document asked for.
    return HttpGet(address, timeoutMs, true, maxBytes, response) && response.status == 200;
}

bool Updater::IsReleaseNotesLinkAllowed(const std::string& link) const {
    try {
        Poco::URI uri(link);
        const std::string scheme = Poco::toLower(uri.getScheme());
        if (uri.getHost().empty()) return false;
        if (scheme == "https") return true;
        return scheme == "http" && loopbackHTTPAllowed.load() && IsLoopbackHost(uri.getHost());
    } catch (const Poco::Exception&) {
        return false;
    }
}

void Updater::RunCheck() {
    // The lock serialises checks and guards feedURL and releaseNotesCache, which later checks
    // reuse.
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    if (feedURL.empty()) {
        V_LOG_ERROR(logger, "Error checking for update. Empty URL!");
        // A build without an update server: the dialog says so instead of checking forever.
        UpdaterOutcome outcome;
        outcome.error = true;
        outcome.message = Text("message_no_server");
        Finish(outcome);
        return;
    }
    UpdaterOutcome outcome;
    // highest starts at the running version, so a feed with no items, or with only older ones,
    // ends as up to date.
    outcome.running = running;
    outcome.highest = running;
    try {
        V_LOG_INFO(logger, Poco::format("Checking for update: '%s'", feedURL));
        HttpResponse feed;
        if (!Fetch(feedURL, 10000, kMaxFeedBytes, feed)) {
            if (feed.tooLarge)
                V_LOG_ERROR(logger, Poco::format("Error checking for update. Response larger than %?d bytes.", kMaxFeedBytes));
            else
                V_LOG_ERROR(logger, Poco::format("Error checking for update. Status code '%?d'.", feed.status));
            // An error outcome leaves running and highest unused; OnOutcome shows only the error.
            outcome.error = true;
            Finish(outcome);
            return;
        }
        const std::string& body = feed.body;
        if (body.empty()) {
            V_LOG_ERROR(logger, "Error checking for update. Empty response.");
            outcome.error = true;
            Finish(outcome);
            return;
        }
        std::vector<AppcastChannel> channels;
        bool hasRoot = false;
        try {
            // ParseAppcast returns false when the body has no root node; malformed XML throws
            // instead.
            hasRoot = ParseAppcast(body, channels);
        } catch (const Poco::XML::XMLException& e) {
            V_LOG_ERROR(logger, Poco::format("Error parsing XML: '%s'", e.message()));
            outcome.error = true;
            Finish(outcome);
            return;
        }
        if (!hasRoot) {
            V_LOG_ERROR(logger, "Error checking for update. No root node!");
            outcome.error = true;
            Finish(outcome);
            return;
        }

        // highest is tracked across every item of every channel, in the order the feed lists them.
        Version& highest = outcome.highest;
        for (const AppcastChannel& channel : channels) {
            V_LOG_DEBUG(logger, Poco::format("Found channel: '%s', '%s', '%s'", channel.title, channel.link,
                                             channel.language));
            for (const AppcastItem& item : channel.items) {
                V_LOG_DEBUG(logger, Poco::format("Found item: '%s', '%s', '%s', '%s'", item.title, item.releaseNotesLink,
                                                 item.pubDate, item.minimumSystemVersion));
                V_LOG_DEBUG(logger, Poco::format("Enclosure :'%s', '%s', '%s', '%s', '%s', '%s'", item.url, item.version,
                                                 item.shortVersion, item.signature, std::to_string(item.length), item.type));
                const Version version = Version::Parse(item.version);
                if (version > highest) highest = version;
                V_LOG_DEBUG(logger, Poco::format("'%s' newer than '%s' ? '%s'", version.ToString(), running.ToString(),
                                                 std::string(version > running ? "YES" : "NO")));
                // Release notes are taken from the first item that has a link once any item so far
                // is newer than the running one. With running 1.0 and items 1.1 (link A) and then
                // 1.2 (link B), the notes come from A. A fetch that yields an empty body leaves
                // releaseNotes empty, so a later item may try again.
                if (running < highest && !item.releaseNotesLink.empty() && outcome.releaseNotes.empty()) {
                    V_LOG_DEBUG(logger, Poco::format("Fetching changelog: '%s'", item.releaseNotesLink));
                    // The cache key is the trimmed link, so links that differ only in surrounding
                    // blanks share one entry.
                    const std::string link = Poco::trim(item.releaseNotesLink);
                    auto cached = releaseNotesCache.find(link);
                    if (cached != releaseNotesCache.end()) {
                        outcome.releaseNotes = cached->second;
                    } else if (!IsReleaseNotesLinkAllowed(link)) {
                        V_LOG_WARNING(logger, Poco::format("Skipping changelog: '%s' is not an https link.", link));
                    } else {
                        HttpResponse notes;
                        if (Fetch(link, 5000, kMaxReleaseNotesBytes, notes)) {
                            outcome.releaseNotes = notes.body;
                            // Only non-empty bodies are cached. Entries live as long as the
                            // Updater and are reused by later checks.
                            if (!notes.body.empty()) releaseNotesCache[link] = notes.body;
                        } else if (notes.tooLarge) {
                            V_LOG_ERROR(logger, Poco::format("Error fetching changelog. Response larger than %?d bytes.",
                                                             kMaxReleaseNotesBytes));
                            // A release-notes body over 4 MiB fails the whole check, while a bad
                            // status is only logged and the check continues.
                            outcome.error = true;
                            Finish(outcome);
                            return;
                        } else {
                            V_LOG_ERROR(logger,
                                        Poco::format("Error fetching changelog. Status code '%?d'.", notes.status));
                        }
                    }
                }
            }
        }
        // The flag and the event are set only on this path, where the feed was read and parsed.
        updateFound.store(running < highest ? 1 : 0);
        Finish(outcome);
        event.Notify(this, VoidEventArg());
    } catch (const std::exception& e) {
        V_LOG_ERROR(logger, Poco::format("Error checking for update: '%s'", std::string(e.what())));
        outcome.error = true;
        Finish(outcome);
    } catch (...) {
        V_LOG_ERROR(logger, "Error checking for update: unknown exception.");
        outcome.error = true;
        Finish(outcome);
    }
}

// The outcome is passed through outcomeEvent, whose handler OnOutcome is bound to the event queue.
void Updater::Finish(const UpdaterOutcome& outcome) { outcomeEvent.Notify(this, outcome); }

bool Updater::OnOutcome(void*, UpdaterOutcome* outcome) {
    if (outcome->error) {
        ShowError(outcome->message);
    } else {
        {
            // The notes are stored before ShowResult, which reads shownReleaseNotes. The lock is
            // released first because ShowResult takes the same non-recursive mutex.
            std::lock_guard<std::mutex> lock(stateMutex);
            shownReleaseNotes = outcome->releaseNotes;
        }
        ShowResult(outcome->running, outcome->highest);
    }
    // Every outcome is counted, errors included.
    outcomeCount.fetch_add(1);
    return true;
}

void Updater::ShowError(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        state.kind = UpdaterDialogState::Error;
        state.spinnerVisible = false;
        state.messageVisible = true;
        state.changelogVisible = false;
        state.title = Text("title_error");
        // An empty text selects the general error message, which is how feed and parse errors
        // reach the user.
        state.message = text.empty() ? Text("message_error") : text;
        state.okVisible = true;
        state.otherVisible = false;
        state.cancelVisible = false;
    }
    ApplyDialogState();
}

void Updater::ShowResult(const Version& runningVersion, const Version& highest) {
    std::string message;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        state.spinnerVisible = false;
        state.messageVisible = true;
        state.changelogVisible = false;
        state.okVisible = true;
        state.otherVisible = false;
        state.cancelVisible = false;
        // Equal versions, and a running version above highest, both count as up to date.
        if (!(runningVersion < highest)) {
            state.kind = UpdaterDialogState::UpToDate;
            state.title = Text("title_notfound");
            message = Poco::format(Text("message_notfound"), appName, runningVersion.ToString());
        } else {
            state.kind = UpdaterDialogState::NewVersion;
            // Without a releases page there is nothing to download from.
            state.otherVisible = !GetReleasesPageURL().empty();
            state.title = Poco::format(Text("title_found"), appName);
            message = Poco::format(Text("message_found"), appName, highest.ToString(), runningVersion.ToString());
            state.changelog = shownReleaseNotes;
            state.changelogVisible = !shownReleaseNotes.empty();
        }
        state.message = message;
    }
    ApplyDialogState();
    V_LOG_INFO(logger, message);
}

UpdaterDialogState Updater::GetDialogState() const {
    // The copy is taken under stateMutex, so the caller keeps it after the lock is released.
    std::lock_guard<std::mutex> lock(stateMutex);
    return state;
}

std::string Updater::GetReleasesPageURL() const {
    // An empty server yields an empty address, which hides Download and makes OpenReleasesPage
    // return false.
    if (releasesServer.empty()) return std::string();
    std::string base = releasesServer;
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string name = appName;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return base + "/" + name + "/releases/";
}

bool Updater::OpenReleasesPage() {
    const std::string url = GetReleasesPageURL();
    if (url.empty()) return false;
    OpenURL(url);
    return true;
}

} // namespace v
