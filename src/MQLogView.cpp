/*
 * Implements the parts every log tab shares: a toolbar whose items wrap into at most three rows
 * and otherwise slide sideways in one clipped row, the common toolbar and options menu, and the
 * per-frame rate label and auto-marker. Settings travel in a loop: the Enabled box and menu items
 * write keys into the application's configuration, and the tab's config handler passes each
 * changed key to ApplyCommonConfig, which sets the box, the check marks and the auto-marker fields
 * from it. BuildToolbar has to run before Update can show a rate, because Update skips the label
 * while it is null. All tabs read time from one file-scope clock.
 */
#include "MQLogView.h"

#include "MQConfigKeys.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUILayout.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_Log.h"
#include "v/v_Notification.h"
#include "v/v_Platform.h"
#include "v/v_Time.h"

#include <Poco/FileStream.h>
#include <Poco/NumberFormatter.h>
#include <Poco/Timestamp.h>

#include <algorithm>
#include <cctype>

namespace {
using ButtonHandler = v::EventHandler<MQLogView, bool>;
using VoidHandler = v::EventHandler<MQLogView, v::VoidEventArg>;

// One clock for every tab; SetClock swaps it and a null clock restores the elapsed-time default.
MQLogView::Clock g_clock = &v::GetElapsedMilliseconds;

const char kEsc = '\x1b';

// Every configuration access in this file checks this first, because the static helpers can run
// when no application object exists.
bool HasConfig() { return g_moniquor != nullptr; }

// The icon is added before the text label, so it sits on the label's left, and it takes the
// label's text color. An iconFont of -1 keeps the default font. The caller gets the reference from
// new and releases it once the button is in the toolbar.
v::GUIButton* MakeButton(const std::string& text, const char* glyph, int iconFont) {
    auto* button = new v::GUIButton();
    button->name = text;
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetAlignment(v::GUILayoutAlignment{2, 2});
    layout->SetSizing(v::GUILayoutSizing{0, 2, 1.0f, 1.0f});
    layout->SetSpacing(3, 0);
    button->SetLayout(layout);
    button->SetSize(90, 23);
    button->label->SetText(text);
    button->label->automaticWidth = true;
    auto* icon = new v::GUILabel(glyph);
    icon->name = "icon";
    icon->automaticWidth = true;
    icon->backgroundColor = v::Color(0, 0, 0, 0);
    icon->foregroundColor = button->label->foregroundColor;
    if (iconFont != -1) icon->SetFont(iconFont);
    button->AddViewFirst(icon);
    icon->release();
    return button;
}

// Items in up to three rows; more would cover the log, so then they keep one row that slides
// sideways under a clip.
constexpr int kToolbarRows = 3;
// Width of the controls at the ends of a sliding row, in units; they cover the toolbar's padding
// and a little more.
constexpr float kMoreWidth = 14.0f;

// The toolbar's rows. The two controls at the ends are not items of the row: each covers the end
// of the toolbar where items lie hidden, and only while they do.
class ToolbarRows : public v::GUILayoutRows {
public:
    // On each pass, edgeRoom is the part of an end control's width that the right padding does not
    // already cover. For example, at scale 2 with paddingRight 10 it is 14 × 2 − 10 = 18, and at
    // scale 1 it is 4. Once the rows are placed, each end control is shown only while items are
    // hidden under it. It spans from its toolbar edge to the window edge at full height.
    void Layout(v::GUIView* view) override {
        edgeRoom = std::max(0.0f, kMoreWidth * view->GetScale() - paddingRight);
        v::GUILayoutRows::Layout(view);
        const float h = view->GetFrame().height;
        if (before) {
            before->SetVisible(HidesBefore());
            before->SetFrame(v::Rectangle<float>(0, 0, WindowStart(), h));
        }
        if (after) {
            after->SetVisible(HidesAfter());
            after->SetFrame(v::Rectangle<float>(WindowEnd(), 0, view->GetFrame().width - WindowEnd(), h));
        }
    }

