/*
 * Builds the General options page: log font size and line limit, toolbar style, interface scale,
 * update settings, usage statistics and debug logging. Local helpers create the widgets with
 * shared sizing. Read and Write wrap the configuration so that a missing application object or an
 * unreadable value falls back to a default instead of failing. One shared handler writes the key
 * that belongs to the widget it came from, and OnConfigNotification maps each changed key back to
 * its widget. The check-now button has its own handler because it stores nothing.
 */
#include "MQOptionsGeneralView.h"

#include "MQOptionsPageParts.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIPopup.h"
#include "v/v_GUISection.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_Notification.h"

#include <Poco/Exception.h>

#include <string>

namespace {

using ValueHandler = v::EventHandler<MQOptionsGeneralView, v::VoidEventArg>;
using ButtonHandler = v::EventHandler<MQOptionsGeneralView, bool>;
using ConfigHandler = v::NotificationHandler<MQOptionsGeneralView, v::ConfigNotification>;

// The keys this page reads and writes; OnValueChanged and OnConfigNotification must cover the same
// set.
const char* const kFontSize = "general.log.font.size";
const char* const kLogMax = "general.log.max";
const char* const kToolbarButtons = "general.ui.toolbar.buttons";
const char* const kScale = "general.ui.scale";
const char* const kUpdate = "general.update";
const char* const kUpdateBeta = "general.update.beta";
const char* const kUsage = "general.usage";
const char* const kDebug = "general.debug";

// The stored value as T; the default when absent or unreadable.
template <typename T>
T Read(const char* key, T fallback) {
    if (!g_moniquor) return fallback;
    try {
        return g_moniquor->GetConfig().Get<T>(key, fallback);
    } catch (const Poco::Exception&) {
        return fallback;
    }
}

template <typename T>
void Write(const char* key, const T& value) {
    // Without the global application object the value is dropped and nothing is stored.
    if (g_moniquor) g_moniquor->GetConfig().Set<T>(key, value);
}

// A stepper of fixed size with rounded corners, range and stored value set.
template <typename T>
v::GUIStepper<T>* MakeStepper(T minimum, T maximum, T value) {
    auto* stepper = new v::GUIStepper<T>();
    stepper->SetSize(100, 22);
    stepper->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    stepper->SetFlag(v::GUIView::Rounded, true);
    stepper->minimum = minimum;
    stepper->maximum = maximum;
    stepper->SetValue(value);
    return stepper;
}

// Items get empty ids, so these popups are read and set by index only.
v::GUIPopup* MakePopup(float width, float height, std::initializer_list<const char*> items) {
    auto* popup = new v::GUIPopup();
    popup->SetSize(width, height);
    popup->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    popup->SetFlag(v::GUIView::Rounded, true);
    for (const char* item : items) popup->AddItem(item, std::string());
    return popup;
}

// A row of a right-aligned label and a control. The label is 110 wide: "Toolbar buttons:" does
// not fit in 100 at the default font size.
void AddLabelledRow(v::GUIView* parent, const std::string& text, v::GUIView* control) {
    v::GUIView* row = mqoptions::AddCaptionRow(parent, text, 110);
    row->AddView(control);
    control->release();
}

// wrap lets a long title break inside the fixed width instead of being cut.
v::GUICheckbox* MakeCheckbox(const std::string& text, float width, bool checked) {
    auto* box = new v::GUICheckbox(checked);
    box->text = text;
    box->wrap = true;
    box->SetSize(width, 18);
    box->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    box->SetFlag(v::GUIView::Rounded, true);
    return box;
}

// Styled as quiet text links: a fully transparent background and white text at a quarter opacity.
v::GUIHyperlink* MakeLink(const std::string& text) {
    auto* link = new v::GUIHyperlink();
    link->SetText(text);
    link->SetHeight(18);
    link->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    link->backgroundColor = v::Color(0, 0, 0, 0);
    link->foregroundColor = v::Color(1, 1, 1, 0.25f);
    link->SetFontSize(11);
    return link;
}

// A row holding a check box and a link, the link under the box where the page is narrow.
void AddCheckboxLinkRow(v::GUIView* parent, v::GUICheckbox* box, v::GUIHyperlink* link) {
    v::GUIView* row = mqoptions::AddRow(parent, 8, true);
    row->AddView(box);
    box->release();
    row->AddView(link);
    link->release();
}

} // namespace

