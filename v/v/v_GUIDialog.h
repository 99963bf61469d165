#pragma once

#include "v/v_Event.h"
#include "v/v_GUIView.h"

#include <string>

namespace v {

class GUIButton;
class GUILabel;
class GUIScrollbar;
class GUIStandardIcon;
class GUITabPanel;

namespace GUIDialogButton {
enum Type : int {
    OK = 0,
    Cancel = 1,
    Other = 2,
};
} // namespace GUIDialogButton

// A modal dialog: header (icon and title), a content area the owner fills, and the buttons
// "Cancel", "Other" and "OK". A button released inside fires buttonEvent and closes the dialog;
// Escape fires Cancel and closes it.
class GUIDialog : public GUIView {
public:
    GUIDialog();

    void Show();
    // Dismisses the dialog when it is the current modal view; a queued request stays queued.
    void Close();
    bool IsCurrentModalView() const;

    void DrawContent(Graphics2D& g) override;

    virtual void SetContentView(GUIView* view);
    virtual void SetTitle(const std::string& text);
    virtual void SetIcon(int kind);
    virtual bool OnButton(GUIView* sender, const bool pressed);

    // The buttons' handler; hands the press to OnButton.
    bool OnButtonEvent(void* sender, bool* pressed);

    Event<GUIDialogButton::Type> buttonEvent;
    GUIView* header = nullptr;
    GUIStandardIcon* icon = nullptr;
    GUILabel* titleLabel = nullptr;
    GUIView* contentView = nullptr;
    GUIView* buttonRow = nullptr;
    GUIButton* okButton = nullptr;
    GUIButton* cancelButton = nullptr;
    GUIButton* otherButton = nullptr;
    bool shadow = true;

protected:
    ~GUIDialog() override;
};

// The skeleton of an About view: named areas the owner fills ("header", "headerContentLeft",
// "headerContentRight", "content") under "root". The root fills the view, or is as large as the
// least size its owner sets and scrolls with bars and the wheel. Shown modally; any press outside
// the bars closes it.
class GUIDialogAbout : public GUIView {
public:
    GUIDialogAbout();

    // The root's least size; 0 follows the view.
    void SetMinimumRootSize(float width, float height);
    void OnLayout() override;
    void OnScroll(float x, float y, float deltaX, float deltaY) override;
    bool OnBarChanged(void* sender, VoidEventArg* arg);

    void HandlePointers(const std::vector<Pointer>& pointers) override;
    void DrawContent(Graphics2D& g) override;
    // Each showing starts scrolled to the top left.
    void OnAddedToParent() override;

    virtual void Show();
    // Dismisses the view while it is the current modal view; otherwise nothing, so the later
    // samples of the closing press leave a queued view alone.
    virtual void Close();

    GUIView* root = nullptr;
    GUIScrollbar* verticalBar = nullptr;
    GUIScrollbar* horizontalBar = nullptr;

protected:
    ~GUIDialogAbout() override;

private:
    float minimumWidth = 0.0f;
    float minimumHeight = 0.0f;
};

// A dialog with one "Done" button and a tab panel of pages down the left side, each page in a
// scroll panel. Where the title's row, the buttons and the gaps between them would take more than
// a third of its height, the "Done" button joins the title's row and the gaps go.
class GUIDialogPreferences : public GUIDialog {
public:
    GUIDialogPreferences();

    void AddPage(const std::string& title, GUIView* page);
    GUIView* GetPage(int index) const;
    void SelectPage(const std::string& name);
    bool IsCompact() const { return compact; }

    void OnLayout() override;

    GUITabPanel* tabPanel = nullptr;

protected:
    ~GUIDialogPreferences() override = default;

private:
    void SetCompact(bool on);

    bool compact = false;
};

} // namespace v
