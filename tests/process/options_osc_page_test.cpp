// Runs in the process binary: the application object needs a display.
// The OSC preferences page: which widget writes which key, port parsing, the advertise mode, the
// ZeroConf browse menu built from the browser's list, and outside changes moving the widgets
// without firing their events.
#include "options_page.h"
#include "tab_app.h"
#include "zeroconf_service.h"

#include "MQConfigKeys.h"
#include "MQOptionsOSCView.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIPopup.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUITextField.h"
#include "v/v_Notification.h"
#include "v/native/v_ZeroConf_AVAHI.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using namespace MQConfigKeys;

// This is the key event Type passes to OnKeyDown as the Enter press; the field tests rely on it to
// make the field commit its text.
v::Display::KeyEventData Enter() {
    v::Display::KeyEventData k;
    k.key = 257;
    k.state = 2;
    return k;
}

// Replaces the field's text as typing would, then presses Enter.
void Type(v::GUITextField* field, const std::string& text) {
    // Selecting all first makes the insert or delete replace the whole text rather than add to it.
    field->SelectAll();
    // Inserting an empty string would change nothing, so the selection is deleted instead, which
    // leaves the field empty.
    if (text.empty())
        field->DeleteBackward();
    else
        field->InsertString(text);
    field->OnKeyDown(Enter());
}

using mqtest::Choose;
using mqtest::Click;
using mqtest::EventCounter;

class OSCPage : public mqtest::OptionsPageTest<MQOptionsOSCView> {
protected:
    // The Avahi library names are swapped only while the loaded count is 0, that is before any
    // load in this process, so the browser can only hold services the tests add.
    void SetUp() override {
        // No service-discovery daemon may report real services into these menus.
        if (v::avahiEntryPoints.loaded.load() == 0) v::SetAvahiLibraryNames("libmq-absent.so", "libmq-absent.so.3");
        Open(500, 800);
    }
    // Any key is read as text with <absent> as the default, so a missing key is told apart from an
    // empty string.
    std::string Stored(const std::string& key) { return Config().Get<std::string>(key, "<absent>"); }
};

} // namespace

TEST_F(OSCPage, EachWidgetWritesItsOwnKey) {
    struct Row {
        const char* what;
        std::function<void()> act;
        const char* key;
        const char* value;
    };
    // The rows run in order on one page, so each value is the state after the rows before it; the
    // zeroconf row stores CUSTOM before the custom-name row types into that field.
    const std::vector<Row> rows = {
        {"Enabled", [&] { Click(page->GetCheckbox(kOscEnable)); }, kOscEnable, "true"},
        {"receive port", [&] { Type(page->GetReceivePortField(), "9001"); }, kOscUdpReceivePort, "9001"},
        {"IP version", [&] { Choose(page->GetIPVersionPopup(), 0); }, kOscIpVersion, "0"},
        {"multicast group", [&] { Type(page->GetMulticastGroupField(), "239.1.2.3"); }, kOscUdpMulticastGroup, "239.1.2.3"},
        {"zeroconf", [&] { Choose(page->GetZeroConfPopup(), 2); }, kOscAdvertise, "CUSTOM"},
        {"custom name", [&] { Type(page->GetCustomNameField(), "Desk"); }, kOscAdvertiseCustom, "Desk"},
        {"Forward", [&] { Click(page->GetCheckbox(kOscForwardEnable)); }, kOscForwardEnable, "true"},
        {"host", [&] { Type(page->GetForwardHostField(), "10.0.0.9"); }, kOscForwardSendHost, "10.0.0.9"},
        {"send port", [&] { Type(page->GetForwardPortField(), "9002"); }, kOscForwardSendPort, "9002"},
        {"auto clear", [&] { Click(page->GetCheckbox(kOscAutoClearEnable)); }, kOscAutoClearEnable, "true"},
        {"auto marker", [&] { Click(page->GetCheckbox(kOscAutoMarker)); }, kOscAutoMarker, "true"},
        {"time-out", [&] {
             bool released = false;
             // One press of the up button stores 6, so the time-out starts from 5.
             page->GetTimeoutStepper()->OnButton(page->GetTimeoutStepper()->buttonUp, &released);
         }, kOscAutoTimeout, "6"},
        {"timestamp", [&] { Click(page->GetCheckbox(kOscDisplayTimestamp)); }, kOscDisplayTimestamp, "true"},
        {"CONNECT", [&] { Click(page->GetCheckbox(kOscEventsConnect)); }, kOscEventsConnect, "false"},
        {"DISCONNECT", [&] { Click(page->GetCheckbox(kOscEventsDisconnect)); }, kOscEventsDisconnect, "false"},
        {"RECEIVE", [&] { Click(page->GetCheckbox(kOscEventsReceive)); }, kOscEventsReceive, "false"},
        {"SEND", [&] { Click(page->GetCheckbox(kOscEventsSend)); }, kOscEventsSend, "false"},
    };
    // Only the nine checkboxes are keyed (enable, forward, auto clear, auto marker, timestamp and
    // the four events); the text fields, popups and stepper are wired separately.
    EXPECT_EQ(page->GetKeyMap().size(), 9u);
    for (const Row& r : rows) {
        r.act();
        // Each action must post exactly its own key and nothing else.
        EXPECT_EQ(Dispatch(), std::vector<std::string>{r.key}) << r.what;
        EXPECT_EQ(Stored(r.key), r.value) << r.what;
    }
    // The custom name field is shown once the store says "CUSTOM".
    EXPECT_TRUE(page->GetCustomNameField()->HasFlag(v::GUIView::Visible));
}