MQOptionsGeneralView::MQOptionsGeneralView() {
    using namespace mqoptions;
    SetUpPage(this);
    // One handler object is shared by every value widget; OnValueChanged tells them apart by the
    // sender pointer.
    const ValueHandler onValue(this, &MQOptionsGeneralView::OnValueChanged);

    v::GUIView* logs = AddSection(this, std::string(), false)->content;
    fontSizeStepper = MakeStepper<unsigned int>(8, 100, Read<unsigned int>(kFontSize, 0));
    fontSizeStepper->changedEvent.AddHandler(onValue);
    AddLabelledRow(logs, "Font Size:", fontSizeStepper);
    // The top of the range, 4294967295, is the largest 32-bit unsigned value.
    keepLinesStepper = MakeStepper<unsigned int>(1, 4294967295u, Read<unsigned int>(kLogMax, 0));
    // Wide enough for the largest number of lines, 4294967295.
    keepLinesStepper->SetWidth(140);
    keepLinesStepper->changedEvent.AddHandler(onValue);
    AddLabelledRow(logs, "Keep log lines:", keepLinesStepper);
    // The item order is the stored index: 0 is "Icons & Text", 1 "Icons Only", 2 "Text Only".
    toolbarPopup = MakePopup(100, 22, {"Icons & Text", "Icons Only", "Text Only"});
    toolbarPopup->SetSelectedIndex(Read<int>(kToolbarButtons, 0));
    toolbarPopup->changeEvent.AddHandler(onValue);
    AddLabelledRow(logs, "Toolbar buttons:", toolbarPopup);

    v::GUIView* scale = AddSection(this,
                                   "User interface scale \x1b"
                                   "cffffff77\x1b(Experimental. Requires restart.)\x1b"
                                   "c\x1b",
                                   false)
                            ->content;
    scaleStepper = new v::GUIStepper<double>();
    scaleStepper->SetSize(100, 22);
    scaleStepper->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    scaleStepper->SetFlag(v::GUIView::Rounded, true);
    // With this range and step the stepper offers 1.0, 1.5, up to 5.0: nine values.
    scaleStepper->minimum = 1.0;
    scaleStepper->maximum = 5.0;
    scaleStepper->step = 0.5;
    scaleStepper->format = 2;
    scaleStepper->SetValue(Read<double>(kScale, 0.0));
    scaleStepper->changedEvent.AddHandler(onValue);
    scale->AddView(scaleStepper);
    scaleStepper->release();

    v::GUIView* updates = AddSection(this, "Updates", false)->content;
    updateCheckbox = MakeCheckbox("Automatically check for updates", 220, Read<bool>(kUpdate, false));
    updateCheckbox->event.AddHandler(onValue);
    updates->AddView(updateCheckbox);
    updateCheckbox->release();
    v::GUIView* channelRow = AddRow(updates, 5, true);
    AddLabel(channelRow, "Channel:", 73, 20, 3);
    channelPopup = MakePopup(80, 23, {"Stable", "Beta"});
    // The stored bool picks the index: true selects 1, "Beta"; false selects 0, "Stable".
    channelPopup->SetSelectedIndex(Read<bool>(kUpdateBeta, false) ? 1 : 0);
    channelPopup->changeEvent.AddHandler(onValue);
    channelRow->AddView(channelPopup);
    channelPopup->release();
    checkNowButton = new v::GUIButton();
    checkNowButton->SetSize(30, 23);
    checkNowButton->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    checkNowButton->SetFlag(v::GUIView::Rounded, true);
    auto* arrows = new v::GUIStandardIcon(v::GUIStandardIcon::REFRESH);
    arrows->insetTop = arrows->insetBottom = arrows->insetLeft = arrows->insetRight = 2.5f;
    arrows->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    arrows->foregroundColor = checkNowButton->foregroundColor;
    checkNowButton->AddView(arrows);
    arrows->release();
    checkNowButton->event.AddHandler(ButtonHandler(this, &MQOptionsGeneralView::OnCheckNow));
    channelRow->AddView(checkNowButton);
    checkNowButton->release();

    v::GUIView* privacy = AddSection(this, std::string(), false)->content;
    // Wide enough for the titles at the default font size, so the links beside them stay clear.
    usageCheckbox = MakeCheckbox("Send anonymous usage statistics", 225, Read<bool>(kUsage, false));
    usageCheckbox->event.AddHandler(onValue);
    privacyLink = MakeLink("Privacy Policy");
    // Link clicks go through the value handler too; its last branch shows the privacy policy and
    // writes no key.
    privacyLink->clickEvent.AddHandler(onValue);
    AddCheckboxLinkRow(privacy, usageCheckbox, privacyLink);
    debugCheckbox = MakeCheckbox("Enable debug logging", 160, Read<bool>(kDebug, false));
    debugCheckbox->event.AddHandler(onValue);
    logsLink = MakeLink("Show logs");
    // The logs link gets only a URL and no handler, so OnValueChanged never sees it.
    if (g_moniquor) logsLink->url = g_moniquor->GetLogPath();
    AddCheckboxLinkRow(privacy, debugCheckbox, logsLink);

    if (g_moniquor)
        g_moniquor->GetNotificationQueue()->AddHandler(ConfigHandler(this, &MQOptionsGeneralView::OnConfigNotification));
}

