/*
 * Builds the About dialog's view tree and keeps its header and tab bar fitted to the dialog's
 * width. The constructor uploads the two embedded images as textures, finds the header and content
 * views already in the root, and fills them with labels, a link, two buttons and four text pages,
 * keeping non-owning pointers to the views that layout later adjusts. On each layout pass,
 * OnLayout calls FitHeader before the base layout: it picks a side-by-side or stacked header,
 * shrinks the title and fixes widths when stacked, sets the minimum root size, then calls FitTabs.
 * Both header buttons share OnButton, which the destructor unhooks again.
 */
#include "MQAboutView.h"

#include "Moniquor.h"

#include "v/v_Codec.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUILayout.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"
#include "v/v_GUITextArea.h"
#include "v/v_GUITextAreaHTML.h"
#include "v/v_GUITheme.h"
#include "v/v_Graphics2D.h"
#include "v/v_Log.h"
#include "v/v_Notification.h"
#include "v/v_Platform.h"
#include "v/v_Resource.h"
#include "v/v_Texture.h"
#include "v/v_TextureResource.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/URI.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <vector>

#ifndef MQ_WEBSITE_URL
#define MQ_WEBSITE_URL ""
#endif

// Embedded at build time: the header art and title icon (PNG) and the three documents (HTML,
// zlib-compressed).
extern const unsigned char mq_about_header_png[];
// Each embedded array comes with its byte count, which the decoders need because the arrays have
// no terminator.
extern const std::size_t mq_about_header_png_size;
extern const unsigned char mq_about_icon_png[];
extern const std::size_t mq_about_icon_png_size;
extern const unsigned char mq_about_license_z[];
extern const std::size_t mq_about_license_z_size;
extern const unsigned char mq_about_privacy_z[];
extern const std::size_t mq_about_privacy_z_size;
extern const unsigned char mq_about_acknowledgements_z[];
extern const std::size_t mq_about_acknowledgements_z_size;

