// Runs in the process binary: the application object needs a display.
// The Art-Net preferences page: which widget writes which key, Enable All and Disable All, the
// interface list (the real "lo" and a made-up list), and outside changes moving the widgets
// without firing their events.
#include "options_page.h"

#include "MQConfigKeys.h"
#include "MQOptionsArtNetView.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUIButton.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIPopup.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUITextField.h"
#include "v/v_Notification.h"

#include <Poco/Net/IPAddress.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using namespace MQConfigKeys;

using mqtest::Click;
using mqtest::EventCounter;

// An interface entry as the system list gives it: its name and first address.
std::pair<std::string, Poco::Net::IPAddress> Entry(const std::string& name, const std::string& address) {
    // Poco::Net::IPAddress parses the text here, so both IPv4 and IPv6 literals can be given, and
    // the entry carries a parsed address rather than a string.
    return {name, Poco::Net::IPAddress(address)};
}

// SetUp runs before each TEST_F, so every test below starts from a newly opened Art-Net page with
// the store as the fixture leaves it.
class ArtNetPage : public mqtest::OptionsPageTest<MQOptionsArtNetView> {
protected:
    void SetUp() override { Open(500, 1800); }
};

} // namespace

TEST(ArtNetInterfaceItems, IPv4EntriesOnlyWithTheNameDimmedAndShownSafely) {
    // Five entries in the order a system list would give them: two are IPv6, wlan0 has only an
    // IPv6 address, and one name carries an escape character and a newline.
    const std::vector<std::pair<std::string, Poco::Net::IPAddress>> list = {
        Entry("eth0", "192.168.1.10"),       Entry("eth0", "fe80::1"),
        Entry("wlan0", "fe80::2"),           Entry("Loopback Pseudo-Interface 1", "127.0.0.1"),
        Entry("ev\x1b" "c0000ff\nil", "10.1.1.1"),
    };
    // Each pair is the menu label, then the id that gets stored. Only the three IPv4 entries
    // survive, in input order, so wlan0 vanishes entirely. The long loopback name is shortened to
    // (Loopback) in the label, but its id keeps the full name.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"192.168.1.10 \x1b" "cffffff77\x1b(eth0)\x1b" "c\x1b", "eth0"},
        {"127.0.0.1 \x1b" "cffffff77\x1b(Loopback)\x1b" "c\x1b", "Loopback Pseudo-Interface 1"},
        // A name from the system never brings its own markup or line breaks; the id stays exact.
        {"10.1.1.1 \x1b" "cffffff77\x1b(ev\\x1Bc0000ff\\x0Ail)\x1b" "c\x1b", "ev\x1b" "c0000ff\nil"},
    };
    // The whole vector is compared, so the order, the count and both halves of every pair must
    // match.
    EXPECT_EQ(MQOptionsArtNetView::InterfaceItems(list), expected);
}

TEST_F(ArtNetPage, LoopbackIsListedAndChoosingItStoresItsName) {
    v::GUIPopup* popup = page->GetInterfacePopup();
    // Defaults: nothing chosen, the port empty under its placeholder, the multicast row hidden.
    EXPECT_EQ(popup->GetSelectedIndex(), -1);
    // An unset port shows empty text with 6454 as its placeholder, so an empty field is what the
    // default looks like.
    EXPECT_EQ(page->GetPortField()->GetText(), "");
    EXPECT_EQ(page->GetPortField()->placeholder, "6454");
    // The port field starts disabled; this test checks only the starting state, not what enables
    // it.
    EXPECT_FALSE(page->GetPortField()->HasFlag(v::GUIView::Enabled));
    // Visibility is checked on the parent, the row holding the multicast group field, not on the
    // field itself.
    EXPECT_FALSE(page->GetMulticastGroupField()->GetParent()->HasFlag(v::GUIView::Visible));

    // The item is found by id rather than by position, because the real interface list and its
    // order vary between machines; the test only needs a loopback named lo.
    const int lo = popup->GetMenu()->IndexOfItem("lo");
    ASSERT_GE(lo, 0) << "no loopback interface listed";
    EXPECT_EQ(popup->GetMenu()->GetItemText(lo), "127.0.0.1 \x1b" "cffffff77\x1b(lo)\x1b" "c\x1b");
    // Highlighting an item and then calling OnMenuSelect stands in for a user picking it.
    popup->GetMenu()->SetHighlightedIndex(lo);
    popup->OnMenuSelect(popup->GetMenu(), nullptr);
    // Dispatch returns the keys posted since the last call; picking an interface must post exactly
    // the interface key, once.
    EXPECT_EQ(Dispatch(), std::vector<std::string>{kArtnetUdpReceiveInterface});
    EXPECT_EQ(Config().Get<std::string>(kArtnetUdpReceiveInterface, ""), "lo");

    // Refilling keeps the stored choice; an unknown stored name leaves no selection.
    page->RefreshInterfaces();
    // After the list is refilled, the selection is found again by the stored id lo.
    EXPECT_EQ(popup->GetSelectedId(), "lo");
    Config().Set<std::string>(kArtnetUdpReceiveInterface, "mq-none0");
    Dispatch();
    // An unknown name set from outside does not move the popup; the selection stays on lo until
    // the list is rebuilt.
    EXPECT_EQ(popup->GetSelectedId(), "lo");
    page->RefreshInterfaces();
    // Only RefreshInterfaces reapplies the stored name, and when no item matches it, the popup
    // ends at index -1.
    EXPECT_EQ(popup->GetSelectedIndex(), -1);
    // The unmatched stored value is left as it is, so clearing the selection writes nothing back.
    EXPECT_EQ(Config().Get<std::string>(kArtnetUdpReceiveInterface, ""), "mq-none0");
}

