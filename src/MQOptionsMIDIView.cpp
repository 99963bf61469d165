/*
 * Builds the MIDI preferences page from sections of check boxes, a time-out stepper, three
 * two-item pop-ups and two port lists, and keeps them in step with the configuration in both
 * directions. Keyed check boxes are gathered while the sections are built and finished in one pass
 * at the end. That pass names each box after its configuration key, so OnValueChanged can write a
 * box's state under its name and OnConfigNotification can find the box again through the
 * checkboxes map. Port boxes work differently: their name is the endpoint name, and toggling one
 * sets the endpoint's enabled flag in the MIDI service instead of the configuration.
 */
#include "MQOptionsMIDIView.h"

#include "MQOptionsPageParts.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIPopup.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUISection.h"
#include "v/v_MIDI.h"
#include "v/v_Notification.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using ValueHandler = v::EventHandler<MQOptionsMIDIView, v::VoidEventArg>;
using ButtonHandler = v::EventHandler<MQOptionsMIDIView, bool>;
using EndpointHandler = v::EventHandler<MQOptionsMIDIView, v::MIDIEndpoint*>;
using ConfigHandler = v::NotificationHandler<MQOptionsMIDIView, v::ConfigNotification>;

const char* const kTimeoutKey = "midi.auto.timeout";
const char* const kDataFormatKey = "midi.display.data.format";
const char* const kNoteFormatKey = "midi.display.note.format";
const char* const kMiddleCKey = "midi.display.note_middlec";

// Display titles for the first 18 entries of kMessageKeys, matched by index in the constructor's
// message loop; RPN and NRPN get their boxes separately with their own titles.
const char* const kMessageTitles[18] = {
    "NOTE_OFF",        "NOTE_ON",   "POLYPRESSURE",    "CONTROLCHANGE", "PROGRAMCHANGE", "CHANNELPRESSURE",
    "PITCHBEND",       "SYSTEMEXCLUSIVE", "QUARTERFRAME", "SONGPOSITION", "SONGSELECT", "TUNEREQUEST",
    "CLOCK",           "START",     "CONTINUE",        "STOP",          "ACTIVESENSING", "SYSTEMRESET"};

// Returns null when there is no application object; `create` is passed through, and the destructor
// passes false while construction and RefreshPorts pass true.
v::MIDI* MIDIService(bool create) { return g_moniquor ? g_moniquor->GetMIDI(create) : nullptr; }

// A labelled pop-up row of the Display section.
v::GUIPopup* AddPopupRow(v::GUIView* parent, const std::string& label, const char* first, const char* second,
                         int selected) {
    // The first item is index 0 and the second index 1; callers map those to false and true, or to
    // middle C values 3 and 4.
    v::GUIView* row = mqoptions::AddCaptionRow(parent, label, 100);
    auto* popup = new v::GUIPopup();
    popup->SetSize(100, 22);
    popup->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    popup->SetFlag(v::GUIView::Rounded, true);
    popup->AddItem(first, std::string());
    popup->AddItem(second, std::string());
    popup->SetSelectedIndex(selected);
    row->AddView(popup);
    // The row holds the popup after AddView, so dropping the reference from new leaves the row as
    // owner; the returned pointer stays usable while the row keeps it.
    popup->release();
    return popup;
}

// A section around a scroll panel of height 120 whose content is a port list.
v::GUISection* AddPortSection(v::GUIView* parent, const std::string& title, v::GUIView*& list) {
    v::GUISection* section = mqoptions::AddSection(parent, title, false);
    section->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    auto* scroll = new v::GUIScrollPanel();
    scroll->SetHeight(120);
    scroll->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    section->content->AddView(scroll);
    scroll->release();
    // `list` is written through the reference, so the caller's inputList or outputList field
    // points at the view that RefreshPorts fills and that OnValueChanged compares a box's parent
    // against.
    list = new v::GUIView();
    list->backgroundColor = v::Color(0, 0, 0, 0);
    list->SetFlag(v::GUIView::ClipChildren, true);
    list->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    auto* column = new v::GUILayoutVertical();
    column->SetSpacing(0, 3);
    column->SetPadding(1, 1, 1, 1);
    column->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
    list->SetLayout(column);
    scroll->SetContentView(list);
    list->release();
    return section;
}

} // namespace

