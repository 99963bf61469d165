/*
 * Builds a small donation dialog from the stock GUIDialog. It hides the third button, relabels
 * Cancel and OK, and styles OK with an outline, a fixed background and a lighter hover color. The
 * constructor attaches OnButton to the dialog's button event and the destructor detaches it. An OK
 * press closes the dialog and posts a preferences notification.
 */
#include "MQDialogSupportUs.h"

#include "Moniquor.h"

#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUITextArea.h"
#include "v/v_Notification.h"

namespace {
const char* const kMessage =
    "Moniquor is free and will always be free.\n\n"
    "But we depend on your support! Please consider making a contribution to help us fund future updates and "
    "features.";
} // namespace

MQDialogSupportUs::MQDialogSupportUs() {
    // The height is set only if a view named "content" exists.
    if (v::GUIView* content = FindView("content")) content->SetHeight(90);
    SetTitle("\xE2\x99\xA5 Support Us");
    otherButton->SetVisible(false);
    cancelButton->label->SetText("Later");
    okButton->label->SetText("\xE2\x99\xA5 Support Us");

    okButton->SetWidth(90);
    okButton->SetFlag(Outline, true);
    okButton->outlineColor = v::Color(0, 0, 0, 0.6f);
    const v::Color support = v::Color::FromHex("0A505A");
    okButton->SetBackgroundColorOff(support);
    okButton->UpdateColors();
    // The hover color is the background with each RGB component times 1.2 and alpha unchanged, so
    // a component of 0.2 becomes 0.24.
    okButton->hoverColor = v::Color(support.r * 1.2f, support.g * 1.2f, support.b * 1.2f, support.a);

    auto* message = new v::GUITextArea();
    message->SetEnabled(false);
    message->backgroundColor = v::Color(0, 0, 0, 0);
    message->SetSizing(v::GUILayoutSizing{2, 2, 1, 1});
    message->SetText(kMessage);
    SetContentView(message);
    message->release();

    buttonEvent.AddHandler(v::EventHandler<MQDialogSupportUs, v::GUIDialogButton::Type>(this, &MQDialogSupportUs::OnButton));
}

MQDialogSupportUs::~MQDialogSupportUs() {
    buttonEvent.RemoveHandler(v::EventHandler<MQDialogSupportUs, v::GUIDialogButton::Type>(this, &MQDialogSupportUs::OnButton));
}

bool MQDialogSupportUs::OnButton(void*, v::GUIDialogButton::Type* button) {
    // Every button but OK is ignored here.
    if (!button || *button != v::GUIDialogButton::OK) return false;
    Close();
    // The preferences request is posted only while the global application object exists.
    if (g_moniquor) g_moniquor->GetNotificationQueue()->Post(new v::PreferencesNotification("supportus"));
    return false;
}
