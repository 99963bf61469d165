// The preferences dialog of the real application on its OSC page (with the ZeroConf browse menu
// open) and on its Art-Net page, drawn on the main window; kept as PNGs under the build folder.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "zeroconf_service.h"

#include "MQOptionsArtNetView.h"
#include "MQOptionsOSCView.h"
#include "MQOptionsView.h"
#include "Moniquor.h"

#include "v/native/v_ZeroConf_AVAHI.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIPopup.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUITextField.h"
#include "v/v_Notification.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class PictureApp : public Moniquor {
public:
    using Moniquor::OnRender;
};

// Runs frames as the program's loop does, then draws two more and keeps the last as a PNG;
// gives its pixels, top row first.
std::vector<uint8_t> Picture(PictureApp* app, const std::string& name, int& w, int& h) {
    for (int i = 0; i < 3; ++i) {
        app->Update();
        app->Render();
    }
    v::Display* display = app->GetMainDisplay();
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    std::vector<uint8_t> pixels;
    for (int frame = 0; frame < 2; ++frame) {
        app->Update();
        w = display->GetWidth();
        h = display->GetHeight();
        v::RenderContext* context = display->renderContext;
        v::Display::SetCurrent(display);
        device->BeginFrame();
        context->BeginFrame();
        app->OnRender(display);
        pixels = gltest::ReadPixels(w, h);
        context->EndFrame();
        context->Present();
        device->EndFrame();
    }
    gltest::WritePicture(name, w, h, pixels);
    return pixels;
}

// Pixels inside the rectangle that differ from the colour at its top-left corner.
int Ink(const std::vector<uint8_t>& rgba, int w, const v::Rectangle<float>& r) {
    const auto at = [&](int x, int y) { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; };
    const uint8_t* ref = at(static_cast<int>(r.x), static_cast<int>(r.y));
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
            if (std::abs(at(x, y)[0] - ref[0]) + std::abs(at(x, y)[1] - ref[1]) + std::abs(at(x, y)[2] - ref[2]) > 60)
                ++n;
    return n;
}

v::Rectangle<float> WindowFrame(v::GUIView* view) {
    const v::Rectangle<float>& f = view->GetFrame();
    const v::GUIPoint o = view->ConvertPointToWindow(v::GUIPoint(f.x, f.y));
    return v::Rectangle<float>(o.x, o.y, f.width, f.height);
}

} // namespace