const char* const MQOptionsMIDIView::kMessageKeys[20] = {
    "midi.messages.note_off",       "midi.messages.note_on",         "midi.messages.polypressure",
    "midi.messages.controlchange",  "midi.messages.programchange",   "midi.messages.channelpressure",
    "midi.messages.pitchbend",      "midi.messages.systemexclusive", "midi.messages.quarterframe",
    "midi.messages.songposition",   "midi.messages.songselect",      "midi.messages.tunerequest",
    "midi.messages.clock",          "midi.messages.start",           "midi.messages.continue",
    "midi.messages.stop",           "midi.messages.activesensing",   "midi.messages.systemreset",
    "midi.messages.rpn",            "midi.messages.nrpn"};

MQOptionsMIDIView::MQOptionsMIDIView() {
    using namespace mqoptions;
    SetUpPage(this);
    const ValueHandler onValue(this, &MQOptionsMIDIView::OnValueChanged);
    const ButtonHandler onButton(this, &MQOptionsMIDIView::OnButton);
    // Keyed boxes are collected here and finished only after every section exists, in the loop at
    // the end of the constructor.
    std::vector<std::pair<v::GUICheckbox*, std::string>> keyed;
    auto keyedBox = [&keyed](v::GUIView* parent, const std::string& title, const std::string& key) {
        keyed.emplace_back(AddCheckbox(parent, title), key);
        return keyed.back().first;
    };

    // 1. Virtual input and automatic actions.
    v::GUIView* auto_ = AddSection(this, std::string(), true)->content;
    keyedBox(auto_, "Create virtual MIDI input", "midi.input.create");
    keyedBox(auto_, "Auto clear on enable", "midi.auto.clear.enable");
    keyedBox(auto_, "Auto insert marker after inactivity of", "midi.auto.marker");
    timeoutStepper = AddTimeoutRow(auto_, false);
    // Falls back to 5 when the key is absent.
    timeoutStepper->SetValue(mqoptions::ReadInt(kTimeoutKey, 5));
    timeoutStepper->changedEvent.AddHandler(onValue);

    // 2. Display.
    v::GUIView* display = AddSection(this, "Display", true)->content;
    keyedBox(display, "Timestamp", "midi.display.timestamp");
    AddSeparator(display, false);
    // A stored true selects the second item (Hexadecimal, or Name below); OnValueChanged writes
    // back index != 0.
    dataFormatPopup = AddPopupRow(display, "Data format:", "Decimal", "Hexadecimal", ReadBool(kDataFormatKey) ? 1 : 0);
    dataFormatPopup->changeEvent.AddHandler(onValue);
    noteFormatPopup = AddPopupRow(display, "Note format:", "Number", "Name", ReadBool(kNoteFormatKey) ? 1 : 0);
    noteFormatPopup->changeEvent.AddHandler(onValue);
    // Clamps the stored value to 3..4 and subtracts 3: a missing key reads 0, clamps to 3 and
    // selects C3 (index 0); a stored 7 clamps to 4 and selects C4 (index 1).
    middleCPopup = AddPopupRow(display, "Note Middle C:", "C3", "C4", std::min(std::max(mqoptions::ReadInt(kMiddleCKey, 0), 3), 4) - 3);
    middleCPopup->changeEvent.AddHandler(onValue);

    // 3. Ports.
    v::GUIView* ports = AddRow(this, 2, false);
    AddPortSection(ports, "Inputs", inputList);
    // The output list is built and filled like the input list, but its section is hidden.
    AddPortSection(ports, "Outputs", outputList)->SetVisible(false);
    // Lists are filled before the endpoint handlers are attached; later changes arrive through
    // OnEndpointEvent. Without a MIDI service here, no endpoint handlers are added and the lists
    // stay empty.
    RefreshPorts();
    if (v::MIDI* midi = MIDIService(true)) {
        const EndpointHandler onEndpoint(this, &MQOptionsMIDIView::OnEndpointEvent);
        midi->endpointAddedEvent.AddHandler(onEndpoint);
        midi->endpointRemovedEvent.AddHandler(onEndpoint);
        midi->endpointChangedEvent.AddHandler(onEndpoint);
    }

    // 4. Events.
    v::GUIView* events = AddSection(this, "Events", true)->content;
    keyedBox(events, "CONNECT", "midi.events.connect");
    keyedBox(events, "DISCONNECT", "midi.events.disconnect");
    keyedBox(events, "RECEIVE", "midi.events.receive");
    keyedBox(events, "SEND", "midi.events.send");

    // 5. Channels.
    v::GUIView* channels = AddSection(this, "Channels", true)->content;
    AddEnableButtonRow(channels, channelsEnableAll, channelsDisableAll);
    channelsEnableAll->event.AddHandler(onButton);
    channelsDisableAll->event.AddHandler(onButton);
    AddSeparator(channels, false);
    auto* grid = new v::GUIView();
    grid->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    auto* rows = new v::GUILayoutRows();
    rows->SetSpacing(10, 10);
    rows->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    grid->SetLayout(rows);
    channels->AddView(grid);
    grid->release();
    // Labels run 1..16 while keys run midi.channels.0..15, so box "1" stores midi.channels.0;
    // OnButton writes the same 0..15 range.
    for (int n = 1; n <= 16; ++n) {
        v::GUICheckbox* box = keyedBox(grid, std::to_string(n), "midi.channels." + std::to_string(n - 1));
        box->SetSize(36, 20);
        box->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    }

    // 6. Messages.
    v::GUIView* messages = AddSection(this, "Messages", true)->content;
    AddEnableButtonRow(messages, messagesEnableAll, messagesDisableAll);
    messagesEnableAll->event.AddHandler(onButton);
    messagesDisableAll->event.AddHandler(onButton);
    AddSeparator(messages, false);
    // Only 18 titles exist, so the loop stops before the RPN and NRPN keys, which are added below.
    for (int i = 0; i < 18; ++i) keyedBox(messages, kMessageTitles[i], kMessageKeys[i]);
    AddSeparator(messages, false);
    keyedBox(messages, "RPN", "midi.messages.rpn");
    keyedBox(messages, "NRPN", "midi.messages.nrpn");

    // Each box becomes reachable by its key through checkboxes; if a key were used twice, only the
    // last box would stay in the map.
    for (auto& k : keyed) {
        FinishKeyedCheckbox(k.first, k.second);
        k.first->event.AddHandler(onValue);
        checkboxes[k.second] = k.first;
    }
    // The config handler is added only when the application object exists; the destructor removes
    // it under the same condition.
    if (g_moniquor)
        g_moniquor->GetNotificationQueue()->AddHandler(ConfigHandler(this, &MQOptionsMIDIView::OnConfigNotification));
}

