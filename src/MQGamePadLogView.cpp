/*
 * Holds the gamepad tab of the log: a toolbar with an "Inputs" menu and a GUIGamePadLogView whose
 * event, raw-input and mapped-input filters mirror config keys. The constructor builds the menus,
 * registers the two input submenus as filter menus, creates the widget, reads all filters and then
 * subscribes to config notifications. OnConfig first passes every key to ApplyCommonConfig and
 * then updates the widget for gamepad and log settings. Menus and widget change only through the
 * config.
 */
#include "MQGamePadLogView.h"

#include "MQConfigKeys.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUIGamePadLogView.h"
#include "v/v_GUILayout.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIMenu.h"
#include "v/v_GamePad.h"
#include "v/v_Notification.h"

#include <algorithm>
#include <string>

namespace {
using ConfigHandler = v::NotificationHandler<MQGamePadLogView, v::ConfigNotification>;

// Callers need g_moniquor set, since it is used here without a check.
v::Config& Config() { return g_moniquor->GetConfig(); }

// The mapped-input keys in bit order.
const char* const kMappedKeys[] = {
    MQConfigKeys::kGamepadInputsMappedStickLeftX,      MQConfigKeys::kGamepadInputsMappedStickLeftY,
    MQConfigKeys::kGamepadInputsMappedStickRightX,     MQConfigKeys::kGamepadInputsMappedStickRightY,
    MQConfigKeys::kGamepadInputsMappedTriggerLeft,     MQConfigKeys::kGamepadInputsMappedTriggerRight,
    MQConfigKeys::kGamepadInputsMappedButtonUp,        MQConfigKeys::kGamepadInputsMappedButtonDown,
    MQConfigKeys::kGamepadInputsMappedButtonLeft,      MQConfigKeys::kGamepadInputsMappedButtonRight,
    MQConfigKeys::kGamepadInputsMappedButtonA,         MQConfigKeys::kGamepadInputsMappedButtonB,
    MQConfigKeys::kGamepadInputsMappedButtonX,         MQConfigKeys::kGamepadInputsMappedButtonY,
    MQConfigKeys::kGamepadInputsMappedButtonStickLeft, MQConfigKeys::kGamepadInputsMappedButtonStickRight,
    MQConfigKeys::kGamepadInputsMappedBumperLeft,      MQConfigKeys::kGamepadInputsMappedBumperRight,
    MQConfigKeys::kGamepadInputsMappedButtonStart,     MQConfigKeys::kGamepadInputsMappedButtonSelect,
    MQConfigKeys::kGamepadInputsMappedButtonHome,
};
static_assert(sizeof(kMappedKeys) / sizeof(kMappedKeys[0]) == 21, "one key per mapped input");

using MenuHandler = v::EventHandler<MQLogView, v::VoidEventArg>;
} // namespace

MQGamePadLogView::MQGamePadLogView(int fontId) {
    mappedMenu = new v::GUIMenu();
    mappedMenu->SetWidth(160);
    mappedMenu->AddItemWithShortcut("Enable All", "", "enable_all");
    mappedMenu->AddItemWithShortcut("Disable All", "", "disable_all");
    mappedMenu->AddSeparator("");
    for (int bit = 0; bit < v::GamePadInput::kCount; ++bit)
        mappedMenu->AddItemWithShortcut(v::GamePadInput::GetName(bit), "", kMappedKeys[bit]);
    rawMenu = new v::GUIMenu();
    rawMenu->AddItemWithShortcut("BUTTON", "", MQConfigKeys::kGamepadInputsRawButton);
    rawMenu->AddItemWithShortcut("AXIS", "", MQConfigKeys::kGamepadInputsRawAxis);
    inputsMenu = new v::GUIMenu();
    inputsMenu->AddItem("Mapped", mappedMenu, "");
    inputsMenu->AddItem("Raw", rawMenu, "");
    BuildToolbar("gamepad", true, {"CONNECT", "DISCONNECT", "INPUT"}, {}, {}, {{"Inputs", inputsMenu}});
    // The tab keeps one reference to each of the two menus inside "Inputs" as to its other menus.
    for (v::GUIMenu* menu : {mappedMenu, rawMenu}) {
        filterMenus.push_back(menu);
        menu->selectEvent.AddHandler(MenuHandler(this, &MQLogView::OnMenuSelect));
        // The check marks start from the current config values.
        UpdateMenuChecks(menu);
    }
    widget = new v::GUIGamePadLogView();
    if (fontId != -1) widget->GetLogView()->SetFont(fontId);
    widget->GetLogView()->SetMaxLines(ConfiguredMaxLines());
    AddView(widget);
    widget->release();
    CountLinesOf(widget->GetLogView());
    widget->SetShowTimestamp(Config().Get<bool>(MQConfigKeys::kGamepadDisplayTimestamp, false));
    // The filters are read before the config handler is added, so the widget starts in step with
    // the config.
    ReadEvents();
    ReadInputs();
    g_moniquor->GetNotificationQueue()->AddHandler(ConfigHandler(this, &MQGamePadLogView::OnConfig));
}