TEST(OptionsNetPagesPictureChild, OSCPageWithBrowseMenuAndArtNetPage) {
    MQ_CHILD_ONLY();
    ASSERT_TRUE(gltest::InitGlfw());
    ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
    v::SetAvahiLibraryNames("libmq-absent.so", "libmq-absent.so.3");
    auto* app = new PictureApp();
    g_moniquor = app;
    app->Init({});
    ASSERT_NE(app->GetMainDisplay(), nullptr);
    app->GetConfig().Set<std::string>("osc.forward.send.host", "192.168.1.7");
    app->GetConfig().Set<unsigned int>("osc.forward.send.port", 8000u);
    app->GetConfig().Set<bool>("osc.forward.enable", true);

    v::PreferencesNotification osc("osc");
    app->OnPreferences(&osc);
    MQOptionsView* dialog = app->GetOptionsView();
    ASSERT_NE(dialog, nullptr);
    MQOptionsOSCView* page = dialog->GetOSCPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->GetBrowser().IsRunning());
    app->GetNotificationQueue()->Dispatch();

    int w = 0, h = 0;
    Picture(app, "options_osc_page.png", w, h);

    // Three services found: one with two addresses, one with markup and a line break in its name.
    v::ZeroConfBrowser& browser = page->GetBrowser();
    browser.AddOrUpdateService(mqtest::OSCService("Mixing Desk", {"192.168.1.7:8000"}));
    browser.AddOrUpdateService(mqtest::OSCService("Lights", {"10.0.0.2:9000", "[fe80::2]:9000"}));
    browser.AddOrUpdateService(mqtest::OSCService("Evil\x1b" "cFF0000FF\x1b" "s40\x1b" "RED\nX", {"10.0.0.3:53000"}));
    app->GetEventQueue()->Dispatch();
    bool press = true;
    page->OnBrowse(page->GetBrowseButton(), &press);
    v::GUI* gui = app->GetMainDisplay()->GetGUI();
    ASSERT_FALSE(gui->GetPopupStack().empty());
    EXPECT_EQ(gui->GetPopupStack().back(), page->GetBrowseMenu());
    const std::vector<uint8_t> browse = Picture(app, "options_osc_browse_menu.png", w, h);
    v::GUIMenu* menu = page->GetBrowseMenu();
    EXPECT_EQ(menu->GetItemCount(), 4);
    EXPECT_GE(menu->GetFrame().width, 200.0f);
    // The menu lies below the host field, and its service rows carry text.
    const v::Rectangle<float> host = WindowFrame(page->GetForwardHostField());
    const v::Rectangle<float> m = WindowFrame(menu);
    EXPECT_GE(m.y, host.y + host.height - 1);
    EXPECT_NEAR(m.x, host.x, 1.0f);
    for (int i = 1; i < menu->GetItemCount(); ++i)
        EXPECT_GT(Ink(browse, w, WindowFrame(menu->GetItems()[static_cast<size_t>(i)].row)), 30) << i;
    // No red from the service name's own colour command.
    int red = 0;
    for (size_t i = 0; i + 3 < browse.size(); i += 4)
        if (browse[i] > 200 && browse[i + 1] < 60 && browse[i + 2] < 60) ++red;
    EXPECT_EQ(red, 0);
    // The service with two addresses opens its submenu: one item per address, IPv6 in brackets.
    menu->SetHighlightedIndex(2);
    menu->OnPointerUp(0, 0, 0, 0);
    ASSERT_EQ(gui->GetPopupStack().size(), 2u);
    v::GUIMenu* submenu = page->GetSubmenuPool()[1];
    EXPECT_EQ(gui->GetPopupStack().back(), submenu);
    EXPECT_EQ(submenu->GetItemText(1), "[fe80::2]:9000");
    const std::vector<uint8_t> sub = Picture(app, "options_osc_browse_submenu.png", w, h);
    for (int i = 0; i < submenu->GetItemCount(); ++i)
        EXPECT_GT(Ink(sub, w, WindowFrame(submenu->GetItems()[static_cast<size_t>(i)].row)), 30) << i;
    gui->CloseAllPopups();

    app->GetConfig().Set<std::string>("artnet.udp.receive.interface", "lo");
    dialog->SelectPage("artnet");
    MQOptionsArtNetView* artnet = dialog->GetArtNetPage();
    ASSERT_NE(artnet, nullptr);
    const std::vector<uint8_t> top = Picture(app, "options_artnet_page.png", w, h);
    EXPECT_EQ(artnet->GetInterfacePopup()->GetSelectedId(), "lo");
    EXPECT_GT(Ink(top, w, WindowFrame(artnet->GetInterfacePopup())), 100);

    // Scrolled down to the operation filters and their two buttons.
    v::GUIView* section = artnet->GetEnableAllButton();
    while (section->GetParent() != artnet) section = section->GetParent();
    v::GUIView* scroll = artnet;
    while (scroll && !dynamic_cast<v::GUIScrollPanel*>(scroll)) scroll = scroll->GetParent();
    ASSERT_NE(scroll, nullptr);
    const float target = std::min(section->GetFrame().y + scroll->GetFrame().height - 10, artnet->GetFrame().height);
    static_cast<v::GUIScrollPanel*>(scroll)->ScrollToPoint(v::GUIPoint(0, target));
    const std::vector<uint8_t> messages = Picture(app, "options_artnet_messages.png", w, h);
    EXPECT_GT(Ink(messages, w, WindowFrame(artnet->GetEnableAllButton())), 20);
    EXPECT_GT(Ink(messages, w, WindowFrame(artnet->GetDisableAllButton())), 20);

    gui->DismissModal(dialog);
    EXPECT_FALSE(page->GetBrowser().IsRunning());
    app->GetNotificationQueue()->Clear();
    g_moniquor = nullptr;
    delete app;
    v::RenderDevice::ReleaseDefaultRenderDevice();
}

// In a process of its own: the application object, its window and its device stay there.
TEST(OptionsNetPagesPicture, OSCPageWithBrowseMenuAndArtNetPage) {
    // The program frees its updater on its exit path, which this child does not take.
    const gltest::ChildResult r = gltest::RunChild("OptionsNetPagesPictureChild.*",
                                                   {{"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0"}});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[       OK ] OptionsNetPagesPictureChild.OSCPageWithBrowseMenuAndArtNetPage"),
              std::string::npos)
        << r.output;
}
