/*
 * Builds the Art-Net options page and keeps it in step with the configuration store. Each widget
 * writes its own key from OnValueChanged. OnConfigNotification maps each changed key back to a
 * widget, so a bulk write or an outside change updates the page without direct widget calls. Check
 * boxes that are plain key-to-bool switches go into keyMap, and one generic branch serves them by
 * the box's name. The constructor registers with the notification queue and the destructor removes
 * that same handler, so the page gets no notifications after it is gone.
 */
#include "MQOptionsArtNetView.h"

#include "MQConfigKeys.h"
#include "MQOptionsPageParts.h"
#include "MQPortRules.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIPopup.h"
#include "v/v_GUISection.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUITextField.h"
#include "v/v_Log.h"
#include "v/v_LogText.h"
#include "v/v_Notification.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Net/NetworkInterface.h>

namespace {

using namespace MQConfigKeys;
using namespace mqoptions;
using VoidHandler = v::EventHandler<MQOptionsArtNetView, v::VoidEventArg>;
using BoolHandler = v::EventHandler<MQOptionsArtNetView, bool>;
using ConfigHandler = v::NotificationHandler<MQOptionsArtNetView, v::ConfigNotification>;

// Every reader and writer on this page reaches the store through g_moniquor, so the global must
// exist while these methods run.
v::Config& Config() { return g_moniquor->GetConfig(); }

} // namespace

const std::vector<std::pair<const char*, const char*>>& MQOptionsArtNetView::MessageFilters() {
    // A function-local static, built once on first call. The constructor uses its order for the
    // checkboxes, and Enable/Disable All walks it, so an entry added here gets a box and joins the
    // bulk toggle.
    static const std::vector<std::pair<const char*, const char*>> filters = {
        {"POLL", kArtnetMessagesPoll},
        {"POLL_REPLY", kArtnetMessagesPollReply},
        {"DIAG_DATA", kArtnetMessagesDiagData},
        {"COMMAND", kArtnetMessagesCommand},
        {"DATA_REQUEST", kArtnetMessagesDataRequest},
        {"DATA_REPLY", kArtnetMessagesDataReply},
        {"DMX", kArtnetMessagesDmx},
        {"NZS", kArtnetMessagesNzs},
        {"SYNC", kArtnetMessagesSync},
        {"ADDRESS", kArtnetMessagesAddress},
        {"INPUT", kArtnetMessagesInput},
        {"TOD_REQUEST", kArtnetMessagesTodRequest},
        {"TOD_DATA", kArtnetMessagesTodData},
        {"TOD_CONTROL", kArtnetMessagesTodControl},
        {"RDM", kArtnetMessagesRdm},
        {"RDM_SUB", kArtnetMessagesRdmSub},
        {"VIDEO_SETUP", kArtnetMessagesVideoSetup},
        {"VIDEO_PALETTE", kArtnetMessagesVideoPalette},
        {"VIDEO_DATA", kArtnetMessagesVideoData},
        {"MAC_MASTER", kArtnetMessagesMacMaster},
        {"MAC_SLAVE", kArtnetMessagesMacSlave},
        {"FIRMWARE_MASTER", kArtnetMessagesFirmwareMaster},
        {"FIRMWARE_REPLY", kArtnetMessagesFirmwareReply},
        {"FILE_TN_MASTER", kArtnetMessagesFileTnMaster},
        {"FILE_FN_MASTER", kArtnetMessagesFileFmMaster},
        {"FILE_FN_REPLY", kArtnetMessagesFileFnReply},
        {"IP_PROG", kArtnetMessagesIpProg},
        {"IP_PROG_REPLY", kArtnetMessagesIpProgReply},
        {"MEDIA", kArtnetMessagesMedia},
        {"MEDIA_PATCH", kArtnetMessagesMediaPatch},
        {"MEDIA_CONTROL", kArtnetMessagesMediaControl},
        {"MEDIA_CONTROL_REPLY", kArtnetMessagesMediaControlReply},
        {"TIME_CODE", kArtnetMessagesTimeCode},
        {"TIME_SYNC", kArtnetMessagesTimeSync},
        {"TRIGGER", kArtnetMessagesTrigger},
        {"DIRECTORY", kArtnetMessagesDirectory},
        {"DIRECTORY_REPLY", kArtnetMessagesDirectoryReply},
    };
    // Returns a reference to the static, which lives to program end; the pointers refer to string
    // literals and the key constants.
    return filters;
}

