// The update checker against appcasts served on 127.0.0.1.
#include "MQUpdater.h"

#include "capture_channel.h"
#include "loopback_http_server.h"
#include "wait_until.h"
#include "../unit/scratch_dir.h"

#include "v/v_Config.h"
#include "v/v_Display.h"
#include "v/v_File.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUITextAreaHTML.h"
#include "v/v_Log.h"
#include "v/v_Updater.h"

#include <Poco/Environment.h>
#include <Poco/File.h>
#include <Poco/Format.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace MQ_TEST_FILE {

namespace {

// Builds one appcast item whose enclosure URL, sparkle:version and sparkle:shortVersionString all
// carry the same version string. The length is written as "1,234", and the item log line expected
// later shows '1234', so the updater reads the length without the comma.
std::string Item(const std::string& version, const std::string& notesLink = "") {
    std::string item = "<item><title>Version " + version + "</title>";
    // The link is wrapped in a newline and spaces on purpose. The ReleaseNotes test expects the
    // "Fetching changelog" line to show that whitespace, and the notes still arrive, so a link
    // with surrounding whitespace must still be fetched.
    if (!notesLink.empty()) item += "<sparkle:releaseNotesLink>\n  " + notesLink + "  \n</sparkle:releaseNotesLink>";
    item += "<pubDate>Mon, 07 Dec 2026 10:00:00 +0000</pubDate>"
            "<enclosure url=\"https://downloads.invalid/moniquor-" + version + ".tar.gz\" sparkle:version=\"" +
            version + "\" sparkle:shortVersionString=\"" + version + "\" length=\"1,234\" type=\"application/x-gzip\"/>"
            "</item>";
    return item;
}

// Wraps the items in an RSS 2.0 document with the sparkle namespace and a channel carrying title,
// link and language. The /noitems case checks exactly these three in its "Found channel" line.
// Feed("") gives a channel with no items at all.
std::string Feed(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Moniquor</title><link>https://updates.invalid/</link><language>en</language>" +
           items + "</channel></rss>";
}

// Counts the notifications of the updater's event.
struct EventCounter {
    // Returns true after each count; the tests compare count before and after a check to see how
    // often the updater's event fired.
    bool On(void*, v::VoidEventArg*) {
        ++count;
        return true;
    }
    int count = 0;
};

// A capture channel that raises on a chosen line, as a broken log channel would.
class ThrowingChannel : public mqtest::CaptureChannel {
public:
    // Forwards to the capture first, so even the line that triggers the throw is recorded before
    // the exception leaves log().
    void log(const Poco::Message& msg) override {
        mqtest::CaptureChannel::log(msg);
        // rfind with position 0 only matches at the start, so this throws only for lines beginning
        // with "Found item", i.e. while the first item of a feed is being read.
        if (msg.getText().rfind("Found item", 0) == 0) throw std::runtime_error("log channel broke");
    }
};

// Members are built in declaration order, not initializer order. The server and capture exist
// before the updater, and the queue exists before the updater is given its address. On teardown
// the updater goes first, while the queue and server it used are still alive.
class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest()
        : capture(v::GetLogger("v.Updater"), Poco::Message::PRIO_DEBUG),
          updater(&queue, "Moniquor", v::Version(0, 6, 5, 136)) {
        // Counts every firing of the updater's event; error outcomes are expected to leave this
        // count unchanged.
        updater.event.AddHandler(v::EventHandler<EventCounter, v::VoidEventArg>(&events, &EventCounter::On));
        updater.SetLoopbackHTTPAllowed(true);
    }

    // Runs a check of the feed at the path and drains the queue until its outcome is applied.
    v::UpdaterDialogState RunCheck(const std::string& path, bool silent = false) {
        updater.SetURL(server.Base() + path);
        // Taking the count before Check makes the wait target exactly one new outcome, whatever
        // earlier checks on the same updater left behind.
        const int before = updater.GetOutcomeCount();
        updater.Check(silent);
        WaitForOutcomes(before + 1);
        return updater.GetDialogState();
    }
    // Polls every 5 ms for up to 60 seconds, dispatching the queue on this thread so whatever the
    // check posts there is run. ASSERT_EQ in a void helper only returns from the helper, so the
    // calling test goes on and reads whatever state exists.
    void WaitForOutcomes(int n) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (updater.GetOutcomeCount() < n && std::chrono::steady_clock::now() < end) {
            queue.Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last dispatch after the count is reached runs anything posted together with the
        // final outcome, such as the event handlers.
        queue.Dispatch();
        // Exact equality, so a check that produced more outcomes than expected fails too, not only
        // one that timed out.
        ASSERT_EQ(updater.GetOutcomeCount(), n);
    }

