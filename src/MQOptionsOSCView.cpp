/*
 * Builds the OSC preferences page: receive settings, Zeroconf advertising, forwarding host and
 * port, log options, and display and event boxes, plus a Zeroconf browser that fills a pop-up menu
 * of discovered services. Every edit goes to the configuration at once in OnValueChanged,
 * branching on sender. OnConfigNotification reads the same keys back into the widgets and finds
 * check boxes by key through keyMap. Browsing runs between StartBrowsing and StopBrowsing; each
 * browser event rebuilds the menu, and choosing an entry writes its host and port to the forward
 * keys.
 */
#include "MQOptionsOSCView.h"

#include "MQConfigKeys.h"
#include "MQOSCLogView.h"
#include "MQOptionsPageParts.h"
#include "MQPortRules.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIPopup.h"
#include "v/v_GUISection.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUITextField.h"
#include "v/v_LogText.h"
#include "v/v_Notification.h"

#include <Poco/Types.h>

#include <algorithm>

namespace {

using namespace MQConfigKeys;
using namespace mqoptions;
using VoidHandler = v::EventHandler<MQOptionsOSCView, v::VoidEventArg>;
using BoolHandler = v::EventHandler<MQOptionsOSCView, bool>;
using ServiceHandler = v::EventHandler<MQOptionsOSCView, v::ZeroConfServiceInfo>;
using ConfigHandler = v::NotificationHandler<MQOptionsOSCView, v::ConfigNotification>;

// Dereferences g_moniquor without a check, so it may be called only while the application object
// exists; the constructor relies on this too.
v::Config& Config() { return g_moniquor->GetConfig(); }

// Indexed by the Zeroconf pop-up position.
const char* const kAdvertiseValues[] = {"DISABLED", "DEFAULT", "CUSTOM"};

v::GUIPopup* AddPopup(v::GUIView* row, const std::vector<const char*>& items) {
    auto* popup = new v::GUIPopup();
    popup->SetWidth(100);
    popup->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    popup->SetFlag(v::GUIView::Rounded, true);
    for (const char* item : items) popup->AddItem(item, "");
    row->AddView(popup);
    popup->release();
    return popup;
}

// Outside text shown in a menu: control characters become visible escapes.
std::string MenuText(const std::string& text) { return v::EscapeLogText(text); }

// Keeps the host as text and the port as a 16-bit value in the item's properties, where
// OnServiceChosen reads them back; an item with no properties is skipped.
void StoreAddress(v::GUIMenu* menu, int index, const Poco::Net::SocketAddress& address) {
    auto* properties = menu->GetItemProperties(index);
    if (!properties) return;
    (*properties)["host"] = address.host().toString();
    (*properties)["port"] = static_cast<Poco::UInt16>(address.port());
}

} // namespace