std::string MQOptionsArtNetView::InterfaceItemText(const std::string& address, const std::string& name) {
    // The name comes from the system: control characters are shown, never taken as markup.
    return Poco::format("%s \33cffffff77\33(%s)\33c\33", address, v::EscapeLogText(name));
}

std::vector<std::pair<std::string, std::string>> MQOptionsArtNetView::InterfaceItems(
    const std::vector<std::pair<std::string, Poco::Net::IPAddress>>& entries) {
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& entry : entries) {
        // Each entry carries only the interface's first address, so an interface whose first
        // address is IPv6 is left out even if it also has an IPv4 address.
        if (entry.second.family() != Poco::Net::IPAddress::IPv4) continue;
        const std::string& name = entry.first;
        // compare(0, 8, ...) matches names that begin with "Loopback": "Loopback Pseudo-Interface
        // 1" is shown as "Loopback". A shorter name such as "Loop" compares unequal and is kept as
        // is.
        const std::string shown = name.compare(0, 8, "Loopback") == 0 ? std::string("Loopback") : name;
        // The id stays the full system name even when the shown text is shortened, because the
        // stored interface key is matched against ids by SelectItemWithId.
        items.emplace_back(InterfaceItemText(entry.second.toString(), shown), name);
    }
    return items;
}

