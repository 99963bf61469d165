// The About view, the network-interfaces dialog, the support dialog, the Support Us page, the
// commands of a build without web addresses and a paste into the OSC tab's address filter in the
// real application window under Xvfb, each scenario in a process of its own with HOME in a fresh
// temporary directory; clicks through xdotool, the clipboard read back with xclip, links seen
// through a fake xdg-open.
#include "MQAboutView.h"
#include "MQDialogNetworkInterfaces.h"
#include "MQDialogSupportUs.h"
#include "MQMenubar.h"
#include "MQOptionsGeneralView.h"
#include "MQOptionsSupportUsView.h"
#include "MQOSCLogView.h"
#include "MQUpdater.h"
#include "MQOptionsView.h"
#include "Moniquor.h"

#include "app_window.h"
#include "child_process.h"

#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUIDefaultFont.h"
#include "v/v_GUILabel.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"
#include "v/v_GUITextArea.h"
#include "v/v_GUITextField.h"
#include "v/v_Notification.h"
#include "v/v_RenderDevice.h"
#include "v/v_Updater.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using App = mqtest::WindowApp;

std::vector<std::string> TabTitles(v::GUITabPanel* panel) {
    std::vector<std::string> titles;
    for (unsigned long i = 0; i < panel->GetTabBar()->GetTabButtons().size(); ++i)
        titles.push_back(panel->GetTabBar()->GetTabTitle(i));
    return titles;
}

