#pragma once

#include "v/v_GUIDialog.h"

class MQOptionsOSCView;
class MQOptionsArtNetView;

// The preferences dialog: the six option pages in a tab panel. Pages write their keys at once;
// the dialog itself stores nothing.
class MQOptionsView : public v::GUIDialogPreferences {
public:
    MQOptionsView();

    void OnAddedToParent() override;
    void OnRemovedFromParent() override;

    MQOptionsOSCView* GetOSCPage() const { return oscPage; }
    MQOptionsArtNetView* GetArtNetPage() const { return artNetPage; }

    // Handler of the page areas' frame changes.
    bool OnPageAreaChanged(void* sender, v::VoidEventArg* value);

protected:
    ~MQOptionsView() override;

private:
    // Not owning: each page's scroll panel holds it.
    MQOptionsOSCView* oscPage = nullptr;
    MQOptionsArtNetView* artNetPage = nullptr;
};
