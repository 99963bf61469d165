/*
 * Builds the MIDI tab: the Messages and Channels menus, handed to BuildToolbar together with the
 * common ones, and a MIDI log widget whose filters and formats are loaded from the configuration.
 * Afterwards, each config notification re-reads only the group of keys it touches. The program's
 * virtual input is created and destroyed in two places: on the widget's active-state events, and
 * on changes of the input-create key while the widget is active. The constructor and Config() need
 * g_moniquor to be set.
 */
#include "MQMIDILogView.h"

#include "MQConfigKeys.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_GUILayout.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIMIDILogView.h"
#include "v/v_MIDI.h"
#include "v/v_Notification.h"

#include <algorithm>
#include <string>

namespace {
using ConfigHandler = v::NotificationHandler<MQMIDILogView, v::ConfigNotification>;

// Needs g_moniquor to be set.
v::Config& Config() { return g_moniquor->GetConfig(); }

// Pairs each message key with the type number used for both the item's text and the widget's
// filter.
struct TypeKey {
    const char* key;
    unsigned type;
};
// In the order of the Messages menu; the item text is the type's line name.
const TypeKey kTypes[] = {
    {MQConfigKeys::kMidiMessagesNoteOff, 128},         {MQConfigKeys::kMidiMessagesNoteOn, 144},
    {MQConfigKeys::kMidiMessagesPolypressure, 160},    {MQConfigKeys::kMidiMessagesControlchange, 176},
    {MQConfigKeys::kMidiMessagesProgramchange, 192},   {MQConfigKeys::kMidiMessagesChannelpressure, 208},
    {MQConfigKeys::kMidiMessagesPitchbend, 224},       {MQConfigKeys::kMidiMessagesSystemexclusive, 240},
    {MQConfigKeys::kMidiMessagesQuarterframe, 241},    {MQConfigKeys::kMidiMessagesSongposition, 242},
    {MQConfigKeys::kMidiMessagesSongselect, 243},      {MQConfigKeys::kMidiMessagesTunerequest, 246},
    {MQConfigKeys::kMidiMessagesClock, 248},           {MQConfigKeys::kMidiMessagesStart, 250},
    {MQConfigKeys::kMidiMessagesContinue, 251},        {MQConfigKeys::kMidiMessagesStop, 252},
    {MQConfigKeys::kMidiMessagesActivesensing, 254},   {MQConfigKeys::kMidiMessagesSystemreset, 255},
};

// A menu that begins with "Enable All", "Disable All" and a separator.
v::GUIMenu* NewAllOrNoneMenu() {
    // OnMenuSelect in MQLogView handles the ids "enable_all" and "disable_all" across the whole
    // menu.
    auto* menu = new v::GUIMenu();
    menu->AddItemWithShortcut("Enable All", "", "enable_all");
    menu->AddItemWithShortcut("Disable All", "", "disable_all");
    menu->AddSeparator("");
    return menu;
}

// Matches only at position 0.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
} // namespace

const char* const MQMIDILogView::kVirtualInputName = "Moniquor";

// The two menus are built before BuildToolbar, which takes their references. The widget has to
// exist before the Read calls, and the config handler is added last.
MQMIDILogView::MQMIDILogView(int fontId) {
    messagesMenu = NewAllOrNoneMenu();
    for (const TypeKey& t : kTypes)
        messagesMenu->AddItemWithShortcut(v::GUIMIDILogView::GetTypeName(static_cast<int>(t.type)), "", t.key);
    messagesMenu->AddSeparator("");
    messagesMenu->AddItemWithShortcut("RPN", "", MQConfigKeys::kMidiMessagesRpn);
    messagesMenu->AddItemWithShortcut("NRPN", "", MQConfigKeys::kMidiMessagesNrpn);
    channelsMenu = NewAllOrNoneMenu();
    for (unsigned c = 0; c < 16; ++c)
        channelsMenu->AddItemWithShortcut(std::to_string(c + 1), "", "midi.channels." + std::to_string(c));
    BuildToolbar("midi", true, {"CONNECT", "DISCONNECT", "RECEIVE", "SEND"}, {}, {},
                 {{"Messages", messagesMenu}, {"Channels", channelsMenu}});
    widget = new v::GUIMIDILogView(true);
    // -1 keeps the widget's default font.
    if (fontId != -1) widget->GetLogView()->SetFont(fontId);
    widget->GetLogView()->SetMaxLines(ConfiguredMaxLines());
    widget->activeEvent.AddHandler(v::EventHandler<MQMIDILogView, bool>(this, &MQMIDILogView::OnActiveChanged));
    AddView(widget);
    widget->release();
    CountLinesOf(widget->GetLogView());
    ReadDisplay();
    ReadEvents();
    ReadMessages();
    ReadChannels();
    g_moniquor->GetNotificationQueue()->AddHandler(ConfigHandler(this, &MQMIDILogView::OnConfig));
}

MQMIDILogView::~MQMIDILogView() {
    if (g_moniquor) g_moniquor->GetNotificationQueue()->RemoveHandler(ConfigHandler(this, &MQMIDILogView::OnConfig));
    // The widget goes with the view tree after this tab is gone; an active one then says so.
    widget->activeEvent.RemoveHandler(v::EventHandler<MQMIDILogView, bool>(this, &MQMIDILogView::OnActiveChanged));
}