namespace {

const v::Color kClear(0, 0, 0, 0);
const v::Color kWhite(1, 1, 1, 1);
const v::Color kHalfWhite(1, 1, 1, 0.5f);

#define MQ_DIM "\x1b" "cffffff77\x1b"
#define MQ_PLAIN "\x1b" "c\x1b"
#define MQ_BULLET " " MQ_DIM "\xE2\x88\x99" MQ_PLAIN " "

const char* const kCredits =
    "Design and development by the Moniquor developers\n"
    "Support and testing by the Moniquor testers\n"
    "Logo design by the Moniquor developers\n"
    "\n"
    MQ_DIM "\xE2\x88\x99 Thank you \xE2\x88\x99" MQ_PLAIN "\n"
    "JUCE" MQ_BULLET "POCO" MQ_BULLET "GLFW" MQ_BULLET "FreeType" MQ_BULLET "glslang" MQ_BULLET "SPIRV-Cross"
    MQ_BULLET "stb" MQ_BULLET "UTF8-CPP" MQ_BULLET "oscpack" MQ_BULLET "zlib" MQ_BULLET "Expat" MQ_BULLET "PCRE"
    MQ_BULLET "ALSA" MQ_BULLET "JACK" MQ_BULLET "curl" MQ_BULLET "Avahi" MQ_BULLET "DejaVu Fonts" MQ_BULLET "IcoMoon";

// Decodes an embedded PNG into a texture resource under the id and gives a handle on it.
v::Texture2D* UploadPNG(const std::string& id, const unsigned char* png, std::size_t size, bool forceRGBA) {
    // The width, height and channel count start at zero so they stay defined if decoding fails.
    int width = 0, height = 0, channels = 0;
    // With forceRGBA the decoder converts to four channels, but it still reports the file's own
    // channel count, which the next lines replace with 4.
    stbi_uc* pixels = stbi_load_from_memory(png, static_cast<int>(size), &width, &height, &channels, forceRGBA ? 4 : 0);
    // If decoding fails, no resource is created and the caller's texture handle ends up null.
    if (!pixels) return nullptr;
    if (forceRGBA) channels = 4;
    v::Resources& resources = v::Resources::GetInstance();
    // The resource is declared RGBA8 in every case, and the real channel count is passed alongside
    // it.
    resources.CreateTextureResource(id, v::PixelFormat::RGBA8, width, height, channels, true, 0);
    v::Texture2D* texture = resources.GetTexture2D(id);
    if (v::TextureResource* resource = resources.GetTextureResource(id)) {
        v::TextureData data;
        // The byte count is worked out in 64 bits so that large images do not overflow int. For
        // example, 400 × 135 × 4 gives 216000 bytes.
        data.size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(channels);
        data.pixels = pixels;
        resource->SetData(data, false);
    }
    // stbi_image_free is the release that matches stbi_load_from_memory. The decoded buffer is
    // gone after this line, whatever SetData kept.
    stbi_image_free(pixels);
    return texture;
}

// Unpacks one of the compressed documents.
std::string Inflated(const unsigned char* data, std::size_t size) {
    try {
        return v::InflateBuffer(data, size);
    } catch (const std::exception& e) {
        // A document that fails to inflate is logged and becomes an empty page, so the dialog is
        // still built.
        V_LOG_ERROR(v::GetLogger("mq"), std::string("MQAboutView: ") + e.what());
        return std::string();
    }
}

// Creates a label with a clear background and adds it under the parent.
v::GUILabel* AddLabel(v::GUIView* parent, float height, int fontSize, const v::Color& color, const std::string& text) {
    auto* label = new v::GUILabel();
    label->SetHeight(height);
    label->SetFontSize(fontSize);
    label->backgroundColor = kClear;
    label->foregroundColor = color;
    label->SetText(text);
    parent->AddView(label);
    // The returned pointer does not own the label. It stays usable while the view tree holds the
    // label, as the header's members rely on.
    label->release();
    return label;
}

// Gives back a new layout with its sizing and alignment set. The caller passes it straight on to
// SetLayout.
template <class L>
L* NewLayout(const v::GUILayoutSizing& sizing, const v::GUILayoutAlignment& alignment) {
    auto* layout = new L();
    layout->SetSizing(sizing);
    layout->SetAlignment(alignment);
    return layout;
}

// Makes the area read-only, fills it and adds it as a tab. Tabs appear in the order of these
// calls, so the first call becomes index 0.
void AddTextPage(v::GUITabPanel* panel, const std::string& title, v::GUITextArea* area, const std::string& text) {
    area->editable = false;
    area->backgroundColor = kClear;
    area->SetText(text);
    panel->AddTab(title, area);
    area->release();
}

// Only the Acknowledgements page passes true for preformatted. The License and Privacy pages pass
// false.
v::GUITextAreaHTML* NewHTMLArea(bool preformatted) {
    auto* area = new v::GUITextAreaHTML();
    area->preformatted = preformatted;
    area->SetFontSize(11);
    area->SetTextInsets(0, 5, 10, 10);
    return area;
}

} // namespace

// When hasDeviceID is false, deviceID is ignored even if it is not empty. When it is true and the
// ID is empty, the result ends with a bare newline: ("S", true, "") gives "S\n".
std::string MQSystemInfoText(const std::string& systemInfo, bool hasDeviceID, const std::string& deviceID) {
    return hasDeviceID ? systemInfo + "\n" + deviceID : systemInfo;
}

// %?d accepts any integer type. For example, ("D", 64, "Release") gives "D  64-bit  Release", with
// two blanks between the parts.
std::string MQBuildInfoText(const std::string& buildDate, int bits, const std::string& buildType) {
    return Poco::format("%s  %?d-bit  %s", buildDate, bits, buildType);
}

// A malformed URL makes Poco::URI throw. The exception is swallowed, the host stays empty, and the
// result is "".
std::string MQSpacedDomain(const std::string& url) {
    std::string host;
    try {
        host = Poco::URI(url).getHost();
    } catch (const Poco::Exception&) {
    }
    std::string spaced;
    // Puts a blank before every character after the first. For example, host "ab.org" becomes "a b
    // . o r g".
    for (char c : host) {
        if (!spaced.empty()) spaced += ' ';
        spaced += c;
    }
    return spaced;
}

