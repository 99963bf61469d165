#pragma once

#include "v/v_GUIDialog.h"

#include <memory>
#include <string>

namespace v {
class GUIButton;
class GUIHyperlink;
class GUILabel;
class GUITabPanel;
class Texture2D;
} // namespace v

// The About dialog: header art, name, version, rights notice, web link, a support button and the
// build line with a button that copies the system information; below, four text pages.
class MQAboutView : public v::GUIDialogAbout {
public:
    MQAboutView();

    // Handler of both header buttons; acts on the release (false).
    bool OnButton(void* sender, bool* pressed);

    v::GUIButton* GetSupportButton() const { return supportButton; }
    v::GUIButton* GetSystemInfoButton() const { return systemInfoButton; }
    v::GUITabPanel* GetPagePanel() const { return pagePanel; }
    // Whether the header shows its two columns side by side (else one above the other).
    bool HasWideHeader() const { return wideHeader; }

    // Fits the header and the tabs to the width, then places the root.
    void OnLayout() override;

protected:
    ~MQAboutView() override;

private:
    void FitHeader();
    void FitTabs(float width);

    // Not owning: the view tree holds them.
    v::GUIView* header = nullptr;
    v::GUIView* headerContent = nullptr;
    v::GUIView* headerLeft = nullptr;
    v::GUIView* headerRight = nullptr;
    v::GUIView* titleRow = nullptr;
    v::GUIView* buildRow = nullptr;
    v::GUILabel* title = nullptr;
    v::GUILabel* version = nullptr;
    v::GUILabel* rights = nullptr;
    v::GUILabel* licence = nullptr;
    v::GUIHyperlink* link = nullptr;
    v::GUILabel* build = nullptr;
    bool wideHeader = true;
    v::GUIButton* supportButton = nullptr;
    v::GUIButton* systemInfoButton = nullptr;
    v::GUITabPanel* pagePanel = nullptr;
    // The image views only link to their textures; the handles live as long as the view.
    std::unique_ptr<v::Texture2D> headerTexture;
    std::unique_ptr<v::Texture2D> iconTexture;
};

// The text the system-information button copies: the system information, and the statistics
// device identifier on a line of its own when there is one.
std::string MQSystemInfoText(const std::string& systemInfo, bool hasDeviceID, const std::string& deviceID);

// The build line: the build stamp (compile date and time), word size and build type.
std::string MQBuildInfoText(const std::string& buildDate, int bits, const std::string& buildType);

// The web site's host with a blank between every two characters; empty for an address without one.
std::string MQSpacedDomain(const std::string& url);
