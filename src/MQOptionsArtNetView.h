#pragma once

#include "v/v_Event.h"
#include "v/v_GUIView.h"

#include <Poco/Net/IPAddress.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace v {
class ConfigNotification;
class GUIButton;
class GUICheckbox;
class GUIPopup;
class GUITextField;
template <class T>
class GUIStepper;
} // namespace v

// Art-Net settings: the interface and the filters. Widgets only write configuration keys; they
// follow the store through its change notifications.
class MQOptionsArtNetView : public v::GUIView {
public:
    MQOptionsArtNetView();

    // Re-reads the network interfaces into the list.
    void RefreshInterfaces();

    bool OnValueChanged(void* sender, v::VoidEventArg* arg);
    bool OnButton(void* sender, bool* pressed);
    void OnConfigNotification(v::ConfigNotification* notification);

    // The title and key of each Art-Net operation filter, in the order of the page.
    static const std::vector<std::pair<const char*, const char*>>& MessageFilters();
    // The interface list's item text: the IPv4 address, then the name dimmed in parentheses.
    static std::string InterfaceItemText(const std::string& address, const std::string& name);
    // The (text, id) items for the interface entries, given as name and first address, whose
    // first address is IPv4, in the order given.
    static std::vector<std::pair<std::string, std::string>> InterfaceItems(
        const std::vector<std::pair<std::string, Poco::Net::IPAddress>>& entries);

    v::GUICheckbox* GetEnabledBox() const { return enabledBox; }
    v::GUIPopup* GetInterfacePopup() const { return interfacePopup; }
    v::GUITextField* GetPortField() const { return portField; }
    v::GUITextField* GetMulticastGroupField() const { return multicastGroupField; }
    v::GUIStepper<int>* GetTimeoutStepper() const { return timeoutStepper; }
    v::GUIButton* GetEnableAllButton() const { return enableAllButton; }
    v::GUIButton* GetDisableAllButton() const { return disableAllButton; }
    v::GUIButton* GetInfoButton() const { return infoButton; }
    v::GUICheckbox* GetCheckbox(const std::string& key) const;
    const std::unordered_map<std::string, v::GUICheckbox*>& GetKeyMap() const { return keyMap; }

protected:
    ~MQOptionsArtNetView() override;

private:
    void ShowPort(bool emptyForZero);

    v::GUICheckbox* enabledBox = nullptr;
    v::GUIPopup* interfacePopup = nullptr;
    v::GUITextField* portField = nullptr;
    v::GUITextField* multicastGroupField = nullptr;
    v::GUIStepper<int>* timeoutStepper = nullptr;
    v::GUIButton* enableAllButton = nullptr;
    v::GUIButton* disableAllButton = nullptr;
    std::unordered_map<std::string, v::GUICheckbox*> keyMap;
    // Not owning; the view tree holds it.
    v::GUIButton* infoButton = nullptr;
};