void AboutChild() {
    App a({});
    a.app->SetSetting("countlyDeviceID", std::string("0123456789abcdef0123456789abcdef01234567"));
    a.app->GetNotificationQueue()->Post(new v::AboutNotification());
    CHILD_CHECK(a.FramesUntil([&] { return a.app->GetAboutView() && a.gui->GetModalView() == a.app->GetAboutView(); }));
    MQAboutView* about = a.app->GetAboutView();
    v::GUITabPanel* pages = about->GetPagePanel();
    CHILD_CHECK((TabTitles(pages) == std::vector<std::string>{"Credits", "License Agreement", "Privacy Policy", "Acknowledgements"}));
    CHILD_CHECK(pages->GetSelectedIndex() == 0);
    a.Frames(5);
    const auto& tabs = pages->GetTabBar()->GetTabButtons();
    for (v::GUIView* tab : tabs) CHILD_CHECK(std::abs(tab->GetFrame().width - tabs[0]->GetFrame().width) < 1.0f);
    CHILD_CHECK(tabs[0]->GetFrame().width * 4 > about->GetFrame().width * 0.9f);
    a.Picture("about_view_credits.png");
    // The credits fit: no row is a soft-wrapped rest starting with a blank.
    auto* credits = dynamic_cast<v::GUITextArea*>(pages->GetPage(0));
    CHILD_CHECK(credits != nullptr && credits->GetRows().size() >= 6);
    for (const v::GUITextRow& row : credits->GetRows()) {
        std::string text = row.text;
        for (std::size_t end; !text.empty() && text[0] == '\x1b' && (end = text.find('\x1b', 1)) != std::string::npos;)
            text.erase(0, end + 1); // colour markup
        if (!text.empty() && text[0] == ' ') fprintf(stderr, "row: '%s'\n", row.text.c_str());
        CHILD_CHECK(text.empty() || text[0] != ' ');
    }

    // A page picked by a click; the next About request starts on the credits again.
    a.Click(tabs[3]);
    CHILD_CHECK(a.FramesUntil([&] { return pages->GetSelectedIndex() == 3; }));
    a.Picture("about_view_acknowledgements.png");

    // The system-information button copies the information and the device identifier.
    a.Click(about->GetSystemInfoButton());
    CHILD_CHECK(a.gui->GetModalView() == about);
    const std::string expected = a.app->GetSystemInfo() + "\n0123456789abcdef0123456789abcdef01234567";
    std::string clip; // read again until the click has put it there
    CHILD_CHECK(a.FramesUntil([&] { return (clip = a.Run({"xclip", "-o", "-selection", "clipboard"})) == expected; }));
    if (clip != expected) fprintf(stderr, "clipboard: '%s'\nexpected: '%s'\n", clip.c_str(), expected.c_str());
    CHILD_CHECK(clip == expected);
    // Line one: id, version, the tree's build type and the one build stamp the header shows too;
    // line three: the device with the driver's version and renderer.
    std::vector<std::string> lines;
    for (std::size_t from = 0, to; from <= clip.size(); from = to + 1) {
        to = clip.find('\n', from);
        if (to == std::string::npos) to = clip.size();
        lines.push_back(clip.substr(from, to - from));
    }
    CHILD_CHECK(lines.size() == 4);
    CHILD_CHECK(lines[0] == a.app->GetAppID() + " " + a.app->GetAppVersionString() + " " + v::GetBuildType() + " " + v::GetBuildDate());
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    CHILD_CHECK(device != nullptr);
    const std::string glVersion = device->info["VERSION"], renderer = device->info["RENDERER"];
    CHILD_CHECK(!glVersion.empty() && !renderer.empty());
    CHILD_CHECK(lines[2].rfind(device->name + " " + glVersion + " " + renderer + " ", 0) == 0);
    auto* build = dynamic_cast<v::GUILabel*>(about->GetSystemInfoButton()->GetParent()->FindView("buildInfo"));
    CHILD_CHECK(build && build->GetText() == v::GetBuildDate() + "  64-bit  " + v::GetBuildType());
#if defined(MQ_SANITIZE_ADDRESS)
    CHILD_CHECK(v::GetBuildType() != "Release");
#endif

    // The privacy policy from the preferences: About on its third page.
    a.gui->DismissModal(nullptr);
    a.app->GetNotificationQueue()->Post(new v::PreferencesNotification("general"));
    CHILD_CHECK(a.FramesUntil([&] { return a.app->GetOptionsView() && a.gui->GetModalView() == a.app->GetOptionsView(); }));
    a.app->ShowPrivacyPolicy();
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == about; }));
    CHILD_CHECK(pages->GetSelectedIndex() == 2);
    a.Picture("about_view_privacy.png");
    a.gui->DismissModal(nullptr);
    a.app->GetNotificationQueue()->Post(new v::AboutNotification());
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == about; }));
    CHILD_CHECK(pages->GetSelectedIndex() == 0);
    CHILD_CHECK(a.app->GetAboutView() == about);

    // The support button closes About and opens the preferences on the Support Us page.
    a.Click(about->GetSupportButton());
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == a.app->GetOptionsView(); }));
    CHILD_CHECK(a.app->GetOptionsView()->tabPanel->GetSelectedIndex() == 5);
    std::_Exit(0);
}

