#include "v/v_GUIMIDILogView.h"

#include "v/v_GUILayout.h"
#include "v/v_GUILogView.h"
#include "v/v_LogText.h"
#include "v/v_MIDI.h"
#include "v/v_MIDIMessage.h"

#include <Poco/Timestamp.h>

#include <cstdio>

namespace v {

namespace {

const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

using EndpointHandler = EventHandler<GUIMIDILogView, MIDIEndpoint*>;
using MessageHandler = EventHandler<GUIMIDILogView, Poco::SharedPtr<MIDIMessage>>;
using RPNHandler = EventHandler<GUIMIDILogView, MIDIRPNMessage>;

// Which groups follow TYPE.
enum Groups { kNone, kChannelData1Data2, kChannelData, kData, kSysEx };

Groups GroupsOf(int type) {
    switch (type) {
    case 128: case 144: case 160: case 176: return kChannelData1Data2;
    case 192: case 208: case 224: return kChannelData;
    case 240: return kSysEx;
    case 241: case 242: case 243: return kData;
    default: return kNone;
    }
}

void TrimRight(std::string& s) {
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
    s.resize(n);
}

} // namespace

SyntaxHighlightingMIDILog::SyntaxHighlightingMIDILog()
    : SyntaxHighlighting("MIDI", kConnectionExpression,
                         "\\b(NOTE_OFF|NOTE_ON|POLYPRESSURE|CONTROLCHANGE|PROGRAMCHANGE|CHANNELPRESSURE|PITCHBEND|"
                         "SYSTEMEXCLUSIVE|QUARTERFRAME|SONGPOSITION|SONGSELECT|TUNEREQUEST|CLOCK|START|CONTINUE|STOP|"
                         "ACTIVESENSING|SYSTEMRESET|RPN|NRPN|WARNING|DISCARDED)\\b",
                         "\\b(RECEIVE|SEND)\\b",
                         "\\b(ENDPOINT|TYPE|CHANNEL|DATA1|DATA2|DATA|PARAMETER|VALUE|CONNECTIONS)\\b",
                         kParenthesisExpression) {}

int SyntaxHighlightingMIDILog::Apply(std::string& row) { return Substitute(row); }

const char* GUIMIDILogView::GetTypeName(int type) {
    switch (type) {
    case 128: return "NOTE_OFF";
    case 144: return "NOTE_ON";
    case 160: return "POLYPRESSURE";
    case 176: return "CONTROLCHANGE";
    case 192: return "PROGRAMCHANGE";
    case 208: return "CHANNELPRESSURE";
    case 224: return "PITCHBEND";
    case 240: return "SYSTEMEXCLUSIVE";
    case 241: return "QUARTERFRAME";
    case 242: return "SONGPOSITION";
    case 243: return "SONGSELECT";
    case 246: return "TUNEREQUEST";
    case 248: return "CLOCK";
    case 250: return "START";
    case 251: return "CONTINUE";
    case 252: return "STOP";
    case 254: return "ACTIVESENSING";
    case 255: return "SYSTEMRESET";
    default: return "UNKNOWN";
    }
}

GUIMIDILogView::GUIMIDILogView(bool useService) : useMIDIService(useService) {
    GUILayout* layout = new GUILayoutVertical();
    layout->SetSizing(GUILayoutSizing{2, 2, 1.0f, 1.0f});
    SetLayout(layout);
    logView = new GUILogView();
    highlighter = new SyntaxHighlightingMIDILog();
    logView->highlighter = highlighter;
    AddView(logView);
    logView->release();
}

GUIMIDILogView::~GUIMIDILogView() {
    SetActive(false);
    // The log view may outlive this widget in the view tree: it must not draw with a freed highlighter.
    logView->highlighter = nullptr;
    delete highlighter;
}

void GUIMIDILogView::SetShowTimestamp(bool on) { logView->showTimestamp = on; }

void GUIMIDILogView::SetEventFilter(unsigned bit, bool on) {
    const uint64_t mask = uint64_t(1) << (bit % 64);
    eventFilter = on ? (eventFilter | mask) : (eventFilter & ~mask);
}

void GUIMIDILogView::SetMessageFilter(unsigned type, bool on) {
    if (type > 255) return;
    const uint64_t mask = uint64_t(1) << (type % 64);
    uint64_t& word = messageFilter[type / 64];
    word = on ? (word | mask) : (word & ~mask);
}

void GUIMIDILogView::SetChannelFilter(unsigned channel, bool on) {
    if (channel > 15) return;
    const uint64_t mask = uint64_t(1) << channel;
    channelFilter = on ? (channelFilter | mask) : (channelFilter & ~mask);
}

void GUIMIDILogView::Subscribe(MIDIEndpoint* e) {
    e->messageEvent.AddHandler(MessageHandler(this, &GUIMIDILogView::OnMessage));
    e->rpnEvent.AddHandler(RPNHandler(this, &GUIMIDILogView::OnRPNMessage));
    e->rpnEnabled.store(true);
}

void GUIMIDILogView::Unsubscribe(MIDIEndpoint* e) {
    e->messageEvent.RemoveHandler(MessageHandler(this, &GUIMIDILogView::OnMessage));
    e->rpnEvent.RemoveHandler(RPNHandler(this, &GUIMIDILogView::OnRPNMessage));
}

void GUIMIDILogView::SetActive(bool on) {
    if (on == active) return;
    active = on;
    if (useMIDIService) {
        MIDI* midi = MIDI::GetInstance();
        if (on) {
            midi->endpointAddedEvent.AddHandler(EndpointHandler(this, &GUIMIDILogView::OnEndpointAdded));
            midi->endpointRemovedEvent.AddHandler(EndpointHandler(this, &GUIMIDILogView::OnEndpointRemoved));
            for (MIDIEndpoint* e : midi->GetInputs()) {
                if (eventFilter & 1u) AppendConnectionLine("CONNECT    | ", e);
                Subscribe(e);
                announced.insert(e);
            }
        } else {
            midi->endpointAddedEvent.RemoveHandler(EndpointHandler(this, &GUIMIDILogView::OnEndpointAdded));
            midi->endpointRemovedEvent.RemoveHandler(EndpointHandler(this, &GUIMIDILogView::OnEndpointRemoved));
            for (MIDIEndpoint* e : midi->GetInputs()) {
                if (eventFilter & 2u) AppendConnectionLine("DISCONNECT | ", e);
                Unsubscribe(e);
            }
            announced.clear();
        }
    }
    activeEvent.Notify(this, on);
}

void GUIMIDILogView::AppendConnectionLine(const char* direction, const MIDIEndpoint* e) {
    line = direction;
    line += "ENDPOINT(";
    AppendLogText(line, e->name);
    line += ')';
    logView->AppendLine(line, Poco::Timestamp());
}

bool GUIMIDILogView::OnEndpointAdded(void*, MIDIEndpoint** endpoint) {
    MIDIEndpoint* e = endpoint ? *endpoint : nullptr;
    if (!e || e->direction != 0 || !announced.insert(e).second) return false;
    if (useMIDIService) Subscribe(e);
    if (eventFilter & 1u) AppendConnectionLine("CONNECT    | ", e);
    return false;
}

bool GUIMIDILogView::OnEndpointRemoved(void*, MIDIEndpoint** endpoint) {
    MIDIEndpoint* e = endpoint ? *endpoint : nullptr;
    if (!e || e->direction != 0) return false;
    announced.erase(e);
    CountDropped(e);
    droppedSeen.erase(e);
    if (eventFilter & 2u) AppendConnectionLine("DISCONNECT | ", e);
    return false;
}

void GUIMIDILogView::CountDropped(const MIDIEndpoint* e) {
    uint64_t& seen = droppedSeen[e];
    const uint64_t total = e->messageEvent.GetDroppedCount() + e->rpnEvent.GetDroppedCount();
    if (total > seen) droppedMessages += total - seen;
    seen = total;
}

bool GUIMIDILogView::OnMessage(void* sender, Poco::SharedPtr<MIDIMessage>* message) {
    if (sender) CountDropped(static_cast<const MIDIEndpoint*>(sender));
    if (!(eventFilter & 4u) || !sender || !message || message->isNull()) return false;
    const auto* e = static_cast<const MIDIEndpoint*>(sender);
    if (e->direction != 0) return false;
    LogMessage(e->name, **message);
    return false;
}

void GUIMIDILogView::AppendData(int value) {
    char buffer[24];
    if (hexData)
        std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(value));
    else
        std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(value));
    line += buffer;
}