    v::GUIView* before = nullptr;
    v::GUIView* after = nullptr;

protected:
    // The end controls are not placed or counted by the row layout; Layout gives them their frames
    // instead.
    bool Places(const v::GUIView* child) const override {
        return child != before && child != after && v::GUILayoutRows::Places(child);
    }
};

// Wheel scrolling and releases on the end controls change rows->offset and clear rows->valid, so
// the new offset takes effect at the next layout.
class Toolbar : public v::GUIView {
public:
    Toolbar() {
        rows = new ToolbarRows();
        SetLayout(rows);
    }

    // After the items, so that the controls lie over them.
    void AddMoreControls() {
        rows->before = MakeMore("moreBefore", "\xC2\xAB");
        rows->after = MakeMore("moreAfter", "\xC2\xBB");
    }
    // Removes the OnMore handler that MakeMore added to each end control that exists.
    ~Toolbar() override {
        for (v::GUIView* more : {rows->before, rows->after})
            if (more) static_cast<v::GUIButton*>(more)->event.RemoveHandler(v::EventHandler<Toolbar, bool>(this, &Toolbar::OnMore));
    }

    // Only a sliding row scrolls. The vertical wheel delta is used when it is nonzero, and the
    // horizontal one otherwise. With deltaY 1 at scale 2, the offset drops by 80.
    void OnScroll(float, float, float deltaX, float deltaY) override {
        if (!rows->Overflows()) return;
        const float delta = deltaY != 0.0f ? deltaY : deltaX;
        rows->offset -= delta * 40.0f * scale;
        rows->valid = false;
    }
    // The wheel reaches this view, and children are cut at its edges, only while the row
    // overflows.
    void OnLayout() override {
        const bool overflows = rows->Overflows();
        SetFlag(ScrollTarget, overflows);
        SetFlag(ClipChildren, overflows);
    }

    // A release on "»" brings the first item cut at the end to the start of the row's window; on
    // "«" the last item cut at the start to its end. An item wider than the window is passed.
    bool OnMore(void* sender, bool* pressed) {
        // Acts on the release only; a null argument or a row that fits does nothing.
        if (!pressed || *pressed || !rows->Overflows()) return true;
        const float origin = rows->RowOrigin();
        // The half-unit slack stops an item that ends exactly at a window edge from counting as
        // cut.
        const float start = rows->WindowStart() - 0.5f;
        const float end = rows->WindowEnd() + 0.5f;
        // The window between both controls.
        const float window = frame.width - rows->paddingLeft - rows->paddingRight - 2.0f * rows->edgeRoom;
        // Keeps an offset within 0 to the row's overflow.
        auto clamp = [this](float offset) { return std::min(std::max(offset, 0.0f), rows->GetOverflow()); };
        std::vector<v::GUIView*> items;
        for (v::GUIView* item : children)
            if (item != rows->before && item != rows->after && item->HasFlag(Visible)) items.push_back(item);
        // For "«" the items are searched from the end, so the nearest item cut at the start is
        // found first.
        if (sender == rows->before) std::reverse(items.begin(), items.end());
        for (v::GUIView* item : items) {
            const v::Rectangle<float>& f = item->GetFrame();
            float target = rows->offset;
            if (sender == rows->after && f.x + f.width > end)
                target = clamp(f.x - origin);
            else if (sender == rows->before && f.x < start)
                target = clamp(f.x + f.width - origin - window);
            // Only a target that moves the row more than half a unit in the button's direction is
            // taken. An item wider than the window yields no such move, so the search goes on to
            // the next item. For example, with offset 100, a "»" target of 100.3 is skipped.
            if (sender == rows->after ? target > rows->offset + 0.5f : target < rows->offset - 0.5f) {
                rows->offset = target;
                rows->valid = false;
                break;
            }
        }
        return true;
    }

private:
    // Each control starts hidden until Layout finds items under it. The handler added here is
    // removed in the destructor.
    v::GUIButton* MakeMore(const char* name, const char* glyph) {
        auto* more = new v::GUIButton();
        more->name = name;
        more->label->SetText(glyph);
        more->label->horizontalAlignment = 2;
        more->SetFlag(Gloss, false);
        more->SetBackgroundColorOff(v::Color(0.22f, 0.22f, 0.22f, 1.0f));
        more->SetBackgroundColorOn(v::Color(0.3f, 0.3f, 0.3f, 1.0f));
        more->UpdateColors();
        more->SetVisible(false);
        more->event.AddHandler(v::EventHandler<Toolbar, bool>(this, &Toolbar::OnMore));
        AddView(more);
        more->release();
        return more;
    }