MQOptionsOSCView::MQOptionsOSCView() : browser("_osc._udp.") {
    v::Config& config = Config();
    SetUpPage(this);

    // The page owns this menu and releases it in the destructor; it and every pooled submenu send
    // their selections to OnServiceChosen.
    browseMenu = new v::GUIMenu();
    browseMenu->selectEvent.AddHandler(VoidHandler(this, &MQOptionsOSCView::OnServiceChosen));
    browser.ServiceAdded.AddHandler(ServiceHandler(this, &MQOptionsOSCView::OnServiceEvent));
    browser.ServiceUpdated.AddHandler(ServiceHandler(this, &MQOptionsOSCView::OnServiceEvent));
    browser.ServiceRemoved.AddHandler(ServiceHandler(this, &MQOptionsOSCView::OnServiceEvent));

    // Connection.
    v::GUIView* connection = AddSection(this, "Connection", true)->content;
    v::GUICheckbox* enabled = AddCheckboxRow(connection, "Enabled");
    enabled->event.AddHandler(VoidHandler(this, &MQOptionsOSCView::OnValueChanged));
    keyMap[kOscEnable] = enabled;

    v::GUIView* row = AddLabelledRow(connection, "Receive Port:", "receive_port");
    receivePortField = AddField(row, 50);
    // A stored 0 shows as "0" here, while the forward port field shows it as empty.
    receivePortField->SetText(std::to_string(config.Get<unsigned int>(kOscUdpReceivePort, 0u)));
    receivePortField->commitEvent.AddHandler(VoidHandler(this, &MQOptionsOSCView::OnValueChanged));
    infoButton = AddInfoButton(row);
    infoButton->event.AddHandler(BoolHandler(this, &MQOptionsOSCView::OnButton));

    row = AddLabelledRow(connection, "IP Version:");
    ipVersionPopup = AddPopup(row, {"IPv4", "IPv6"});
    // Any nonzero stored version selects IPv6; OnValueChanged stores the index itself.
    ipVersionPopup->SetSelectedIndex(config.Get<unsigned int>(kOscIpVersion, 0u) != 0 ? 1 : 0);
    ipVersionPopup->changeEvent.AddHandler(VoidHandler(this, &MQOptionsOSCView::OnValueChanged));

    row = AddLabelledRow(connection, "Multicast Group:");
    multicastGroupField = AddField(row, 100);
    multicastGroupField->SetText(config.Get<std::string>(kOscUdpMulticastGroup, ""));
    multicastGroupField->commitEvent.AddHandler(VoidHandler(this, &MQOptionsOSCView::OnValueChanged));

    row = AddLabelledRow(connection, "Zeroconf:");
    zeroConfPopup = AddPopup(row, {"Disabled", "Default", "Custom"});
    const int mode = MQOSCLogView::ParseAdvertiseMode(config.Get<std::string>(kOscAdvertise, ""));
    zeroConfPopup->SetSelectedIndex(mode);
    zeroConfPopup->changeEvent.AddHandler(VoidHandler(this, &MQOptionsOSCView::OnValueChanged));
    customNameField = AddField(row, 0);
    customNameField->SetText(config.Get<std::string>(kOscAdvertiseCustom, ""));
    // The custom name field shows only for mode 2 (Custom); OnConfigNotification repeats this
    // whenever the advertise key changes.
    customNameField->SetVisible(mode == 2);
    customNameField->commitEvent.AddHandler(VoidHandler(this, &MQOptionsOSCView::OnValueChanged));

    AddSeparator(connection)->SetMargins(10, 0, 0, 0);

    v::GUICheckbox* forward = AddCheckboxRow(connection, "Forward");
    forward->event.AddHandler(VoidHandler(this, &MQOptionsOSCView::OnValueChanged));
    keyMap[kOscForwardEnable] = forward;

    row = AddLabelledRow(connection, "Host:", "host");
    forwardHostField = AddField(row, 0);
    forwardHostField->SetText(config.Get<std::string>(kOscForwardSendHost, ""));
    forwardHostField->commitEvent.AddHandler(VoidHandler(this, &MQOptionsOSCView::OnValueChanged));
    browseButton = new v::GUIButton();
    browseButton->label->SetText("Browse");
    browseButton->SetWidth(50);
    browseButton->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    browseButton->SetMargins(0, 0, -5, 0);
    browseButton->SetFlag(v::GUIView::Rounded, true);
    browseButton->event.AddHandler(BoolHandler(this, &MQOptionsOSCView::OnBrowse));
    row->AddView(browseButton);
    browseButton->release();

    row = AddLabelledRow(connection, "Send Port:", "send_port");
    forwardPortField = AddField(row, 50);
    // Uses empty-for-zero, so an unset send port shows a blank field.
    ShowPortField(forwardPortField, kOscForwardSendPort, true);
    forwardPortField->commitEvent.AddHandler(VoidHandler(this, &MQOptionsOSCView::OnValueChanged));

    // Log.
    v::GUIView* log = AddSection(this, "Log", true)->content;
    keyMap[kOscAutoClearEnable] = AddCheckbox(log, "Auto clear on enable");
    keyMap[kOscAutoMarker] = AddCheckbox(log, "Auto insert marker after inactivity of");
    timeoutStepper = AddTimeoutRow(log, true);
    // Falls back to 5 when the key is absent.
    timeoutStepper->SetValue(config.Get<int>(kOscAutoTimeout, 5));
    timeoutStepper->changedEvent.AddHandler(VoidHandler(this, &MQOptionsOSCView::OnValueChanged));

    // Display and events.
    v::GUIView* display = AddSection(this, "Display", true)->content;
    keyMap[kOscDisplayTimestamp] = AddCheckbox(display, "Timestamp");
    v::GUIView* events = AddSection(this, "Events", true)->content;
    const std::pair<const char*, const char*> eventBoxes[] = {{"CONNECT", kOscEventsConnect},
                                                              {"DISCONNECT", kOscEventsDisconnect},
                                                              {"RECEIVE", kOscEventsReceive},
                                                              {"SEND", kOscEventsSend}};
    for (const auto& e : eventBoxes) keyMap[e.second] = AddCheckbox(events, e.first);

    // Runs once every check box is in keyMap: each is named after its key, set from the stored
    // bool (default false) and linked to OnValueChanged.
    for (auto& entry : keyMap) {
        FinishKeyedCheckbox(entry.second, entry.first, config.Get<bool>(entry.first, false));
        entry.second->event.AddHandler(VoidHandler(this, &MQOptionsOSCView::OnValueChanged));
    }
    // The destructor removes this handler again.
    g_moniquor->GetNotificationQueue()->AddHandler(ConfigHandler(this, &MQOptionsOSCView::OnConfigNotification));
}