TEST_F(ArtNetPage, EachWidgetWritesItsOwnKey) {
    struct Row {
        const char* what;
        std::function<void()> act;
        const char* key;
        const char* value;
    };
    // The rows run in sequence on the same page, so each expected value is the state after one
    // action from the defaults; the rows expecting false start out true.
    std::vector<Row> rows = {
        {"Enabled", [&] { Click(page->GetEnabledBox()); }, kArtnetEnable, "true"},
        {"time-out", [&] {
             bool released = false;
             // One press of the down button, with released false, stores 4, so the page starts
             // from a time-out of 5.
             page->GetTimeoutStepper()->OnButton(page->GetTimeoutStepper()->buttonDown, &released);
         }, kArtnetAutoTimeout, "4"},
        {"auto clear", [&] { Click(page->GetCheckbox(kArtnetAutoClearEnable)); }, kArtnetAutoClearEnable, "true"},
        {"auto marker", [&] { Click(page->GetCheckbox(kArtnetAutoMarker)); }, kArtnetAutoMarker, "true"},
        {"timestamp", [&] { Click(page->GetCheckbox(kArtnetDisplayTimestamp)); }, kArtnetDisplayTimestamp, "true"},
        {"percent", [&] { Click(page->GetCheckbox(kArtnetDisplayDmxPercent)); }, kArtnetDisplayDmxPercent, "false"},
        {"CONNECT", [&] { Click(page->GetCheckbox(kArtnetEventsConnect)); }, kArtnetEventsConnect, "false"},
        {"SEND", [&] { Click(page->GetCheckbox(kArtnetEventsSend)); }, kArtnetEventsSend, "false"},
        {"FILE_FN_MASTER", [&] { Click(page->GetCheckbox("artnet.messages.file_fm_master")); },
         "artnet.messages.file_fm_master", "false"},
        {"DIRECTORY_REPLY", [&] { Click(page->GetCheckbox("artnet.messages.directory_reply")); },
         "artnet.messages.directory_reply", "false"},
    };
    // This counts every checkbox the page maps to a key; adding or removing such an option changes
    // the number.
    EXPECT_EQ(page->GetKeyMap().size(), 45u);
    // The checkbox label spells FN while its key spells fm; the test pins both spellings.
    EXPECT_EQ(page->GetCheckbox("artnet.messages.file_fm_master")->text, "FILE_FN_MASTER");
    for (const Row& r : rows) {
        r.act();
        // Dispatch consumes the posted keys, so each row sees only the key its own action posted.
        EXPECT_EQ(Dispatch(), std::vector<std::string>{r.key}) << r.what;
        // Values are read back as strings, so booleans compare as true or false and the time-out
        // as its decimal text.
        EXPECT_EQ(Config().Get<std::string>(r.key, ""), r.value) << r.what;
    }
}