    mqtest::LoopbackHttpServer server;
    mqtest::ScopedCapture capture;
    v::EventQueue queue;
    EventCounter events;
    v::Updater updater;
};

} // namespace

// All cases share one updater, so each case starts with whatever flag the previous case left.
TEST_F(UpdaterTest, OutcomesOfFixtureFeeds) {
    server.Set("/newer", 200, Feed(Item("0.6.5.136") + Item("1.0.0.0")));
    server.Set("/equal", 200, Feed(Item("0.6.5.136")));
    server.Set("/several", 200, Feed(Item("0.7.0.0") + Item("0.9.1.0") + Item("0.8.0.0") + Item("0.6.0.0")));
    // The item is never closed, so the parser fails; the expected message carries the parser's own
    // text with line and column.
    server.Set("/malformed", 200, "<rss><channel><item></channel>");
    server.Set("/empty", 200, "");
    // Well-formed XML without an RSS channel is not an error: the case expects UpToDate and a
    // fired event.
    server.Set("/nochannel", 200, "<?xml version=\"1.0\"?><html><body>Hello</body></html>");
    server.Set("/noitems", 200, Feed(""));
    server.Set("/unreadable", 200, Feed(Item("one.two") + "<item><title>no enclosure</title></item>"));

    // flag -1 keeps the previously expected value, because a failed check leaves updateFound as it
    // was. eventDelta is 1 for each check that reached a verdict and 0 for each error.
    struct Case {
        const char* path;
        v::UpdaterDialogState::Kind kind;
        int flag;        // -1: unchanged
        int eventDelta;
        const char* line;
    } cases[] = {
        {"/newer", v::UpdaterDialogState::NewVersion, 1, 1,
         "Moniquor version 1.0.0.0 is now available - you have 0.6.5.136."},
        {"/equal", v::UpdaterDialogState::UpToDate, 0, 1, "Moniquor 0.6.5.136 is currently the newest version available."},
        {"/several", v::UpdaterDialogState::NewVersion, 1, 1,
         "Moniquor version 0.9.1.0 is now available - you have 0.6.5.136."},
        {"/malformed", v::UpdaterDialogState::Error, -1, 0, "Error parsing XML: 'Tag mismatch in line 1 column 22'"},
        {"/empty", v::UpdaterDialogState::Error, -1, 0, "Error checking for update. Empty response."},
        {"/missing", v::UpdaterDialogState::Error, -1, 0, "Error checking for update. Status code '404'."},
        {"/nochannel", v::UpdaterDialogState::UpToDate, 0, 1, "Moniquor 0.6.5.136 is currently the newest version available."},
        {"/newer", v::UpdaterDialogState::NewVersion, 1, 1, "'1.0.0.0' newer than '0.6.5.136' ? 'YES'"},
        {"/noitems", v::UpdaterDialogState::UpToDate, 0, 1, "Found channel: 'Moniquor', 'https://updates.invalid/', 'en'"},
        {"/unreadable", v::UpdaterDialogState::UpToDate, 0, 1, "'0.0.0.1' newer than '0.6.5.136' ? 'NO'"},
    };
    // Starts at 0, matching a fresh updater. The /malformed, /empty and /missing cases then expect
    // the 1 that /several left behind.
    int flag = 0;
    for (const Case& c : cases) {
        // Clearing before each run makes Contains see only this check's lines, so a line left over
        // from an earlier case cannot satisfy the expectation.
        capture->Clear();
        const int eventsBefore = events.count;
        const v::UpdaterDialogState state = RunCheck(c.path);
        EXPECT_EQ(state.kind, c.kind) << c.path;
        if (c.flag >= 0) flag = c.flag;
        EXPECT_EQ(updater.updateFound.load(), flag) << c.path;
        EXPECT_EQ(events.count - eventsBefore, c.eventDelta) << c.path;
        EXPECT_TRUE(capture->Contains(c.line)) << c.path << " has no line: " << c.line << "\n" << ::testing::PrintToString(capture->Lines());
        // Every check logs the full URL it asks for, including /missing, which has no route on the
        // server and so gets the 404 the case expects.
        EXPECT_TRUE(capture->Contains(Poco::format("Checking for update: '%s'", server.Base() + c.path))) << c.path;
        // Every finished outcome, error or not, shows the same controls: no spinner, the message,
        // OK, and no cancel.
        EXPECT_FALSE(state.spinnerVisible);
        EXPECT_TRUE(state.messageVisible);
        EXPECT_TRUE(state.okVisible);
        EXPECT_FALSE(state.cancelVisible);
    }
    // At least one of these checks was not silent, so a request to present the dialog is pending.
    EXPECT_TRUE(updater.IsPresentRequested());

    // The record of an item as the log shows it.
    capture->Clear();
    // The feed's length "1,234" appears as '1234' in the Enclosure line, and the fields missing
    // from the item are logged as ''.
    RunCheck("/equal");
    EXPECT_TRUE(capture->Contains(
        "Found item: 'Version 0.6.5.136', '', 'Mon, 07 Dec 2026 10:00:00 +0000', ''"));
    EXPECT_TRUE(capture->Contains("Enclosure :'https://downloads.invalid/moniquor-0.6.5.136.tar.gz', '0.6.5.136', "
                                  "'0.6.5.136', '', '1234', 'application/x-gzip'"));
}

