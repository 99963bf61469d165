#pragma once

#include "v/v_Event.h"
#include "v/v_GUIView.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace v {
class GUIHyperlink;
class GUITextArea;
} // namespace v

// One donation item.
struct MQIAPItem {
    std::string id;
    std::string title;
    std::string description;
    std::string price;
    std::string locale;
};

// The link text of an item: its title without " (Moniquor)", " - " and its price.
std::string MQSupportItemLinkText(const MQIAPItem& item);

// The donation page of an item id on the donation server ("scheme://host"); empty for an id
// outside the three items or without a server.
std::string MQSupportItemURL(const std::string& server, const std::string& id);

// The preferences page "♥ Support Us": a short text and three donation links.
class MQOptionsSupportUsView : public v::GUIView {
public:
    MQOptionsSupportUsView();

    bool OnItems(void* sender, std::vector<MQIAPItem>* items);
    bool OnSupportButton(void* sender, v::VoidEventArg* arg);
    void DrawContent(v::Graphics2D& g) override;

    // The built-in items, in their order.
    static std::vector<MQIAPItem> BuiltinItems();

    v::GUIHyperlink* GetLink(const std::string& id) const;
    v::GUITextArea* GetTextArea() const { return textArea; }

    v::Event<std::vector<MQIAPItem>> itemsEvent;

protected:
    ~MQOptionsSupportUsView() override;

private:
    // Not owning: the view tree holds them.
    v::GUITextArea* textArea = nullptr;
    std::unordered_map<std::string, v::GUIHyperlink*> links;
};