MQOptionsMIDIView::~MQOptionsMIDIView() {
    // Asks for the service with create set to false, unlike construction and RefreshPorts.
    if (v::MIDI* midi = MIDIService(false)) {
        const EndpointHandler onEndpoint(this, &MQOptionsMIDIView::OnEndpointEvent);
        midi->endpointAddedEvent.RemoveHandler(onEndpoint);
        midi->endpointRemovedEvent.RemoveHandler(onEndpoint);
        midi->endpointChangedEvent.RemoveHandler(onEndpoint);
    }
    if (g_moniquor)
        g_moniquor->GetNotificationQueue()->RemoveHandler(ConfigHandler(this, &MQOptionsMIDIView::OnConfigNotification));
}

// OnValueChanged uses this to confirm that a sender is one of the page's own keyed boxes.
v::GUICheckbox* MQOptionsMIDIView::GetCheckbox(const std::string& key) const {
    auto it = checkboxes.find(key);
    return it == checkboxes.end() ? nullptr : it->second;
}

// Runs at construction and on every endpoint added, removed or changed event. Each run discards
// all port boxes and builds new ones, so a box's checked state always starts from the endpoint's
// current enabled flag.
void MQOptionsMIDIView::RefreshPorts() {
    v::MIDI* midi = MIDIService(true);
    if (!midi) return;
    const ValueHandler onValue(this, &MQOptionsMIDIView::OnValueChanged);
    auto fill = [&](v::GUIView* list, const std::vector<v::MIDIEndpoint*>& endpoints) {
        list->RemoveAllViews();
        for (v::MIDIEndpoint* endpoint : endpoints) {
            // Virtual endpoints get no box.
            if (endpoint->isVirtual) continue;
            auto* box = new v::GUICheckbox(endpoint->enabled.load());
            box->SetHeight(15);
            box->SetSizing(v::GUILayoutSizing{2, 1, 1.0f, 1.0f});
            box->fontSize -= 1;
            box->SetFlag(v::GUIView::Rounded, true);
            // The name is the device's own text: shown only with its control characters escaped.
            box->text = v::MIDILogName(endpoint->name);
            // The raw name, not the escaped text, goes into name, because OnValueChanged looks the
            // endpoint up by this value with FindInput or FindOutput.
            box->name = endpoint->name;
            box->event.AddHandler(onValue);
            list->AddView(box);
            box->release();
        }
    };
    fill(inputList, midi->GetInputs());
    fill(outputList, midi->GetOutputs());
}