TEST_F(UpdaterTest, DialogStates) {
    server.Set("/newer", 200, Feed(Item("1.0.0.0")));
    // A 404 with a body: the status alone decides the error, whatever the body says.
    server.Set("/missing-x", 404, "gone");
    // Before any check the state is already Checking with its title.
    v::UpdaterDialogState s = updater.GetDialogState();
    EXPECT_EQ(s.kind, v::UpdaterDialogState::Checking);
    EXPECT_EQ(s.title, "Checking for Updates...");

    s = RunCheck("/newer");
    EXPECT_EQ(s.title, "A new version of Moniquor is available!");
    EXPECT_FALSE(s.changelogVisible);  // no release notes in the feed
    // The Download button follows whether this build names a releases page, so the test passes
    // with or without one.
    EXPECT_EQ(s.otherVisible, !updater.GetReleasesPageURL().empty());

    s = RunCheck("/missing-x");
    EXPECT_EQ(s.title, "Update Error!");
    EXPECT_EQ(s.message, "An error occurred while retrieving update information.\nPlease try again later.");
    EXPECT_FALSE(s.otherVisible);
    // The 404 check did not reset the 1 set by the /newer check before it.
    EXPECT_EQ(updater.updateFound.load(), 1);  // a failed check keeps the earlier finding

    // A silent check asks for no dialog but sets the flag and fires the event once.
    updater.ClearPresentRequest();
    server.Set("/equal", 200, Feed(Item("0.6.5.136")));
    const int before = events.count;
    s = RunCheck("/equal", true);
    EXPECT_FALSE(updater.IsPresentRequested());
    EXPECT_EQ(s.kind, v::UpdaterDialogState::UpToDate);
    EXPECT_EQ(s.title, "You're up to date!");
    EXPECT_EQ(events.count, before + 1);
    // A verdict of "up to date" sets the flag back to 0, unlike the error above.
    EXPECT_EQ(updater.updateFound.load(), 0);

    // Two checks in quick succession run one after the other, each with its outcome.
    updater.SetURL(server.Base() + "/newer");
    const int outcomes = updater.GetOutcomeCount();
    updater.Check(true);
    updater.Check(true);
    // Both checks must reach an outcome; a second Check made while the first runs is neither
    // dropped nor merged into it.
    WaitForOutcomes(outcomes + 2);
    EXPECT_EQ(server.RequestsTo("/newer").size(), 3u);
}

