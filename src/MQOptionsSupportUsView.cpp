/*
 * Builds the "♥ Support Us" preferences page: a section with a read-only text area that sizes
 * itself to its wrapped rows, then a header-less section with one hyperlink row per built-in item,
 * separated by grey lines. The `links` map from item id to hyperlink is shared by the methods.
 * `OnItems` rewrites link texts by id when an item list arrives through `itemsEvent`.
 * `OnSupportButton` maps a clicked link back to its id and opens that item's page on the
 * configured donation server.
 */
#include "MQOptionsSupportUsView.h"

#include "MQOptionsPageParts.h"
#include "Moniquor.h"

#include "v/v_GUI.h"
#include "v/v_GUILabel.h"
#include "v/v_GUISection.h"
#include "v/v_GUITextArea.h"
#include "v/v_Log.h"
#include "v/v_Platform.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

namespace {

const v::Color kClear(0, 0, 0, 0);

// As high as its wrapped rows, fitted when it is laid out rather than when it draws.
class FittedTextArea : public v::GUITextArea {
public:
    // The base layout runs first so the text area's width is settled. The height is then inset top
    // + rows × (rowHeight when positive, else lineHeight) + inset bottom. For example, 2 rows at
    // lineHeight 16 with insets 2 and 2 give 36. Without graphics for the current display the rows
    // cannot be measured, so the height is left as it is.
    void OnLayout() override {
        v::GUITextArea::OnLayout();
        v::Graphics2D* g = v::GUI::GraphicsOfCurrentDisplay();
        if (!g) return;
        v::GUITextMeasurerG2D measurer(g);
        UpdateLayoutState(measurer);
        const float height = insetTop + static_cast<float>(GetRows().size()) * (rowHeight > 0 ? rowHeight : lineHeight) +
                             insetBottom;
        // The height is only set when it differs from the current frame.
        if (height != frame.height) SetHeight(height);
    }
};

// Ties an item id to the path of its donation page, which `MQSupportItemURL` appends to the
// server.
struct DonationPage {
    const char* id;
    const char* path;
};
const DonationPage kDonationPages[] = {
    {"mq.support.small", "/moniquor/support-us/500"},
    {"mq.support.medium", "/moniquor/support-us/1000"},
    {"mq.support.large", "/moniquor/support-us/2000"},
};

// Returns an empty string when there is no application instance, when the "donationServer" setting
// is unset, or when reading it throws a Poco exception. Callers treat empty as "no server".
std::string DonationServer() {
    if (!g_moniquor) return std::string();
    try {
        return g_moniquor->GetSetting<std::string>("donationServer", "");
    } catch (const Poco::Exception&) {
        return std::string();
    }
}

} // namespace

// Removes every occurrence of " (Moniquor)", then joins title and price. For example, "Pocket
// Change (Moniquor)" at "$5.00" becomes "Pocket Change - $5.00". The search resumes at the erase
// position, so text that closes up after an erase is checked again.
std::string MQSupportItemLinkText(const MQIAPItem& item) {
    std::string title = item.title;
    const std::string suffix = " (Moniquor)";
    for (std::size_t at = title.find(suffix); at != std::string::npos; at = title.find(suffix, at))
        title.erase(at, suffix.size());
    return Poco::format("%s - %s", title, item.price);
}

std::string MQSupportItemURL(const std::string& server, const std::string& id) {
    if (server.empty()) return std::string();
    for (const DonationPage& page : kDonationPages)
        if (id == page.id) return server + page.path;
    return std::string();
}

std::vector<MQIAPItem> MQOptionsSupportUsView::BuiltinItems() {
    return {{"mq.support.small", "Pocket Change", "", "$5.00", "en"},
            {"mq.support.medium", "Kind Gesture", "", "$10.00", "en"},
            {"mq.support.large", "Generous Contribution", "", "$20.00", "en"}};
}

