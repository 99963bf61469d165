#include "MQOptionsPageParts.h"

#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUI.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUIStepper.h"
#include "v/v_GUITextArea.h"
#include "v/v_GUITextField.h"
#include "v/v_Graphics2D.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace mqoptions {

namespace {

const v::Color kClear(0, 0, 0, 0);
const v::Color kSeparatorColor(0.4f, 0.4f, 0.4f, 1);

template <class V>
V* Adopt(v::GUIView* parent, V* view) {
    parent->AddView(view);
    view->release();
    return view;
}

v::GUIButton* AddFlatButton(v::GUIView* parent, const std::string& title) {
    auto* button = new v::GUIButton();
    button->label->SetText(title);
    button->SetBackgroundColorOff(kClear);
    button->SetBackgroundColorOn(kClear);
    button->SetFlag(v::GUIView::Gloss, false);
    button->SetFlag(v::GUIView::HoverTarget, false);
    button->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    return Adopt(parent, button);
}

// Tags the right-aligned labels that start labelled rows: a page gives them one width.
const char* const kCaption = "mq.caption";
// A view placed narrower than it asks keeps its own width here, in units, until it has room again.
const char* const kOwnWidth = "mq.width";
// A text that wraps keeps its height on one line here, in units.
const char* const kOneLineHeight = "mq.height";
// The narrowest a field that stretches gets, in units.
constexpr float kFieldMinimum = 100.0f;
// The paddings at the sides of a page and of a section's box, in units. In a page too narrow
// for its content they keep the size they have at scale 1.
constexpr float kPageSide = 20.0f;
constexpr float kSectionSide = 10.0f;

bool Shown(const v::GUIView* view) { return view->HasFlag(v::GUIView::Visible); }

// The child's sizing modes, the layout's default where the child has none.
int HorizontalMode(const v::GUIView* child, const v::GUILayout* layout) {
    const int mode = child->GetSizing().horizontalMode;
    return mode != 0 || !layout ? mode : layout->sizing.horizontalMode;
}
int VerticalMode(const v::GUIView* child, const v::GUILayout* layout) {
    const int mode = child->GetSizing().verticalMode;
    return mode != 0 || !layout ? mode : layout->sizing.verticalMode;
}

// Width a label or check box needs to show its whole text; 0 for other views.
float TextNeed(v::GUIView* view, v::Graphics2D& g) {
    if (auto* label = dynamic_cast<v::GUILabel*>(view)) {
        if (label->GetText().empty()) return 0.0f;
        return std::ceil(label->insetLeft + g.MeasureText(label->GetFontSize(), label->GetText(), label->GetFont()) +
                         label->insetRight);
    }
    if (auto* box = dynamic_cast<v::GUICheckbox*>(view)) {
        if (box->text.empty()) return 0.0f;
        // The box is as wide as it is high; the title follows after a gap of 5.
        return std::ceil(box->BoxSide() + 5.0f * view->GetScale() + g.MeasureText(box->fontSize, box->text, box->fontId));
    }
    return 0.0f;
}

bool Wraps(const v::GUIView* view) {
    if (const auto* label = dynamic_cast<const v::GUILabel*>(view)) return label->wrap;
    if (const auto* box = dynamic_cast<const v::GUICheckbox*>(view)) return box->wrap;
    return false;
}

// A length kept in the view's properties in units, at the view's scale; fallback without one.
float Kept(const v::GUIView* view, const char* key, float fallback) {
    auto it = view->properties.find(key);
    return it == view->properties.end() ? fallback : static_cast<float>(it->second.extract<double>()) * view->GetScale();
}
void Keep(v::GUIView* view, const char* key, float length) {
    view->properties[key] = static_cast<double>(length / view->GetScale());
}

// The width the view was built with or its owner gave it.
float OwnWidth(const v::GUIView* view) { return Kept(view, kOwnWidth, view->GetFrame().width); }

float CaptionWidth(const v::GUIView* view);
bool CaptionsStack(const v::GUIView* view);

// Whether the layout gives its children their widths itself (the row and column of a page).
bool Fits(const v::GUILayout* layout);

// The width a view of a fixed width asks for: its own; labels and check boxes at least their
// whole text, captions the page's caption width.
float Wanted(v::GUIView* view, v::Graphics2D* g) {
    float width = OwnWidth(view);
    auto* label = dynamic_cast<v::GUILabel*>(view);
    if ((label && !label->automaticWidth) || dynamic_cast<v::GUICheckbox*>(view)) {
        if (g) width = std::max(width, TextNeed(view, *g));
        if (view->properties.count(kCaption)) width = std::max(width, CaptionWidth(view));
    }
    return width;
}

// The height a text that wraps takes at the width, at least its height on one line.
float WrappedHeight(v::GUIView* view, float width, v::Graphics2D* g) {
    if (!view->properties.count(kOneLineHeight)) Keep(view, kOneLineHeight, view->GetFrame().height);
    const float line = Kept(view, kOneLineHeight, view->GetFrame().height);
    // A check box keeps its box as high as its first line.
    auto* box = dynamic_cast<v::GUICheckbox*>(view);
    if (box && box->boxSize == 0.0f) box->boxSize = line;
    if (!g) return line;
    if (auto* label = dynamic_cast<v::GUILabel*>(view)) return std::max(line, std::ceil(label->WrappedHeight(*g, width)));
    if (box) return std::max(line, std::ceil(box->WrappedHeight(*g, width)));
    return line;
}

// Gives a view of a fixed width its width, less than it asks where the room is less (it keeps its
// own width for when there is room again), and a text that wraps the height of its lines.
void Give(v::GUIView* view, float width, float wanted, bool ownHeight, v::Graphics2D* g) {
    if (width < wanted - 0.5f) {
        if (!view->properties.count(kOwnWidth)) Keep(view, kOwnWidth, OwnWidth(view));
    } else {
        view->properties.erase(kOwnWidth);
    }
    if (width != view->GetFrame().width) view->SetWidth(width);
    if (ownHeight && Wraps(view)) {
        const float height = WrappedHeight(view, width, g);
        if (height != view->GetFrame().height) view->SetHeight(height);
    }
}

void CollectCaptionNeed(v::GUIView* view, v::Graphics2D& g, float& need) {
    if (!Shown(view) || dynamic_cast<v::GUIScrollPanel*>(view)) return;
    if (view->properties.count(kCaption)) need = std::max(need, TextNeed(view, g));
    for (v::GUIView* child : view->GetChildren()) CollectCaptionNeed(child, g, need);
}

// Labels and check boxes of a fixed width that the page's rows and columns do not place grow to
// their text. Lists that scroll by themselves (port lists) keep their own widths.
void FitFixedTexts(v::GUIView* view, const v::GUILayout* placer, v::Graphics2D& g) {
    if (!Shown(view) || dynamic_cast<v::GUIScrollPanel*>(view)) return;
    const bool sized = dynamic_cast<v::GUILabel*>(view) || dynamic_cast<v::GUICheckbox*>(view);
    auto* label = dynamic_cast<v::GUILabel*>(view);
    if (sized && !Fits(placer) && HorizontalMode(view, placer) == 1 && !(label && label->automaticWidth)) {
        const float width = std::max(view->GetFrame().width, TextNeed(view, g));
        if (width != view->GetFrame().width) view->SetWidth(width);
    }
    for (v::GUIView* child : view->GetChildren()) FitFixedTexts(child, view->GetLayout(), g);
}

float MinimumWidth(v::GUIView* view, int mode, v::Graphics2D* g);

// A row of a page. Its children line up as a horizontal layout places them; those that do not
// fit beside the others move to further lines under the first control and the row grows. With a
// caption, the first child is the caption and the controls line up after it; where a group of
// controls has no room beside it even alone, the caption takes a line of its own above them. A
// child with a negative left margin is attached to the one before it and moves with it. Controls
// wider than a line are narrowed to it; a text that wraps then takes more lines.
class FlowLayout : public v::GUILayout {
public:
    FlowLayout(bool caption, float lineHeight) : caption(caption), lineHeight(lineHeight) {}