MQOptionsGeneralView::~MQOptionsGeneralView() {
    if (g_moniquor)
        g_moniquor->GetNotificationQueue()->RemoveHandler(
            ConfigHandler(this, &MQOptionsGeneralView::OnConfigNotification));
}

bool MQOptionsGeneralView::OnValueChanged(void* sender, v::VoidEventArg*) {
    if (sender == fontSizeStepper) {
        Write<unsigned int>(kFontSize, fontSizeStepper->GetValue());
    } else if (sender == keepLinesStepper) {
        Write<unsigned int>(kLogMax, keepLinesStepper->GetValue());
    } else if (sender == scaleStepper) {
        Write<double>(kScale, scaleStepper->GetValue());
    } else if (sender == toolbarPopup) {
        Write<int>(kToolbarButtons, toolbarPopup->GetSelectedIndex());
    } else if (sender == updateCheckbox) {
        Write<bool>(kUpdate, updateCheckbox->checked);
    } else if (sender == channelPopup) {
        // Any index other than 0 stores true; with the two items that means "Beta".
        Write<bool>(kUpdateBeta, channelPopup->GetSelectedIndex() != 0);
    } else if (sender == usageCheckbox) {
        Write<bool>(kUsage, usageCheckbox->checked);
    } else if (sender == debugCheckbox) {
        Write<bool>(kDebug, debugCheckbox->checked);
    } else if (sender == privacyLink) {
        if (g_moniquor) g_moniquor->ShowPrivacyPolicy();
    }
    return true;
}

bool MQOptionsGeneralView::OnCheckNow(void* sender, bool* pressed) {
    // Acts only on release of checkNowButton, and only while the application object exists.
    if (*pressed || sender != checkNowButton || !g_moniquor) return true;
    g_moniquor->CheckForUpdates(false);
    if (v::Display* display = g_moniquor->GetMainDisplay()) {
        // After starting the check, dismisses the modal of the main display's GUI; both the
        // display and the GUI are checked for null first.
        if (v::GUI* root = display->GetGUI()) root->DismissModal(nullptr);
    }
    return true;
}

void MQOptionsGeneralView::OnConfigNotification(v::ConfigNotification* notification) {
    const std::string& key = notification->GetKey();
    // The privacy link has no key, so there is no branch for it here; keys from other pages match
    // no branch and are ignored.
    if (key == kToolbarButtons)
        toolbarPopup->SetSelectedIndex(Read<int>(kToolbarButtons, 0));
    else if (key == kUpdate)
        updateCheckbox->SetChecked(Read<bool>(kUpdate, false));
    else if (key == kUpdateBeta)
        channelPopup->SetSelectedIndex(Read<bool>(kUpdateBeta, false) ? 1 : 0);
    else if (key == kFontSize)
        fontSizeStepper->SetValue(Read<unsigned int>(kFontSize, 0));
    else if (key == kLogMax)
        keepLinesStepper->SetValue(Read<unsigned int>(kLogMax, 0));
    else if (key == kScale)
        scaleStepper->SetValue(Read<double>(kScale, 0.0));
    else if (key == kUsage)
        usageCheckbox->SetChecked(Read<bool>(kUsage, false));
    else if (key == kDebug)
        debugCheckbox->SetChecked(Read<bool>(kDebug, false));
}