// Ignores which endpoint changed and rebuilds both lists; returns false, while the page's other
// handlers return true.
bool MQOptionsMIDIView::OnEndpointEvent(void*, v::MIDIEndpoint**) {
    RefreshPorts();
    return false;
}

// Branches on the sender's identity. Returns true on every path; with no application object
// nothing is written.
bool MQOptionsMIDIView::OnValueChanged(void* sender, v::VoidEventArg*) {
    if (!g_moniquor) return true;
    v::Config& config = g_moniquor->GetConfig();
    if (sender == timeoutStepper) {
        config.Set<int>(kTimeoutKey, timeoutStepper->GetValue());
    } else if (sender == dataFormatPopup) {
        config.Set<bool>(kDataFormatKey, dataFormatPopup->GetSelectedIndex() != 0);
    } else if (sender == noteFormatPopup) {
        config.Set<bool>(kNoteFormatKey, noteFormatPopup->GetSelectedIndex() != 0);
    } else if (sender == middleCPopup) {
        // Index 0 stores 3 and index 1 stores 4, the range the readers clamp to.
        config.Set<int>(kMiddleCKey, middleCPopup->GetSelectedIndex() + 3);
    } else if (auto* box = dynamic_cast<v::GUICheckbox*>(static_cast<v::GUIView*>(sender))) {
        v::GUIView* parent = box->GetParent();
        // Port boxes are recognised by their parent list: a box in inputList is looked up among
        // inputs, any other among outputs. An endpoint that has vanished since the last rebuild is
        // skipped.
        if (parent && (parent == inputList || parent == outputList)) {
            v::MIDI* midi = MIDIService(true);
            if (!midi) return true;
            v::MIDIEndpoint* endpoint = parent == inputList ? midi->FindInput(box->name) : midi->FindOutput(box->name);
            // The flag goes straight to the endpoint; nothing is written to the configuration.
            if (endpoint) endpoint->enabled.store(box->checked, std::memory_order_seq_cst);
        } else if (!box->name.empty() && GetCheckbox(box->name) == box) {
            // Only the page's own keyed boxes write keys: a port box taken out of its list by a
            // rebuild must not create a key named after the port.
            config.Set<bool>(box->name, box->checked);
        }
    }
    return true;
}

// Buttons act on release: a call with *pressed true returns at once. The buttons write
// configuration keys only; the check boxes follow when OnConfigNotification handles each key.
bool MQOptionsMIDIView::OnButton(void* sender, bool* pressed) {
    if (*pressed || !g_moniquor) return true;
    v::Config& config = g_moniquor->GetConfig();
    if (sender == messagesEnableAll || sender == messagesDisableAll) {
        const bool value = sender == messagesEnableAll;
        // Writes all 20 keys, RPN and NRPN included.
        for (const char* key : kMessageKeys) config.Set<bool>(key, value);
    } else if (sender == channelsEnableAll || sender == channelsDisableAll) {
        const bool value = sender == channelsEnableAll;
        for (int i = 0; i < 16; ++i) config.Set<bool>("midi.channels." + std::to_string(i), value);
    }
    return true;
}

// Keyed boxes are matched first through checkboxes, then the stepper and the three pop-ups by key,
// using the constructor's mappings; for example a stored middle C of 4 selects index 1. Any other
// key is ignored.
void MQOptionsMIDIView::OnConfigNotification(v::ConfigNotification* notification) {
    const std::string& key = notification->GetKey();
    auto it = checkboxes.find(key);
    if (it != checkboxes.end())
        it->second->SetChecked(mqoptions::ReadBool(key));
    else if (key == kTimeoutKey)
        timeoutStepper->SetValue(mqoptions::ReadInt(kTimeoutKey, 0));
    // The pop-ups follow outside changes too, so they never show a stale format.
    else if (key == kDataFormatKey)
        dataFormatPopup->SetSelectedIndex(mqoptions::ReadBool(kDataFormatKey) ? 1 : 0);
    else if (key == kNoteFormatKey)
        noteFormatPopup->SetSelectedIndex(mqoptions::ReadBool(kNoteFormatKey) ? 1 : 0);
    else if (key == kMiddleCKey)
        middleCPopup->SetSelectedIndex(std::min(std::max(mqoptions::ReadInt(kMiddleCKey, 0), 3), 4) - 3);
}