    struct Item {
        v::GUIView* view;
        float width;
        bool stretches;
        // The left margin it keeps.
        float lead;
        // The least width: a text's whole need where its own width is more.
        float least;
        // Stretches over what is left and needs nothing (a filler): it never takes a line.
        bool Fills() const { return stretches && width == 0.0f; }
    };
    // Controls that stay together, each with the least width it takes (the width it asks for
    // when it does not stretch).
    using Group = std::vector<Item>;

    v::GUIView* Caption(const v::GUIView* row) const {
        if (!caption) return nullptr;
        for (v::GUIView* child : row->GetChildren())
            if (Shown(child)) return child;
        return nullptr;
    }

    // Where the controls start beside the caption.
    float Indent(const v::GUIView* row, v::Graphics2D* g) const {
        v::GUIView* head = Caption(row);
        return head ? paddingLeft + Wanted(head, g) + head->GetMargins().left + head->GetMargins().right + spacingX
                    : paddingLeft;
    }

    std::vector<Group> Groups(const v::GUIView* row, v::Graphics2D* g) const {
        std::vector<Group> groups;
        v::GUIView* head = Caption(row);
        for (v::GUIView* child : row->GetChildren()) {
            if (!Shown(child) || child == head) continue;
            if (groups.empty() || child->GetMargins().left >= 0) groups.emplace_back();
            const bool stretches = HorizontalMode(child, this) == 2;
            const float width = stretches ? MinimumWidth(child, 2, g) : Wanted(child, g);
            float least = width;
            if (!stretches && g && (dynamic_cast<v::GUILabel*>(child) || dynamic_cast<v::GUICheckbox*>(child)) &&
                !child->properties.count(kCaption)) {
                const float need = TextNeed(child, *g);
                if (need > 0.0f) least = std::min(width, need);
            }
            groups.back().push_back(Item{child, width, stretches, child->GetMargins().left, least});
        }
        return groups;
    }