// The textures are uploaded first so that the image views below can point at them. The unique_ptr
// members keep those handles alive as long as the dialog.
MQAboutView::MQAboutView() {
    headerTexture.reset(UploadPNG("about_header", mq_about_header_png, mq_about_header_png_size, true));
    iconTexture.reset(UploadPNG("about_icon", mq_about_icon_png, mq_about_icon_png_size, false));

    // Each view is looked up only if its parent was found, so a missing level gives nulls instead
    // of a crash.
    v::GUIView* root = this->root;
    v::GUIView* header = root ? root->FindView("header") : nullptr;
    v::GUIView* headerContent = header ? header->FindView("headerContent") : nullptr;
    v::GUIView* left = headerContent ? headerContent->FindView("headerContentLeft") : nullptr;
    v::GUIView* right = headerContent ? headerContent->FindView("headerContentRight") : nullptr;
    v::GUIView* content = root ? root->FindView("content") : nullptr;
    // If any required view is missing, construction stops here. The remaining members stay null,
    // and FitHeader, the destructor and OnButton check for that. When left or right is found,
    // headerContent is found too.
    if (!header || !left || !right || !content) return;
    this->header = header;
    this->headerContent = headerContent;
    headerLeft = left;
    headerRight = right;

    header->backgroundColor = v::Color(0.15f, 0.15f, 0.15f, 1);
    auto* image = new v::GUIImage();
    image->name = "image";
    image->SetTexture(headerTexture.get());
    image->scaleMode = 2;
    image->SetFlag(ClipChildren, true);
    // AddViewFirst places the image ahead of the header's existing children in their order.
    header->AddViewFirst(image);
    image->release();

    const int iconFont = g_moniquor ? g_moniquor->GetIconFontId() : -1;

    // Left column: title row, version, rights notice, web link.
    auto* titleRow = new v::GUIView();
    titleRow->SetHeight(33);
    auto* titleLayout = NewLayout<v::GUILayoutHorizontal>(v::GUILayoutSizing{2, 0, 1, 1}, v::GUILayoutAlignment{1, 2});
    titleLayout->SetSpacing(5, 0);
    titleRow->SetLayout(titleLayout);
    this->titleRow = titleRow;
    // titleRow is kept in a member because FitHeader measures its first child.
    left->AddView(titleRow);
    titleRow->release();
    auto* icon = new v::GUIImage();
    icon->SetTexture(iconTexture.get());
    icon->SetSizing(v::GUILayoutSizing{1, 1, 1, 1});
    icon->SetMargins(1, 0, 0, 0);
    icon->SetSize(20, 20);
    // The icon must be titleRow's first child. FitHeader takes front() as the icon when it works
    // out how much room the title has.
    titleRow->AddView(icon);
    icon->release();
    title = AddLabel(titleRow, 33, 27, kWhite, g_moniquor ? g_moniquor->GetAppName() : std::string());
    title->name = "title";
    // With all insets at zero, the title's width is just its measured text, which is what
    // FitHeader measures.
    title->insetTop = title->insetBottom = title->insetLeft = title->insetRight = 0;

    version = AddLabel(left, 20, 14, kWhite, g_moniquor ? g_moniquor->GetAppVersionString() : std::string());
    version->name = "version";
    // The version is never cut: the header makes room for it.
    version->elide = false;
    rights = AddLabel(left, 15, 11, kHalfWhite, "\xC2\xA9 2026 The Moniquor developers.");
    rights->name = "rights";
    rights->SetMargins(5, 0, 0, 0);
    licence = AddLabel(left, 15, 11, kHalfWhite, "GNU GPL v3 or later.");
    licence->name = "licence";

    link = new v::GUIHyperlink();
    link->name = "link";
    link->automaticWidth = true;
    link->SetSizing(v::GUILayoutSizing{1, 0, 1, 1});
    link->SetHeight(23);
    link->SetFontSize(13);
    link->backgroundColor = kClear;
    // MQ_WEBSITE_URL defaults to an empty string, so unless the build defines it, the link is
    // hidden.
    link->url = MQ_WEBSITE_URL;
    link->SetText(MQSpacedDomain(link->url));
    // A hidden link counts as zero width in TextNeed, so it never widens the header.
    if (link->url.empty()) {
        // Nothing to show or open without an address.
        link->SetVisible(false);
        V_LOG_DEBUG(v::GetLogger("mq"), "No address is set for the web site.");
    }
    left->AddView(link);
    link->release();

    // Right column: the support button top right, the build line bottom right.
    right->SetLayout(NewLayout<v::GUILayoutStack>(v::GUILayoutSizing{2, 2, 1, 1}, v::GUILayoutAlignment{0, 0}));
    auto* topRight = new v::GUIView();
    topRight->SetLayout(NewLayout<v::GUILayoutVertical>(v::GUILayoutSizing{2, 1, 1, 1}, v::GUILayoutAlignment{3, 1}));
    right->AddView(topRight);
    topRight->release();
    supportButton = new v::GUIButton();
    supportButton->SetSizing(v::GUILayoutSizing{1, 1, 1, 1});
    supportButton->SetSize(80, 20);
    supportButton->SetBackgroundColorOn(kClear);
    supportButton->UpdateColors();
    supportButton->SetBackgroundColorOff(v::Color(0.25f, 0.25f, 0.25f, 0.5f));
    supportButton->UpdateColors();
    supportButton->SetForegroundColorOn(kHalfWhite);
    supportButton->UpdateColors();
    supportButton->label->SetFontSize(11);
    supportButton->label->SetText("\xE2\x99\xA5 Support Us");
    // Both buttons register the same handler, and OnButton tells them apart by sender.
    supportButton->event.AddHandler(v::EventHandler<MQAboutView, bool>(this, &MQAboutView::OnButton));
    topRight->AddView(supportButton);
    supportButton->release();

    auto* bottomRight = new v::GUIView();
    bottomRight->SetLayout(NewLayout<v::GUILayoutVertical>(v::GUILayoutSizing{2, 1, 1, 1}, v::GUILayoutAlignment{3, 3}));
    right->AddView(bottomRight);
    bottomRight->release();
    auto* buildRow = new v::GUIView();
    buildRow->SetSizing(v::GUILayoutSizing{2, 3, 1, 1});
    buildRow->SetLayout(NewLayout<v::GUILayoutHorizontal>(v::GUILayoutSizing{2, 1, 1, 1}, v::GUILayoutAlignment{3, 2}));
    bottomRight->AddView(buildRow);
    buildRow->release();
    this->buildRow = buildRow;
    // The build line is built from the build stamp, the word size and the build type.
    build = AddLabel(buildRow, 17, 11, kHalfWhite, MQBuildInfoText(v::GetBuildDate(), v::GetArchitectureBits(), v::GetBuildType()));
    build->name = "buildInfo";
    build->horizontalAlignment = 3;
    build->verticalAlignment = 2;
    // As wide as its text: a long build type reaches left past the column instead of cutting
    // off the date.
    build->SetSizing(v::GUILayoutSizing{1, 1, 1, 1});
    build->automaticWidth = true;
    // The small button to the right of the build line copies the system information.
    systemInfoButton = new v::GUIButton();
    systemInfoButton->SetSizing(v::GUILayoutSizing{1, 1, 1, 1});
    systemInfoButton->SetSize(17, 17);
    systemInfoButton->SetFlag(Gloss, false);
    systemInfoButton->SetFlag(Rounded, true);
    systemInfoButton->SetBackgroundColorOff(kClear);
    systemInfoButton->SetForegroundColorOff(kHalfWhite);
    systemInfoButton->UpdateColors();
    systemInfoButton->label->SetFontSize(11);
    if (iconFont != -1) systemInfoButton->label->SetFont(iconFont);
    // This is a glyph of the icon font. Without that font, it shows in the label's default font.
    systemInfoButton->label->SetText("\xEE\xA4\xAC");
    systemInfoButton->event.AddHandler(v::EventHandler<MQAboutView, bool>(this, &MQAboutView::OnButton));
    buildRow->AddView(systemInfoButton);
    systemInfoButton->release();

    // The pages.
    pagePanel = new v::GUITabPanel();
    // The tab content takes the theme's text-area background, since each page's own background is
    // cleared in AddTextPage.
    pagePanel->GetContentView()->backgroundColor = v::GUITheme::GetInstance()->GetColor("textArea.background");
    content->AddView(pagePanel);
    pagePanel->release();
    // This starts the tab row with the equal-share sizing that FitTabs uses when every title fits.
    if (v::GUIView* row = pagePanel->GetTabBar()->row) {
        row->SetSizing(v::GUILayoutSizing{2, 2, 1, 1});
        if (v::GUILayout* layout = row->GetLayout()) layout->SetSizing(v::GUILayoutSizing{2, 2, 1, 1});
    }
    auto* credits = new v::GUITextArea();
    credits->SetFontSize(12);
    credits->SetTextInsets(10, 10, 10, 10);
    AddTextPage(pagePanel, "Credits", credits, kCredits);
    AddTextPage(pagePanel, "License Agreement", NewHTMLArea(false), Inflated(mq_about_license_z, mq_about_license_z_size));
    AddTextPage(pagePanel, "Privacy Policy", NewHTMLArea(false), Inflated(mq_about_privacy_z, mq_about_privacy_z_size));
    AddTextPage(pagePanel, "Acknowledgements", NewHTMLArea(true),
                Inflated(mq_about_acknowledgements_z, mq_about_acknowledgements_z_size));
    // Selecting index 0 opens the dialog on the Credits page.
    pagePanel->SetSelectedIndex(0);
}