MQGamePadLogView::~MQGamePadLogView() {
    if (g_moniquor)
        g_moniquor->GetNotificationQueue()->RemoveHandler(ConfigHandler(this, &MQGamePadLogView::OnConfig));
}

bool MQGamePadLogView::IsEnabled() { return Config().Get<bool>(MQConfigKeys::kGamepadEnable, false); }

void MQGamePadLogView::SetEnabled(bool on) { Config().Set<bool>(MQConfigKeys::kGamepadEnable, on); }

v::GUILogView* MQGamePadLogView::GetLogView() { return widget->GetLogView(); }

void MQGamePadLogView::ReadEvents() {
    using namespace MQConfigKeys;
    const char* keys[] = {kGamepadEventsConnect, kGamepadEventsDisconnect, kGamepadEventsInput};
    // Bits 0, 1 and 2 are connect, disconnect and input, in the order of the toolbar's event
    // labels. A missing key reads as off.
    for (unsigned bit = 0; bit < 3; ++bit) widget->SetEventFilter(bit, Config().Get<bool>(keys[bit], false));
}

void MQGamePadLogView::ReadInputs() {
    using namespace MQConfigKeys;
    v::Config& config = Config();
    widget->SetRawInputFilter(0, config.Get<bool>(kGamepadInputsRawButton, false));
    widget->SetRawInputFilter(1, config.Get<bool>(kGamepadInputsRawAxis, false));
    for (unsigned bit = 0; bit < 21; ++bit) widget->SetMappedInputFilter(bit, config.Get<bool>(kMappedKeys[bit], false));
}

void MQGamePadLogView::OnConfig(v::ConfigNotification* notification) {
    using namespace MQConfigKeys;
    const std::string& key = notification->GetKey();
    // Common log settings run for every key before the gamepad-specific branches.
    ApplyCommonConfig(key);
    v::Config& config = Config();
    if (key == kGeneralLogMax) {
        const unsigned int lines = config.Get<unsigned int>(key, 250u);
        // A stored 0 becomes 1, so the log always keeps at least one line.
        widget->GetLogView()->SetMaxLines(lines == 0 ? 1 : lines);
    } else if (key == kGeneralLogFontSize) {
        widget->GetLogView()->SetFontSize(
            static_cast<int>(std::min(std::max(config.Get<unsigned int>(key, 0u), 8u), 100u)));
    } else if (key == kGamepadEnable) {
        const bool on = config.Get<bool>(key, false);
        // The log is cleared only when the gamepad is switched on and auto clear is enabled.
        if (on && config.Get<bool>(kGamepadAutoClearEnable, false)) Clear();
        widget->SetActive(on);
    } else if (key == kGamepadDisplayTimestamp) {
        widget->SetShowTimestamp(config.Get<bool>(key, false));
    } else if (key.rfind("gamepad.events.", 0) == 0) {
        ReadEvents();
    } else if (key.rfind("gamepad.inputs.", 0) == 0) {
        // The check marks are refreshed before the filters, for both submenus, because one key can
        // belong to either.
        UpdateMenuChecks(mappedMenu);
        UpdateMenuChecks(rawMenu);
        ReadInputs();
    }
}