    ToolbarRows* rows = nullptr;
};
} // namespace

MQLogView::~MQLogView() {
    // The tab holds one reference to the options menu and to each filter menu.
    for (v::GUIMenu* menu : filterMenus) menu->release();
    if (optionsMenu) optionsMenu->release();
}

// A null clock puts back the default.
void MQLogView::SetClock(Clock clock) { g_clock = clock ? clock : &v::GetElapsedMilliseconds; }

double MQLogView::Now() { return g_clock(); }

// Dropped messages count toward the rate as the growth of the widget's counter since the last
// frame. If the counter falls, nothing is added and only the baseline moves.
void MQLogView::Update() {
    const double now = Now();
    const uint64_t dropped = GetDroppedMessages();
    if (dropped > droppedCounted) rateCount += dropped - droppedCounted;
    droppedCounted = dropped;
    // Once at least a second has passed, the rate is the count divided by the elapsed seconds:
    // 1500 lines over 1250 ms show "1200.00". The count then restarts from now.
    if (rateLabel && now - rateWindowStart >= 1000.0) {
        const double elapsed = now - rateWindowStart;
        rateLabel->SetText(FormatRate(static_cast<double>(rateCount) / (elapsed * 0.001)));
        rateCount = 0;
        rateWindowStart = now;
    }
    const bool enabled = IsEnabled();
    if (enabled && autoMarker) {
        // enabledSince marks the first frame on which the tab was seen enabled with the
        // auto-marker on.
        if (!enabledSeen) {
            enabledSeen = true;
            enabledSince = now;
        }
        const double t = GetLastLogTime();
        // A marker is added only when a line has come since the last marker, and both the enabling
        // and that line are at least the timeout old. With a timeout of 5000 and a last line at
        // 10000, the marker comes at 15000.
        if (t == lastMarkerLineTime || now - enabledSince < autoMarkerTimeout || now - t < autoMarkerTimeout) return;
        AddMarker();
        // The time is read back after the marker is appended, so the marker's own line does not
        // count as new activity.
        lastMarkerLineTime = GetLastLogTime();
    } else if (enabledSeen) {
        enabledSeen = false;
        enabledSince = now;
    }
}

// This and the three accessors after it do nothing, or return empty text or 0, when the tab has no
// log view.
void MQLogView::Clear() {
    if (v::GUILogView* view = GetLogView()) view->Clear();
}

void MQLogView::AddMarker() {
    if (v::GUILogView* view = GetLogView()) view->AppendLine("MARKER", Poco::Timestamp());
}

std::string MQLogView::GetText() {
    v::GUILogView* view = GetLogView();
    return view ? view->GetText() : std::string();
}

double MQLogView::GetLastLogTime() {
    v::GUILogView* view = GetLogView();
    return view ? view->lastLineTime : 0.0;
}

// The default is 250 when the key is missing or there is no application. A value of 0 becomes 1,
// so the log always keeps a line.
size_t MQLogView::ConfiguredMaxLines() {
    unsigned int lines = g_moniquor ? g_moniquor->GetConfig().Get<unsigned int>(MQConfigKeys::kGeneralLogMax, 250u) : 250u;
    return lines == 0 ? 1 : lines;
}