    // The width of the children that are not fillers, with the spacing between them: as they
    // ask, or the least they take.
    float Width(const Group& group, bool least = false) const {
        float w = -spacingX;
        for (const Item& item : group)
            if (!item.Fills()) w += spacingX + Outer(item) - (least ? item.width - item.least : 0.0f);
        return std::max(w, 0.0f);
    }

    // Whether every group of controls has room beside the caption in a row of the width.
    bool FitsBeside(const v::GUIView* row, float width, v::Graphics2D* g) const {
        if (!Caption(row)) return true;
        const float indent = Indent(row, g);
        for (const Group& group : Groups(row, g))
            if (indent + Width(group, true) > width - paddingRight) return false;
        return true;
    }
    static bool OnlyFillers(const Group& group) {
        for (const Item& item : group)
            if (!item.Fills()) return false;
        return true;
    }

    void Layout(v::GUIView* row) override {
        v::Graphics2D* g = v::GUI::GraphicsOfCurrentDisplay();
        std::vector<v::GUIView*> shown;
        for (v::GUIView* child : row->GetChildren())
            if (Shown(child)) shown.push_back(child);
        if (shown.empty()) return;
        const float s = row->GetScale();
        const float left = paddingLeft;
        const float right = row->GetFrame().width - paddingRight;
        v::GUIView* head = Caption(row);
        std::vector<Group> groups = Groups(row, g);
        float indent = Indent(row, g);
        // Captions of a page stack all together.
        const bool stacked = head && (CaptionsStack(row) || !FitsBeside(row, row->GetFrame().width, g));
        if (stacked) indent = left;
        // A group too long for a line even alone falls apart.
        for (size_t i = 0; i < groups.size(); ++i) {
            if (groups[i].size() < 2 || indent + Width(groups[i], true) <= right) continue;
            std::vector<Group> apart;
            for (const Item& item : groups[i]) apart.push_back(Group{item});
            groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(i));
            groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(i), apart.begin(), apart.end());
            i += apart.size() - 1;
        }