void NetworkChild() {
    App a({});
    a.app->GetNotificationQueue()->Post(new v::PreferencesNotification("osc"));
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == a.app->GetOptionsView(); }));
    a.app->ShowNetworkInterfaces();
    CHILD_CHECK(a.FramesUntil([&] { return a.app->GetNetworkDialog() && a.gui->GetModalView() == a.app->GetNetworkDialog(); }));
    MQDialogNetworkInterfaces* dialog = a.app->GetNetworkDialog();
    const std::string text = dialog->GetTextArea()->GetText();
    // The text area shows the TAB as blanks.
    const std::size_t at = text.find(" 127.0.0.1\n");
    CHILD_CHECK(at != std::string::npos);
    const std::size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    CHILD_CHECK(text.compare(lineStart, 3, "lo ") == 0);
    a.Picture("network_interfaces_dialog.png");

    // "Refresh" keeps it open and the list fresh; "Include IPv6" adds ::1 to loopback.
    dialog->GetTextArea()->SetText("stale");
    a.Click(dialog->otherButton);
    CHILD_CHECK(a.FramesUntil([&] { return dialog->GetTextArea()->GetText() == text; }));
    CHILD_CHECK(a.gui->GetModalView() == dialog);
    a.Click(dialog->GetCheckbox());
    CHILD_CHECK(a.FramesUntil([&] { return dialog->GetCheckbox()->checked; }));
    if (Poco::File("/proc/net/if_inet6").exists() && mqtest::ReadWholeFile("/proc/net/if_inet6").find(" lo\n") != std::string::npos)
        CHILD_CHECK(dialog->GetTextArea()->GetText().find(" ::1") != std::string::npos);
    a.Picture("network_interfaces_dialog_ipv6.png");

    // "Close" brings the preferences back on the page they showed.
    a.Click(dialog->okButton);
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == a.app->GetOptionsView(); }));
    CHILD_CHECK(a.app->GetOptionsView()->tabPanel->GetSelectedIndex() == 2);
    // Shown again: the check box keeps its state.
    a.app->ShowNetworkInterfaces();
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == dialog; }));
    CHILD_CHECK(dialog->GetCheckbox()->checked);
    std::_Exit(0);
}

void SupportChild() {
    // The stored count 1 makes this the second start.
    App a({"--run.count.0.6.5=1"});
    MQDialogSupportUs* dialog = a.app->GetSupportDialog();
    CHILD_CHECK(dialog && a.gui->GetModalView() == dialog);
    a.Picture("support_dialog.png");
    a.Click(dialog->okButton);
    CHILD_CHECK(a.FramesUntil([&] { return a.app->GetOptionsView() && a.gui->GetModalView() == a.app->GetOptionsView(); }));
    MQOptionsView* options = a.app->GetOptionsView();
    CHILD_CHECK(options->tabPanel->GetSelectedIndex() == 5);
    auto* page = dynamic_cast<MQOptionsSupportUsView*>(options->GetPage(5));
    CHILD_CHECK(page != nullptr);
    CHILD_CHECK(a.FramesUntil([&] { return page->GetLink("mq.support.large")->GetText() == "Generous Contribution - $20.00"; }));
    CHILD_CHECK(page->GetLink("mq.support.small")->GetText() == "Pocket Change - $5.00");
    a.Picture("support_us_page.png");
    // The description is shown whole: the text area is as tall as its rows.
    v::GUITextArea* description = page->GetTextArea();
    CHILD_CHECK(description->GetRows().size() >= 2);
    CHILD_CHECK(description->GetFrame().height >= description->GetRows().size() * description->lineHeight);

    a.Click(page->GetLink("mq.support.large"));
    CHILD_CHECK(a.FramesUntil([&] { return a.Opened() == "http://127.0.0.1:9/moniquor/support-us/2000\n"; }));

    // An opener that stays in the foreground: the frames go on while it runs.
    const std::string started = a.home + "/started";
    std::ofstream(a.home + "/bin/xdg-open") << "#!/bin/sh\necho $$ > '" << started << ".tmp'\nmv '" << started
                                            << ".tmp' '" << started << "'\nexec sleep 600\n";
    a.Click(page->GetLink("mq.support.small"));
    CHILD_CHECK(a.FramesUntil([&] { return Poco::File(started).exists(); }));
    const pid_t opener = std::stoi(mqtest::ReadWholeFile(started));
    a.Frames(10);
    CHILD_CHECK(kill(opener, 0) == 0);  // still running, ten frames later
    kill(opener, SIGKILL);
    std::_Exit(0);
}