// Items with an empty id, such as submenu entries, or with an id that is not a configuration key,
// such as "more" and "enable_all", keep their marks.
void MQLogView::UpdateMenuChecks(v::GUIMenu* menu) {
    if (!menu || !HasConfig()) return;
    v::Config& config = g_moniquor->GetConfig();
    for (int i = 0; i < menu->GetItemCount(); ++i) {
        const std::string id = menu->GetItemId(i);
        if (id.empty() || !config.Has(id)) continue;
        menu->SetItemChecked(i, config.Get<bool>(id, false), 8);
    }
}

// For example, 1200 gives "1200.00 " followed by the escape-coded "m/s".
std::string MQLogView::FormatRate(double perSecond) {
    std::string text = Poco::NumberFormatter::format(perSecond, 2);
    text += ' ';
    text += kEsc;
    text += "cffffff55";
    text += kEsc;
    text += "m/s";
    text += kEsc;
    text += 'c';
    text += kEsc;
    return text;
}

// The lambda holds its own copy of the text, so the caller's string may change or go before the
// answer comes.
bool MQLogView::SaveTextWithDialog(const std::string& text) {
    v::FileDialogOptions options;
    options.fileName = "log.txt";
    return v::ShowSaveFileDialogAsync(options, [text](const std::string& path) {
        // An empty path means no file was chosen: nothing is written and nothing is logged.
        if (path.empty()) return;
        try {
            // The file is truncated, and the stream is binary, so the text is written byte for
            // byte.
            Poco::FileOutputStream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
            out << text;
            out.close();
            // A write that throws and a stream left in a bad state both fall through to the
            // warning.
            if (out.good()) return;
        } catch (const Poco::Exception&) {
        }
        V_LOG_WARNING(v::GetLogger("mq"), "Could not write the log to " + path);
    });
}