        std::vector<Group> lines;
        if (stacked || (head && groups.empty())) {
            const float width = Wanted(head, g);
            lines.push_back(Group{Item{head, width, false, 0.0f, width}});
        }
        const size_t firstControls = lines.size();
        lines.emplace_back();
        float x = indent;
        for (const Group& group : groups) {
            if (OnlyFillers(group)) {
                lines.back().insert(lines.back().end(), group.begin(), group.end());
                continue;
            }
            if (!OnlyFillers(lines.back()) && x + Width(group, true) > right) {
                lines.emplace_back();
                x = indent;
            }
            lines.back().insert(lines.back().end(), group.begin(), group.end());
            x += Width(group, true) + spacingX;
        }
        if (lines.back().empty()) lines.pop_back();

        // Widths: what stretches shares what its line leaves; a line too long even alone
        // narrows its widest children.
        for (size_t i = 0; i < lines.size(); ++i) {
            Group& line = lines[i];
            // A child attached to the one before starts a line of its own at the line's start.
            line.front().lead = std::max(0.0f, line.front().lead);
            const float start = i < firstControls ? left : indent;
            const float room = right - start;
            int stretching = 0;
            int fillers = 0;
            for (const Item& item : line) {
                if (item.stretches) ++stretching;
                if (item.Fills()) ++fillers;
            }
            const float used = Width(line);
            // Each filler keeps a spacing before it, as long as there is room.
            const float free = room - used - static_cast<float>(fillers) * spacingX;
            if (free >= 0.0f) {
                const float share = stretching > 0 ? free / static_cast<float>(stretching) : 0.0f;
                for (Item& item : line)
                    if (item.stretches) item.width = std::round(item.width + share);
                continue;
            }
            if (used <= room) continue;
            float excess = used - room;
            // Texts give up what they do not need first, then the first child's indent.
            for (Item& item : line) {
                const float cut = std::min(excess, item.width - item.least);
                item.width -= cut;
                excess -= cut;
            }
            const float lead = std::min(excess, std::max(0.0f, line.front().lead));
            line.front().lead -= lead;
            excess -= lead;
            while (excess > 0.5f) {
                Item* widest = &line.front();
                for (Item& item : line)
                    if (item.width > widest->width) widest = &item;
                const float cut = std::min(excess, std::max(0.0f, widest->width - 1.0f));
                if (cut <= 0.0f) break;
                widest->width -= cut;
                excess -= cut;
            }
        }

        // Each line as high as its tallest child that does not stretch down, and the lines of its
        // texts that wrap. Beside the controls the caption belongs to their first line.
        const bool centred = alignment.vertical == 2;
        const bool beside = head && !stacked && !groups.empty();
        if (auto* label = dynamic_cast<v::GUILabel*>(head)) {
            const int align = stacked ? 1 : 3;
            if (label->horizontalAlignment != align) label->horizontalAlignment = align;
        }
        auto give = [&](const Item& item, float& height) {
            const bool down = VerticalMode(item.view, this) == 2;
            if (!item.stretches)
                Give(item.view, item.width, Wanted(item.view, g), !down, g);
            else if (Wraps(item.view))
                Give(item.view, item.width, item.width, !down, g);
            const v::GUIMargins& m = item.view->GetMargins();
            if (!down)
                height = std::max(height, item.view->GetFrame().height + m.top + m.bottom);
            else if (Wraps(item.view))
                height = std::max(height, WrappedHeight(item.view, item.width, g) + m.top + m.bottom);
        };
        const float captionWidth = head ? Wanted(head, g) : 0.0f;
        const Item captionItem{head, captionWidth, false, head ? head->GetMargins().left : 0.0f, captionWidth};
        std::vector<float> heights;
        for (size_t i = 0; i < lines.size(); ++i) {
            float height = lineHeight * s;
            if (beside && i == firstControls) give(captionItem, height);
            for (const Item& item : lines[i]) give(item, height);
            heights.push_back(height);
        }
        auto place = [&](const Item& item, float at, float top, float height) {
            v::GUIView* child = item.view;
            const v::GUIMargins& m = child->GetMargins();
            float h = child->GetFrame().height;
            float y = centred ? top + m.top + 0.5f * (height - (h + m.top + m.bottom)) : top + m.top;
            if (VerticalMode(child, this) == 2) {
                h = height - m.top - m.bottom;
                y = top + m.top;
            }
            // A filler without room lies at the line's end.
            const float x = item.Fills() ? std::min(at + item.lead, right - item.width) : at + item.lead;
            child->SetFrame(v::Rectangle<float>(x, y, item.width, h));
            return at + Outer(item) + spacingX;
        };
        float top = paddingTop;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (beside && i == firstControls) place(captionItem, left, top, heights[i]);
            float at = i < firstControls ? left : indent;
            for (const Item& item : lines[i]) at = place(item, at, top, heights[i]);
            top += heights[i] + spacingY;
        }
        const float height = top - spacingY + paddingBottom;
        if (height != row->GetFrame().height) row->SetHeight(height);
    }

    static float Outer(const Item& item) { return item.lead + item.width + item.view->GetMargins().right; }

