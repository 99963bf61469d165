#include "MQAboutView.h"

#include "Moniquor.h"

#include "v/v_Codec.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"
#include "v/v_GUITextArea.h"
#include "v/v_GUITextAreaHTML.h"
#include "v/v_GUITheme.h"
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

#ifndef MQ_WEBSITE_URL
#define MQ_WEBSITE_URL ""
#endif

// Embedded at build time: the header art and title icon (PNG) and the three documents (HTML,
// zlib-compressed).
extern const unsigned char mq_about_header_png[];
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
    // Two lines that fit the page: a soft wrap would start a row with the blank after a bullet.
    "JUCE" MQ_BULLET "POCO" MQ_BULLET "GLFW" MQ_BULLET "FreeType" MQ_BULLET "glslang" MQ_BULLET "SPIRV-Cross"
    MQ_BULLET "stb" MQ_BULLET "UTF8-CPP" MQ_BULLET "oscpack" MQ_BULLET "zlib\n"
    "Expat" MQ_BULLET "PCRE" MQ_BULLET "ALSA" MQ_BULLET "JACK" MQ_BULLET "curl" MQ_BULLET "Avahi" MQ_BULLET
    "DejaVu Fonts" MQ_BULLET "IcoMoon";

// Decodes an embedded PNG into a texture resource under the id and gives a handle on it.
v::Texture2D* UploadPNG(const std::string& id, const unsigned char* png, std::size_t size, bool forceRGBA) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(png, static_cast<int>(size), &width, &height, &channels, forceRGBA ? 4 : 0);
    if (!pixels) return nullptr;
    if (forceRGBA) channels = 4;
    v::Resources& resources = v::Resources::GetInstance();
    resources.CreateTextureResource(id, v::PixelFormat::RGBA8, width, height, channels, true, 0);
    v::Texture2D* texture = resources.GetTexture2D(id);
    if (v::TextureResource* resource = resources.GetTextureResource(id)) {
        v::TextureData data;
        data.size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(channels);
        data.pixels = pixels;
        resource->SetData(data, false);
    }
    stbi_image_free(pixels);
    return texture;
}

std::string Inflated(const unsigned char* data, std::size_t size) {
    try {
        return v::InflateBuffer(data, size);
    } catch (const std::exception& e) {
        V_LOG_ERROR(v::GetLogger("mq"), std::string("MQAboutView: ") + e.what());
        return std::string();
    }
}

v::GUILabel* AddLabel(v::GUIView* parent, float height, int fontSize, const v::Color& color, const std::string& text) {
    auto* label = new v::GUILabel();
    label->SetHeight(height);
    label->SetFontSize(fontSize);
    label->backgroundColor = kClear;
    label->foregroundColor = color;
    label->SetText(text);
    parent->AddView(label);
    label->release();
    return label;
}

template <class L>
L* NewLayout(const v::GUILayoutSizing& sizing, const v::GUILayoutAlignment& alignment) {
    auto* layout = new L();
    layout->SetSizing(sizing);
    layout->SetAlignment(alignment);
    return layout;
}

void AddTextPage(v::GUITabPanel* panel, const std::string& title, v::GUITextArea* area, const std::string& text) {
    area->editable = false;
    area->backgroundColor = kClear;
    area->SetText(text);
    panel->AddTab(title, area);
    area->release();
}

v::GUITextAreaHTML* NewHTMLArea(bool preformatted) {
    auto* area = new v::GUITextAreaHTML();
    area->preformatted = preformatted;
    area->SetFontSize(11);
    area->SetTextInsets(0, 5, 10, 10);
    return area;
}

} // namespace

std::string MQSystemInfoText(const std::string& systemInfo, bool hasDeviceID, const std::string& deviceID) {
    return hasDeviceID ? systemInfo + "\n" + deviceID : systemInfo;
}

std::string MQBuildInfoText(const std::string& buildDate, int bits, const std::string& buildType) {
    return Poco::format("%s  %?d-bit  %s", buildDate, bits, buildType);
}

std::string MQSpacedDomain(const std::string& url) {
    std::string host;
    try {
        host = Poco::URI(url).getHost();
    } catch (const Poco::Exception&) {
    }
    std::string spaced;
    for (char c : host) {
        if (!spaced.empty()) spaced += ' ';
        spaced += c;
    }
    return spaced;
}