// The first start shows no support dialog; shown by hand, Escape and "Later" close it and open
// nothing.
void FirstRunChild() {
    App a({});
    a.Frames(3);
    CHILD_CHECK(a.app->GetSupportDialog() == nullptr);
    CHILD_CHECK(a.gui->GetModalView() == nullptr);
    a.app->ShowSupportUs();
    CHILD_CHECK(a.FramesUntil([&] { return a.app->GetSupportDialog() && a.gui->GetModalView() == a.app->GetSupportDialog(); }));
    MQDialogSupportUs* dialog = a.app->GetSupportDialog();
    a.Keys({"Escape"});
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == nullptr; }));
    a.app->ShowSupportUs();
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == dialog; }));
    a.Click(dialog->cancelButton);
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == nullptr; }));
    CHILD_CHECK(a.app->GetOptionsView() == nullptr);
    CHILD_CHECK(a.Opened().empty());
    std::_Exit(0);
}

// Two lines with a tab, put on the clipboard by xclip and pasted with Ctrl+V into the OSC tab's
// "Address Filter", become one line.
void PasteChild() {
    App a({});
    MQOSCLogView* osc = nullptr;
    for (MQLogView* view : a.app->GetLogViews())
        if (auto* o = dynamic_cast<MQOSCLogView*>(view)) osc = o;
    CHILD_CHECK(osc != nullptr);
    v::GUITextField* field = osc->GetAddressField();
    CHILD_CHECK(field->placeholder == "Address Filter");
    // The OSC tab chosen by a click on its title.
    v::GUITabPanel* tabs = a.app->GetTabPanel();
    const std::vector<std::string> titles = TabTitles(tabs);
    const auto title = std::find(titles.begin(), titles.end(), "OSC");
    CHILD_CHECK(title != titles.end());
    const unsigned long index = static_cast<unsigned long>(title - titles.begin());
    a.Click(tabs->GetTabBar()->GetTabButtons()[index]);
    CHILD_CHECK(a.FramesUntil([&] { return tabs->GetSelectedIndex() == index && field->GetFrame().x > 0.0f; }));
    a.Click(field);
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFocusedView() == field; }));
    const std::string pasted = "/mixer/1\tfader\r\n/mixer/2";
    const std::string file = a.home + "/clip.txt";
    std::ofstream(file, std::ios::binary) << pasted;
    // xclip owns the clipboard in the foreground until it is stopped; the time limit ends it
    // should a failed check leave it behind.
    mqtest::ChildProcess owner;
    CHILD_CHECK(owner.Start({"timeout", "60", "xclip", "-quiet", "-selection", "clipboard", "-i", file}));
    CHILD_CHECK(a.FramesUntil([&] { return a.Run({"xclip", "-o", "-selection", "clipboard"}) == pasted; }));
    a.Keys({"ctrl+v"});
    CHILD_CHECK(a.FramesUntil([&] { return !field->GetText().empty(); }));
    owner.Stop();
    if (field->GetText() != "/mixer/1 fader /mixer/2") fprintf(stderr, "field: '%s'\n", field->GetText().c_str());
    CHILD_CHECK(field->GetText() == "/mixer/1 fader /mixer/2");
    a.Picture("osc_address_filter_pasted.png");
    // Home shows the start of the line: the tab became a blank too.
    a.Keys({"Home"});
    CHILD_CHECK(a.FramesUntil([&] { return field->GetCaretIndex() == 0; }));
    a.Picture("osc_address_filter_pasted_start.png");
    std::_Exit(0);
}