// Release notes: fetched over http on the loopback host here, cached per link, shown for their
// own version; a file link and http elsewhere are never fetched.
TEST_F(UpdaterTest, ReleaseNotes) {
    server.Set("/notes1.html", 200, "<h1>One</h1>");
    server.Set("/notes2.html", 200, "<h1>Two</h1>");
    // The notes links are absolute http URLs on the loopback server, which the fixture allows.
    server.Set("/a", 200, Feed(Item("1.0.0.0", server.Base() + "/notes1.html")));
    server.Set("/b", 200, Feed(Item("2.0.0.0", server.Base() + "/notes2.html")));

    v::UpdaterDialogState s = RunCheck("/a");
    EXPECT_TRUE(s.changelogVisible);
    EXPECT_EQ(s.changelog, "<h1>One</h1>");
    EXPECT_TRUE(capture->Contains("Fetching changelog: '\n  " + server.Base() + "/notes1.html  \n'"));
    s = RunCheck("/b");
    EXPECT_EQ(s.changelog, "<h1>Two</h1>");
    // /a is checked a second time, yet notes1.html is still requested only once, so the second run
    // takes the notes from the cache for that link.
    s = RunCheck("/a");
    EXPECT_EQ(s.changelog, "<h1>One</h1>");
    EXPECT_EQ(server.RequestsTo("/notes1.html").size(), 1u);
    EXPECT_EQ(server.RequestsTo("/notes2.html").size(), 1u);

    // A missing page: logged, notes hidden, and fetched again next time.
    server.Set("/c", 200, Feed(Item("3.0.0.0", server.Base() + "/gone.html")));
    capture->Clear();
    s = RunCheck("/c");
    // A notes page that fails does not fail the check: it is still NewVersion, just without a
    // changelog.
    EXPECT_EQ(s.kind, v::UpdaterDialogState::NewVersion);
    EXPECT_FALSE(s.changelogVisible);
    EXPECT_EQ(s.changelog, "");
    EXPECT_TRUE(capture->Contains("Error fetching changelog. Status code '404'."));
    RunCheck("/c");
    // The failed page was not cached, so the second run of /c asks for it again, giving 2
    // requests.
    EXPECT_EQ(server.RequestsTo("/gone.html").size(), 2u);

    // Notes are taken from the first newer item with a link that gives some.
    server.Set("/d", 200, Feed(Item("4.0.0.0", server.Base() + "/gone.html") + Item("3.5.0.0", server.Base() + "/notes2.html")));
    EXPECT_EQ(RunCheck("/d").changelog, "<h1>Two</h1>");

    // A real file is written so that the file link points at something readable, and refusing it
    // says nothing about whether the file exists.
    ScratchDir dir;
    const std::string secret = dir.File("secret.txt");
    { std::ofstream(secret) << "private"; }
    struct Refused {
        std::string link;
    } refused[] = {{"file://" + secret}, {"http://updates.invalid/notes.html"}, {"ftp://127.0.0.1/notes"}, {"notes.html"}};
    for (const Refused& r : refused) {
        server.Set("/e", 200, Feed(Item("5.0.0.0", r.link)));
        capture->Clear();
        s = RunCheck("/e");
        EXPECT_EQ(s.kind, v::UpdaterDialogState::NewVersion) << r.link;
        EXPECT_EQ(s.changelog, "") << r.link;
        EXPECT_TRUE(capture->Contains("Skipping changelog: '" + r.link + "' is not an https link.")) << r.link;
    }
    // https is accepted for any host, while plain http needs both the loopback host and the
    // switch.
    EXPECT_TRUE(updater.IsReleaseNotesLinkAllowed("https://updates.invalid/notes.html"));
    updater.SetLoopbackHTTPAllowed(false);
    EXPECT_FALSE(updater.IsReleaseNotesLinkAllowed(server.Base() + "/notes1.html"));
}

// The feed may bring at most 1 MiB and the release notes 4 MiB; more ends the check with its
// error outcome instead of growing without bound.
TEST_F(UpdaterTest, FeedAndReleaseNotesAreCapped) {
    // Appends an XML comment full of 'x' so the body is exactly size bytes; a comment after the
    // root element still leaves the feed well formed. size must be larger than feed.size() plus 7,
    // or the unsigned subtraction wraps.
    auto padded = [](const std::string& feed, std::size_t size) {
        const std::string open = "<!--", close = "-->";
        return feed + open + std::string(size - feed.size() - open.size() - close.size(), 'x') + close;
    };
    const std::string feed = Feed(Item("1.0.0.0"));
    // With and without the length said up front.
    server.Set("/full", 200, padded(feed, 1u << 20));
    // 1048577 bytes, one over the cap, must end in the error outcome.
    server.Set("/over", 200, padded(feed, (1u << 20) + 1));
    server.Set("/over-chunked", 200, padded(feed, (1u << 20) + 1), true);
    EXPECT_EQ(RunCheck("/full").kind, v::UpdaterDialogState::NewVersion);
    // The event count is taken after the accepted check, so the two oversized feeds and the
    // oversized notes must each add nothing.
    const int before = events.count;
    for (const char* path : {"/over", "/over-chunked"}) {
        capture->Clear();
        EXPECT_EQ(RunCheck(path).kind, v::UpdaterDialogState::Error) << path;
        EXPECT_TRUE(capture->Contains("Error checking for update. Response larger than 1048576 bytes."))
            << path << ::testing::PrintToString(capture->Lines());
    }
    EXPECT_EQ(events.count, before);

    // (4u << 20) + 1 is 4194305 bytes, one past the 4194304 named in the expected message.
    server.Set("/notes.html", 200, std::string((4u << 20) + 1, 'n'));
    server.Set("/noted", 200, Feed(Item("2.0.0.0", server.Base() + "/notes.html")));
    capture->Clear();
    // Unlike the missing notes page in ReleaseNotes, which left NewVersion, notes over the cap
    // turn the whole check into an error.
    EXPECT_EQ(RunCheck("/noted").kind, v::UpdaterDialogState::Error);
    EXPECT_TRUE(capture->Contains("Error fetching changelog. Response larger than 4194304 bytes."))
        << ::testing::PrintToString(capture->Lines());
    EXPECT_EQ(events.count, before);
}