private:
    bool caption;
    float lineHeight;
};

// A column of a page: children of a fixed width wider than the column are narrowed to it (and
// get their own width back when there is room), texts that wrap take the height of their lines.
class FitColumn : public v::GUILayoutVertical {
public:
    void Layout(v::GUIView* view) override {
        v::Graphics2D* g = v::GUI::GraphicsOfCurrentDisplay();
        const float inner = view->GetFrame().width - paddingLeft - paddingRight;
        for (v::GUIView* child : view->GetChildren()) {
            if (!Shown(child)) continue;
            const v::GUIMargins& m = child->GetMargins();
            const float room = inner - m.left - m.right;
            const int mode = HorizontalMode(child, this);
            const bool ownHeight = VerticalMode(child, this) != 2;
            if (mode == 2) {
                if (ownHeight && Wraps(child)) {
                    const float height = WrappedHeight(child, room, g);
                    if (height != child->GetFrame().height) child->SetHeight(height);
                }
            } else if (mode != 3) {
                const float wanted = Wanted(child, g);
                Give(child, std::min(wanted, room), wanted, ownHeight, g);
            }
        }
        v::GUILayoutVertical::Layout(view);
    }
};

bool Fits(const v::GUILayout* layout) {
    return dynamic_cast<const FlowLayout*>(layout) || dynamic_cast<const FitColumn*>(layout);
}

// The narrowest the view can be without cutting text or squeezing fields, for the horizontal
// sizing mode its parent's layout gives it.
float MinimumWidth(v::GUIView* view, int mode, v::Graphics2D* g) {
    const float width = OwnWidth(view);
    if (dynamic_cast<v::GUIScrollPanel*>(view) || dynamic_cast<v::GUITextArea*>(view)) return mode == 1 ? width : 0.0f;
    if (dynamic_cast<v::GUILabel*>(view) || dynamic_cast<v::GUICheckbox*>(view)) {
        const float need = Wanted(view, g);
        return mode == 1 ? need : (g ? TextNeed(view, *g) : 0.0f);
    }
    if (dynamic_cast<v::GUITextField*>(view)) return mode == 1 ? width : kFieldMinimum * view->GetScale();
    if (mode != 2 && mode != 3) return width;
    const v::GUILayout* layout = view->GetLayout();
    const auto* flow = dynamic_cast<const FlowLayout*>(layout);
    if (flow && flow->Caption(view)) {
        // The caption, then its widest group of controls.
        float widest = 0.0f;
        for (const auto& group : flow->Groups(view, g)) widest = std::max(widest, flow->Width(group));
        return flow->Indent(view, g) + widest + layout->paddingRight;
    }
    const bool row = flow || dynamic_cast<const v::GUILayoutHorizontal*>(layout) != nullptr;
    const bool wraps = dynamic_cast<const v::GUILayoutRows*>(layout) != nullptr;
    float sum = 0.0f;
    float widest = 0.0f;
    int shown = 0;
    for (v::GUIView* child : view->GetChildren()) {
        if (!Shown(child)) continue;
        const v::GUIMargins& m = child->GetMargins();
        const float w = m.left + m.right +
                        (wraps ? child->GetFrame().width : MinimumWidth(child, HorizontalMode(child, layout), g));
        sum += w;
        widest = std::max(widest, w);
        ++shown;
    }
    const float padding = layout ? layout->paddingLeft + layout->paddingRight : 0.0f;
    if (row) return sum + (shown > 1 ? static_cast<float>(shown - 1) * layout->spacingX : 0.0f) + padding;
    return widest + padding;
}