namespace {

// Returns the width a label needs, rounded up: for example, insets of 2 and 2 around text
// measuring 100.3 give 105. A null, hidden or empty label needs 0, so it drops out of every max()
// below.
float TextNeed(v::Graphics2D& g, const v::GUILabel* label) {
    if (!label || !label->HasFlag(v::GUIView::Visible) || label->GetText().empty()) return 0.0f;
    return std::ceil(label->insetLeft + g.MeasureText(label->GetFontSize(), label->GetText(), label->GetFont()) +
                     label->insetRight);
}

// Heights of the shown children with their margins, one under the other.
float ColumnHeight(const v::GUIView* column) {
    // This uses each child's frame from the last layout pass, so it lags one pass behind any size
    // change.
    float height = 0.0f;
    for (const v::GUIView* child : column->GetChildren())
        if (child->HasFlag(v::GUIView::Visible))
            height += child->GetFrame().height + child->GetMargins().top + child->GetMargins().bottom;
    return height;
}

// Room under the text pages' tab bar for three lines and the text insets, in units.
constexpr float kLeastTextHeight = 80.0f;

} // namespace

// FitHeader runs first so the header height, minimum root size and tab widths it sets are used in
// this same layout pass.
void MQAboutView::OnLayout() {
    FitHeader();
    GUIDialogAbout::OnLayout();
}