TEST_F(OSCPage, PortTextsThatDoNotParseOrExceed65535AreRefused) {
    struct Case {
        const char* text;
        unsigned int storedBefore;
        unsigned int storedAfter;
        const char* shown;
    };
    // A comma separator, a leading space or a plus sign are accepted, and 65535 and 0 are stored.
    // Letters, a minus sign, empty text, 70000 and 4294967296, which does not fit in 32 bits, are
    // refused, and the field goes back to the stored 9000.
    const Case receive[] = {
        {"8,000", 9000, 8000, "8000"}, {"80a", 9000, 9000, "9000"},   {"70000", 9000, 9000, "9000"},
        {"65535", 9000, 65535, "65535"}, {" +7000", 9000, 7000, "7000"}, {"-1", 9000, 9000, "9000"},
        {"", 9000, 9000, "9000"},       {"4294967296", 9000, 9000, "9000"}, {"0", 9000, 0, "0"},
    };
    // For the forward port, an accepted 0 leaves the field empty, while refused text with 0
    // already stored puts back "0". The "8,001" case shows that a parse succeeds from a stored 0
    // as well.
    const Case forward[] = {
        {"", 9000, 9000, "9000"},     {"0", 9000, 0, ""},         {"80a", 0, 0, "0"},
        {"70000", 8001, 8001, "8001"}, {"8,001", 0, 8001, "8001"}, {"65536", 0, 0, "0"},
    };
    // Both port fields share one loop; each table row carries its field, its key and its cases.
    const struct {
        v::GUITextField* field;
        const char* key;
        const Case* cases;
        size_t count;
    } tables[] = {{page->GetReceivePortField(), kOscUdpReceivePort, receive, std::size(receive)},
                  {page->GetForwardPortField(), kOscForwardSendPort, forward, std::size(forward)}};
    for (const auto& t : tables) {
        for (size_t i = 0; i < t.count; ++i) {
            const Case& c = t.cases[i];
            Config().Set<unsigned int>(t.key, c.storedBefore);
            // Setting and dispatching first makes the field show storedBefore, so a refused text
            // has a known value to fall back to.
            Dispatch();
            Type(t.field, c.text);
            Dispatch();
            // No case expects 12345, so getting the default back would show the key went missing.
            EXPECT_EQ(Config().Get<unsigned int>(t.key, 12345u), c.storedAfter) << t.key << " '" << c.text << "'";
            EXPECT_EQ(t.field->GetText(), c.shown) << t.key << " '" << c.text << "'";
        }
    }
}

