#pragma once

#include "v/v_GUIDialog.h"

#include <string>
#include <vector>

namespace v {
class GUICheckbox;
class GUITextArea;
} // namespace v

// One IP address of an interface that is up.
struct MQInterfaceAddress {
    std::string name;
    std::string address;
    bool ipv6 = false;
};

// The dialog's text: one line per shown address, the interface name padded with blanks to the
// longest shown name, a TAB, the address and a line feed. IPv6 addresses only when asked for.
std::string MQFormatNetworkInterfaces(const std::vector<MQInterfaceAddress>& entries, bool includeIPv6);

// "Network Info": the addresses of the computer's interfaces that are up, as plain text.
class MQDialogNetworkInterfaces : public v::GUIDialog {
public:
    MQDialogNetworkInterfaces();

    // Reads the interface list again and replaces the text.
    void Refresh();

    void OnAddedToParent() override;
    bool OnButton(v::GUIView* sender, const bool pressed) override;
    bool OnValueChanged(void* sender, v::VoidEventArg* arg);

    v::GUITextArea* GetTextArea() const { return textArea; }
    v::GUICheckbox* GetCheckbox() const { return checkbox; }

protected:
    ~MQDialogNetworkInterfaces() override;

private:
    v::GUITextArea* textArea = nullptr;
    v::GUICheckbox* checkbox = nullptr;
    bool includeIPv6 = false;
};