// Chooses between a wide (side-by-side) header and a stacked one, then sizes everything for that
// choice.
void MQAboutView::FitHeader() {
    v::Graphics2D* g = v::GUI::GraphicsOfCurrentDisplay();
    // Returns without doing anything if there is no graphics context or if construction stopped
    // early.
    if (!g || !header || !title || !pagePanel) return;
    const float s = scale;
    const float width = frame.width;
    // The left column's widest line: the title after its icon, the version, the notices, the link.
    // The title's need at its full size, however small it shows now.
    const int titleSize = static_cast<int>(27.0f * s);
    const float titleLead = titleRow->GetChildren().front()->GetFrame().width + 5.0f * s;
    // Measuring at full size, and not at the current shrunk size, keeps the wide/narrow test from
    // depending on the previous pass.
    const float titleFull = std::ceil(g->MeasureText(titleSize, title->GetText(), title->GetFont()));
    const float titleNeed = titleLead + titleFull;
    const float bottomLeftNeed = std::max(TextNeed(*g, licence), TextNeed(*g, link));
    const float leftNeed = std::max({titleNeed, TextNeed(*g, version), TextNeed(*g, rights), bottomLeftNeed});
    const float infoWidth = systemInfoButton->GetFrame().width;
    const float buildNeed = TextNeed(*g, build);
    // Side by side, the build line may reach left into the left column's half, past the notices.
    const float inner = width - 60.0f * s;
    // The header is wide only if both columns fit in half of inner and the build line plus its
    // button and a 10s gap fit beside the licence/link line. For example, with width 600 and s =
    // 1, inner is 540, each half is 270, and a bottom-left need of 120 leaves 420 for the build
    // line.
    const bool wide = leftNeed <= inner / 2.0f && supportButton->GetFrame().width <= inner / 2.0f &&
                      buildNeed + infoWidth + 10.0f * s <= inner - bottomLeftNeed;
    // The layout is replaced only when the mode changes. Because wideHeader starts true, the first
    // wide pass keeps the tree's own layout.
    if (wide != wideHeader) {
        wideHeader = wide;
        if (wide) {
            auto* row = new v::GUILayoutHorizontal();
            row->SetSizing(v::GUILayoutSizing{2, 2, 1, 1});
            headerContent->SetLayout(row);
        } else {
            auto* column = new v::GUILayoutVertical();
            column->SetSizing(v::GUILayoutSizing{2, 1, 1, 1});
            headerContent->SetLayout(column);
        }
    }
    float leastWidth = 0.0f;
    float headerHeight = 135.0f * s;
    // This is the width subtracted when the content is taller than the frame, rounded to a whole
    // unit. For example, at s = 1.5 it is round(19.5) = 20.
    const float bar = std::round(13.0f * s);
    if (wide) {
        headerContent->SetMargins(12.0f * s, 12.0f * s, 30.0f * s, 30.0f * s);
        if (title->GetFontSize() != titleSize) title->SetFontSize(titleSize);
        // These two lines go back to automatic width if the stacked mode had fixed their widths.
        // widthUpdatePending makes them measure again.
        for (v::GUILabel* label : {build, static_cast<v::GUILabel*>(link)}) {
            if (label->automaticWidth) continue;
            label->automaticWidth = true;
            label->widthUpdatePending = true;
        }
    } else {
        // One column: the left column's lines, then the support button and the build line. The
        // version always shows whole; the title gets smaller to fit; other lines end with "…".
        headerContent->SetMargins(12.0f * s, 12.0f * s, 10.0f * s, 10.0f * s);
        const float leftHeight = ColumnHeight(headerLeft);
        // The 5s is the gap between the support button and the build row, which are stacked in
        // this mode.
        const float rightHeight = supportButton->GetFrame().height + 5.0f * s + buildRow->GetFrame().height;
        headerLeft->SetHeight(leftHeight);
        headerRight->SetHeight(rightHeight);
        // The 24s is headerContent's 12s top and bottom margins set just above.
        headerHeight = 24.0f * s + leftHeight + rightHeight;
        // The narrowest width allowed keeps the version whole and the support button visible, plus
        // the 10s side margins.
        leastWidth = std::ceil(std::max(TextNeed(*g, version), supportButton->GetFrame().width) + 20.0f * s);
        const float leastHeight =
            std::ceil(headerHeight + s + pagePanel->GetTabBar()->GetFrame().height + kLeastTextHeight * s);
        // This is the usable line width. The bar is taken off only when the least height exceeds
        // the frame, the width is never below leastWidth, and the 20s side margins are removed.
        const float column = std::max(leastHeight > frame.height ? width - bar : width, leastWidth) - 20.0f * s;
        const float titleRoom = column - titleLead;
        int size = titleSize;
        // titleFull > 0 guards the division below.
        if (titleFull > titleRoom && titleFull > 0.0f) {
            // The first guess scales the size in proportion, then the loop steps down until the
            // text fits, but never below 1. For example, with full size 27, width 300 and room
            // 200, the guess is 18.
            size = std::max(1, static_cast<int>(static_cast<float>(titleSize) * titleRoom / titleFull));
            while (size > 1 && g->MeasureText(size, title->GetText(), title->GetFont()) > titleRoom) --size;
        }
        if (title->GetFontSize() != size) title->SetFontSize(size);
        // A link wider than the column gets the column's width. Otherwise it goes back to
        // automatic width if an earlier pass fixed it.
        if (TextNeed(*g, link) > column) {
            link->automaticWidth = false;
            link->SetWidth(column);
        } else if (!link->automaticWidth) {
            link->automaticWidth = true;
            link->widthUpdatePending = true;
        }
        // The build line takes what the column leaves beside its button.
        build->automaticWidth = false;
        // The build line never gets more than it needs, nor more than the column leaves beside the
        // info button.
        build->SetWidth(std::min(buildNeed, column - infoWidth));
    }
    header->SetHeight(headerHeight);
    const float leastHeight =
        std::ceil(headerHeight + s + pagePanel->GetTabBar()->GetFrame().height + kLeastTextHeight * s);
    // In wide mode leastWidth stays 0, so only the height is limited.
    SetMinimumRootSize(leastWidth, leastHeight);
    const float rootWidth = std::max(leastHeight > frame.height ? width - bar : width, leastWidth);
    FitTabs(rootWidth);
}