MQOptionsOSCView::~MQOptionsOSCView() {
    if (g_moniquor)
        g_moniquor->GetNotificationQueue()->RemoveHandler(ConfigHandler(this, &MQOptionsOSCView::OnConfigNotification));
    // Browsing stops before the service handlers are detached and before the menus they fill are
    // released.
    browser.Stop();
    browser.ServiceAdded.RemoveHandler(ServiceHandler(this, &MQOptionsOSCView::OnServiceEvent));
    browser.ServiceUpdated.RemoveHandler(ServiceHandler(this, &MQOptionsOSCView::OnServiceEvent));
    browser.ServiceRemoved.RemoveHandler(ServiceHandler(this, &MQOptionsOSCView::OnServiceEvent));
    for (v::GUIMenu* menu : submenuPool) menu->release();
    browseMenu->release();
}

v::GUICheckbox* MQOptionsOSCView::GetCheckbox(const std::string& key) const {
    auto it = keyMap.find(key);
    return it == keyMap.end() ? nullptr : it->second;
}

// The menu is rebuilt once from the browser's current list before the browser starts, so it
// already holds the "Searching..." line when first opened.
void MQOptionsOSCView::StartBrowsing() {
    OnServiceEvent(&browser, nullptr);
    browser.Start();
}

void MQOptionsOSCView::StopBrowsing() { browser.Stop(); }

// With emptyForZero a stored 0 shows as empty text; otherwise every value, 0 included, shows as
// digits.
void MQOptionsOSCView::ShowPortField(v::GUITextField* field, const char* key, bool emptyForZero) {
    const unsigned int port = Config().Get<unsigned int>(key, 0u);
    field->SetText(port == 0 && emptyForZero ? std::string() : std::to_string(port));
}

// A text that is not a port number from 0 to 65535 is not stored; the stored value comes back.
void MQOptionsOSCView::StorePort(v::GUITextField* field, const char* key) {
    // Typing "70000" or "abc" fails to parse, so nothing is stored and the field is reset to the
    // stored value, shown as digits even when it is 0.
    unsigned int port = 0;
    if (MQParsePortText(field->GetText(), port))
        Config().Set<unsigned int>(key, port);
    else
        ShowPortField(field, key, false);
}