// An exception in the middle of a check gives the error outcome and a log line; the flag and the
// event stay as they were, and the next check works.
TEST_F(UpdaterTest, UnexpectedExceptionGivesError) {
    server.Set("/newer", 200, Feed(Item("1.0.0.0")));
    Poco::Logger& logger = v::GetLogger("v.Updater");
    // The AutoPtr keeps the channel alive after the logger lets go of it, so its lines can still
    // be read below.
    Poco::AutoPtr<ThrowingChannel> throwing(new ThrowingChannel());
    // From here on, the first "Found item" line throws inside the check.
    logger.setChannel(throwing);
    const v::UpdaterDialogState s = RunCheck("/newer");
    // The second argument makes the AutoPtr take an extra reference, so the logger does not delete
    // the fixture's capture when it drops it. Restoring it before the next check also keeps that
    // check from throwing again.
    logger.setChannel(Poco::Channel::Ptr(&*capture, true));
    EXPECT_EQ(s.kind, v::UpdaterDialogState::Error);
    // The error line went to the throwing channel, which was still attached. It does not start
    // with "Found item", so logging it throws nothing.
    EXPECT_TRUE(throwing->Contains("Error checking for update: 'log channel broke'"));
    EXPECT_EQ(updater.updateFound.load(), 0);
    EXPECT_EQ(events.count, 0);
    // The same feed now succeeds, so nothing from the interrupted check stays in the way.
    EXPECT_EQ(RunCheck("/newer").kind, v::UpdaterDialogState::NewVersion);
}

namespace {

// A display without a window: its GUI root is where the dialog is presented.
class WindowlessDisplay : public v::Display {
public:
    // Registers itself as the current display, which is where the dialog is presented; the render
    // context hook does nothing because there is no window.
    WindowlessDisplay() : v::Display(800, 600) { v::Display::SetCurrent(this); }
    void RecreateRenderContext() override {}
};

// What the dialog's views show, read from the views themselves.
struct Shown {
    std::string title, message, changelog;
    bool spinner, messageView, changelogView, close, download, cancel;
};

// Views are found by name; a missing view reads as hidden with empty text. The message view is
// cast statically and the changelog dynamically, so a changelog of another type also reads as
// absent.
Shown ReadDialog(v::GUIDialog* d) {
    // A view counts as shown only if it exists and carries the Visible flag.
    auto visible = [](v::GUIView* view) { return view && view->HasFlag(v::GUIView::Visible); };
    v::GUIView* message = d->contentView->FindView("message");
    auto* changelog = dynamic_cast<v::GUITextAreaHTML*>(d->contentView->FindView("changelog"));
    return Shown{d->titleLabel->GetText(),
                 message ? static_cast<v::GUITextResponder*>(message)->GetText() : "",
                 changelog ? changelog->GetText() : "",
                 visible(d->contentView->FindView("spinner")),
                 visible(message),
                 visible(changelog),
                 visible(d->okButton),
                 visible(d->otherButton),
                 visible(d->cancelButton)};
}

// Puts a recording "xdg-open" first on PATH for the life of the object.
class FakeOpener {
public:
    // The script prints each argument on its own line, appending to the log. A URL passed as one
    // argument therefore gives exactly one line, which the final expectation relies on.
    explicit FakeOpener(const ScratchDir& dir) : log(dir.File("opened")), oldPath(Poco::Environment::get("PATH", "")) {
        const std::string script = dir.File("xdg-open");
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log << "'\n";
        // Mode 0755 makes the script executable, so a PATH search can run it.
        chmod(script.c_str(), 0755);
        Poco::Environment::set("PATH", dir.Path() + ":" + oldPath);
    }
    ~FakeOpener() { Poco::Environment::set("PATH", oldPath); }
    // Empty until the script has run once, because the log file only appears on its first write.
    std::string Opened() const { return Poco::File(log).exists() ? v::ReadFile(log) : std::string(); }

private:
    std::string log;
    std::string oldPath;
};

} // namespace