// Sizes the tab buttons: they share the width equally when every title fits, and otherwise each is
// sized to its own title.
void MQAboutView::FitTabs(float width) {
    v::GUITabBar* bar = pagePanel->GetTabBar();
    v::Graphics2D* g = v::GUI::GraphicsOfCurrentDisplay();
    const auto& tabs = bar->GetTabButtons();
    if (!g || tabs.empty()) return;
    // Equal shares while every title fits its share; else each tab as wide as its title, and the
    // bar scrolls.
    const float s = scale;
    // Each tab's equal share has 1s gaps between tabs taken off. For example, 4 tabs at width 600
    // and s = 1 get (600 − 3) / 4 = 149.25.
    const float share = (width - static_cast<float>(tabs.size() - 1) * s) / static_cast<float>(tabs.size());
    // A tab never gets longer than the strip between the bar's arrows; its title then ends with "…".
    const float strip = width - 2.0f * std::min(bar->GetTabHeight() * s, std::floor(width / 4.0f)) -
                        2.0f * bar->GetLayout()->spacingX;
    std::vector<float> needs;
    bool fits = true;
    for (v::GUIView* tab : tabs) {
        // Every tab button is treated as a GUIButton. The 20s is padding on both sides of the
        // label.
        const float need = std::ceil(TextNeed(*g, static_cast<v::GUIButton*>(tab)->label) + 20.0f * s);
        // The fit test uses the full need, before the cap below, so a capped title still makes the
        // bar scroll.
        fits = fits && need <= share;
        needs.push_back(std::min(need, std::floor(strip)));
    }
    v::GUIView* row = bar->row;
    if (fits) {
        row->SetSizing(v::GUILayoutSizing{2, 2, 1, 1});
        row->GetLayout()->SetSizing(v::GUILayoutSizing{2, 2, 1, 1});
    } else {
        row->SetSizing(v::GUILayoutSizing{3, 2, 1, 1});
        row->GetLayout()->SetSizing(v::GUILayoutSizing{1, 2, 1, 1});
        // needs holds one entry per tab, in the same order as tabs.
        for (size_t i = 0; i < tabs.size(); ++i) tabs[i]->SetWidth(needs[i]);
    }
}

