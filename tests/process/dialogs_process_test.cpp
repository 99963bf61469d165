// The About view, the network-interfaces dialog, the support dialog and the Support Us page in
// the real application window under Xvfb, each scenario in a process of its own with HOME in a
// fresh temporary directory; clicks through xdotool, the clipboard read back with xclip, links
// seen through a fake xdg-open.
#include "MQAboutView.h"
#include "MQDialogNetworkInterfaces.h"
#include "MQDialogSupportUs.h"
#include "MQOptionsSupportUsView.h"
#include "MQOptionsView.h"
#include "Moniquor.h"

#include "app_window.h"
#include "child_process.h"

#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"
#include "v/v_GUITextArea.h"
#include "v/v_Notification.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

    // A page picked by a click; the next About request starts on the credits again.
    a.Click(tabs[3]);
    CHILD_CHECK(pages->GetSelectedIndex() == 3);
    a.Picture("about_view_acknowledgements.png");

    // The system-information button copies the information and the device identifier.
    a.Click(about->GetSystemInfoButton());
    CHILD_CHECK(a.gui->GetModalView() == about);
    const std::string clip = a.Run({"xclip", "-o", "-selection", "clipboard"});
    const std::string expected = a.app->GetSystemInfo() + "\n0123456789abcdef0123456789abcdef01234567";
    if (clip != expected) fprintf(stderr, "clipboard: '%s'\nexpected: '%s'\n", clip.c_str(), expected.c_str());
    CHILD_CHECK(clip == expected);

    // The privacy policy from the preferences: About on its third page.
    a.gui->DismissModal(nullptr);
    a.app->GetNotificationQueue()->Post(new v::PreferencesNotification("general"));
    CHILD_CHECK(a.FramesUntil([&] { return a.app->GetOptionsView() && a.gui->GetModalView() == a.app->GetOptionsView(); }));
    a.app->ShowPrivacyPolicy();
    a.Frames(2);
    CHILD_CHECK(a.gui->GetModalView() == about);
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
    a.Frames(2);
    MQDialogNetworkInterfaces* dialog = a.app->GetNetworkDialog();
    CHILD_CHECK(dialog && a.gui->GetModalView() == dialog);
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
    CHILD_CHECK(a.gui->GetModalView() == dialog);
    CHILD_CHECK(dialog->GetTextArea()->GetText() == text);
    a.Click(dialog->GetCheckbox());
    CHILD_CHECK(dialog->GetCheckbox()->checked);
    if (Poco::File("/proc/net/if_inet6").exists() && mqtest::ReadWholeFile("/proc/net/if_inet6").find(" lo\n") != std::string::npos)
        CHILD_CHECK(dialog->GetTextArea()->GetText().find(" ::1") != std::string::npos);
    a.Picture("network_interfaces_dialog_ipv6.png");

    // "Close" brings the preferences back on the page they showed.
    a.Click(dialog->okButton);
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == a.app->GetOptionsView(); }));
    CHILD_CHECK(a.app->GetOptionsView()->tabPanel->GetSelectedIndex() == 2);
    // Shown again: the check box keeps its state.
    a.app->ShowNetworkInterfaces();
    a.Frames(2);
    CHILD_CHECK(a.gui->GetModalView() == dialog && dialog->GetCheckbox()->checked);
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
    CHILD_CHECK(a.Opened() == "http://127.0.0.1:9/moniquor/support-us/2000\n");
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
    a.Frames(2);
    MQDialogSupportUs* dialog = a.app->GetSupportDialog();
    CHILD_CHECK(dialog && a.gui->GetModalView() == dialog);
    a.Run({"xdotool", "key", "--window", a.window, "Escape"});
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetModalView() == nullptr; }));
    a.app->ShowSupportUs();
    a.Frames(2);
    CHILD_CHECK(a.gui->GetModalView() == dialog);
    a.Click(dialog->cancelButton);
    a.Frames(5);
    CHILD_CHECK(a.gui->GetModalView() == nullptr);
    CHILD_CHECK(a.app->GetOptionsView() == nullptr);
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

TEST_F(DialogsProcess, FirstStartShowsNoSupportDialogAndLaterOpensNothing) {
    EXPECT_EXIT(FirstRunChild(), ::testing::ExitedWithCode(0), "");
}