// Text fields report on commit, pop-ups and the stepper on change, check boxes on toggle; the
// sender picks the key. Always returns true.
bool MQOptionsOSCView::OnValueChanged(void* sender, v::VoidEventArg*) {
    v::Config& config = Config();
    if (sender == receivePortField) {
        StorePort(receivePortField, kOscUdpReceivePort);
    } else if (sender == ipVersionPopup) {
        config.Set<int>(kOscIpVersion, ipVersionPopup->GetSelectedIndex());
    } else if (sender == multicastGroupField) {
        config.Set<std::string>(kOscUdpMulticastGroup, multicastGroupField->GetText());
    } else if (sender == zeroConfPopup) {
        const int index = zeroConfPopup->GetSelectedIndex();
        // Index 0 stores DISABLED, 2 stores CUSTOM and any other index DEFAULT. The custom field's
        // visibility is updated in OnConfigNotification, not here.
        config.Set<std::string>(kOscAdvertise, kAdvertiseValues[index == 0 ? 0 : index == 2 ? 2 : 1]);
    } else if (sender == customNameField) {
        config.Set<std::string>(kOscAdvertiseCustom, customNameField->GetText());
    } else if (sender == forwardHostField) {
        config.Set<std::string>(kOscForwardSendHost, forwardHostField->GetText());
    } else if (sender == forwardPortField) {
        StorePort(forwardPortField, kOscForwardSendPort);
    } else if (sender == timeoutStepper) {
        config.Set<int>(kOscAutoTimeout, timeoutStepper->GetValue());
    } else if (auto* box = dynamic_cast<v::GUICheckbox*>(static_cast<v::GUIView*>(sender))) {
        if (!box->name.empty()) config.Set<bool>(box->name, box->checked);
    }
    return true;
}

bool MQOptionsOSCView::OnButton(void* sender, bool* pressed) {
    // Acts on release only, and ignores a null pressed pointer or a press; the name check confirms
    // the sender before the dialog opens.
    if (!pressed || *pressed) return true;
    if (sender == infoButton && infoButton->name == "net_info" && g_moniquor) g_moniquor->ShowNetworkInterfaces();
    return true;
}

bool MQOptionsOSCView::OnBrowse(void*, bool* pressed) {
    // Opens on press, the opposite of OnButton.
    if (!pressed || !*pressed) return true;
    const float s = forwardHostField->GetScale();
    browseMenu->SetScale(s);
    // Uses 200 scaled, or the field's width when that is larger: at scale 2 with a 300-wide field,
    // max(400, 300) gives 400.
    browseMenu->SetWidth(std::max(200.0f * s, forwardHostField->GetFrame().width));
    const v::Rectangle<float>& f = forwardHostField->GetFrame();
    // Anchors the menu to the host field's rectangle in window coordinates, so it opens from the
    // field rather than from the button.
    const v::GUIPoint origin = forwardHostField->ConvertPointToWindow(v::GUIPoint(f.x, f.y));
    v::GUI* gui = browseButton->GetGUI();
    // Falls back to the main display's GUI when the button is in none; if neither exists, nothing
    // opens.
    if (!gui && g_moniquor && g_moniquor->GetMainDisplay()) gui = g_moniquor->GetMainDisplay()->GetGUI();
    if (gui) gui->ShowPopup(browseMenu, browseButton, v::Rectangle<float>(origin.x, origin.y, f.width, f.height), 1, false);
    return true;
}