// Adding views and menus transfers the caller's references. Each item in beforeButtons and
// afterButtons is released once the toolbar holds it, and each extra menu is released in the
// destructor. keyPrefix is stored first, because every handler builds its keys from it.
void MQLogView::BuildToolbar(const std::string& prefix, bool namedToolbar, const std::vector<std::string>& eventKinds,
                             const std::vector<v::GUIView*>& beforeButtons, const std::vector<v::GUIView*>& afterButtons,
                             const std::vector<std::pair<std::string, v::GUIMenu*>>& extraMenus) {
    keyPrefix = prefix;
    auto* layout = new v::GUILayoutVertical();
    layout->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    SetLayout(layout);

    toolbar = new Toolbar();
    if (namedToolbar) toolbar->name = "toolbar";
    toolbar->backgroundColor = v::Color(0.22f, 0.22f, 0.22f, 1.0f);
    toolbar->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    // This is the ToolbarRows that the Toolbar constructor installs.
    auto* rows = static_cast<v::GUILayoutRows*>(toolbar->GetLayout());
    rows->SetSizing(v::GUILayoutSizing{0, 1, 1.0f, 1.0f});
    rows->SetPadding(4, 4, 10, 10);
    rows->SetSpacing(10, 5);
    rows->maxRows = kToolbarRows;
    AddView(toolbar);
    toolbar->release();

    // The box starts from "<prefix>.enable", or unchecked when there is no application.
    const bool enabled = HasConfig() && g_moniquor->GetConfig().Get<bool>(prefix + ".enable", false);
    enabledBox = new v::GUICheckbox(enabled);
    enabledBox->name = "enabled";
    enabledBox->text = "Enabled";
    enabledBox->SetSize(90, 23);
    enabledBox->icon->insetTop = enabledBox->icon->insetBottom = 1.5f;
    enabledBox->icon->insetLeft = enabledBox->icon->insetRight = 1.5f;
    enabledBox->event.AddHandler(VoidHandler(this, &MQLogView::OnEnabledToggle));
    toolbar->AddView(enabledBox);
    enabledBox->release();
    for (v::GUIView* item : beforeButtons) {
        toolbar->AddView(item);
        item->release();
    }
    // -1 keeps the buttons' default font when there is no application.
    const int iconFont = g_moniquor ? g_moniquor->GetIconFontId() : -1;
    markerButton = MakeButton("Marker", "\xee\xa4\xb5", iconFont);  // U+E935
    clearButton = MakeButton("Clear", "\xee\xa6\xad", iconFont);    // U+E9AD
    optionsButton = MakeButton("Options", "\xee\xa6\x94", iconFont); // U+E994
    for (v::GUIButton* button : {markerButton, clearButton, optionsButton}) {
        button->event.AddHandler(ButtonHandler(this, &MQLogView::OnToolbarButton));
        toolbar->AddView(button);
        button->release();
    }
    for (v::GUIView* item : afterButtons) {
        toolbar->AddView(item);
        item->release();
    }
    rateLabel = new v::GUILabel(FormatRate(0.0));
    rateLabel->name = "rate";
    // Room for "999999.99 m/s": a flood reaches several hundred thousand messages a second.
    rateLabel->SetSize(100, 23);
    rateLabel->SetFlag(v::GUIView::Rounded, true);
    rateLabel->backgroundColor = v::Color(0, 0, 0, 0.25f);
    rateLabel->horizontalAlignment = 2;
    rateLabel->verticalAlignment = 2;
    rateLabel->insetTop = rateLabel->insetBottom = rateLabel->insetLeft = rateLabel->insetRight = 0.0f;
    toolbar->AddView(rateLabel);
    rateLabel->release();
    // The end controls are added last, so they lie over the items.
    static_cast<Toolbar*>(toolbar)->AddMoreControls();

    // The menus; the extra submenus come with the caller's reference, which the tab takes over.
    optionsMenu = new v::GUIMenu();
    displayMenu = new v::GUIMenu();
    displayMenu->AddItemWithShortcut("Timestamp", "", prefix + ".display.timestamp");
    eventsMenu = new v::GUIMenu();
    for (const std::string& kind : eventKinds) {
        std::string id = kind;
        // Lowercasing builds the key, so "CONNECT" under prefix "midi" names
        // "midi.events.connect".
        for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        eventsMenu->AddItemWithShortcut(kind, "", prefix + ".events." + id);
    }
    // Each menu in this list holds one reference for the tab, which the destructor releases.
    filterMenus = {displayMenu, eventsMenu};
    optionsMenu->AddItem("Display", displayMenu, "");
    optionsMenu->AddItem("Events", eventsMenu, "");
    for (const auto& entry : extraMenus) {
        optionsMenu->AddItem(entry.first, entry.second, "");
        filterMenus.push_back(entry.second);
    }
    // OnMenuSelect matches the id "more" and opens the preferences for this tab's prefix.
    optionsMenu->AddItemWithShortcut("More...", "", "more");
    optionsMenu->selectEvent.AddHandler(VoidHandler(this, &MQLogView::OnMenuSelect));
    // One handler serves every menu; it finds the chosen item from the sending menu's highlight.
    for (v::GUIMenu* menu : filterMenus) {
        menu->selectEvent.AddHandler(VoidHandler(this, &MQLogView::OnMenuSelect));
        UpdateMenuChecks(menu);
    }
}

void MQLogView::CountLinesOf(v::GUILogView* view) {
    view->lineAppendedEvent.AddHandler(v::EventHandler<MQLogView, uint64_t>(this, &MQLogView::OnLinesAppended));
}

bool MQLogView::OnLinesAppended(void*, uint64_t* lines) {
    if (lines) rateCount += *lines;
    return false;
}

// Only the key is written here. The config notification that follows comes back through
// ApplyCommonConfig, which sets the box from the key.
bool MQLogView::OnEnabledToggle(void*, v::VoidEventArg*) {
    if (HasConfig() && enabledBox) g_moniquor->GetConfig().Set<bool>(keyPrefix + ".enable", enabledBox->checked);
    return false;
}