MQOptionsArtNetView::MQOptionsArtNetView() {
    v::Config& config = Config();
    // Must run before any section is added, since the sections attach to the page it prepares.
    SetUpPage(this);

    // Connection.
    v::GUIView* connection = AddSection(this, "Connection", true)->content;
    enabledBox = AddCheckboxRow(connection, "Enabled", false);
    enabledBox->SetFlag(v::GUIView::Rounded, true);
    enabledBox->SetChecked(config.Get<bool>(kArtnetEnable, false));
    enabledBox->event.AddHandler(VoidHandler(this, &MQOptionsArtNetView::OnValueChanged));

    v::GUIView* row = AddLabelledRow(connection, "Interface:");
    interfacePopup = new v::GUIPopup();
    interfacePopup->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    interfacePopup->SetFlag(v::GUIView::Rounded, true);
    interfacePopup->changeEvent.AddHandler(VoidHandler(this, &MQOptionsArtNetView::OnValueChanged));
    row->AddView(interfacePopup);
    // After AddView the row keeps the popup, so the reference from new is released; interfacePopup
    // stays a non-owning pointer.
    interfacePopup->release();

    row = AddLabelledRow(connection, "Port:");
    portField = AddField(row, 50);
    // With ShowPort(true) below, a stored port of 0 leaves the field empty, so the placeholder is
    // shown instead of "0".
    portField->placeholder = "6454";
    ShowPort(true);
    portField->commitEvent.AddHandler(VoidHandler(this, &MQOptionsArtNetView::OnValueChanged));
    portField->SetEnabled(false);
    infoButton = AddInfoButton(row);
    infoButton->event.AddHandler(BoolHandler(this, &MQOptionsArtNetView::OnButton));

    row = AddLabelledRow(connection, "Multicast Group:");
    multicastGroupField = AddField(row, 100);
    multicastGroupField->SetText(config.Get<std::string>(kArtnetUdpMulticastGroup, ""));
    multicastGroupField->commitEvent.AddHandler(VoidHandler(this, &MQOptionsArtNetView::OnValueChanged));
    // The row is hidden but its field is still wired both ways, so the key keeps being read and
    // written.
    row->SetVisible(false);

    // Log.
    v::GUIView* log = AddSection(this, "Log", true)->content;
    // These boxes are only created here; their stored state, key and handler are applied in the
    // keyMap loop at the end of the constructor.
    keyMap[kArtnetAutoClearEnable] = AddCheckbox(log, "Auto clear on enable");
    keyMap[kArtnetAutoMarker] = AddCheckbox(log, "Auto insert marker after inactivity of");
    timeoutStepper = AddTimeoutRow(log, true);
    // A missing timeout reads as 5, while OnConfigNotification reads a missing one as 0.
    timeoutStepper->SetValue(config.Get<int>(kArtnetAutoTimeout, 5));
    timeoutStepper->changedEvent.AddHandler(VoidHandler(this, &MQOptionsArtNetView::OnValueChanged));

    // Display and events.
    v::GUIView* display = AddSection(this, "Display", true)->content;
    keyMap[kArtnetDisplayTimestamp] = AddCheckbox(display, "Timestamp");
    keyMap[kArtnetDisplayDmxPercent] = AddCheckbox(display, "DMX values as percentage");
    v::GUIView* events = AddSection(this, "Events", true)->content;
    const std::pair<const char*, const char*> eventBoxes[] = {{"CONNECT", kArtnetEventsConnect},
                                                              {"DISCONNECT", kArtnetEventsDisconnect},
                                                              {"RECEIVE", kArtnetEventsReceive},
                                                              {"SEND", kArtnetEventsSend}};
    for (const auto& e : eventBoxes) keyMap[e.second] = AddCheckbox(events, e.first);

    // Messages.
    v::GUIView* messages = AddSection(this, "Messages", true)->content;
    // Fills enableAllButton and disableAllButton, which must be set before the handlers below are
    // added.
    AddEnableButtonRow(messages, enableAllButton, disableAllButton);
    enableAllButton->event.AddHandler(BoolHandler(this, &MQOptionsArtNetView::OnButton));
    disableAllButton->event.AddHandler(BoolHandler(this, &MQOptionsArtNetView::OnButton));
    AddSeparator(messages);
    for (const auto& filter : MessageFilters()) keyMap[filter.second] = AddCheckbox(messages, filter.first);

    // Needs interfacePopup to exist. It also selects the stored interface on first display.
    RefreshInterfaces();
    // keyMap is unordered, so boxes are finished in no set order; their place on the page was
    // fixed by the AddCheckbox calls above. A missing key reads as unchecked.
    for (auto& entry : keyMap) {
        FinishKeyedCheckbox(entry.second, entry.first, config.Get<bool>(entry.first, false));
        entry.second->event.AddHandler(VoidHandler(this, &MQOptionsArtNetView::OnValueChanged));
    }
    // Paired with the RemoveHandler in the destructor, which builds an equal handler from the same
    // object and method.
    g_moniquor->GetNotificationQueue()->AddHandler(ConfigHandler(this, &MQOptionsArtNetView::OnConfigNotification));
}

MQOptionsArtNetView::~MQOptionsArtNetView() {
    // Skips unregistering when the global application object is already null.
    if (g_moniquor)
        g_moniquor->GetNotificationQueue()->RemoveHandler(
            ConfigHandler(this, &MQOptionsArtNetView::OnConfigNotification));
}

// Returns null for any key without a keyed box, including kArtnetEnable, whose box is a member and
// not in keyMap.
v::GUICheckbox* MQOptionsArtNetView::GetCheckbox(const std::string& key) const {
    auto it = keyMap.find(key);
    return it == keyMap.end() ? nullptr : it->second;
}