// A padding at a side of a page or a section, with its size at the current scale.
struct Side {
    v::GUILayout* layout;
    float* padding;
    float natural;
};

void CollectSides(v::GUIView* view, float scale, std::vector<Side>& out) {
    if (!Shown(view) || dynamic_cast<v::GUIScrollPanel*>(view)) return;
    if (auto* section = dynamic_cast<v::GUISection*>(view)) {
        v::GUILayout* box = section->content->GetLayout();
        v::GUILayout* header = section->header->GetLayout();
        out.push_back(Side{box, &box->paddingLeft, kSectionSide * scale});
        out.push_back(Side{box, &box->paddingRight, kSectionSide * scale});
        out.push_back(Side{header, &header->paddingLeft, kSectionSide * scale});
    }
    for (v::GUIView* child : view->GetChildren()) CollectSides(child, scale, out);
}

// Whether a row with a caption under the view, as wide as the view's children get, lacks room
// beside its caption.
bool SomeCaptionStacks(v::GUIView* view, float width, v::Graphics2D* g) {
    if (!Shown(view) || dynamic_cast<v::GUIScrollPanel*>(view)) return false;
    const v::GUILayout* layout = view->GetLayout();
    if (const auto* flow = dynamic_cast<const FlowLayout*>(layout))
        if (!flow->FitsBeside(view, width, g)) return true;
    const float inner = width - (layout ? layout->paddingLeft + layout->paddingRight : 0.0f);
    for (v::GUIView* child : view->GetChildren()) {
        const v::GUIMargins& m = child->GetMargins();
        if (SomeCaptionStacks(child, inner - m.left - m.right, g)) return true;
    }
    return false;
}

// The page's column. The page is as wide as the area that shows it. Where its content needs more
// at the natural paddings, the paddings at the sides of the page and its sections keep their size
// at scale 1, and its rows wrap.
class PageLayout : public FitColumn {
public:
    void Layout(v::GUIView* page) override {
        v::Graphics2D* g = v::GUI::GraphicsOfCurrentDisplay();
        captions = 0.0f;
        if (g) {
            CollectCaptionNeed(page, *g, captions);
            for (v::GUIView* child : page->GetChildren()) FitFixedTexts(child, this, *g);
        }
        const v::GUIView* area = page->GetParent();
        const float width = area ? area->GetFrame().width : page->GetFrame().width;
        const float s = page->GetScale();
        std::vector<Side> sides{Side{this, &paddingLeft, kPageSide * s}, Side{this, &paddingRight, kPageSide * s}};
        for (v::GUIView* child : page->GetChildren()) CollectSides(child, s, sides);
        std::vector<float> before;
        for (const Side& side : sides) {
            before.push_back(*side.padding);
            *side.padding = side.natural;
        }
        const bool tight = MinimumWidth(page, 2, g) > width;
        for (size_t i = 0; i < sides.size(); ++i) {
            *sides[i].padding = tight ? std::min(sides[i].natural, sides[i].natural / s) : sides[i].natural;
            if (*sides[i].padding != before[i]) sides[i].layout->valid = false;
        }
        // Where one caption has no room beside its controls, all of the page's stand above theirs.
        captionsStack = SomeCaptionStacks(page, width, g);
        if (width != page->GetFrame().width) page->SetWidth(width);
        FitColumn::Layout(page);
    }

    // The widest caption text of the page; whether the captions stand above their controls.
    float captions = 0.0f;
    bool captionsStack = false;
};

const PageLayout* PageOf(const v::GUIView* view) {
    for (const v::GUIView* at = view->GetParent(); at; at = at->GetParent())
        if (const auto* page = dynamic_cast<const PageLayout*>(at->GetLayout())) return page;
    return nullptr;
}

float CaptionWidth(const v::GUIView* view) {
    const PageLayout* page = PageOf(view);
    return page ? page->captions : 0.0f;
}

bool CaptionsStack(const v::GUIView* view) {
    const PageLayout* page = PageOf(view);
    return page && page->captionsStack;
}

} // namespace

