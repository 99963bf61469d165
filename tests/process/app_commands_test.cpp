// The application object's commands and its menubar, in this process: shortcut table, font
// size limits, saving a log and the contact command through fake desktop programs.
#include "Moniquor.h"
#include "MQConfigKeys.h"
#include "MQMenubar.h"
#include "wait_until.h"

#include "v/v_GUIMenu.h"
#include "v/v_Log.h"
#include "v/v_Notification.h"
#include "v/v_Platform.h"
#include "fresh_directory.h"

#include <Poco/Environment.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iterator>
#include <string>

namespace MQ_TEST_FILE {

namespace {

// Reads the whole file into a string, byte for byte, through stream iterators.
std::string ReadAll(const std::string& path) {
    Poco::FileInputStream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or truncates the file and writes the text; the stream closes when it leaves scope, so
// the text is on disk before the caller goes on.
void WriteAll(const std::string& path, const std::string& text) {
    Poco::FileOutputStream out(path);
    out << text;
}

// A directory of fake desktop programs put first on PATH: each writes its arguments, one a
// line, to "<name>.args" in the directory.
class FakePrograms {
public:
    // Each program gets a shell script that puts a newline after every argument and appends the
    // result to "<name>.args" with a single printf. The "x" added inside the command substitution
    // and stripped again with ${out%x} keeps the trailing newlines, which the substitution would
    // otherwise drop. Mode 0755 makes the script runnable.
    explicit FakePrograms(std::initializer_list<const char*> names) : dir(mqtest::FreshDirectory()) {
        for (const char* name : names) {
            const std::string path = dir + "/" + name;
            // One write per run: programs started on their own may run at the same time.
            WriteAll(path, std::string("#!/bin/sh\nout=$(for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf x)\n"
                                       "printf '%s' \"${out%x}\" >> '") +
                               dir + "/" + name + ".args'\nexit 0\n");
            ::chmod(path.c_str(), 0755);
        }
        // The old PATH is kept so the destructor can restore it. Putting the directory first makes
        // these scripts win over any installed programs of the same name.
        oldPath = Poco::Environment::get("PATH", "");
        Poco::Environment::set("PATH", dir + ":" + oldPath);
    }
    // Restores PATH, then removes the directory with its scripts and recorded arguments, so later
    // tests find the real programs again.
    ~FakePrograms() {
        Poco::Environment::set("PATH", oldPath);
        Poco::File(dir).remove(true);
    }
    // An empty string stands for a program that never ran, because the file only appears on its
    // first run.
    std::string Args(const std::string& name) const {
        const std::string path = dir + "/" + name + ".args";
        return Poco::File(path).exists() ? ReadAll(path) : std::string();
    }
    // How often the text occurs in the arguments recorded so far.
    std::size_t Count(const std::string& name, const std::string& text) const {
        const std::string args = Args(name);
        std::size_t count = 0;
        // The search restarts one character after each match, so overlapping occurrences are
        // counted too.
        for (size_t p = args.find(text); p != std::string::npos; p = args.find(text, p + 1)) ++count;
        return count;
    }
    // Public so that tests can put their own target files next to the scripts.
    const std::string dir;

private:
    std::string oldPath;
};

class AppCommands : public ::testing::Test {
protected:
    // g_moniquor points at the new application, so code that reaches the application through the
    // global sees this instance. Config defaults are written before notifications are switched on.
    void SetUp() override {
        app = new Moniquor();
        g_moniquor = app;
        MQSetConfigDefaults(app->GetConfig());
        app->GetConfig().SetNotificationsEnabled(true);
    }
    void TearDown() override {
        // Pending notifications are dropped and the global is cleared before the delete, so
        // nothing afterwards reaches the deleted application through g_moniquor.
        app->GetNotificationQueue()->Clear();
        g_moniquor = nullptr;
        delete app;
    }
    Moniquor* app = nullptr;
};

} // namespace

// The bar is created with new and given up through release() at the end, not delete.
TEST_F(AppCommands, ShortcutTableCodesAndMenuTexts) {
    auto* bar = new MQMenubar();
    struct Row {
        const char* command;
        int code;
        const char* text;
    };
    // code = modifier bits (Shift 1, Ctrl 2) + key * 16, on the US layout of the test server.
    const Row rows[] = {
        {"new", 2 + 78 * 16, "Ctrl+N"},           {"open", 2 + 79 * 16, "Ctrl+O"},
        {"save", 2 + 83 * 16, "Ctrl+S"},          {"save_as", 3 + 83 * 16, "Shift+Ctrl+S"},
        {"quit", 2 + 81 * 16, "Ctrl+Q"},          {"undo", 2 + 90 * 16, "Ctrl+Z"},
        {"redo", 2 + 89 * 16, "Ctrl+Y"},          {"cut", 2 + 88 * 16, "Ctrl+X"},
        {"copy", 2 + 67 * 16, "Ctrl+C"},          {"paste", 2 + 86 * 16, "Ctrl+V"},
        {"select_all", 2 + 65 * 16, "Ctrl+A"},    {"find", 2 + 70 * 16, "Ctrl+F"},
        {"replace", 2 + 72 * 16, "Ctrl+H"},       {"find_next", 292 * 16, "F3"},
        {"find_prev", 3 + 292 * 16, "Shift+Ctrl+F3"}, {"preferences", 2 + 44 * 16, "Ctrl+,"},
        {"bigger", 2 + 61 * 16, "Ctrl+="},        {"smaller", 2 + 45 * 16, "Ctrl+-"},
        {"marker", 3 + 77 * 16, "Shift+Ctrl+M"},  {"clear", 2 + 75 * 16, "Ctrl+K"},
        {"tab_midi", 2 + 49 * 16, "Ctrl+1"},      {"tab_osc", 2 + 50 * 16, "Ctrl+2"},
        {"tab_gamepad", 2 + 51 * 16, "Ctrl+3"},   {"tab_artnet", 2 + 52 * 16, "Ctrl+4"},
        {"toggle_fullscreen", 300 * 16, "F11"},
    };
    // The table must match the bar's shortcut list in both length and order. For example, save_as
    // is 3 + 83 * 16 = 1331, with Shift (1) and Ctrl (2) both set, while find_next has no
    // modifier, so its code is just 292 * 16 = 4672 and its text is "F3".
    ASSERT_EQ(bar->GetShortcuts().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const MQMenubar::Entry& e = bar->GetShortcuts()[i];
        EXPECT_EQ(e.command, rows[i].command);
        EXPECT_EQ(e.shortcut.code, rows[i].code) << rows[i].command;
        EXPECT_EQ(e.shortcut.ToString(), rows[i].text) << rows[i].command;
        // Only rows 11 to 14 (find, replace, find_next, find_prev) are expected to be
        // unregistered; every other row is registered.
        EXPECT_EQ(e.registered, i < 11 || i > 14) << rows[i].command;
    }
    // The texts reach the menu items; the disabled items are greyed; the last Help item.
    v::GUIMenu* file = bar->GetMenu("File");
    ASSERT_NE(file, nullptr);
    // Items are looked up by command id, and the shortcut text shown in the menu must equal the
    // ToString result from the table.
    EXPECT_EQ(file->GetItemShortcutText(file->IndexOfItem("save_as")), "Shift+Ctrl+S");
    EXPECT_FALSE(file->IsItemEnabled(file->IndexOfItem("open")));
    v::GUIMenu* edit = bar->GetMenu("Edit");
    ASSERT_NE(edit, nullptr);
    for (const char* id : {"undo", "redo", "cut", "paste", "delete", "find"}) EXPECT_FALSE(edit->IsItemEnabled(edit->IndexOfItem(id))) << id;
    EXPECT_TRUE(edit->IsItemEnabled(edit->IndexOfItem("copy")));
    v::GUIMenu* help = bar->GetMenu("Help");
    ASSERT_NE(help, nullptr);
    // The last Help item is checked by position, so adding an item after "About" would break this
    // line.
    EXPECT_EQ(help->GetItemText(help->GetItemCount() - 1), "About " + app->GetAppName());
    EXPECT_EQ(help->GetItemText(help->IndexOfItem("supportus")), "\u2665 Support Us");
    bar->release();
}

TEST_F(AppCommands, FontSizeStaysWithinEightToHundred) {
    v::Config& config = app->GetConfig();
    struct Case {
        bool present;
        unsigned int stored;
        bool increase;
        unsigned int expected;
    };
    // Each row gives whether the key is stored, the stored value, the command, and the size
    // expected afterwards. Results stay within 8..100. For example, 12 goes to 13 or 11, 3
    // increased becomes 8, 0 decreased becomes 8, and the two limits stay put. With no stored key,
    // increasing gives 8 and decreasing gives 100.
    const Case cases[] = {
        {true, 100, true, 100}, {true, 8, false, 8},   {true, 0, false, 8},    {true, 3, true, 8},
        {true, 12, true, 13},   {true, 12, false, 11}, {false, 0, true, 8},    {false, 0, false, 100},
    };
    for (const Case& c : cases) {
        // The starting value is written with notifications off; they are switched back on before
        // the command runs.
        config.SetNotificationsEnabled(false);
        if (c.present)
            config.Set<unsigned int>(MQConfigKeys::kGeneralLogFontSize, c.stored);
        else
            config.Remove(MQConfigKeys::kGeneralLogFontSize);
        config.SetNotificationsEnabled(true);
        if (c.increase)
            app->IncreaseFontSize();
        else
            app->DecreaseFontSize();
        // Reads back with a default of 0, so a command that left the key unset would show up as 0.
        EXPECT_EQ(config.Get<unsigned int>(MQConfigKeys::kGeneralLogFontSize, 0u), c.expected)
            << c.present << " " << c.stored << " " << c.increase;
    }
}

TEST_F(AppCommands, SavingTheLogWritesOrRefusesWithItsMessage) {
    // zenity is faked so that any error box is recorded instead of shown.
    FakePrograms fakes({"zenity"});
    const std::string dir = fakes.dir;
    // A writable file is replaced by the log text (the log is empty here).
    const std::string target = dir + "/log.txt";
    WriteAll(target, "old content");
    // File notifications of type 2 and type 3 both write the log to the path, while type 1 is
    // ignored. The empty zenity record shows that a successful save opens no box.
    v::FileNotification save(2, target);
    app->OnFile(&save);
    EXPECT_EQ(ReadAll(target), "");
    EXPECT_EQ(fakes.Args("zenity"), "");
    // A new path is created.
    v::FileNotification saveAs(3, dir + "/new.txt");
    app->OnFile(&saveAs);
    EXPECT_TRUE(Poco::File(dir + "/new.txt").exists());
    // Other types do nothing.
    v::FileNotification other(1, dir + "/other.txt");
    app->OnFile(&other);
    EXPECT_FALSE(Poco::File(dir + "/other.txt").exists());

    // A read-only file is left as it was, with the error message.
    const std::string readOnly = dir + "/ro.txt";
    WriteAll(readOnly, "keep");
    ::chmod(readOnly.c_str(), 0444);
    // The file is mode 0444 here, so the write is refused and the content "keep" must survive.
    v::FileNotification refused(2, readOnly);
    app->OnFile(&refused);
    EXPECT_EQ(ReadAll(readOnly), "keep");
    // The boxes run on their own.
    const std::string message = "--title=Error\n--text=Cannot write log to file.\n";
    // The error box is started on its own, so the test polls until its arguments appear. The count
    // is cumulative over the whole test.
    EXPECT_TRUE(mqtest::WaitUntil([&] { return fakes.Count("zenity", message) == 1; })) << fakes.Args("zenity");
    // A directory and a path in a missing directory are refused too.
    v::FileNotification intoDir(2, dir);
    // The directory target and the path with a missing parent each add one box, bringing the total
    // to 3, and the missing directory is not created along the way.
    app->OnFile(&intoDir);
    v::FileNotification missing(2, dir + "/none/log.txt");
    app->OnFile(&missing);
    EXPECT_TRUE(mqtest::WaitUntil([&] { return fakes.Count("zenity", message) == 3; })) << fakes.Args("zenity");
    EXPECT_FALSE(Poco::File(dir + "/none").exists());
}

TEST_F(AppCommands, ContactAndWebLinksWithoutAnAddressSaySoInAMessageBox) {
    // Both the opener and the box program are faked. DISPLAY is given a value when it is unset and
    // is unset again at the end only if it had none before.
    FakePrograms fakes({"xdg-open", "zenity"});
    const std::string display = Poco::Environment::get("DISPLAY", "");
    Poco::Environment::set("DISPLAY", display.empty() ? ":99" : display);
    // The stored device id is what OnContact appends, followed by a newline, to the contact
    // message.
    app->SetSetting("countlyDeviceID", std::string("device-1"));
    v::ContactNotification contact("");
    app->OnContact(&contact);
    // The device identifier is added to the message, then the empty build address turns it off.
    EXPECT_EQ(contact.GetMessage(), "device-1\n");
    v::HelpNotification help;
    app->OnHelp(&help);
    app->OpenReleaseNotes();
    // None of the three commands runs the opener, because the build has no address for any of
    // them.
    EXPECT_EQ(fakes.Args("xdg-open"), "");
    const auto box = [](const std::string& title, const std::string& what) {
        return "--info\n--title=" + title + "\n--text=This build of Moniquor has no address for the " + what +
               ".\n--no-markup\n--ok-label=ok\n";
    };
    // Three boxes on their own, in whatever order they start.
    const std::vector<std::string> boxes = {box("Contact Us", "contact page"), box("Moniquor Help", "manual"),
                                            box("What's new", "release notes")};
    // The boxes may start in any order, but each script appends its record in one write. The test
    // therefore waits until the record is at least as long as the three boxes together, then
    // requires exactly that length with each box found once, which rules out extra or repeated
    // boxes.
    std::size_t size = 0;
    for (const std::string& b : boxes) size += b.size();
    EXPECT_TRUE(mqtest::WaitUntil([&] { return fakes.Args("zenity").size() >= size; })) << fakes.Args("zenity");
    EXPECT_EQ(fakes.Args("zenity").size(), size) << fakes.Args("zenity");
    for (const std::string& b : boxes) EXPECT_EQ(fakes.Count("zenity", b), 1u) << fakes.Args("zenity");
    if (display.empty()) unsetenv("DISPLAY");
}

TEST_F(AppCommands, OpenedAddressesReachTheOpenerAsOneArgument) {
    FakePrograms fakes({"xdg-open"});
    // The address holds spaces, an encoded newline, a semicolon and a $(...) form. It must reach
    // xdg-open as one unchanged argument, and the absence of a "pwned" file shows that no shell
    // ran any part of it.
    const std::string url = "https://example.invalid/c?hw=Linux%20x86_64%0A&x=1;touch%20pwned $(id)";
    v::OpenURL(url);
    // The opener runs on its own.
    EXPECT_TRUE(mqtest::WaitUntil([&] { return fakes.Args("xdg-open") == url + "\n"; })) << fakes.Args("xdg-open");
    EXPECT_FALSE(Poco::File(fakes.dir + "/pwned").exists());
}

TEST_F(AppCommands, DebugKeySwitchesBothLoggers) {
    v::Config& config = app->GetConfig();
    Poco::Logger& framework = v::GetFrameworkLogger();
    Poco::Logger& own = v::GetLogger("mq");
    // The original levels are saved and restored at the end, because the loggers outlive the
    // application object and are shared by other tests.
    const int frameworkLevel = framework.getLevel(), ownLevel = own.getLevel();
    config.Set<bool>(MQConfigKeys::kGeneralDebug, true);
    // The new level only takes effect when the queue is dispatched. True gives both the framework
    // logger and the "mq" logger debug level, and false gives both information level.
    app->GetNotificationQueue()->Dispatch();
    EXPECT_EQ(framework.getLevel(), Poco::Message::PRIO_DEBUG);
    EXPECT_EQ(own.getLevel(), Poco::Message::PRIO_DEBUG);
    config.Set<bool>(MQConfigKeys::kGeneralDebug, false);
    app->GetNotificationQueue()->Dispatch();
    EXPECT_EQ(framework.getLevel(), Poco::Message::PRIO_INFORMATION);
    EXPECT_EQ(own.getLevel(), Poco::Message::PRIO_INFORMATION);
    // Another key leaves the levels alone.
    framework.setLevel(Poco::Message::PRIO_WARNING);
    config.Set<unsigned int>(MQConfigKeys::kGeneralLogFontSize, 20u);
    app->GetNotificationQueue()->Dispatch();
    EXPECT_EQ(framework.getLevel(), Poco::Message::PRIO_WARNING);
    framework.setLevel(frameworkLevel);
    own.setLevel(ownLevel);
}

}  // namespace MQ_TEST_FILE
