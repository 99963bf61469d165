/*
 * Declares the preferences view for OSC settings. It holds pointers to its widgets, a table of
 * check boxes keyed by string, and a ZeroConf browser with the menus it fills. Event handlers take
 * widget, button and service events, and OnConfigNotification receives the store's changes. The
 * getters expose every widget so that other code can reach them.
 */
#pragma once

#include "v/v_Event.h"
#include "v/v_GUIView.h"
#include "v/v_ZeroConf.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace v {
class ConfigNotification;
class GUIButton;
class GUICheckbox;
class GUIMenu;
class GUIPopup;
class GUITextField;
template <class T>
class GUIStepper;
} // namespace v

// OSC settings: ports, IP version, multicast, forwarding and advertising. Widgets only write
// configuration keys; they follow the store through its change notifications.
class MQOptionsOSCView : public v::GUIView {
public:
    MQOptionsOSCView();

    // ZeroConf browsing runs only while the preferences are on screen.
    void StartBrowsing();
    void StopBrowsing();

    bool OnValueChanged(void* sender, v::VoidEventArg* arg);
    bool OnButton(void* sender, bool* pressed);
    bool OnBrowse(void* sender, bool* pressed);
    bool OnServiceEvent(void* sender, v::ZeroConfServiceInfo* info);
    bool OnServiceChosen(void* sender, v::VoidEventArg* arg);
    void OnConfigNotification(v::ConfigNotification* notification);

    // Each widget pointer is nullptr by default, so a getter returns nullptr until the widget has
    // been assigned.
    v::GUITextField* GetReceivePortField() const { return receivePortField; }
    v::GUITextField* GetMulticastGroupField() const { return multicastGroupField; }
    v::GUIPopup* GetIPVersionPopup() const { return ipVersionPopup; }
    v::GUIPopup* GetZeroConfPopup() const { return zeroConfPopup; }
    v::GUITextField* GetCustomNameField() const { return customNameField; }
    v::GUIStepper<int>* GetTimeoutStepper() const { return timeoutStepper; }
    v::GUITextField* GetForwardHostField() const { return forwardHostField; }
    v::GUITextField* GetForwardPortField() const { return forwardPortField; }
    // Looks up a check box by its string key; the table itself is exposed read-only by GetKeyMap.
    v::GUICheckbox* GetCheckbox(const std::string& key) const;
    const std::unordered_map<std::string, v::GUICheckbox*>& GetKeyMap() const { return keyMap; }
    // Returns a reference to the browser member itself, so callers act on the view's only browser.
    v::ZeroConfBrowser& GetBrowser() { return browser; }
    v::GUIMenu* GetBrowseMenu() const { return browseMenu; }
    const std::vector<v::GUIMenu*>& GetSubmenuPool() const { return submenuPool; }
    v::GUIButton* GetBrowseButton() const { return browseButton; }
    v::GUIButton* GetInfoButton() const { return infoButton; }

protected:
    // A protected destructor stops outside code from deleting the view through this type or
    // creating it on the stack.
    ~MQOptionsOSCView() override;

private:
    void ShowPortField(v::GUITextField* field, const char* key, bool emptyForZero);
    void StorePort(v::GUITextField* field, const char* key);

    v::GUITextField* receivePortField = nullptr;
    v::GUITextField* multicastGroupField = nullptr;
    v::GUIPopup* ipVersionPopup = nullptr;
    v::GUIPopup* zeroConfPopup = nullptr;
    v::GUITextField* customNameField = nullptr;
    v::GUIStepper<int>* timeoutStepper = nullptr;
    v::GUITextField* forwardHostField = nullptr;
    v::GUITextField* forwardPortField = nullptr;
    std::unordered_map<std::string, v::GUICheckbox*> keyMap;
    // Held by value, so the browser is destroyed with the view.
    v::ZeroConfBrowser browser;
    // Not in any view tree: the page holds their construction references.
    v::GUIMenu* browseMenu = nullptr;
    std::vector<v::GUIMenu*> submenuPool;
    // Not owning; the view tree holds them.
    v::GUIButton* browseButton = nullptr;
    v::GUIButton* infoButton = nullptr;
};
