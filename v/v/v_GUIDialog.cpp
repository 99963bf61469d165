/*
 * Builds three modal dialogs on the current display's GUI. GUIDialog stacks a header with icon and
 * title, a content area, and a row of Cancel, Other and OK buttons; a release on any of them
 * notifies buttonEvent with the button's kind and then closes the dialog. GUIDialogAbout lays out
 * a fixed root itself, shows scroll bars when its frame is smaller than the minimum root size, and
 * closes on any pointer input. GUIDialogPreferences reuses GUIDialog with a tab panel of
 * scroll-panel pages. When the dialog is too short for its chrome, it switches to a compact mode
 * that moves the Done button into the header row.
 */
#include "v/v_GUIDialog.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUIDefaultFont.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"
#include "v/v_GUITheme.h"
#include "v/v_Graphics2D.h"

#include <algorithm>
#include <cmath>

namespace v {

namespace {

// Null when there is no current display, so Show and Close then do nothing.
GUI* CurrentGUI() {
    Display* d = Display::GetCurrent();
    return d ? d->GetGUI() : nullptr;
}

const Color kClear(0, 0, 0, 0);
// A dialog button's width.
constexpr float kDialogButtonWidth = 65.0f;

// The row's reference keeps the button alive after release, and the returned pointer is the one
// the row holds.
GUIButton* MakeButton(GUIView* row, const char* name, const char* text) {
    auto* b = new GUIButton();
    b->name = name;
    b->SetSize(kDialogButtonWidth, 25);
    b->label->SetText(text);
    b->SetFlag(GUIView::Rounded, true);
    row->AddView(b);
    b->release();
    return b;
}

// Same ownership pattern as MakeButton: the parent keeps the area after release.
GUIView* MakeArea(GUIView* parent, const char* name, GUILayout* layout, const Color& background) {
    auto* v = new GUIView();
    v->name = name;
    v->SetLayout(layout);
    v->backgroundColor = background;
    parent->AddView(v);
    v->release();
    return v;
}

template <class L>
L* Layout(const GUILayoutSizing& sizing) {
    auto* l = new L();
    l->SetSizing(sizing);
    return l;
}

} // namespace

// ---- dialog

GUIDialog::GUIDialog() {
    // A vertical column with 20 units between its children, which are added in order: header,
    // content, then buttons.
    SetWidth(400);
    SetSizing(GUILayoutSizing{0, 3, 1.0f, 1.0f});
    auto* column = Layout<GUILayoutVertical>(GUILayoutSizing{2, 0, 1.0f, 1.0f});
    column->SetSpacing(0, 20);
    SetLayout(column);
    backgroundColor = Color(0.3f, 0.3f, 0.3f, 1);
    SetFlag(Outline, true);

    header = new GUIView();
    header->SetHeight(30);
    auto* row = Layout<GUILayoutHorizontal>(GUILayoutSizing{0, 2, 1.0f, 1.0f});
    row->SetAlignment(GUILayoutAlignment{1, 2});
    row->SetPadding(0, 0, 20, 20);
    row->SetSpacing(3, 0);
    header->SetLayout(row);
    header->backgroundColor = GUITheme::GetInstance()->GetColor("label.background");
    header->SetFlag(Gloss, true);
    AddView(header);
    header->release();

    icon = new GUIStandardIcon(GUIStandardIcon::NONE);
    icon->SetSize(20, 20);
    icon->SetSizing(GUILayoutSizing{1, 1, 1.0f, 1.0f});
    icon->SetVisible(false);
    header->AddView(icon);
    icon->release();

    titleLabel = new GUILabel();
    titleLabel->name = "title";
    titleLabel->automaticWidth = true;
    titleLabel->SetText("Title");
    titleLabel->SetFontSize(GUIDefaultFontSize + 1);
    titleLabel->backgroundColor = kClear;
    header->AddView(titleLabel);
    titleLabel->release();

    contentView = new GUIView();
    contentView->name = "content";
    contentView->SetSize(100, 100);
    contentView->SetMargins(0, 0, 20, 20);
    auto* stack = new GUILayoutStack();
    stack->SetAlignment(GUILayoutAlignment{2, 2});
    contentView->SetLayout(stack);
    contentView->backgroundColor = kClear;
    AddView(contentView);
    contentView->release();

    buttonRow = new GUIView();
    buttonRow->name = "buttons";
    buttonRow->SetHeight(25);
    buttonRow->SetMargins(0, 15, 0, 0);
    auto* buttons = new GUILayoutHorizontal();
    buttons->SetSpacing(10, 0);
    buttons->SetAlignment(GUILayoutAlignment{3, 2});
    buttons->SetPadding(0, 0, 20, 20);
    buttonRow->SetLayout(buttons);
    AddView(buttonRow);
    buttonRow->release();

    // Added in this order, so they sit left to right as Cancel, Other, OK. All three share one
    // handler, which tells them apart by sender.
    cancelButton = MakeButton(buttonRow, "cancel", "Cancel");
    otherButton = MakeButton(buttonRow, "other", "Other");
    okButton = MakeButton(buttonRow, "ok", "OK");
    for (GUIButton* b : {cancelButton, otherButton, okButton})
        b->event.AddHandler(EventHandler<GUIDialog, bool>(this, &GUIDialog::OnButtonEvent));
}

GUIDialog::~GUIDialog() {
    // Removes the same handler from each button, so a button that outlives the dialog does not
    // call back into it.
    for (GUIButton* b : {cancelButton, otherButton, okButton})
        b->event.RemoveHandler(EventHandler<GUIDialog, bool>(this, &GUIDialog::OnButtonEvent));
}

void GUIDialog::Show() {
    // Presented so that a pointer outside does not close it but Escape does.
    if (GUI* gui = CurrentGUI()) gui->PresentModal(this, false, true);
}

bool GUIDialog::IsCurrentModalView() const {
    GUI* gui = CurrentGUI();
    return gui && gui->GetModalView() == this;
}

void GUIDialog::Close() {
    // Only dismisses when this dialog is the one shown, so closing a queued or unshown dialog does
    // nothing.
    if (IsCurrentModalView()) CurrentGUI()->DismissModal(nullptr);
}

void GUIDialog::SetContentView(GUIView* view) {
    contentView->RemoveAllViews();
    contentView->AddView(view);
}

void GUIDialog::SetTitle(const std::string& text) { titleLabel->SetText(text); }

void GUIDialog::SetIcon(int kind) {
    icon->kind = kind;
    icon->SetVisible(kind != GUIStandardIcon::NONE);
}

bool GUIDialog::OnButtonEvent(void* sender, bool* pressed) {
    return OnButton(static_cast<GUIView*>(sender), *pressed);
}

bool GUIDialog::OnButton(GUIView* sender, const bool pressed) {
    // The press (true) is ignored; only the release inside chooses. Any sender other than OK or
    // Other counts as Cancel.
    if (pressed) return true;
    GUIDialogButton::Type value = GUIDialogButton::Cancel;
    if (sender == okButton)
        value = GUIDialogButton::OK;
    else if (sender == otherButton)
        value = GUIDialogButton::Other;
    // Alive until the end, even when a handler drops the owner's reference.
    duplicate();
    buttonEvent.Notify(this, value);
    // Handlers are notified while the dialog is still the modal view, and the close follows.
    Close();
    release();
    return true;
}

void GUIDialog::DrawContent(Graphics2D& g) {
    if (shadow) g.DrawRectShadow(frame, 3.0f);
}

// ---- about

GUIDialogAbout::GUIDialogAbout() {
    SetSize(644, 387);
    // OnLayout places the root and the bars.
    SetLayout(new GUILayout());
    backgroundColor = Color(0, 0, 0, 1);
    SetFlag(Outline, true);
    SetFlag(PointerTarget, true);
    const Color plain = GUITheme::GetInstance()->GetColor("default.background");

    root = MakeArea(this, "root", Layout<GUILayoutVertical>(GUILayoutSizing{2, 1, 1.0f, 1.0f}), plain);
    root->SetSize(644, 387);
    // The bars are children of the dialog, not of the root, so they stay fixed while the root
    // scrolls under them.
    for (GUIScrollbar** bar : {&verticalBar, &horizontalBar}) {
        *bar = new GUIScrollbar();
        (*bar)->SetVisible(false);
        (*bar)->changeEvent.AddHandler(EventHandler<GUIDialogAbout, VoidEventArg>(this, &GUIDialogAbout::OnBarChanged));
        AddView(*bar);
        (*bar)->release();
    }
    GUIView* header = MakeArea(root, "header", Layout<GUILayoutStack>(GUILayoutSizing{2, 2, 1.0f, 1.0f}),
                               Color(0.17f, 0.17f, 0.17f, 1));
    header->SetHeight(135);
    GUIView* headerContent =
        MakeArea(header, "headerContent", Layout<GUILayoutHorizontal>(GUILayoutSizing{2, 2, 1.0f, 1.0f}), plain);
    headerContent->SetMargins(12, 12, 30, 30);
    MakeArea(headerContent, "headerContentLeft", Layout<GUILayoutVertical>(GUILayoutSizing{2, 0, 1.0f, 1.0f}), plain);
    auto* rightLayout = Layout<GUILayoutVertical>(GUILayoutSizing{2, 0, 1.0f, 1.0f});
    rightLayout->SetAlignment(GUILayoutAlignment{3, 1});
    MakeArea(headerContent, "headerContentRight", rightLayout, plain);
    GUIView* separator = MakeArea(root, "", new GUILayout(), kClear);
    separator->SetHeight(1);
    GUIView* content = MakeArea(root, "content", Layout<GUILayoutStack>(GUILayoutSizing{2, 2, 1.0f, 1.0f}), kClear);
    content->SetSizing(GUILayoutSizing{2, 2, 1.0f, 1.0f});
}

GUIDialogAbout::~GUIDialogAbout() {
    for (GUIScrollbar* bar : {verticalBar, horizontalBar})
        bar->changeEvent.RemoveHandler(EventHandler<GUIDialogAbout, VoidEventArg>(this, &GUIDialogAbout::OnBarChanged));
}

void GUIDialogAbout::SetMinimumRootSize(float width, float height) {
    // An unchanged size skips the relayout.
    if (width == minimumWidth && height == minimumHeight) return;
    minimumWidth = width;
    minimumHeight = height;
    MarkOwnLayout();
}

void GUIDialogAbout::OnLayout() {
    // A bar one way takes room the other way.
    const float thickness = std::round(13.0f * scale);
    const float w = frame.width;
    const float h = frame.height;
    bool vertical = minimumHeight > h;
    const bool horizontal = minimumWidth > (vertical ? w - thickness : w);
    vertical = minimumHeight > (horizontal ? h - thickness : h);
    const float shownWidth = vertical ? w - thickness : w;
    const float shownHeight = horizontal ? h - thickness : h;
    const float width = std::max(shownWidth, minimumWidth);
    const float height = std::max(shownHeight, minimumHeight);
    verticalBar->SetVisible(vertical);
    horizontalBar->SetVisible(horizontal);
    // A hidden bar's position goes back to 0, so the root returns to that edge.
    if (!vertical) verticalBar->position = 0.0f;
    if (!horizontal) horizontalBar->position = 0.0f;
    verticalBar->SetFrame(Rectangle<float>(shownWidth, 0, thickness, shownHeight));
    horizontalBar->SetFrame(Rectangle<float>(0, shownHeight, shownWidth, thickness));
    verticalBar->SetThumbSize(shownHeight / height);
    horizontalBar->SetThumbSize(shownWidth / width);
    // Each position from 0 to 1 moves the root by the overflow. For example, 587 − 644 = −57, so
    // position 0.5 puts the root at x = −28 after rounding.
    root->SetFrame(Rectangle<float>(std::round((shownWidth - width) * horizontalBar->position),
                                    std::round((shownHeight - height) * verticalBar->position), width, height));
    SetFlag(ClipChildren, vertical || horizontal);
    SetFlag(ScrollTarget, vertical || horizontal);
}

void GUIDialogAbout::OnScroll(float, float, float deltaX, float deltaY) {
    // The vertical bar is used when visible. The horizontal bar takes deltaX, or deltaY when
    // deltaX is 0, so a plain wheel scrolls sideways. The step is scaled by the thumb size and the
    // position is clamped to 0..1.
    GUIScrollbar* bar = verticalBar->HasFlag(Visible) ? verticalBar : horizontalBar;
    if (!bar->HasFlag(Visible)) return;
    const float delta = bar == verticalBar || deltaX == 0.0f ? deltaY : deltaX;
    bar->SetPosition(std::min(1.0f, std::max(0.0f, bar->position - delta * bar->thumbSize)));
    MarkOwnLayout();
}

bool GUIDialogAbout::OnBarChanged(void*, VoidEventArg*) {
    MarkOwnLayout();
    return false;
}

void GUIDialogAbout::OnAddedToParent() {
    // Each time the dialog is added to a parent, it scrolls back to the top left.
    verticalBar->SetPosition(0.0f);
    horizontalBar->SetPosition(0.0f);
    MarkOwnLayout();
}

void GUIDialogAbout::Show() {
    // Unlike GUIDialog, a pointer outside also closes it.
    if (GUI* gui = CurrentGUI()) gui->PresentModal(this, true, true);
}

void GUIDialogAbout::Close() {
    GUI* gui = CurrentGUI();
    if (gui && gui->GetModalView() == this) gui->DismissModal(nullptr);
}

// Any pointer input handed to the dialog closes it.
void GUIDialogAbout::HandlePointers(const std::vector<Pointer>&) { Close(); }

void GUIDialogAbout::DrawContent(Graphics2D& g) { g.DrawRectShadow(frame, 3.0f); }

// ---- preferences

namespace {

// Heights in units: the title's row, the gap above the buttons, the buttons with the space under
// them and the line over the pages. Where they would take more than a third of the dialog, the
// button joins the title.
constexpr float kPreferencesHeader = 30.0f;
// 30 + 20 + 25 + 15 + 1 = 91 units.
constexpr float kPreferencesChrome = kPreferencesHeader + 20.0f + 25.0f + 15.0f + 1.0f;
constexpr float kChromeShare = 1.0f / 3.0f;
// A wheel notch moves a page by at least a row and its gap.
constexpr float kPageWheelLine = 33.0f;
// The width of a page's scroll bars at scale 1.
constexpr float kPageBarWidth = 13.0f;
// The room at each side of a dialog button's text where the button is narrower than its own.
constexpr float kDialogButtonPadding = 10.0f;

// The title's row beside the button: the title gets smaller to show whole in what the button
// leaves it.
class TitleRowLayout : public GUILayoutHorizontal {
public:
    explicit TitleRowLayout(GUILabel* title) : title(title) {}