MQOptionsSupportUsView::MQOptionsSupportUsView() {
    mqoptions::SetUpPage(this);

    // The description.
    auto* description = new v::GUISection();
    description->GetTitleLabel()->SetText("\xE2\x99\xA5 Support Us");
    AddView(description);
    description->release();
    auto* row = new v::GUIView();
    row->SetSizing(v::GUILayoutSizing{2, 3, 1, 1});
    auto* rowLayout = new v::GUILayoutHorizontal();
    rowLayout->SetAlignment(v::GUILayoutAlignment{1, 2});
    row->SetLayout(rowLayout);
    description->GetContentView()->AddView(row);
    row->release();
    // The page keeps a non-owning pointer so that `DrawContent` can refit its height. The row
    // holds the only reference once it is released below.
    textArea = new FittedTextArea();
    textArea->editable = false;
    textArea->SetEnabled(false);
    textArea->backgroundColor = kClear;
    textArea->textColor = v::Color(181 / 255.0f, 181 / 255.0f, 181 / 255.0f, 1);
    textArea->SetSizing(v::GUILayoutSizing{2, 1, 1, 1});
    textArea->SetText(
        "Moniquor development depends on your support!\n"
        "Please consider making a contribution to help us fund future updates and features.");
    row->AddView(textArea);
    textArea->release();

    // The donation links.
    auto* donations = new v::GUISection();
    donations->GetHeader()->SetVisible(false);
    AddView(donations);
    donations->release();
    v::GUIView* content = donations->GetContentView();
    if (v::GUILayout* layout = content->GetLayout()) {
        layout->SetSizing(v::GUILayoutSizing{2, 1, 1, 1});
        layout->SetPadding(0, 0, 10, 10);
        layout->SetSpacing(0, 0);
    }
    // The links start with the bare item titles. The notification at the end of the constructor
    // gives them the "title - price" text.
    const std::vector<MQIAPItem> items = BuiltinItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            auto* separator = new v::GUIView();
            separator->SetHeight(1);
            separator->backgroundColor = v::Color(0.4f, 0.4f, 0.4f, 1);
            content->AddView(separator);
            separator->release();
        }
        auto* itemRow = new v::GUIView();
        itemRow->SetHeight(35);
        auto* itemLayout = new v::GUILayoutHorizontal();
        itemLayout->SetSizing(v::GUILayoutSizing{0, 2, 1, 1});
        itemLayout->SetSpacing(4, 0);
        itemRow->SetLayout(itemLayout);
        content->AddView(itemRow);
        itemRow->release();

        auto* gift = new v::GUILabel();
        if (g_moniquor && g_moniquor->GetIconFontId() != -1) gift->SetFont(g_moniquor->GetIconFontId());
        gift->SetText("\xEE\xA6\x9F");
        gift->automaticWidth = true;
        gift->backgroundColor = kClear;
        itemRow->AddView(gift);
        gift->release();

        auto* link = new v::GUIHyperlink();
        link->SetSizing(v::GUILayoutSizing{2, 2, 1, 1});
        link->automaticWidth = false;
        link->backgroundColor = kClear;
        link->SetText(items[i].title);
        link->clickEvent.AddHandler(
            v::EventHandler<MQOptionsSupportUsView, v::VoidEventArg>(this, &MQOptionsSupportUsView::OnSupportButton));
        itemRow->AddView(link);
        link->release();
        // The map is keyed by item id, so a repeated id would keep only the last link.
        links[items[i].id] = link;
    }

    // Handlers run through the application's event queue when there is one. Otherwise the event
    // keeps its own default delivery.
    if (g_moniquor) itemsEvent.SetEventQueue(g_moniquor->GetEventQueue());
    itemsEvent.AddHandler(
        v::EventHandler<MQOptionsSupportUsView, std::vector<MQIAPItem>>(this, &MQOptionsSupportUsView::OnItems));
    // Sends the built-in items through the same path as any later item list, which puts their
    // prices into the link texts.
    itemsEvent.Notify(this, items);
}

// Detaches the click handler from every link this view registered on, so clicks no longer reach
// this view.
MQOptionsSupportUsView::~MQOptionsSupportUsView() {
    for (auto& entry : links)
        entry.second->clickEvent.RemoveHandler(
            v::EventHandler<MQOptionsSupportUsView, v::VoidEventArg>(this, &MQOptionsSupportUsView::OnSupportButton));
    links.clear();
}

v::GUIHyperlink* MQOptionsSupportUsView::GetLink(const std::string& id) const {
    auto it = links.find(id);
    return it == links.end() ? nullptr : it->second;
}

// Items whose id has no link are skipped, and a null list changes nothing.
bool MQOptionsSupportUsView::OnItems(void*, std::vector<MQIAPItem>* items) {
    if (!items) return true;
    for (const MQIAPItem& item : *items) {
        auto it = links.find(item.id);
        if (it == links.end()) continue;
        it->second->SetText(MQSupportItemLinkText(item));
    }
    return true;
}

// Finds the clicked link by comparing pointers with the sender. A sender that is not one of the
// links opens nothing. Without a server the user is told there is no address. An id without a
// donation page opens nothing.
bool MQOptionsSupportUsView::OnSupportButton(void* sender, v::VoidEventArg*) {
    for (const auto& entry : links) {
        if (entry.second != sender) continue;
        const std::string server = DonationServer();
        if (server.empty()) {
            MQShowNoAddress("Support Us", "donation pages");
            return true;
        }
        const std::string url = MQSupportItemURL(server, entry.first);
        if (!url.empty()) v::OpenURL(url);
        return true;
    }
    return true;
}

// Applies the same height formula as `FittedTextArea::OnLayout` to the rows as they stand at draw
// time. It skips the measuring step and only sets a changed height.
void MQOptionsSupportUsView::DrawContent(v::Graphics2D&) {
    if (!textArea) return;
    const float height = textArea->insetTop + static_cast<float>(textArea->GetRows().size()) * (textArea->rowHeight > 0 ? textArea->rowHeight : textArea->lineHeight) +
                         textArea->insetBottom;
    if (height != textArea->GetFrame().height) textArea->SetHeight(height);
}