// Rebuilds the whole menu from the browser's current list whatever the event, so the arguments are
// unused.
bool MQOptionsOSCView::OnServiceEvent(void*, v::ZeroConfServiceInfo*) {
    browseMenu->RemoveAllItems();
    browseMenu->AddItemWithShortcut("Searching...", "", "");
    // The first item is a disabled, checked status line that stays at the top.
    browseMenu->SetItemEnabled(0, false);
    browseMenu->SetItemChecked(0, true, 23);
    const std::vector<v::ZeroConfServiceInfo> services = browser.GetServices();
    // The pool only grows, one submenu per service index. Submenus are reused across rebuilds and
    // released only in the destructor, so a menu shown earlier still points at a live submenu.
    while (submenuPool.size() < services.size()) {
        auto* submenu = new v::GUIMenu();
        submenu->selectEvent.AddHandler(VoidHandler(this, &MQOptionsOSCView::OnServiceChosen));
        submenuPool.push_back(submenu);
    }
    for (size_t i = 0; i < services.size(); ++i) {
        const v::ZeroConfServiceInfo& service = services[i];
        // Services without an address are left out; one address becomes a direct item, and several
        // become a submenu with one item per address.
        if (service.addresses.empty()) continue;
        if (service.addresses.size() == 1) {
            browseMenu->AddItemWithShortcut(MenuText(service.name), "", "");
            StoreAddress(browseMenu, browseMenu->GetItemCount() - 1, service.addresses[0]);
            continue;
        }
        // Submenu i serves service i for this rebuild.
        v::GUIMenu* submenu = submenuPool[i];
        submenu->RemoveAllItems();
        submenu->SetWidth(250);
        browseMenu->AddItem(MenuText(service.name), submenu, "");
        for (const Poco::Net::SocketAddress& address : service.addresses) {
            submenu->AddItemWithShortcut(MenuText(address.toString()), "", "");
            StoreAddress(submenu, submenu->GetItemCount() - 1, address);
        }
    }
    return true;
}

bool MQOptionsOSCView::OnServiceChosen(void* sender, v::VoidEventArg*) {
    auto* menu = static_cast<v::GUIMenu*>(sender);
    // Selections from menus this page does not own are ignored.
    if (menu != browseMenu && std::find(submenuPool.begin(), submenuPool.end(), menu) == submenuPool.end())
        return true;
    // Reads the highlighted item's properties; an item without properties writes nothing.
    auto* properties = menu->GetItemProperties(menu->GetHighlightedIndex());
    if (!properties) return true;
    std::string host;
    unsigned int port = 0;
    // A missing or unconvertible property keeps its default, so an empty host or port 0 can be
    // written.
    try {
        auto it = properties->find("host");
        if (it != properties->end()) host = it->second.convert<std::string>();
        it = properties->find("port");
        if (it != properties->end()) port = it->second.convert<unsigned int>();
    } catch (const Poco::Exception&) {
    }
    v::Config& config = Config();
    // Only the configuration is written here; the host and port fields change when
    // OnConfigNotification handles these keys.
    config.Set<std::string>(kOscForwardSendHost, host);
    config.Set<unsigned int>(kOscForwardSendPort, port);
    return true;
}

// Check boxes are matched through keyMap first; then each text, pop-up and stepper key is read
// back with the same defaults and mappings as the constructor. Unknown keys are ignored.
void MQOptionsOSCView::OnConfigNotification(v::ConfigNotification* notification) {
    const std::string& key = notification->GetKey();
    v::Config& config = Config();
    auto box = keyMap.find(key);
    if (box != keyMap.end()) {
        box->second->SetChecked(config.Get<bool>(key, false));
    } else if (key == kOscUdpReceivePort) {
        ShowPortField(receivePortField, kOscUdpReceivePort, false);
    } else if (key == kOscIpVersion) {
        ipVersionPopup->SetSelectedIndex(config.Get<unsigned int>(key, 0u) != 0 ? 1 : 0);
    } else if (key == kOscUdpMulticastGroup) {
        multicastGroupField->SetText(config.Get<std::string>(key, ""));
    } else if (key == kOscAdvertise) {
        const int mode = MQOSCLogView::ParseAdvertiseMode(config.Get<std::string>(key, ""));
        zeroConfPopup->SetSelectedIndex(mode);
        customNameField->SetVisible(mode == 2);
    } else if (key == kOscAdvertiseCustom) {
        customNameField->SetText(config.Get<std::string>(key, ""));
    } else if (key == kOscForwardSendHost) {
        forwardHostField->SetText(config.Get<std::string>(key, ""));
    } else if (key == kOscForwardSendPort) {
        ShowPortField(forwardPortField, kOscForwardSendPort, true);
    } else if (key == kOscAutoTimeout) {
        timeoutStepper->SetValue(config.Get<int>(key, 0));
    }
}