    // After the row gives the title its width, the font size starts at the default plus one, times
    // the scale. If the text is too wide, the size is first cut in proportion and then lowered a
    // step at a time until the text fits. For example, size 13 with room 80 and need 104 gives 10.
    // Without graphics, the default size is kept.
    void Layout(GUIView* view) override {
        GUILayoutHorizontal::Layout(view);
        Graphics2D* g = GUI::GraphicsOfCurrentDisplay();
        int size = static_cast<int>(static_cast<float>(GUIDefaultFontSize + 1) * view->GetScale());
        if (g) {
            const float room = title->GetFrame().width - title->insetLeft - title->insetRight;
            const float need = g->MeasureText(size, title->GetText(), title->GetFont());
            if (need > room && need > 0.0f && room > 0.0f) {
                size = std::max(1, static_cast<int>(static_cast<float>(size) * room / need));
                while (size > 1 && g->MeasureText(size, title->GetText(), title->GetFont()) > room) --size;
            }
        }
        if (title->GetFontSize() != size) title->SetFontSize(size);
    }

private:
    GUILabel* title;
};

} // namespace

GUIDialogPreferences::GUIDialogPreferences() {
    SetSize(550, 500);
    SetSizing(GUILayoutSizing{0, 0, 1.0f, 1.0f});
    SetTitle("Preferences");
    auto* stack = Layout<GUILayoutStack>(GUILayoutSizing{0, 2, 1.0f, 1.0f});
    stack->SetAlignment(GUILayoutAlignment{2, 2});
    header->SetLayout(stack);
    cancelButton->SetVisible(false);
    otherButton->SetVisible(false);
    okButton->label->SetText("Done");
    contentView->SetSizing(GUILayoutSizing{2, 2, 1.0f, 1.0f});
    contentView->SetMargins(-GetLayout()->spacingY, 0, 0, 0);

    auto* container = new GUIView();
    container->SetSizing(GUILayoutSizing{2, 2, 1.0f, 1.0f});
    container->SetLayout(new GUILayoutVertical());
    auto* hairline = new GUIView();
    hairline->SetSizing(GUILayoutSizing{2, 1, 1.0f, 1.0f});
    hairline->SetHeight(scale);
    hairline->backgroundColor = Color(0.17f, 0.17f, 0.17f, 1);
    container->AddView(hairline);
    hairline->release();
    tabPanel = new GUITabPanel();
    tabPanel->name = "tabPanel";
    tabPanel->SetSizing(GUILayoutSizing{2, 2, 1.0f, 1.0f});
    tabPanel->SetTabPosition(3);
    tabPanel->sideBarShare = 1.0f / 3.0f;
    tabPanel->GetTabBar()->backgroundColor = Color(0.17f, 0.17f, 0.17f, 1);
    container->AddView(tabPanel);
    tabPanel->release();
    SetContentView(container);
    container->release();
}

void GUIDialogPreferences::OnLayout() {
    // Compact when 91 × scale exceeds a third of the height. For example, at scale 2 with height
    // 500, 182 > 166.7, so the dialog is compact; at scale 1 it only becomes compact below a
    // height of 273.
    const bool low = kPreferencesChrome * scale > frame.height * kChromeShare;
    if (low != compact) SetCompact(low);
    Graphics2D* g = GUI::GraphicsOfCurrentDisplay();
    // Beside the title the button is as wide as its text needs, up to its own width.
    float button = kDialogButtonWidth * scale;
    if (compact && g) {
        GUILabel* label = okButton->label;
        // In compact mode the button is narrowed to its text plus padding on both sides, never
        // widened past its own width.
        const float need = std::ceil(g->MeasureText(label->GetFontSize(), label->GetText(), label->GetFont()) +
                                     2.0f * kDialogButtonPadding * scale);
        button = std::min(button, need);
    }
    if (okButton->GetFrame().width != button) okButton->SetWidth(button);
    // The pages' bars grow with the scale only up to twice their width: wider, they only take
    // room from the pages.
    const float bar = std::round(kPageBarWidth * std::min(scale, 2.0f));
    // Stops at the first index with no page.
    for (unsigned long i = 0; GUIView* page = tabPanel->GetPage(i); ++i)
        if (auto* scroll = dynamic_cast<GUIScrollPanel*>(page); scroll && scroll->corner->GetFrame().width != bar) {
            scroll->SetScrollbarSize(bar);
            scroll->UpdateScrollbars();
        }
    // The title's own size; beside the button its row fits it.
    if (!compact) {
        const int size = static_cast<int>(static_cast<float>(GUIDefaultFontSize + 1) * scale);
        if (titleLabel->GetFontSize() != size) titleLabel->SetFontSize(size);
    }
}

void GUIDialogPreferences::SetCompact(bool on) {
    compact = on;
    const float s = scale;
    // The extra reference keeps the button alive between RemoveView and the AddView in either
    // branch.
    okButton->duplicate();
    okButton->GetParent()->RemoveView(okButton);
    if (on) {
        // In units: the view scales a new layout.
        auto* row = new TitleRowLayout(titleLabel);
        row->SetSizing(GUILayoutSizing{0, 2, 1.0f, 1.0f});
        row->SetAlignment(GUILayoutAlignment{1, 2});
        row->SetPadding(0, 0, 10, 0);
        row->SetSpacing(10, 0);
        header->SetLayout(row);
        // In compact mode the header is as tall as the button, the column spacing drops to 0 and
        // the button row is hidden.
        header->SetHeight(okButton->GetFrame().height);
        titleLabel->automaticWidth = false;
        titleLabel->SetSizing(GUILayoutSizing{2, 0, 1.0f, 1.0f});
        header->AddView(okButton);
        GetLayout()->SetSpacing(0, 0);
    } else {
        auto* stack = Layout<GUILayoutStack>(GUILayoutSizing{0, 2, 1.0f, 1.0f});
        stack->SetAlignment(GUILayoutAlignment{2, 2});
        header->SetLayout(stack);
        header->SetHeight(kPreferencesHeader * s);
        titleLabel->automaticWidth = true;
        titleLabel->widthUpdatePending = true;
        titleLabel->SetSizing(GUILayoutSizing{0, 0, 1.0f, 1.0f});
        buttonRow->AddView(okButton);
        GetLayout()->SetSpacing(0, 20.0f * s);
    }
    okButton->release();
    buttonRow->SetVisible(!on);
    // The negative margin cancels the column's spacing above the content, using the spacing just
    // set.
    contentView->SetMargins(-GetLayout()->spacingY, 0, 0, 0);
    InvalidateLayout();
}

void GUIDialogPreferences::AddPage(const std::string& title, GUIView* page) {
    // Each page is wrapped in a scroll panel, and GetPage unwraps it again.
    auto* scroll = new GUIScrollPanel();
    scroll->name = "scrollView";
    scroll->wheelLine = kPageWheelLine;
    scroll->SetContentView(page);
    tabPanel->AddTab(title, scroll);
    scroll->release();
}

GUIView* GUIDialogPreferences::GetPage(int index) const {
    // A negative index gives null, and so does a page that is not a scroll panel.
    if (index < 0) return nullptr;
    auto* scroll = dynamic_cast<GUIScrollPanel*>(tabPanel->GetPage(static_cast<unsigned long>(index)));
    return scroll ? scroll->GetContentView() : nullptr;
}

void GUIDialogPreferences::SelectPage(const std::string& pageName) {
    // An empty name does nothing. The first page whose name matches is selected, and no match
    // leaves the selection as it is.
    if (pageName.empty()) return;
    for (int i = 0; GUIView* page = GetPage(i); ++i) {
        if (page->name == pageName) {
            tabPanel->SetSelectedIndex(i);
            return;
        }
    }
}

} // namespace v