void SetUpPage(v::GUIView* page) {
    page->SetSizing(v::GUILayoutSizing{1, 3, 1.0f, 1.0f});
    auto* column = new PageLayout();
    column->SetSpacing(0, 15);
    column->SetPadding(10, 20, kPageSide, kPageSide);
    column->SetSizing(v::GUILayoutSizing{2, 0, 1.0f, 1.0f});
    page->SetLayout(column);
}

v::GUISection* AddSection(v::GUIView* parent, const std::string& title, bool fixedRows) {
    auto* section = new v::GUISection();
    if (title.empty())
        section->header->SetVisible(false);
    else
        section->title->SetText(title);
    section->title->wrap = true;
    // The toolkit's header row and box, as rows and columns that fit the page.
    auto* header = new FlowLayout(false, 0);
    header->SetAlignment(v::GUILayoutAlignment{1, 2});
    header->SetPadding(0, 0, kSectionSide, 0);
    header->SetSpacing(5, 0);
    section->header->SetLayout(header);
    auto* box = new FitColumn();
    box->SetSizing(fixedRows ? v::GUILayoutSizing{2, 1, 1.0f, 1.0f} : v::GUILayoutSizing{0, 0, 1.0f, 1.0f});
    box->SetPadding(10, 10, kSectionSide, kSectionSide);
    box->SetSpacing(0, 10);
    section->content->SetLayout(box);
    return Adopt(parent, section);
}

v::GUICheckbox* AddCheckbox(v::GUIView* parent, const std::string& text) {
    auto* box = new v::GUICheckbox();
    box->text = text;
    box->wrap = true;
    box->SetHeight(18);
    return Adopt(parent, box);
}

v::GUIView* AddSeparator(v::GUIView* parent, bool vertical) {
    auto* line = new v::GUIView();
    line->backgroundColor = kSeparatorColor;
    if (vertical) {
        line->SetWidth(1);
        line->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    } else {
        line->SetHeight(1);
        line->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    }
    return Adopt(parent, line);
}

v::GUILabel* AddLabel(v::GUIView* parent, const std::string& text, float width, float height, int horizontal) {
    auto* label = new v::GUILabel(text);
    label->wrap = true;
    label->SetSize(width, height);
    label->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    label->horizontalAlignment = horizontal;
    label->verticalAlignment = 2;
    label->backgroundColor = kClear;
    return Adopt(parent, label);
}

namespace {

// A row stretched across and fitting its content down, with or without a caption.
v::GUIView* AddFlowRow(v::GUIView* parent, bool caption, float spacing, bool alignStartCentred) {
    auto* row = new v::GUIView();
    row->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    auto* layout = new FlowLayout(caption, 0);
    layout->SetSpacing(spacing, 0);
    if (alignStartCentred) layout->SetAlignment(v::GUILayoutAlignment{1, 2});
    row->SetLayout(layout);
    return Adopt(parent, row);
}

} // namespace

v::GUIView* AddRow(v::GUIView* parent, float spacing, bool alignStartCentred) {
    return AddFlowRow(parent, false, spacing, alignStartCentred);
}

v::GUIView* AddCaptionRow(v::GUIView* parent, const std::string& text, float labelWidth) {
    v::GUIView* row = AddFlowRow(parent, true, 10, true);
    AddLabel(row, text, labelWidth, 20, 3)->properties[kCaption] = true;
    return row;
}

v::GUIView* AddLabelledRow(v::GUIView* parent, const std::string& label, const std::string& name) {
    auto* row = new v::GUIView();
    row->name = name;
    row->backgroundColor = kClear;
    row->SetHeight(23);
    row->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    auto* layout = new FlowLayout(true, 23);
    layout->SetSpacing(10, 5);
    layout->SetAlignment(v::GUILayoutAlignment{1, 2});
    row->SetLayout(layout);
    Adopt(parent, row);
    auto* text = new v::GUILabel(label);
    text->wrap = true;
    text->backgroundColor = kClear;
    text->horizontalAlignment = 3;
    text->verticalAlignment = 2;
    text->SetWidth(100);
    text->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    text->properties[kCaption] = true;
    Adopt(row, text);
    return row;
}