// The dialog itself: its views and buttons in each state, presented on the GUI root for checks
// that are not silent, and its buttons.
TEST_F(UpdaterTest, DialogViewsAndButtons) {
    WindowlessDisplay display;
    v::GUI* gui = display.GetGUI();
    v::GUIDialog* dialog = updater.GetDialog();
    // The notes hold an escaped entity and list items. Below, the changelog must show " - Faster
    // <start>" and no "<li>", so the text area renders HTML as text with list items as dashes.
    server.Set("/notes.html", 200, "<html><body><h2>Moniquor 1.0</h2><ul><li>Faster &lt;start&gt;</li><li>Fixes</li></ul></body></html>");
    server.Set("/newer", 200, Feed(Item("1.0.0.0", server.Base() + "/notes.html")));
    server.Set("/equal", 200, Feed(Item("0.6.5.136")));
    // Status 500 is tested here, besides the 404 of the other tests.
    server.Set("/broken", 500, "oops");

    // Before any check: Checking, nothing presented.
    Shown s = ReadDialog(dialog);
    EXPECT_EQ(s.title, "Checking for Updates...");
    // In the Checking state only the spinner and Cancel are shown.
    EXPECT_TRUE(s.spinner && s.cancel);
    EXPECT_FALSE(s.messageView || s.changelogView || s.close || s.download);
    EXPECT_EQ(dialog->okButton->label->GetText(), "Close");
    EXPECT_EQ(dialog->otherButton->label->GetText(), "Download");
    EXPECT_EQ(dialog->cancelButton->label->GetText(), "Cancel");
    EXPECT_EQ(dialog->otherButton->GetFrame().width, 100.0f);
    EXPECT_EQ(gui->GetModalView(), nullptr);

    // A silent check presents nothing, though the dialog follows its outcome.
    RunCheck("/newer", true);
    EXPECT_EQ(gui->GetModalView(), nullptr);
    EXPECT_EQ(ReadDialog(dialog).title, "A new version of Moniquor is available!");

    struct Case {
        const char* path;
        const char* title;
        const char* message;
        bool changelog;
    } cases[] = {
        {"/newer", "A new version of Moniquor is available!", "Moniquor version 1.0.0.0 is now available - you have 0.6.5.136.",
         true},
        {"/equal", "You're up to date!", "Moniquor 0.6.5.136 is currently the newest version available.", false},
        {"/broken", "Update Error!", "An error occurred while retrieving update information.\nPlease try again later.", false},
    };
    for (const Case& c : cases) {
        updater.SetURL(server.Base() + c.path);
        const int before = updater.GetOutcomeCount();
        // Not silent: the dialog is presented before the outcome arrives, so it is first read in
        // its Checking state.
        updater.Check(false);
        // Presented at once in its Checking state; a second request while shown is not queued.
        EXPECT_EQ(gui->GetModalView(), dialog) << c.path;
        s = ReadDialog(dialog);
        EXPECT_EQ(s.title, "Checking for Updates...");
        EXPECT_TRUE(s.spinner && s.cancel && !s.messageView && !s.changelogView && !s.close && !s.download) << c.path;
        WaitForOutcomes(before + 1);
        s = ReadDialog(dialog);
        EXPECT_EQ(s.title, c.title);
        // Each expected message gets one trailing newline added, which the text area appends.
        EXPECT_EQ(s.message, std::string(c.message) + "\n");  // the text area ends its last line
        EXPECT_FALSE(s.spinner || s.cancel) << c.path;
        EXPECT_TRUE(s.messageView && s.close) << c.path;
        EXPECT_EQ(s.changelogView, c.changelog) << c.path;
        // Download shows only where a releases page exists, which this build may not name.
        EXPECT_EQ(s.download, c.changelog && !updater.GetReleasesPageURL().empty()) << c.path;
        if (c.changelog) {
            EXPECT_NE(s.changelog.find("Moniquor 1.0"), std::string::npos) << s.changelog;
            EXPECT_NE(s.changelog.find(" - Faster <start>"), std::string::npos) << s.changelog;
            EXPECT_EQ(s.changelog.find("<li>"), std::string::npos) << s.changelog;
        }
        EXPECT_TRUE(gui->GetModalQueue().empty());
        // Close dismisses the dialog and consumes nothing.
        dialog->OnButton(dialog->okButton, false);
        EXPECT_EQ(gui->GetModalView(), nullptr) << c.path;
    }
    // Each Close cleared the pending present request, so none is left after the loop.
    EXPECT_FALSE(updater.IsPresentRequested());

    // Cancel while checking closes the dialog; the check still ends and moves it on.
    updater.SetURL(server.Base() + "/equal");
    int before = updater.GetOutcomeCount();
    updater.Check(false);
    // The second non-silent check comes while the dialog is already shown; the modal queue stays
    // empty, so it is not presented a second time.
    updater.Check(false);
    EXPECT_TRUE(gui->GetModalQueue().empty());
    dialog->OnButton(dialog->cancelButton, false);
    EXPECT_EQ(gui->GetModalView(), nullptr);
    // Cancel only closes the dialog: both checks still run to their outcomes, and the dialog ends
    // up in the last state.
    WaitForOutcomes(before + 2);
    EXPECT_EQ(ReadDialog(dialog).title, "You're up to date!");

    // Download opens the releases page of the configured web site, as one argument.
    ScratchDir dir;
    FakeOpener opener(dir);
    // With no releases address, the Other button only logs that no address is set; the handler
    // returns true for Other and false for OK.
    updater.SetReleasesServer("");
    capture->Clear();
    v::GUIDialogButton::Type other = v::GUIDialogButton::Other, close = v::GUIDialogButton::OK;
    EXPECT_TRUE(updater.OnDialogButton(dialog, &other));
    EXPECT_TRUE(capture->Contains("No address is set for the releases page."));
    EXPECT_FALSE(updater.OnDialogButton(dialog, &close));
    updater.SetReleasesServer("https://www.example.invalid/");
    updater.SetURL(server.Base() + "/newer");
    before = updater.GetOutcomeCount();
    // A new non-silent check is needed to bring the dialog back in its NewVersion state with
    // Download shown.
    updater.Check(false);
    WaitForOutcomes(before + 1);
    EXPECT_TRUE(ReadDialog(dialog).download);
    dialog->OnButton(dialog->otherButton, false);
    EXPECT_EQ(gui->GetModalView(), nullptr);
    // The opener runs on its own.
    EXPECT_TRUE(mqtest::WaitUntil([&] { return opener.Opened() == "https://www.example.invalid/moniquor/releases/\n"; }))
        << opener.Opened();
}

