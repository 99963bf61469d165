/*
 * Builds the game-pad options page: automatic clear and marker settings, the timestamp, the event
 * filters, and one filter per mapped and raw input. The constructor collects each check box with
 * its key in page order, and only after all sections exist does it finish the boxes, attach
 * OnValueChanged and fill the key-to-box map. OnValueChanged writes the timeout or a box's key at
 * once. OnButton bulk-writes only the 21 mapped-input keys. OnConfigNotification maps changed keys
 * back through the same map, so the bulk writes reach the boxes only through notifications.
 */
#include "MQOptionsGamePadView.h"

#include "MQOptionsPageParts.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUISection.h"
#include "v/v_Notification.h"

#include <Poco/Exception.h>

#include <utility>
#include <vector>

namespace {

using ValueHandler = v::EventHandler<MQOptionsGamePadView, v::VoidEventArg>;
using ButtonHandler = v::EventHandler<MQOptionsGamePadView, bool>;
using ConfigHandler = v::NotificationHandler<MQOptionsGamePadView, v::ConfigNotification>;

// Parallel to kMappedInputKeys: title i labels the box for key i, so both arrays must keep the
// same order and length.
const char* const kMappedTitles[21] = {
    "STICK_LEFT_X",  "STICK_LEFT_Y",  "STICK_RIGHT_X",     "STICK_RIGHT_Y",      "TRIGGER_LEFT", "TRIGGER_RIGHT",
    "BUTTON_UP",     "BUTTON_DOWN",   "BUTTON_LEFT",       "BUTTON_RIGHT",       "BUTTON_A",     "BUTTON_B",
    "BUTTON_X",      "BUTTON_Y",      "BUTTON_STICK_LEFT", "BUTTON_STICK_RIGHT", "BUMPER_LEFT",  "BUMPER_RIGHT",
    "BUTTON_START",  "BUTTON_SELECT", "BUTTON_HOME"};

// Not in the checkboxes map; OnConfigNotification handles it in its own branch.
const char* const kTimeoutKey = "gamepad.auto.timeout";

} // namespace

const char* const MQOptionsGamePadView::kMappedInputKeys[21] = {
    "gamepad.inputs.mapped.stick.left.x",     "gamepad.inputs.mapped.stick.left.y",
    "gamepad.inputs.mapped.stick.right.x",    "gamepad.inputs.mapped.stick.right.y",
    "gamepad.inputs.mapped.trigger.left",     "gamepad.inputs.mapped.trigger.right",
    "gamepad.inputs.mapped.button.up",        "gamepad.inputs.mapped.button.down",
    "gamepad.inputs.mapped.button.left",      "gamepad.inputs.mapped.button.right",
    "gamepad.inputs.mapped.button.a",         "gamepad.inputs.mapped.button.b",
    "gamepad.inputs.mapped.button.x",         "gamepad.inputs.mapped.button.y",
    "gamepad.inputs.mapped.button.stick.left", "gamepad.inputs.mapped.button.stick.right",
    "gamepad.inputs.mapped.bumper.left",      "gamepad.inputs.mapped.bumper.right",
    "gamepad.inputs.mapped.button.start",     "gamepad.inputs.mapped.button.select",
    "gamepad.inputs.mapped.button.home"};