MQAboutView::MQAboutView() {
    headerTexture.reset(UploadPNG("about_header", mq_about_header_png, mq_about_header_png_size, true));
    iconTexture.reset(UploadPNG("about_icon", mq_about_icon_png, mq_about_icon_png_size, false));

    v::GUIView* root = FindView("root");
    v::GUIView* header = root ? root->FindView("header") : nullptr;
    v::GUIView* headerContent = header ? header->FindView("headerContent") : nullptr;
    v::GUIView* left = headerContent ? headerContent->FindView("headerContentLeft") : nullptr;
    v::GUIView* right = headerContent ? headerContent->FindView("headerContentRight") : nullptr;
    v::GUIView* content = root ? root->FindView("content") : nullptr;
    if (!header || !left || !right || !content) return;

    header->backgroundColor = v::Color(0.15f, 0.15f, 0.15f, 1);
    auto* image = new v::GUIImage();
    image->name = "image";
    image->SetTexture(headerTexture.get());
    image->scaleMode = 2;
    image->SetFlag(ClipChildren, true);
    header->AddViewFirst(image);
    image->release();

    const int iconFont = g_moniquor ? g_moniquor->GetIconFontId() : -1;

    // Left column: title row, version, rights notice, web link.
    auto* titleRow = new v::GUIView();
    titleRow->SetHeight(33);
    auto* titleLayout = NewLayout<v::GUILayoutHorizontal>(v::GUILayoutSizing{2, 0, 1, 1}, v::GUILayoutAlignment{1, 2});
    titleLayout->SetSpacing(5, 0);
    titleRow->SetLayout(titleLayout);
    left->AddView(titleRow);
    titleRow->release();
    auto* icon = new v::GUIImage();
    icon->SetTexture(iconTexture.get());
    icon->SetSizing(v::GUILayoutSizing{1, 1, 1, 1});
    icon->SetMargins(1, 0, 0, 0);
    icon->SetSize(20, 20);
    titleRow->AddView(icon);
    icon->release();
    v::GUILabel* title = AddLabel(titleRow, 33, 27, kWhite, g_moniquor ? g_moniquor->GetAppName() : std::string());
    title->insetTop = title->insetBottom = title->insetLeft = title->insetRight = 0;

    AddLabel(left, 20, 14, kWhite, g_moniquor ? g_moniquor->GetAppVersionString() : std::string());
    v::GUILabel* rights = AddLabel(left, 15, 11, kHalfWhite, "\xC2\xA9 2026 The Moniquor developers.");
    rights->SetMargins(5, 0, 0, 0);
    AddLabel(left, 15, 11, kHalfWhite, "GNU GPL v3 or later.");

    auto* link = new v::GUIHyperlink();
    link->automaticWidth = true;
    link->SetSizing(v::GUILayoutSizing{1, 0, 1, 1});
    link->SetHeight(23);
    link->SetFontSize(13);
    link->backgroundColor = kClear;
    link->url = MQ_WEBSITE_URL;
    link->SetText(MQSpacedDomain(link->url));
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
    v::GUILabel* build =
        AddLabel(buildRow, 17, 11, kHalfWhite, MQBuildInfoText(v::GetBuildDate(), v::GetArchitectureBits(), v::GetBuildType()));
    build->name = "buildInfo";
    build->horizontalAlignment = 3;
    build->verticalAlignment = 2;
    // As wide as its text: a long build type reaches left past the column instead of cutting
    // off the date.
    build->SetSizing(v::GUILayoutSizing{1, 1, 1, 1});
    build->automaticWidth = true;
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
    systemInfoButton->label->SetText("\xEE\xA4\xAC");
    systemInfoButton->event.AddHandler(v::EventHandler<MQAboutView, bool>(this, &MQAboutView::OnButton));
    buildRow->AddView(systemInfoButton);
    systemInfoButton->release();

    // The pages.
    pagePanel = new v::GUITabPanel();
    pagePanel->GetContentView()->backgroundColor = v::GUITheme::GetInstance()->GetColor("textArea.background");
    content->AddView(pagePanel);
    pagePanel->release();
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
    pagePanel->SetSelectedIndex(0);
}

MQAboutView::~MQAboutView() {
    if (supportButton) supportButton->event.RemoveHandler(v::EventHandler<MQAboutView, bool>(this, &MQAboutView::OnButton));
    if (systemInfoButton)
        systemInfoButton->event.RemoveHandler(v::EventHandler<MQAboutView, bool>(this, &MQAboutView::OnButton));
}

bool MQAboutView::OnButton(void* sender, bool* pressed) {
    if (!pressed || *pressed || !g_moniquor) return true;
    if (sender == systemInfoButton) {
        std::string id;
        const bool hasID = g_moniquor->HasSetting("countlyDeviceID");
        if (hasID) {
            try {
                id = g_moniquor->GetSetting<std::string>("countlyDeviceID", "");
            } catch (const Poco::Exception&) {
            }
        }
        v::SetClipboardText(MQSystemInfoText(g_moniquor->GetSystemInfo(), hasID, id));
    } else if (sender == supportButton) {
        g_moniquor->GetNotificationQueue()->Post(new v::PreferencesNotification("supportus"));
        v::Display* display = g_moniquor->GetMainDisplay();
        v::GUI* gui = display ? display->GetGUI() : GetGUI();
        if (gui) gui->DismissModal(this);
    }
    return true;
}