TEST_F(UpdaterTest, EmptyURLEndsWithTheNoServerError) {
    WindowlessDisplay display;
    updater.SetURL("");
    // With an empty URL the dialog is still presented at once, and the error outcome follows
    // through the queue.
    updater.Check(false);
    EXPECT_EQ(display.GetGUI()->GetModalView(), updater.GetDialog());
    WaitForOutcomes(1);
    EXPECT_TRUE(capture->Contains("Error checking for update. Empty URL!"));
    const v::UpdaterDialogState state = updater.GetDialogState();
    EXPECT_EQ(state.kind, v::UpdaterDialogState::Error);
    EXPECT_EQ(state.message, "No update server is set in this build.");
    const Shown s = ReadDialog(updater.GetDialog());
    EXPECT_EQ(s.title, "Update Error!");
    EXPECT_EQ(s.message, "No update server is set in this build.\n");  // the text area ends its last line
    EXPECT_TRUE(s.messageView && s.close);
    EXPECT_FALSE(s.spinner || s.cancel || s.download);
    // Flag and event are untouched.
    EXPECT_EQ(events.count, 0);
    EXPECT_EQ(updater.updateFound.load(), 0);
    // The next error from a server shows the general message again.
    server.Set("/broken", 500, "oops");
    // The build-specific message replaced the general one only for the empty URL; a server error
    // brings back the "message_error" text.
    EXPECT_EQ(RunCheck("/broken").message, v::Updater::GetTexts().at("message_error"));
}

namespace {

// The application's scheduling with its own settings, a clock and the updater above.
class MQUpdaterTest : public ::testing::Test {
protected:
    // This capture listens on the framework logger, where MQUpdater writes. The defaults are:
    // checks on, beta off, an interval of 86400 seconds and no earlier check. The stable feed is
    // newer and the beta feed equal to 0.6.5.136.
    MQUpdaterTest() : capture(v::GetFrameworkLogger(), Poco::Message::PRIO_DEBUG) {
        config.Set<bool>("general.update", true);
        config.Set<bool>("general.update.beta", false);
        config.Set<unsigned int>("general.update.interval", 86400u);
        config.Set<unsigned int>("general.update.last", 0u);
        server.Set("/moniquor/appcast/linux/", 200, Feed(Item("1.0.0.0")));
        server.Set("/moniquor/appcast/linux/beta", 200, Feed(Item("0.6.5.136")));
    }
    std::unique_ptr<MQUpdater> Make(uint32_t now, const std::string& address) {
        v::Updater* updater = new v::Updater(&queue, "Moniquor", v::Version(0, 6, 5, 136));
        return std::unique_ptr<MQUpdater>(new MQUpdater(config, address, true, updater, [now] { return now; }));
    }
    // Like WaitForOutcomes but without an assertion. With 0 outcomes it only dispatches once,
    // which lets NoServerNoCheck see that nothing was posted.
    void Drain(MQUpdater& mq, int outcomes) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (mq.GetUpdater()->GetOutcomeCount() < outcomes && std::chrono::steady_clock::now() < end) {
            queue.Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        queue.Dispatch();
    }

    mqtest::LoopbackHttpServer server;
    mqtest::ScopedCapture capture;
    v::EventQueue queue;
    v::Config config;
};

struct Notified {
    bool On(void*, v::VoidEventArg*) {
        ++count;
        return true;
    }
    int count = 0;
};

} // namespace