// The default build has no web addresses: the update check shows its dialog with the reason,
// from the Help menu and from the General page; Help, What's new, Contact Us and the donation
// links each show a message box naming the missing address.
void NoAddressChild() {
    // Start-up sets the toolkit's default font size.
    v::GUIDefaultFontSize = 20;
    App a({});
    CHILD_CHECK(v::GUIDefaultFontSize == 12);
    a.app->SetSetting("donationServer", std::string());
    v::Updater* updater = a.app->GetUpdater()->GetUpdater();
    const auto errorShown = [&](int outcomes) {
        return a.gui->GetModalView() == updater->GetDialog() && updater->GetOutcomeCount() == outcomes &&
               updater->GetDialogState().kind == v::UpdaterDialogState::Error;
    };
    MQMenubar::RunCommand("update", a.app->GetMainDisplay());
    CHILD_CHECK(a.FramesUntil([&] { return errorShown(1); }));
    CHILD_CHECK(updater->GetDialogState().message == "No update server is set in this build.");
    a.Picture("update_dialog_no_server.png");
    a.Click(updater->GetDialog()->okButton);
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == nullptr; }));

    a.app->GetNotificationQueue()->Post(new v::PreferencesNotification("general"));
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == a.app->GetOptionsView(); }));
    auto* general = dynamic_cast<MQOptionsGeneralView*>(a.app->GetOptionsView()->GetPage(0));
    CHILD_CHECK(general && general->checkNowButton);
    a.Picture("preferences_general_no_server.png"); // frames that lay the page out before the click
    a.Click(general->checkNowButton);
    CHILD_CHECK(a.FramesUntil([&] { return errorShown(2); }));
    const std::string log = mqtest::ReadWholeFile(a.home + "/.Moniquor/app.log");
    const std::string empty = "[E][v.Updater] Error checking for update. Empty URL!";
    CHILD_CHECK(log.find(empty) != std::string::npos && log.find(empty) != log.rfind(empty));
    a.Keys({"Escape"});
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == nullptr; }));

    const auto box = [](const std::string& title, const std::string& what) {
        return "--info\n--title=" + title + "\n--text=This build of Moniquor has no address for the " + what +
               ".\n--no-markup\n--ok-label=ok\n";
    };
    std::string expected;
    const struct {
        const char* command;
        const char* title;
        const char* what;
    } commands[] = {{"help", "Moniquor Help", "manual"},
                    {"releases", "What's new", "release notes"},
                    {"contact", "Contact Us", "contact page"}};
    for (const auto& c : commands) {
        MQMenubar::RunCommand(c.command, a.app->GetMainDisplay());
        expected += box(c.title, c.what);
        CHILD_CHECK(a.FramesUntil([&] { return a.Shown() == expected; }));
    }
    a.app->GetNotificationQueue()->Post(new v::PreferencesNotification("supportus"));
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == a.app->GetOptionsView(); }));
    auto* page = dynamic_cast<MQOptionsSupportUsView*>(a.app->GetOptionsView()->GetPage(5));
    CHILD_CHECK(page != nullptr);
    a.Frames(5); // the page laid out before the click
    a.Click(page->GetLink("mq.support.small"));
    expected += box("Support Us", "donation pages");
    CHILD_CHECK(a.FramesUntil([&] { return a.Shown() == expected; }));
    CHILD_CHECK(a.Opened().empty());
    std::_Exit(0);
}

class DialogsProcess : public mqtest::WindowAppTest {
protected:
    DialogsProcess() : WindowAppTest({"xdotool", "xclip", "import"}) {}
};

} // namespace

TEST_F(DialogsProcess, AboutOpensWithItsPagesCopiesSystemInfoAndLeadsToSupport) {
    EXPECT_EXIT(AboutChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DialogsProcess, NetworkInterfacesDialogRefreshesAndReturnsToPreferences) {
    EXPECT_EXIT(NetworkChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DialogsProcess, SupportDialogOnTheSecondStartOpensTheSupportPage) {
    EXPECT_EXIT(SupportChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DialogsProcess, WithoutAddressesTheCommandsSayWhatIsMissing) {
    EXPECT_EXIT(NoAddressChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DialogsProcess, FirstStartShowsNoSupportDialogAndLaterOpensNothing) {
    EXPECT_EXIT(FirstRunChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DialogsProcess, PasteIntoTheAddressFilterGivesOneLine) {
    EXPECT_EXIT(PasteChild(), ::testing::ExitedWithCode(0), "");
}

}  // namespace MQ_TEST_FILE