// The enabled state lives only in the configuration. SetEnabled writes it, and OnConfig then acts
// on the change.
bool MQMIDILogView::IsEnabled() { return Config().Get<bool>(MQConfigKeys::kMidiEnable, false); }

void MQMIDILogView::SetEnabled(bool on) { Config().Set<bool>(MQConfigKeys::kMidiEnable, on); }

uint64_t MQMIDILogView::GetDroppedMessages() { return widget->droppedMessages; }

v::GUILogView* MQMIDILogView::GetLogView() { return widget->GetLogView(); }

void MQMIDILogView::ReadDisplay() {
    using namespace MQConfigKeys;
    v::Config& config = Config();
    widget->SetShowTimestamp(config.Get<bool>(kMidiDisplayTimestamp, false));
    widget->hexData = config.Get<bool>(kMidiDisplayDataFormat, false);
    widget->noteNames = config.Get<bool>(kMidiDisplayNoteFormat, false);
    // Clamped to 3 or 4, so a missing key, which reads as 0, gives 3.
    widget->middleC = std::min(std::max(config.Get<int>(kMidiDisplayNoteMiddlec, 0), 3), 4);
}

void MQMIDILogView::ReadEvents() {
    using namespace MQConfigKeys;
    const char* keys[] = {kMidiEventsConnect, kMidiEventsDisconnect, kMidiEventsReceive, kMidiEventsSend};
    // The bit order follows this array, which is the order of the event kinds given to
    // BuildToolbar.
    for (unsigned bit = 0; bit < 4; ++bit) widget->SetEventFilter(bit, Config().Get<bool>(keys[bit], false));
}

void MQMIDILogView::ReadMessages() {
    v::Config& config = Config();
    // A missing key lets messages and channels through; the display and event keys default to
    // false.
    for (const TypeKey& t : kTypes) widget->SetMessageFilter(t.type, config.Get<bool>(t.key, true));
    widget->SetRPNFilter(config.Get<bool>(MQConfigKeys::kMidiMessagesRpn, true));
    widget->SetNRPNFilter(config.Get<bool>(MQConfigKeys::kMidiMessagesNrpn, true));
}

void MQMIDILogView::ReadChannels() {
    v::Config& config = Config();
    for (unsigned c = 0; c < 16; ++c)
        widget->SetChannelFilter(c, config.Get<bool>("midi.channels." + std::to_string(c), true));
}

void MQMIDILogView::OnConfig(v::ConfigNotification* notification) {
    using namespace MQConfigKeys;
    const std::string& key = notification->GetKey();
    v::Config& config = Config();
    // Without a MIDI object the tab stays as it was, the Enabled box included.
    if (key == kMidiEnable && !(g_moniquor ? g_moniquor->GetMIDI(true) : v::MIDI::GetInstance())) return;
    // The shared keys are handled first; the branches below add the MIDI-specific handling.
    ApplyCommonConfig(key);
    if (key == kGeneralLogMax) {
        const unsigned int lines = config.Get<unsigned int>(key, 250u);
        widget->GetLogView()->SetMaxLines(lines == 0 ? 1 : lines);
    } else if (key == kGeneralLogFontSize) {
        // The size is clamped to 8–100: 0 gives 8 and 250 gives 100.
        widget->GetLogView()->SetFontSize(
            static_cast<int>(std::min(std::max(config.Get<unsigned int>(key, 0u), 8u), 100u)));
    } else if (key == kMidiEnable) {
        const bool on = config.Get<bool>(key, false);
        // The auto-clear runs before the widget is activated, so the new session starts with an
        // empty log.
        if (on && config.Get<bool>(kMidiAutoClearEnable, false)) Clear();
        widget->SetActive(on);
    } else if (key == kMidiInputCreate) {
        // While the widget is inactive, the input waits; OnActiveChanged creates it on activation
        // if the key is still set.
        if (!widget->IsActive()) return;
        v::MIDI* midi = g_moniquor ? g_moniquor->GetMIDI(true) : v::MIDI::GetInstance();
        if (!midi) return;
        if (config.Get<bool>(key, false))
            midi->CreateInput(kVirtualInputName);
        else
            midi->DestroyInput(kVirtualInputName);
    } else if (key == kMidiDisplayTimestamp || key == kMidiDisplayDataFormat || key == kMidiDisplayNoteFormat ||
               key == kMidiDisplayNoteMiddlec) {
        ReadDisplay();
    } else if (StartsWith(key, "midi.events.")) {
        ReadEvents();
    } else if (StartsWith(key, "midi.messages.")) {
        UpdateMenuChecks(messagesMenu);
        ReadMessages();
    } else if (StartsWith(key, "midi.channels.")) {
        UpdateMenuChecks(channelsMenu);
        ReadChannels();
    }
}

// Activating creates the input only when the input-create key is set; deactivating always destroys
// it.
bool MQMIDILogView::OnActiveChanged(void*, bool* active) {
    v::MIDI* midi = v::MIDI::GetInstance();
    if (!midi || !active) return false;
    if (*active) {
        if (Config().Get<bool>(MQConfigKeys::kMidiInputCreate, false)) midi->CreateInput(kVirtualInputName);
    } else {
        midi->DestroyInput(kVirtualInputName);
    }
    return false;
}