TEST_F(OSCPage, AdvertiseModeAndIPVersionFollowTheStoredText) {
    struct Case {
        const char* stored;
        int index;
    };
    // Custom in either case selects 2; false and Disabled select 0; FALSE, true, default, unknown
    // text and empty text all fall back to 1.
    const Case cases[] = {{"custom", 2}, {"CUSTOM", 2}, {"true", 1},  {"FALSE", 1}, {"false", 0},
                          {"Disabled", 0}, {"default", 1}, {"junk", 1}, {"", 1}};
    for (const Case& c : cases) {
        Config().Set<std::string>(kOscAdvertise, c.stored);
        Dispatch();
        EXPECT_EQ(page->GetZeroConfPopup()->GetSelectedIndex(), c.index) << c.stored;
        EXPECT_EQ(page->GetCustomNameField()->HasFlag(v::GUIView::Visible), c.index == 2) << c.stored;
    }
    // The popup writes upper-case names by position, so written[index] is the text expected for
    // each choice.
    const char* written[] = {"DISABLED", "DEFAULT", "CUSTOM"};
    // The order 2, 0, 1 makes each choice differ from the one before, starting from index 1 left
    // by the loop above, so each one posts and the custom field is seen appearing and going away.
    for (int index : {2, 0, 1}) {
        Choose(page->GetZeroConfPopup(), index);
        Dispatch();
        EXPECT_EQ(Stored(kOscAdvertise), written[index]);
        EXPECT_EQ(page->GetCustomNameField()->HasFlag(v::GUIView::Visible), index == 2);
    }

    // A stored version of 2 selects the item whose text is IPv6; the text is checked here, not the
    // index.
    Config().Set<unsigned int>(kOscIpVersion, 2u);
    Dispatch();
    EXPECT_EQ(page->GetIPVersionPopup()->GetSelectedText(), "IPv6");
    Choose(page->GetIPVersionPopup(), 0);
    Dispatch();
    // Choosing index 0 stores 0 as an unsigned value; the default of 9 exposes a missing key.
    EXPECT_EQ(Config().Get<unsigned int>(kOscIpVersion, 9u), 0u);
}