void GUIMIDILogView::LogMessage(const std::string& endpointName, const MIDIMessage& m) {
    if (!active) return;
    const unsigned type = static_cast<unsigned>(m.type) & 0xFFu;
    if (static_cast<unsigned>(m.type) > 255 || !(messageFilter[type / 64] & (uint64_t(1) << (type % 64)))) return;
    // Only channel messages carry a channel; the others are never held back by the channel bits.
    if (type >= 128 && type <= 239) {
        const unsigned channel = static_cast<unsigned>(m.channel);
        if (channel > 15 || !(channelFilter & (uint64_t(1) << channel))) return;
    }
    line = "RECEIVE    | ENDPOINT(";
    AppendLogText(line, endpointName);
    line += ") TYPE(";
    line += GetTypeName(m.type);
    line += ") ";
    const Groups groups = GroupsOf(m.type);
    if (groups == kChannelData1Data2 || groups == kChannelData) {
        line += "CHANNEL(";
        line += std::to_string(m.channel + 1);
        line += ") ";
    }
    if (groups == kChannelData1Data2) {
        line += "DATA1(";
        if (noteNames && (m.type == 128 || m.type == 144)) {
            const int note = m.data1;
            line += kNoteNames[static_cast<unsigned>(note) % 12];
            line += std::to_string(middleC + note / 12 - 5);
        } else {
            AppendData(m.data1);
        }
        line += ") DATA2(";
        AppendData(m.data2);
        line += ") ";
    } else if (groups == kChannelData || groups == kData) {
        line += "DATA(";
        AppendData(m.data1);
        line += ") ";
    } else if (groups == kSysEx) {
        static const char kHex[] = "0123456789ABCDEF";
        line += "DATA(";
        for (unsigned char c : m.sysex) {
            line += kHex[c >> 4];
            line += kHex[c & 15];
        }
        line += ") ";
    }
    TrimRight(line);
    logView->AppendLine(line, m.timestamp);
}

bool GUIMIDILogView::OnRPNMessage(void* sender, MIDIRPNMessage* rpn) {
    if (sender) CountDropped(static_cast<const MIDIEndpoint*>(sender));
    if (!(eventFilter & 4u) || !sender || !rpn) return false;
    const auto* e = static_cast<const MIDIEndpoint*>(sender);
    if (e->direction != 0 || !active) return false;
    const unsigned channel = static_cast<unsigned>(rpn->channel);
    if (channel <= 15 && !(channelFilter & (uint64_t(1) << channel))) return false;
    if (!(rpn->isNRPN ? nrpnFilter : rpnFilter)) return false;
    line = "RECEIVE    | ENDPOINT(";
    AppendLogText(line, e->name);
    line += ") TYPE(";
    line += rpn->isNRPN ? "NRPN" : "RPN";
    line += ") CHANNEL(";
    line += std::to_string(rpn->channel + 1);
    line += ") PARAMETER(";
    line += std::to_string(rpn->parameterNumber);
    line += ") VALUE(";
    line += std::to_string(rpn->value);
    line += ") ";
    logView->AppendLine(line, Poco::Timestamp());
    return false;
}

} // namespace v