// Clears first, so repeated calls do not stack items.
void MQOptionsArtNetView::RefreshInterfaces() {
    interfacePopup->RemoveAllItems();
    std::vector<std::pair<std::string, Poco::Net::IPAddress>> entries;
    try {
        // Asks Poco for interfaces that have IP addresses and are up; an interface with an empty
        // address list is skipped before address(0) is read.
        for (const Poco::Net::NetworkInterface& iface : Poco::Net::NetworkInterface::list(true, true))
            if (!iface.addressList().empty()) entries.emplace_back(iface.name(), iface.address(0));
    } catch (const Poco::Exception& e) {
        // On failure the entries gathered before the exception are still listed, and the page
        // stays usable.
        V_LOG_WARNING(v::GetLogger("mq"), "Cannot list the network interfaces: " + e.displayText());
    }
    for (const auto& item : InterfaceItems(entries)) interfacePopup->AddItem(item.first, item.second);
    interfacePopup->SelectItemWithId(Config().Get<std::string>(kArtnetUdpReceiveInterface, ""));
}

// Only the constructor passes true. After a rejected edit or a notification, a stored 0 is shown
// as "0".
void MQOptionsArtNetView::ShowPort(bool emptyForZero) {
    const unsigned int port = Config().Get<unsigned int>(kArtnetUdpReceivePort, 0u);
    portField->SetText(port == 0 && emptyForZero ? std::string() : std::to_string(port));
}

// The specific widgets are tested before the generic checkbox cast, so enabledBox writes
// kArtnetEnable rather than going through the name-based branch.
bool MQOptionsArtNetView::OnValueChanged(void* sender, v::VoidEventArg*) {
    v::Config& config = Config();
    if (sender == enabledBox) {
        config.Set<bool>(kArtnetEnable, enabledBox->checked);
    } else if (sender == interfacePopup) {
        config.Set<std::string>(kArtnetUdpReceiveInterface, interfacePopup->GetSelectedId());
    } else if (sender == portField) {
        // A text that is not a port number from 0 to 65535 is not stored; the stored value comes back.
        unsigned int port = 0;
        if (MQParsePortText(portField->GetText(), port))
            config.Set<unsigned int>(kArtnetUdpReceivePort, port);
        else
            ShowPort(false);
    } else if (sender == multicastGroupField) {
        config.Set<std::string>(kArtnetUdpMulticastGroup, multicastGroupField->GetText());
    } else if (sender == timeoutStepper) {
        config.Set<int>(kArtnetAutoTimeout, timeoutStepper->GetValue());
    } else if (auto* box = dynamic_cast<v::GUICheckbox*>(static_cast<v::GUIView*>(sender))) {
        if (!box->name.empty()) config.Set<bool>(box->name, box->checked);
    }
    return true;
}

bool MQOptionsArtNetView::OnButton(void* sender, bool* pressed) {
    // Acts once, on release: a null argument or a press (true) is ignored.
    if (!pressed || *pressed) return true;
    if (sender == infoButton && infoButton->name == "net_info") {
        if (g_moniquor) g_moniquor->ShowNetworkInterfaces();
    } else if (sender == enableAllButton || sender == disableAllButton) {
        const bool on = sender == enableAllButton;
        v::Config& config = Config();
        // Boxes are not ticked here. Each Set should come back as a notification, and
        // OnConfigNotification ticks the box found in keyMap.
        for (const auto& filter : MessageFilters()) config.Set<bool>(filter.second, on);
    }
    return true;
}

// Keys not handled by this page find no box in keyMap and are ignored.
void MQOptionsArtNetView::OnConfigNotification(v::ConfigNotification* notification) {
    const std::string& key = notification->GetKey();
    v::Config& config = Config();
    if (key == kArtnetEnable) {
        enabledBox->SetChecked(config.Get<bool>(key, false));
    } else if (key == kArtnetUdpReceiveInterface) {
        interfacePopup->SelectItemWithId(config.Get<std::string>(key, ""));
    } else if (key == kArtnetUdpReceivePort) {
        ShowPort(false);
    } else if (key == kArtnetUdpMulticastGroup) {
        multicastGroupField->SetText(config.Get<std::string>(key, ""));
    } else if (key == kArtnetAutoTimeout) {
        // Default 0 here, against 5 in the constructor.
        timeoutStepper->SetValue(config.Get<int>(key, 0));
    } else {
        auto box = keyMap.find(key);
        if (box != keyMap.end()) box->second->SetChecked(config.Get<bool>(key, false));
    }
}
