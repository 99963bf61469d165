/*
 * Shows a MIDI log by hosting one GUILogView with a keyword highlighter. When SetActive(true) runs
 * with the MIDI service in use, it subscribes to the service's endpoint added and removed events
 * and to the message and RPN events of each input. Messages pass the event, message-type and
 * channel bit masks before a line is built in the shared `line` buffer. Lines from a message drain
 * are queued and appended together by FlushLines. Connect and disconnect lines come from
 * activation, deactivation and endpoint events, and the `announced` set stops a second connect
 * line for one endpoint. Per-endpoint drop counts kept in droppedSeen let only new drops add to
 * droppedMessages.
 */
#include "v/v_GUIMIDILogView.h"

#include "v/v_GUILayout.h"
#include "v/v_GUILogView.h"
#include "v/v_LogText.h"
#include "v/v_MIDI.h"
#include "v/v_MIDILogLine.h"
#include "v/v_MIDIMessage.h"

#include <Poco/Timestamp.h>

namespace v {

namespace {

using EndpointHandler = EventHandler<GUIMIDILogView, MIDIEndpoint*>;
using MessageHandler = EventHandler<GUIMIDILogView, Poco::SharedPtr<MIDIMessage>>;
using RPNHandler = EventHandler<GUIMIDILogView, MIDIRPNMessage>;

} // namespace

// Hands the base class a name, the shared connection and parenthesis expressions, and three
// word-boundary alternations: the message type words plus RPN, NRPN, WARNING and DISCARDED, the
// RECEIVE/SEND directions, and the field labels that the log lines write.
SyntaxHighlightingMIDILog::SyntaxHighlightingMIDILog()
    : SyntaxHighlighting("MIDI", kConnectionExpression,
                         "\\b(NOTE_OFF|NOTE_ON|POLYPRESSURE|CONTROLCHANGE|PROGRAMCHANGE|CHANNELPRESSURE|PITCHBEND|"
                         "SYSTEMEXCLUSIVE|QUARTERFRAME|SONGPOSITION|SONGSELECT|TUNEREQUEST|CLOCK|START|CONTINUE|STOP|"
                         "ACTIVESENSING|SYSTEMRESET|RPN|NRPN|WARNING|DISCARDED)\\b",
                         "\\b(RECEIVE|SEND)\\b",
                         "\\b(ENDPOINT|TYPE|CHANNEL|DATA1|DATA2|DATA|PARAMETER|VALUE|CONNECTIONS)\\b",
                         kParenthesisExpression) {}

int SyntaxHighlightingMIDILog::Apply(std::string& row) { return Substitute(row); }

const char* GUIMIDILogView::GetTypeName(int type) { return MIDILogTypeName(type); }

// The widget keeps no reference of its own to the log view after AddView, so logView is a
// non-owning pointer, while the highlighter is owned here and deleted in the destructor.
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
    // Deactivating first takes this widget's handlers off the service and its inputs when the
    // service is in use, so no later event reaches a destroyed widget.
    SetActive(false);
    // The log view may outlive this widget in the view tree: it must not draw with a freed highlighter.
    logView->highlighter = nullptr;
    delete highlighter;
}

void GUIMIDILogView::SetShowTimestamp(bool on) { logView->showTimestamp = on; }

void GUIMIDILogView::SetEventFilter(unsigned bit, bool on) {
    // The bit index wraps at 64, so bit 66 sets the same bit as 2 (receive).
    const uint64_t mask = uint64_t(1) << (bit % 64);
    eventFilter = on ? (eventFilter | mask) : (eventFilter & ~mask);
}

void GUIMIDILogView::SetMessageFilter(unsigned type, bool on) {
    // Type 144 lands in word 144/64 = 2 at bit 144%64 = 16; types above 255 are ignored.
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
    // FlushLines travels with the message handler so the lines OnMessage queued can be appended at
    // the drain's end; RemoveHandler is given an equal handler pair to find it.
    e->messageEvent.AddHandler(MessageHandler(this, &GUIMIDILogView::OnMessage, &GUIMIDILogView::FlushLines));
    e->rpnEvent.AddHandler(RPNHandler(this, &GUIMIDILogView::OnRPNMessage));
    e->rpnEnabled.store(true);
}

void GUIMIDILogView::Unsubscribe(MIDIEndpoint* e) {
    e->messageEvent.RemoveHandler(MessageHandler(this, &GUIMIDILogView::OnMessage, &GUIMIDILogView::FlushLines));
    // Lines still queued from this endpoint are written now, since its flush handler is gone.
    logView->FlushLines();
    e->rpnEvent.RemoveHandler(RPNHandler(this, &GUIMIDILogView::OnRPNMessage));
}

