/*
 * Shows a dialog with the addresses of the computer's network interfaces as plain text, and
 * formats that text with a free function that can be used alone. Refresh asks Poco for the
 * interface list, turns each entry into a name, address and IPv6 flag, and hands the list to
 * MQFormatNetworkInterfaces. The dialog shows the result in a read-only, monospace, unwrapped text
 * area. Refresh runs when the dialog is added to a parent, when the Refresh button is released,
 * and when the IPv6 checkbox changes.
 */
#include "MQDialogNetworkInterfaces.h"

#include "Moniquor.h"

#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUITextArea.h"
#include "v/v_Log.h"
#include "v/v_String.h"

#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetworkInterface.h>

#include <algorithm>
#include <exception>

namespace {

// IPv4 entries always pass; IPv6 entries pass only when includeIPv6 is set.
bool Shown(const MQInterfaceAddress& entry, bool includeIPv6) { return !entry.ipv6 || includeIPv6; }

// Interface names come from the system and may hold control bytes; none reaches the text (an
// ESC would start drawing markup, a line feed an extra line).
std::string Plain(const std::string& text) {
    // Each byte is replaced one for one, so the length is kept and the padding width still fits.
    // Bytes from 0x80 up are left as they are.
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

// Failures are logged only when the framework logger is at debug level or finer.
void LogFailure(const std::string& what) {
    Poco::Logger& log = v::GetFrameworkLogger();
    if (log.getLevel() >= Poco::Message::PRIO_DEBUG) V_LOG_DEBUG(log, "MQDialogNetworkInterfaces::Refresh: " + what);
}

} // namespace

std::string MQFormatNetworkInterfaces(const std::vector<MQInterfaceAddress>& entries, bool includeIPv6) {
    // The width is measured on cleaned names of shown entries only. For example, "lo" and "eth0"
    // give a width of 4, so "lo" is padded to four characters before the TAB.
    std::size_t width = 0;
    for (const MQInterfaceAddress& e : entries)
        if (Shown(e, includeIPv6)) width = std::max(width, Plain(e.name).size());
    std::string text;
    for (const MQInterfaceAddress& e : entries) {
        if (!Shown(e, includeIPv6)) continue;
        text += v::PadString(Plain(e.name), ' ', width, true);
        text += '\t';
        text += Plain(e.address);
        text += '\n';
    }
    return text;
}

MQDialogNetworkInterfaces::MQDialogNetworkInterfaces() {
    SetSizing(v::GUILayoutSizing{0, 1, 1, 1});
    SetSize(400, 280);
    contentView->SetSizing(v::GUILayoutSizing{2, 2, 1, 1});
    GetLayout()->SetSpacing(0, 15);
    SetTitle("Network Info");

    auto* headerIcon = new v::GUILabel();
    // The icon font is used only when it was loaded; otherwise the label keeps its default font.
    if (g_moniquor && g_moniquor->GetIconFontId() != -1) headerIcon->SetFont(g_moniquor->GetIconFontId());
    headerIcon->SetText("\xEE\xA8\x8C");
    header->AddViewFirst(headerIcon);
    headerIcon->release();

    // The dialog's three buttons are reused: Cancel is hidden, OK reads "Close" and the other
    // button reads "Refresh".
    cancelButton->SetVisible(false);
    okButton->label->SetText("Close");
    otherButton->label->SetText("Refresh");

    auto* container = new v::GUIView();
    container->name = "container";
    container->SetSizing(v::GUILayoutSizing{2, 2, 1, 1});
    auto* column = new v::GUILayoutVertical();
    column->SetSpacing(20, 5);
    column->SetSizing(v::GUILayoutSizing{2, 2, 1, 1});
    container->SetLayout(column);
    container->SetAlignment(v::GUILayoutAlignment{2, 1});
    SetContentView(container);
    container->release();

    // Monospace text without word wrap keeps the padded names in one column.
    textArea = new v::GUITextArea();
    textArea->editable = false;
    if (g_moniquor && g_moniquor->GetMonoFontId() != -1) textArea->SetFont(g_moniquor->GetMonoFontId());
    textArea->SetWordWrap(false);
    container->AddView(textArea);
    textArea->release();

    checkbox = new v::GUICheckbox(false);
    checkbox->text = "Include IPv6";
    checkbox->foregroundColor = v::Color(181 / 255.0f, 181 / 255.0f, 181 / 255.0f, 1);
    checkbox->SetAlignment(v::GUILayoutAlignment{1, 2});
    checkbox->SetSizing(v::GUILayoutSizing{2, 2, 1, 1});
    checkbox->SetMargins(5, 5, 0, 0);
    checkbox->SetFlag(Rounded, true);
    // This handler is removed again in the destructor with an identical EventHandler.
    checkbox->event.AddHandler(
        v::EventHandler<MQDialogNetworkInterfaces, v::VoidEventArg>(this, &MQDialogNetworkInterfaces::OnValueChanged));
    buttonRow->AddViewFirst(checkbox);
    checkbox->release();
}

MQDialogNetworkInterfaces::~MQDialogNetworkInterfaces() {
    checkbox->event.RemoveHandler(
        v::EventHandler<MQDialogNetworkInterfaces, v::VoidEventArg>(this, &MQDialogNetworkInterfaces::OnValueChanged));
}

void MQDialogNetworkInterfaces::Refresh() {
    std::vector<MQInterfaceAddress> entries;
    try {
        // With list(true, true), Poco returns only interfaces that have an IP address and are up,
        // and one entry comes per address.
        for (const Poco::Net::NetworkInterface& iface : Poco::Net::NetworkInterface::list(true, true)) {
            MQInterfaceAddress entry;
            entry.name = iface.name();
            const Poco::Net::IPAddress address = iface.address();
            entry.address = address.toString();
            entry.ipv6 = address.family() == Poco::Net::IPAddress::IPv6;
            entries.push_back(entry);
        }
    } catch (const std::exception& e) {
        LogFailure(e.what());
    }
    textArea->SetText(MQFormatNetworkInterfaces(entries, includeIPv6));
}

void MQDialogNetworkInterfaces::OnAddedToParent() { Refresh(); }

bool MQDialogNetworkInterfaces::OnButton(v::GUIView* sender, const bool pressed) {
    if (sender == otherButton) {
        // The refresh runs on release only. The Refresh button never reaches GUIDialog::OnButton,
        // while every other button does.
        if (!pressed) Refresh();
        return false;
    }
    return v::GUIDialog::OnButton(sender, pressed);
}

bool MQDialogNetworkInterfaces::OnValueChanged(void* sender, v::VoidEventArg*) {
    if (sender == checkbox) {
        // The checkbox state is copied before Refresh, because MQFormatNetworkInterfaces reads
        // includeIPv6.
        includeIPv6 = checkbox->checked;
        Refresh();
    }
    return true;
}