MQOptionsGamePadView::MQOptionsGamePadView() {
    using namespace mqoptions;
    SetUpPage(this);
    // A vector, not the map, so the boxes are finished in the order they appear on the page.
    std::vector<std::pair<v::GUICheckbox*, std::string>> keyed;
    auto keyedBox = [&keyed](v::GUIView* parent, const std::string& title, const std::string& key) {
        keyed.emplace_back(AddCheckbox(parent, title), key);
    };

    v::GUIView* auto_ = AddSection(this, std::string(), true)->content;
    keyedBox(auto_, "Auto clear on enable", "gamepad.auto.clear.enable");
    keyedBox(auto_, "Auto insert marker after inactivity of", "gamepad.auto.marker");
    timeoutStepper = AddTimeoutRow(auto_, false);
    // A missing timeout is shown as 5 here, while a later notification reads a missing one as 0.
    timeoutStepper->SetValue(mqoptions::ReadInt(kTimeoutKey, 5));
    timeoutStepper->changedEvent.AddHandler(ValueHandler(this, &MQOptionsGamePadView::OnValueChanged));

    v::GUIView* display = AddSection(this, "Display", true)->content;
    keyedBox(display, "Timestamp", "gamepad.display.timestamp");

    v::GUIView* events = AddSection(this, "Events", true)->content;
    keyedBox(events, "CONNECT", "gamepad.events.connect");
    keyedBox(events, "DISCONNECT", "gamepad.events.disconnect");
    keyedBox(events, "INPUT", "gamepad.events.input");

    v::GUIView* mapped = AddSection(this, "Inputs (Mapped)", true)->content;
    AddEnableButtonRow(mapped, enableAllButton, disableAllButton);
    enableAllButton->event.AddHandler(ButtonHandler(this, &MQOptionsGamePadView::OnButton));
    disableAllButton->event.AddHandler(ButtonHandler(this, &MQOptionsGamePadView::OnButton));
    AddSeparator(mapped, false);
    // The bound of 21 matches the size of both parallel arrays.
    for (int i = 0; i < 21; ++i) keyedBox(mapped, kMappedTitles[i], kMappedInputKeys[i]);

    v::GUIView* raw = AddSection(this, "Inputs (Raw)", true)->content;
    keyedBox(raw, "BUTTON", "gamepad.inputs.raw.button");
    keyedBox(raw, "AXIS", "gamepad.inputs.raw.axis");

    for (auto& k : keyed) {
        FinishKeyedCheckbox(k.first, k.second);
        k.first->event.AddHandler(ValueHandler(this, &MQOptionsGamePadView::OnValueChanged));
        // The map also serves GetCheckbox and OnConfigNotification; a key used twice would keep
        // only its last box.
        checkboxes[k.second] = k.first;
    }
    // Registration only happens when the global exists, matching the check in the destructor.
    if (g_moniquor)
        g_moniquor->GetNotificationQueue()->AddHandler(ConfigHandler(this, &MQOptionsGamePadView::OnConfigNotification));
}

MQOptionsGamePadView::~MQOptionsGamePadView() {
    if (g_moniquor)
        g_moniquor->GetNotificationQueue()->RemoveHandler(
            ConfigHandler(this, &MQOptionsGamePadView::OnConfigNotification));
}

v::GUICheckbox* MQOptionsGamePadView::GetCheckbox(const std::string& key) const {
    auto it = checkboxes.find(key);
    return it == checkboxes.end() ? nullptr : it->second;
}

bool MQOptionsGamePadView::OnValueChanged(void* sender, v::VoidEventArg*) {
    // Without the global application object nothing is stored, and the widget keeps its new state.
    if (!g_moniquor) return true;
    v::Config& config = g_moniquor->GetConfig();
    if (sender == timeoutStepper) {
        config.Set<int>(kTimeoutKey, timeoutStepper->GetValue());
    } else if (auto* box = dynamic_cast<v::GUICheckbox*>(static_cast<v::GUIView*>(sender))) {
        // A box with an empty name is not written; the name holds the box's config key.
        if (!box->name.empty()) config.Set<bool>(box->name, box->checked);
    }
    return true;
}

bool MQOptionsGamePadView::OnButton(void* sender, bool* pressed) {
    // Acts on release only. Any sender other than enableAllButton writes false, which is how
    // Disable All works.
    if (*pressed || !g_moniquor) return true;
    const bool value = sender == enableAllButton;
    v::Config& config = g_moniquor->GetConfig();
    // Only the mapped-input keys change; the raw-input, event and display boxes keep their values.
    for (const char* key : kMappedInputKeys) config.Set<bool>(key, value);
    return true;
}

void MQOptionsGamePadView::OnConfigNotification(v::ConfigNotification* notification) {
    const std::string& key = notification->GetKey();
    // Checkbox keys are tried first; the timeout key is not in the map, so it falls to the second
    // branch.
    auto it = checkboxes.find(key);
    if (it != checkboxes.end()) {
        it->second->SetChecked(mqoptions::ReadBool(key));
    } else if (key == kTimeoutKey) {
        // An unreadable stored value throws a Poco exception; it is swallowed and the stepper
        // keeps its current value.
        try {
            timeoutStepper->SetValue(g_moniquor->GetConfig().Get<int>(kTimeoutKey, 0));
        } catch (const Poco::Exception&) {
        }
    }
}