void GUIMIDILogView::SetActive(bool on) {
    // A call with the current state does nothing and fires no activeEvent.
    if (on == active) return;
    active = on;
    if (useMIDIService) {
        MIDI* midi = MIDI::GetInstance();
        if (on) {
            midi->endpointAddedEvent.AddHandler(EndpointHandler(this, &GUIMIDILogView::OnEndpointAdded));
            midi->endpointRemovedEvent.AddHandler(EndpointHandler(this, &GUIMIDILogView::OnEndpointRemoved));
            // Inputs present at activation get a connect line (event bit 0) and go into
            // `announced`, so a queued added event for one of them is dropped by OnEndpointAdded.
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
            // Emptying `announced` lets every input be announced again at the next activation.
            announced.clear();
        }
    }
    // Fires even when the MIDI service is not in use.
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
    // insert(...).second is false for an endpoint already announced, so it is neither subscribed
    // nor announced twice; endpoints with a nonzero direction are skipped.
    if (!e || e->direction != 0 || !announced.insert(e).second) return false;
    if (useMIDIService) Subscribe(e);
    if (eventFilter & 1u) AppendConnectionLine("CONNECT    | ", e);
    return false;
}

bool GUIMIDILogView::OnEndpointRemoved(void*, MIDIEndpoint** endpoint) {
    MIDIEndpoint* e = endpoint ? *endpoint : nullptr;
    if (!e || e->direction != 0) return false;
    announced.erase(e);
    // Drop counts are read one last time before the endpoint's entry is erased, so drops seen only
    // at removal still count.
    CountDropped(e);
    droppedSeen.erase(e);
    if (eventFilter & 2u) AppendConnectionLine("DISCONNECT | ", e);
    return false;
}

void GUIMIDILogView::CountDropped(const MIDIEndpoint* e) {
    // operator[] starts an unseen endpoint at 0. Example: totals 5 then 8 add 5 then 3; a total
    // below `seen` adds nothing and lowers the mark.
    uint64_t& seen = droppedSeen[e];
    const uint64_t total = e->messageEvent.GetDroppedCount() + e->rpnEvent.GetDroppedCount();
    if (total > seen) droppedMessages += total - seen;
    seen = total;
}

bool GUIMIDILogView::OnMessage(void* sender, Poco::SharedPtr<MIDIMessage>* message) {
    // Drops are counted before any filter, so filtered or inactive traffic still updates
    // droppedMessages.
    if (sender) CountDropped(static_cast<const MIDIEndpoint*>(sender));
    if (!(eventFilter & 4u) || !sender || !message || message->isNull()) return false;
    const auto* e = static_cast<const MIDIEndpoint*>(sender);
    if (e->direction != 0) return false;
    // The lines of a drain's messages go into the log together at its end.
    queueLines = true;
    LogMessage(e->name, **message);
    queueLines = false;
    return false;
}

void GUIMIDILogView::LogMessage(const std::string& endpointName, const MIDIMessage& m) {
    if (!active) return;
    const unsigned type = static_cast<unsigned>(m.type) & 0xFFu;
    // The type is masked to a byte for indexing, so the explicit > 255 test is what keeps type 400
    // from passing as 400 & 0xFF = 144.
    if (static_cast<unsigned>(m.type) > 255 || !(messageFilter[type / 64] & (uint64_t(1) << (type % 64)))) return;
    // Only channel messages carry a channel; the others are never held back by the channel bits.
    if (type >= 128 && type <= 239) {
        const unsigned channel = static_cast<unsigned>(m.channel);
        if (channel > 15 || !(channelFilter & (uint64_t(1) << channel))) return;
    }
    // hexData, noteNames and middleC are read on each call, so a change applies from the next
    // line.
    FormatMIDILogLine(line, endpointName, m, hexData, noteNames, middleC);
    // Queued lines wait for FlushLines at the drain's end; outside a drain the line goes in at
    // once.
    if (queueLines)
        logView->QueueLine(line, m.timestamp, false);
    else
        logView->AppendLine(line, m.timestamp);
}

void GUIMIDILogView::FlushLines() { logView->FlushLines(); }

bool GUIMIDILogView::OnRPNMessage(void* sender, MIDIRPNMessage* rpn) {
    if (sender) CountDropped(static_cast<const MIDIEndpoint*>(sender));
    if (!(eventFilter & 4u) || !sender || !rpn) return false;
    const auto* e = static_cast<const MIDIEndpoint*>(sender);
    if (e->direction != 0 || !active) return false;
    const unsigned channel = static_cast<unsigned>(rpn->channel);
    // Only channels 0-15 are checked against the mask; any other channel passes.
    if (channel <= 15 && !(channelFilter & (uint64_t(1) << channel))) return false;
    if (!(rpn->isNRPN ? nrpnFilter : rpnFilter)) return false;
    line = "RECEIVE    | ENDPOINT(";
    AppendLogText(line, e->name);
    line += ") TYPE(";
    line += rpn->isNRPN ? "NRPN" : "RPN";
    line += ") CHANNEL(";
    // Written 1-based: channel 0 prints CHANNEL(1).
    line += std::to_string(rpn->channel + 1);
    line += ") PARAMETER(";
    line += std::to_string(rpn->parameterNumber);
    line += ") VALUE(";
    line += std::to_string(rpn->value);
    line += ") ";
    // Stamped with the time of logging, not a message timestamp.
    logView->AppendLine(line, Poco::Timestamp());
    return false;
}

} // namespace v
