/*
 * Assembles the preferences dialog from six pages added in tab order. Each page is created and
 * named, handed to the dialog, and released so the dialog's view tree holds it. The dialog then
 * listens for frame changes of the area that shows the page, so the page lays out again at the new
 * width. Pointers to the OSC and Art-Net pages are kept so that showing the dialog starts OSC
 * browsing and refreshes interfaces, and removing it stops browsing.
 */
#include "MQOptionsView.h"

#include "MQOptionsArtNetView.h"
#include "MQOptionsGamePadView.h"
#include "MQOptionsGeneralView.h"
#include "MQOptionsMIDIView.h"
#include "MQOptionsOSCView.h"
#include "MQOptionsSupportUsView.h"

#include "v/v_GUITabPanel.h"

namespace {

using AreaHandler = v::EventHandler<MQOptionsView, v::VoidEventArg>;

// The page's parent only exists after `AddPage`, so the frame handler is hooked up afterwards. A
// page without a parent gets no handler.
template <typename Page>
Page* AddOwnedPage(MQOptionsView* dialog, const char* name, const char* title) {
    auto* page = new Page();
    page->name = name;
    dialog->AddPage(title, page);
    page->release();
    // A page takes the width of the area that shows it: it lays out again when that changes.
    if (v::GUIView* area = page->GetParent())
        area->frameChangedEvent.AddHandler(AreaHandler(dialog, &MQOptionsView::OnPageAreaChanged));
    return page;
}

} // namespace

MQOptionsView::MQOptionsView() {
    SetTitle("Preferences");
    AddOwnedPage<MQOptionsGeneralView>(this, "general", "General");
    AddOwnedPage<MQOptionsMIDIView>(this, "midi", "MIDI");
    oscPage = AddOwnedPage<MQOptionsOSCView>(this, "osc", "OSC");
    AddOwnedPage<MQOptionsGamePadView>(this, "gamepad", "GAMEPAD");
    artNetPage = AddOwnedPage<MQOptionsArtNetView>(this, "artnet", "ARTNET");
    AddOwnedPage<MQOptionsSupportUsView>(this, "supportus", "\xE2\x99\xA5 Support Us");
    // The first tab is selected only after all pages have been added.
    tabPanel->SetSelectedIndex(0);
}

// Walks the pages until `GetPage` returns null and removes the handler from each page's area.
MQOptionsView::~MQOptionsView() {
    for (int i = 0; v::GUIView* page = GetPage(i); ++i)
        if (v::GUIView* area = page->GetParent())
            area->frameChangedEvent.RemoveHandler(AreaHandler(this, &MQOptionsView::OnPageAreaChanged));
}

bool MQOptionsView::OnPageAreaChanged(void* sender, v::VoidEventArg*) {
    // Marks the layout of every view in the changed area as invalid, so each one is laid out again
    // at the area's new width.
    for (v::GUIView* page : static_cast<v::GUIView*>(sender)->GetChildren()) page->GetLayout()->valid = false;
    return false;
}

// Each time the dialog is shown, OSC browsing restarts and the Art-Net interface list is
// refreshed. Removal only stops browsing.
void MQOptionsView::OnAddedToParent() {
    if (oscPage) oscPage->StartBrowsing();
    if (artNetPage) artNetPage->RefreshInterfaces();
}

void MQOptionsView::OnRemovedFromParent() {
    if (oscPage) oscPage->StopBrowsing();
}