TEST_F(OSCPage, OutsideChangesMoveTheWidgetsWithoutFiringTheirEvents) {
    // A counter in front of the page's own handler on every widget event.
    EventCounter counter;
    const v::EventHandler<EventCounter, v::VoidEventArg> count(&counter, &EventCounter::OnVoid);
    const v::EventHandler<MQOptionsOSCView, v::VoidEventArg> own(page, &MQOptionsOSCView::OnValueChanged);
    std::vector<v::Event<v::VoidEventArg>*> events = {
        &page->GetReceivePortField()->commitEvent, &page->GetMulticastGroupField()->commitEvent,
        &page->GetCustomNameField()->commitEvent,  &page->GetForwardHostField()->commitEvent,
        &page->GetForwardPortField()->commitEvent, &page->GetIPVersionPopup()->changeEvent,
        &page->GetZeroConfPopup()->changeEvent,    &page->GetTimeoutStepper()->changedEvent};
    // The nine keyed checkboxes are added to the eight widget events above.
    for (const auto& entry : page->GetKeyMap()) events.push_back(&entry.second->event);
    for (auto* e : events) {
        e->RemoveHandler(own);
        e->AddHandler(count);
        e->AddHandler(own);
    }

    v::Config& c = Config();
    c.Set<bool>(kOscEnable, true);
    c.Set<unsigned int>(kOscUdpReceivePort, 9100u);
    c.Set<unsigned int>(kOscIpVersion, 0u);
    c.Set<std::string>(kOscUdpMulticastGroup, "239.0.0.7");
    c.Set<std::string>(kOscAdvertise, "CUSTOM");
    // A custom name carrying a markup escape checks how the field shows what the store holds.
    c.Set<std::string>(kOscAdvertiseCustom, "Stage \x1b" "cFF0000FF");
    c.Set<bool>(kOscForwardEnable, true);
    c.Set<std::string>(kOscForwardSendHost, "fe80::1");
    c.Set<unsigned int>(kOscForwardSendPort, 9200u);
    c.Set<int>(kOscAutoTimeout, 0);
    c.Set<bool>(kOscEventsSend, false);
    // Eleven changed keys post eleven times.
    EXPECT_EQ(Dispatch().size(), 11u);

    EXPECT_TRUE(page->GetCheckbox(kOscEnable)->checked);
    EXPECT_EQ(page->GetReceivePortField()->GetText(), "9100");
    EXPECT_EQ(page->GetIPVersionPopup()->GetSelectedIndex(), 0);
    EXPECT_EQ(page->GetMulticastGroupField()->GetText(), "239.0.0.7");
    EXPECT_EQ(page->GetZeroConfPopup()->GetSelectedIndex(), 2);
    EXPECT_TRUE(page->GetCustomNameField()->HasFlag(v::GUIView::Visible));
    // The field keeps no markup escape character.
    EXPECT_EQ(page->GetCustomNameField()->GetText().find('\x1b'), std::string::npos);
    EXPECT_TRUE(page->GetCheckbox(kOscForwardEnable)->checked);
    EXPECT_EQ(page->GetForwardHostField()->GetText(), "fe80::1");
    EXPECT_EQ(page->GetForwardPortField()->GetText(), "9200");
    // The stepper shows 1 for a stored 0, as on the Art-Net page.
    EXPECT_EQ(page->GetTimeoutStepper()->GetValue(), 1);
    EXPECT_FALSE(page->GetCheckbox(kOscEventsSend)->checked);

    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(Dispatch(), std::vector<std::string>{});
    EXPECT_EQ(c.Get<int>(kOscAutoTimeout, 9), 0);
    // The store keeps the escape that the field dropped; following the store never writes the
    // cleaned text back.
    EXPECT_EQ(c.Get<std::string>(kOscAdvertiseCustom, ""), "Stage \x1b" "cFF0000FF");
    // The fields committed nothing: their last committed text is what they show.
    Type(page->GetForwardPortField(), "9200");
    // Had the committed text stayed at the old value, this Enter would fire the commit event and
    // the counter would read 1.
    EXPECT_EQ(counter.count, 0);
}