v::GUICheckbox* AddCheckboxRow(v::GUIView* parent, const std::string& title, bool filler) {
    auto* row = new v::GUIView();
    row->backgroundColor = kClear;
    row->SetHeight(23);
    row->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    auto* layout = new FlowLayout(false, 23);
    layout->SetSpacing(10, 0);
    layout->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    layout->SetAlignment(v::GUILayoutAlignment{1, 2});
    row->SetLayout(layout);
    Adopt(parent, row);
    auto* box = new v::GUICheckbox();
    box->text = title;
    box->wrap = true;
    box->SetSize(100, 18);
    box->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    Adopt(row, box);
    if (filler) {
        auto* space = new v::GUIView();
        space->backgroundColor = kClear;
        space->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
        Adopt(row, space);
    }
    return box;
}

v::GUITextField* AddField(v::GUIView* row, float width) {
    auto* field = new v::GUITextField();
    if (width > 0) {
        field->SetWidth(width);
        field->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    } else {
        field->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    }
    field->SetFlag(v::GUIView::Rounded, true);
    return Adopt(row, field);
}

v::GUIButton* AddInfoButton(v::GUIView* row) {
    auto* button = new v::GUIButton();
    button->name = "net_info";
    button->SetWidth(25);
    button->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    button->SetMargins(0, 0, -7, 0);
    button->SetFlag(v::GUIView::Gloss, false);
    button->SetFlag(v::GUIView::HoverTarget, false);
    button->GetLayout()->SetPadding(0, 0, 0, 0);
    if (g_moniquor && g_moniquor->GetIconFontId() != -1) button->label->SetFont(g_moniquor->GetIconFontId());
    button->label->SetText("\xEE\xA8\x8C"); // U+EA0C
    button->SetBackgroundColorOff(kClear);
    button->SetBackgroundColorOn(kClear);
    button->SetForegroundColorOff(v::Color(181 / 255.0f, 181 / 255.0f, 181 / 255.0f, 1));
    button->SetForegroundColorOn(v::Color(0.25f, 0.25f, 0.25f, 1));
    return Adopt(row, button);
}

v::GUIStepper<int>* AddTimeoutRow(v::GUIView* parent, bool alignStartCentred) {
    v::GUIView* row = AddRow(parent, 5, alignStartCentred);
    auto* stepper = new v::GUIStepper<int>();
    stepper->minimum = 1;
    stepper->maximum = 300;
    stepper->SetSize(85, 22);
    stepper->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    stepper->SetFlag(v::GUIView::Rounded, true);
    stepper->SetMargins(0, 0, 25, 0);
    Adopt(row, stepper);
    AddLabel(row, "seconds", 90, 20, 1);
    return stepper;
}

void AddEnableButtonRow(v::GUIView* parent, v::GUIButton*& enableAll, v::GUIButton*& disableAll) {
    auto* row = new v::GUIView();
    row->SetHeight(20);
    row->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing(10, 0);
    layout->SetSizing(v::GUILayoutSizing{1, 2, 1.0f, 1.0f});
    row->SetLayout(layout);
    Adopt(parent, row);
    enableAll = AddFlatButton(row, "Enable All");
    AddSeparator(row, true);
    disableAll = AddFlatButton(row, "Disable All");
}

void FinishKeyedCheckbox(v::GUICheckbox* box, const std::string& key, bool checked) {
    box->name = key;
    box->SetFlag(v::GUIView::Rounded, true);
    box->SetHeight(18);
    box->SetChecked(checked);
}

void FinishKeyedCheckbox(v::GUICheckbox* box, const std::string& key) { FinishKeyedCheckbox(box, key, ReadBool(key)); }

bool ReadBool(const std::string& key) {
    if (!g_moniquor) return false;
    try {
        return g_moniquor->GetConfig().Get<bool>(key, false);
    } catch (const Poco::Exception&) {
        return false;
    }
}

int ReadInt(const std::string& key, int fallback) {
    if (!g_moniquor) return fallback;
    try {
        return g_moniquor->GetConfig().Get<int>(key, fallback);
    } catch (const Poco::Exception&) {
        return fallback;
    }
}

} // namespace mqoptions