bool MQLogView::OnToolbarButton(void* sender, bool* pressed) {
    if (!pressed) return false;
    // Marker and Clear act when the button is let go.
    if (sender == markerButton && !*pressed) {
        if (v::GUILogView* view = GetLogView()) view->AppendLine("MARKER", Poco::Timestamp());
    } else if (sender == clearButton && !*pressed) {
        Clear();
    } else if (sender == optionsButton && *pressed && optionsMenu) {
        if (v::GUI* gui = optionsButton->GetGUI()) {
            const v::Rectangle<float>& f = optionsButton->GetFrame();
            v::GUIView* parentView = optionsButton->GetParent();
            // The popup is placed at the button's frame in window coordinates; without a parent,
            // the frame is used as it is.
            const v::GUIPoint origin = parentView ? parentView->ConvertPointToWindow(v::GUIPoint{f.x, f.y}) : v::GUIPoint{f.x, f.y};
            gui->ShowPopup(optionsMenu, optionsButton, v::Rectangle<float>(origin.x, origin.y, f.width, f.height), 1, false);
        }
    }
    return false;
}

// The check marks are not changed here. The keys change, and the marks follow when the config
// notifications reach UpdateMenuChecks.
bool MQLogView::OnMenuSelect(void* sender, v::VoidEventArg*) {
    auto* menu = static_cast<v::GUIMenu*>(sender);
    if (!menu || !HasConfig()) return false;
    const int index = menu->GetHighlightedIndex();
    if (index < 0 || index >= menu->GetItemCount()) return false;
    const std::string id = menu->GetItemId(index);
    v::Config& config = g_moniquor->GetConfig();
    if (id == "more") {
        g_moniquor->GetNotificationQueue()->Post(new v::PreferencesNotification(keyPrefix));
    } else if (id == "enable_all" || id == "disable_all") {
        // All other items of the sending menu whose ids are configuration keys get the same value.
        // Other menus are left alone.
        const bool value = id == "enable_all";
        for (int i = 0; i < menu->GetItemCount(); ++i) {
            const std::string other = menu->GetItemId(i);
            if (!other.empty() && other != "enable_all" && other != "disable_all" && config.Has(other))
                config.Set<bool>(other, value);
        }
    } else if (!id.empty() && config.Has(id)) {
        // The new value is the opposite of the item's current check mark.
        config.Set<bool>(id, !menu->IsItemChecked(index));
    }
    return false;
}

// Style 1 shows icons only at 40 units, style 2 shows text only, and any other value shows both at
// 90 units. All widths are multiplied by the view's scale.
void MQLogView::ApplyToolbarButtons(int style) {
    const float scale = GetScale();
    for (v::GUIButton* button : {markerButton, clearButton, optionsButton}) {
        if (!button) continue;
        v::GUIView* icon = button->FindView("icon");
        if (icon) icon->SetVisible(style != 2);
        button->label->SetVisible(style != 1);
        button->SetWidth((style == 1 ? 40.0f : 90.0f) * scale);
    }
}

void MQLogView::ApplyCommonConfig(const std::string& key) {
    if (!HasConfig()) return;
    v::Config& config = g_moniquor->GetConfig();
    if (key == MQConfigKeys::kGeneralUiToolbarButtons) {
        // A missing key gives style 0, icon and text.
        ApplyToolbarButtons(config.Has(key) ? config.Get<int>(key, 0) : 0);
    } else if (key == keyPrefix + ".enable") {
        if (enabledBox) enabledBox->SetChecked(config.Get<bool>(key, false));
    } else if (key == keyPrefix + ".display.timestamp") {
        UpdateMenuChecks(displayMenu);
    } else if (key.compare(0, keyPrefix.size() + 8, keyPrefix + ".events.") == 0) {
        UpdateMenuChecks(eventsMenu);
    } else if (key == keyPrefix + ".auto.marker") {
        autoMarker = config.Get<bool>(key, false);
    } else if (key == keyPrefix + ".auto.timeout") {
        // The setting is in seconds; 5 becomes 5000 ms.
        autoMarkerTimeout = config.Get<int>(key, 0) * 1000.0;
    }
}