MQAboutView::~MQAboutView() {
    if (supportButton) supportButton->event.RemoveHandler(v::EventHandler<MQAboutView, bool>(this, &MQAboutView::OnButton));
    if (systemInfoButton)
        systemInfoButton->event.RemoveHandler(v::EventHandler<MQAboutView, bool>(this, &MQAboutView::OnButton));
}

// Always returns true. It acts only on a release (a non-null pointer to false) and only when the
// app object exists.
bool MQAboutView::OnButton(void* sender, bool* pressed) {
    if (!pressed || *pressed || !g_moniquor) return true;
    if (sender == systemInfoButton) {
        std::string id;
        // The ID line is added whenever the setting exists. If reading it throws, the ID stays
        // empty and the copied text ends with an empty line.
        const bool hasID = g_moniquor->HasSetting("countlyDeviceID");
        if (hasID) {
            try {
                id = g_moniquor->GetSetting<std::string>("countlyDeviceID", "");
            } catch (const Poco::Exception&) {
            }
        }
        v::SetClipboardText(MQSystemInfoText(g_moniquor->GetSystemInfo(), hasID, id));
    } else if (sender == supportButton) {
        // The notification is posted before the dialog is dismissed. The dialog's GUI is used when
        // the main display has none.
        g_moniquor->GetNotificationQueue()->Post(new v::PreferencesNotification("supportus"));
        v::Display* display = g_moniquor->GetMainDisplay();
        v::GUI* gui = display ? display->GetGUI() : GetGUI();
        if (gui) gui->DismissModal(this);
    }
    return true;
}
