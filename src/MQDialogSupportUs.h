#pragma once

#include "v/v_GUIDialog.h"

// Asks for a donation: "Later" closes it, "♥ Support Us" opens the preferences on their Support
// Us page.
class MQDialogSupportUs : public v::GUIDialog {
public:
    MQDialogSupportUs();

    // Handler of the dialog's button event; always false, so later handlers run too.
    bool OnButton(void* sender, v::GUIDialogButton::Type* button);
    using v::GUIDialog::OnButton;

protected:
    ~MQDialogSupportUs() override;
};