TEST_F(OSCPage, BrowseMenuListsServicesWithAddressesAndChoosingOneWritesHostAndPort) {
    v::GUIMenu* menu = page->GetBrowseMenu();
    page->StartBrowsing();
    // Starting a browse leaves a single item, disabled and checked, before any service arrives.
    EXPECT_EQ(mqtest::MenuTexts(menu), std::vector<std::string>{"Searching..."});
    EXPECT_FALSE(menu->IsItemEnabled(0));
    EXPECT_TRUE(menu->IsItemChecked(0));
    // The mark's kind is pinned by its number.
    EXPECT_EQ(menu->GetItems()[0].mark->kind, 23);

    v::ZeroConfBrowser& browser = page->GetBrowser();
    browser.AddOrUpdateService(mqtest::OSCService("Desk", {"10.0.0.5:9000"}));
    browser.AddOrUpdateService(mqtest::OSCService("Silent", {}));
    browser.AddOrUpdateService(mqtest::OSCService("Two\x1b" "cFF0000FF\nLines", {"192.168.1.7:8000", "[fe80::1]:8001"}));
    browser.AddOrUpdateService(mqtest::OSCService("Six", {"[2001:db8::5]:7000"}));
    Dispatch();
    // Services are listed after Searching... in the order they were added. Silent, which has no
    // address, is not listed. The escape and newline in a name appear as visible \x1B and \x0A
    // text.
    EXPECT_EQ(mqtest::MenuTexts(menu), (std::vector<std::string>{"Searching...", "Desk", "Two\\x1BcFF0000FF\\x0ALines", "Six"}));
    ASSERT_EQ(page->GetSubmenuPool().size(), 4u);
    // The pool counts every service, the one without address too.
    EXPECT_EQ(menu->GetItems()[2].submenu, page->GetSubmenuPool()[2]);
    // Desk has a single address, so it is a plain item with no submenu; choosing it below still
    // stores its host and port.
    EXPECT_FALSE(menu->GetItems()[1].hasSubmenu);
    v::GUIMenu* two = page->GetSubmenuPool()[2];
    EXPECT_EQ(mqtest::MenuTexts(two), (std::vector<std::string>{"192.168.1.7:8000", "[fe80::1]:8001"}));
    // Submenus are given a width of 250.
    EXPECT_EQ(two->GetFrame().width, 250.0f);
    // Six's one IPv6 address is kept without its brackets, and its port as a number.
    EXPECT_EQ((*menu->GetItemProperties(3))["host"].convert<std::string>(), "2001:db8::5");
    EXPECT_EQ((*menu->GetItemProperties(3))["port"].convert<unsigned int>(), 7000u);

    // A submenu item: its address and port, "Forward" untouched.
    two->SetHighlightedIndex(1);
    // A pointer-up on the highlighted item acts as the choice.
    two->OnPointerUp(0, 0, 0, 0);
    // The host is posted before the port.
    EXPECT_EQ(Dispatch(), (std::vector<std::string>{kOscForwardSendHost, kOscForwardSendPort}));
    EXPECT_EQ(Stored(kOscForwardSendHost), "fe80::1");
    EXPECT_EQ(Stored(kOscForwardSendPort), "8001");
    // With true as the default, false here shows the key is stored false, not missing.
    EXPECT_FALSE(Config().Get<bool>(kOscForwardEnable, true));
    EXPECT_EQ(page->GetForwardHostField()->GetText(), "fe80::1");
    EXPECT_EQ(page->GetForwardPortField()->GetText(), "8001");
    // A top-level item.
    menu->SetHighlightedIndex(1);
    menu->OnPointerUp(0, 0, 0, 0);
    Dispatch();
    EXPECT_EQ(Stored(kOscForwardSendHost), "10.0.0.5");
    EXPECT_EQ(Stored(kOscForwardSendPort), "9000");

    // A removal rebuilds the menu; the pool keeps its menus.
    browser.RemoveService(mqtest::OSCService("Desk", {}));
    Dispatch();
    // Desk is gone, and the later items move up one place.
    EXPECT_EQ(mqtest::MenuTexts(menu), (std::vector<std::string>{"Searching...", "Two\\x1BcFF0000FF\\x0ALines", "Six"}));
    // After the rebuild, Two uses pool[1] where it used pool[2] before, so each submenu is taken
    // from the pool by the item's position, not kept with its service.
    EXPECT_EQ(menu->GetItems()[1].submenu, page->GetSubmenuPool()[1]);
    EXPECT_EQ(page->GetSubmenuPool().size(), 4u);

    // Hiding and showing the preferences starts over from "Searching...".
    page->StopBrowsing();
    EXPECT_FALSE(browser.IsRunning());
    page->StartBrowsing();
    EXPECT_TRUE(browser.IsRunning());
    EXPECT_EQ(mqtest::MenuTexts(menu), std::vector<std::string>{"Searching..."});
    // Browsing is stopped again so no browser keeps running past the test.
    page->StopBrowsing();
}

TEST_F(OSCPage, ButtonsActOnTheirOwnPhaseOfTheClick) {
    // The information button ignores the press; "Browse" ignores the release.
    bool press = true, release = false;
    // The info button's handler returns true for a press, and the browse handler returns true for
    // a release; Dispatch below then shows that neither wrote a key.
    EXPECT_TRUE(page->OnButton(page->GetInfoButton(), &press));
    EXPECT_TRUE(page->OnBrowse(page->GetBrowseButton(), &release));
    // The info button is found by its name, and its label text is a single icon glyph.
    EXPECT_EQ(page->GetInfoButton()->name, "net_info");
    EXPECT_EQ(page->GetInfoButton()->label->GetText(), "\xEE\xA8\x8C");
    EXPECT_EQ(Dispatch(), std::vector<std::string>{});
}

}  // namespace MQ_TEST_FILE