TEST_F(MQUpdaterTest, AutomaticCheckWhenDue) {
    struct Case {
        bool update;
        unsigned interval, last, now;
        bool checks;
    } cases[] = {
        {true, 86400, 0, 1800000000u, true},
        {true, 86400, 1800000000u - 100, 1800000000u, false},
        {true, 86400, 1800000000u - 86401, 1800000000u, true},
        {true, 86400, 1800000000u + 50, 1800000000u, true},  // clock set back: wraps
        {true, 0, 1800000000u, 1800000000u, false},
        {true, 0, 1800000000u - 1, 1800000000u, true},
        {false, 0, 0, 1800000000u, false},
    };
    for (const Case& c : cases) {
        // Resets what the server recorded so that request counts are per case; the feed must still
        // be served, since checking cases expect an update.
        server.Clear();
        config.Set<bool>("general.update", c.update);
        config.Set<unsigned int>("general.update.interval", c.interval);
        config.Set<unsigned int>("general.update.last", c.last);
        {
            // No Check call follows: a due check is started by construction alone.
            std::unique_ptr<MQUpdater> mq = Make(c.now, server.Base());
            Notified notified;
            mq->event.AddHandler(v::EventHandler<Notified, v::VoidEventArg>(&notified, &Notified::On));
            EXPECT_EQ(mq->GetURL(), server.Base() + "/moniquor/appcast/linux/");
            if (c.checks) {
                Drain(*mq, 1);
                EXPECT_EQ(server.RequestsTo("/moniquor/appcast/linux/").size(), 1u) << c.last;
                // A finished automatic check stores the clock's value as the time of the last
                // check.
                EXPECT_EQ(config.Get<unsigned int>("general.update.last", 0u), c.now);
                EXPECT_EQ(notified.count, 1);
                EXPECT_TRUE(mq->IsUpdateAvailable());
                // An automatic check is silent and never asks for the dialog.
                EXPECT_FALSE(mq->GetUpdater()->IsPresentRequested());
            } else {
                EXPECT_EQ(config.Get<unsigned int>("general.update.last", 0u), c.last);
            }
        }
        if (!c.checks) {
            EXPECT_TRUE(server.Requests().empty()) << c.last;
        }
    }
}

TEST_F(MQUpdaterTest, ChannelsAndManualChecks) {
    // Automatic checks are off, yet the manual check below still runs and still records its time.
    config.Set<bool>("general.update", false);
    // The address ends in "/", and the logged URL still has a single slash before "moniquor".
    std::unique_ptr<MQUpdater> mq = Make(1800000000u, server.Base() + "/");
    EXPECT_TRUE(capture->Contains("MQUpdater: URL is '" + server.Base() + "/moniquor/appcast/linux/'"));
    mq->Check(false);
    Drain(*mq, 1);
    EXPECT_TRUE(mq->IsUpdateAvailable());
    EXPECT_TRUE(mq->GetUpdater()->IsPresentRequested());
    EXPECT_EQ(config.Get<unsigned int>("general.update.last", 0u), 1800000000u);

    // The beta switch is read at check time, so the next check goes to the beta feed. That feed is
    // equal to the local version, so no update is available any more.
    config.Set<bool>("general.update.beta", true);
    mq->Check(false);
    Drain(*mq, 2);
    EXPECT_EQ(mq->GetURL(), server.Base() + "/moniquor/appcast/linux/beta");
    EXPECT_EQ(server.RequestsTo("/moniquor/appcast/linux/beta").size(), 1u);
    EXPECT_FALSE(mq->IsUpdateAvailable());
}

TEST_F(MQUpdaterTest, NoServerNoCheck) {
    // An empty address turns checking off when the MQUpdater is built, and this is logged.
    std::unique_ptr<MQUpdater> mq = Make(1800000000u, "");
    EXPECT_FALSE(mq->IsEnabled());
    EXPECT_TRUE(capture->Contains("Update check is off: no update server is set."));
    // A silent check does nothing at all.
    mq->Check(true);
    // A silent check with no server posts nothing at all: no outcome follows.
    Drain(*mq, 0);
    EXPECT_FALSE(mq->GetUpdater()->IsPresentRequested());
    EXPECT_EQ(mq->GetUpdater()->GetOutcomeCount(), 0);
    // A check the user asks for shows the dialog with the reason, and asks no server.
    mq->Check(false);
    EXPECT_TRUE(mq->GetUpdater()->IsPresentRequested());
    Drain(*mq, 1);
    EXPECT_EQ(mq->GetUpdater()->GetDialogState().kind, v::UpdaterDialogState::Error);
    EXPECT_EQ(mq->GetUpdater()->GetDialogState().message, "No update server is set in this build.");
    EXPECT_EQ(config.Get<unsigned int>("general.update.last", 0u), 0u);
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace MQ_TEST_FILE