TEST_F(ArtNetPage, EnableAllAndDisableAllWriteExactlyTheOperationKeysInOrder) {
    // Each MessageFilters entry pairs a label (first) with its config key (second); the 37 entries
    // fix the order in which both buttons must post.
    const auto& filters = MQOptionsArtNetView::MessageFilters();
    ASSERT_EQ(filters.size(), 37u);
    std::vector<std::string> all;
    for (const auto& f : filters) all.push_back(f.second);
    // Two keys already false post nothing.
    Config().Set<bool>(filters[3].second, false);
    Config().Set<bool>(filters[36].second, false);
    // This flushes the keys posted by the two Sets, so they do not count toward the button's
    // result.
    Dispatch();
    std::vector<std::string> changed = all;
    changed.erase(changed.begin() + 36);
    // Erasing index 36 before index 3 keeps both positions valid; erasing 3 first would shift the
    // last key to 35.
    changed.erase(changed.begin() + 3);

    v::GUIButton* disable = page->GetDisableAllButton();
    bool press = true, release = false;
    // A press alone posts nothing, because Disable All acts on the release.
    page->OnButton(disable, &press);
    EXPECT_EQ(Dispatch(), std::vector<std::string>{});
    page->OnButton(disable, &release);
    // The release posts the 35 remaining filter keys in list order; a Set that does not change a
    // value posts nothing.
    EXPECT_EQ(Dispatch(), changed);
    for (const auto& f : filters) EXPECT_FALSE(page->GetCheckbox(f.second)->checked) << f.first;
    // Keys outside the filter list, such as the CONNECT event and the percent display, keep their
    // defaults.
    EXPECT_TRUE(page->GetCheckbox(kArtnetEventsConnect)->checked);
    EXPECT_TRUE(page->GetCheckbox(kArtnetDisplayDmxPercent)->checked);
    // Enable All is given only a release and posts all 37 keys in order, since every one of them
    // changes from false back to true.
    page->OnButton(page->GetEnableAllButton(), &release);
    EXPECT_EQ(Dispatch(), all);
    for (const auto& f : filters) EXPECT_TRUE(page->GetCheckbox(f.second)->checked) << f.first;
}

TEST_F(ArtNetPage, OutsideChangesMoveTheWidgetsWithoutFiringTheirEvents) {
    EventCounter counter;
    const v::EventHandler<EventCounter, v::VoidEventArg> count(&counter, &EventCounter::OnVoid);
    const v::EventHandler<MQOptionsArtNetView, v::VoidEventArg> own(page, &MQOptionsArtNetView::OnValueChanged);
    // These are the five named widget events; the loop below adds the event of each checkbox in
    // the key map.
    std::vector<v::Event<v::VoidEventArg>*> events = {
        &page->GetEnabledBox()->event, &page->GetInterfacePopup()->changeEvent, &page->GetPortField()->commitEvent,
        &page->GetMulticastGroupField()->commitEvent, &page->GetTimeoutStepper()->changedEvent};
    for (const auto& entry : page->GetKeyMap()) events.push_back(&entry.second->event);
    for (auto* e : events) {
        // Removing the page's handler and adding it back after the counter puts the counter first
        // on every event.
        e->RemoveHandler(own);
        e->AddHandler(count);
        e->AddHandler(own);
    }
    v::Config& c = Config();
    c.Set<bool>(kArtnetEnable, true);
    c.Set<std::string>(kArtnetUdpReceiveInterface, "lo");
    c.Set<unsigned int>(kArtnetUdpReceivePort, 6455u);
    c.Set<std::string>(kArtnetUdpMulticastGroup, "239.255.0.1");
    c.Set<int>(kArtnetAutoTimeout, 0);
    c.Set<bool>(kArtnetMessagesDmx, false);
    c.Set<bool>(kArtnetEventsReceive, false);
    // Seven changed keys post seven times; each changed Set posts its key once.
    EXPECT_EQ(Dispatch().size(), 7u);
    EXPECT_TRUE(page->GetEnabledBox()->checked);
    EXPECT_EQ(page->GetInterfacePopup()->GetSelectedId(), "lo");
    EXPECT_EQ(page->GetPortField()->GetText(), "6455");
    EXPECT_EQ(page->GetMulticastGroupField()->GetText(), "239.255.0.1");
    // The stepper shows 1 for a stored 0, and the checks below confirm that this display writes no
    // 1 back.
    EXPECT_EQ(page->GetTimeoutStepper()->GetValue(), 1);
    EXPECT_FALSE(page->GetCheckbox(kArtnetMessagesDmx)->checked);
    EXPECT_FALSE(page->GetCheckbox(kArtnetEventsReceive)->checked);
    // No widget event fired while the page followed the store.
    EXPECT_EQ(counter.count, 0);
    // Nothing is posted afterwards either, so the page wrote no value back.
    EXPECT_EQ(Dispatch(), std::vector<std::string>{});
    EXPECT_EQ(c.Get<int>(kArtnetAutoTimeout, 9), 0);
    // A stored port of 0 shows as "0" once it changes to it.
    c.Set<unsigned int>(kArtnetUdpReceivePort, 0u);
    // Dispatch delivers the change to the page before the field text is read.
    Dispatch();
    EXPECT_EQ(page->GetPortField()->GetText(), "0");
}

}  // namespace MQ_TEST_FILE
