/*
 * Logs the four game-pad slots into a highlighted log view. SetActive creates one raw event
 * adapter per slot and subscribes the five handlers, and each handler checks the filter bits
 * before writing. Each line is built in the shared member buffer and then handed to the log view
 * with the current time. Deactivating, which the destructor also does, writes a disconnection line
 * for every pad still connected before it deletes the adapters.
 */
#include "v/v_GUIGamePadLogView.h"

#include "v/v_GUILayout.h"
#include "v/v_GUILogView.h"
#include "v/v_LogText.h"

#include <Poco/NumberFormatter.h>
#include <Poco/Timestamp.h>

namespace v {

namespace {

using VoidHandler = EventHandler<GUIGamePadLogView, VoidEventArg>;
using InputHandler = EventHandler<GUIGamePadLogView, GamePadInput::Type>;
using IndexHandler = EventHandler<GUIGamePadLogView, unsigned long>;

// The bit number wraps modulo 64, so bit 65 changes bit 1.
void SetBit(uint64_t& bits, unsigned bit, bool on) {
    const uint64_t mask = uint64_t(1) << (bit % 64);
    bits = on ? (bits | mask) : (bits & ~mask);
}

} // namespace

// The keyword lists cover the words the handlers write: INPUT, ENDPOINT, TYPE, VALUE, WARNING, and
// the AXIS, BUTTON and mapped input names.
SyntaxHighlightingGamePadLog::SyntaxHighlightingGamePadLog()
    : SyntaxHighlighting("GamePad", kConnectionExpression,
                         "\\b(AXIS|BUTTON|STICK_LEFT_X|STICK_LEFT_Y|STICK_RIGHT_X|STICK_RIGHT_Y|TRIGGER_LEFT|"
                         "TRIGGER_RIGHT|BUTTON_UP|BUTTON_DOWN|BUTTON_LEFT|BUTTON_RIGHT|BUTTON_A|BUTTON_B|BUTTON_X|"
                         "BUTTON_Y|BUTTON_STICK_LEFT|BUTTON_STICK_RIGHT|BUMPER_LEFT|BUMPER_RIGHT|BUTTON_START|"
                         "BUTTON_SELECT|BUTTON_HOME|WARNING)\\b",
                         "\\b(INPUT)\\b", "\\b(ENDPOINT|TYPE|VALUE|CONNECTIONS)\\b", kParenthesisExpression) {}

int SyntaxHighlightingGamePadLog::Apply(std::string& row) { return Substitute(row); }

std::string GUIGamePadLogView::FormatValue(float value) { return Poco::NumberFormatter::format(value); }

// The widget owns the highlighter and deletes it in its destructor; the log view only points to
// it.
GUIGamePadLogView::GUIGamePadLogView() {
    GUILayout* layout = new GUILayoutVertical();
    layout->SetSizing(GUILayoutSizing{2, 2, 1.0f, 1.0f});
    SetLayout(layout);
    logView = new GUILogView();
    highlighter = new SyntaxHighlightingGamePadLog();
    logView->highlighter = highlighter;
    AddView(logView);
    logView->release();
}

GUIGamePadLogView::~GUIGamePadLogView() {
    // Deactivating first deletes the adapters, so no handler runs on a half-destroyed widget, and
    // their final disconnection lines still reach the log view.
    SetActive(false);
    // The log view may outlive this widget in the view tree: it must not draw with a freed highlighter.
    logView->highlighter = nullptr;
    delete highlighter;
}

void GUIGamePadLogView::SetShowTimestamp(bool on) { logView->showTimestamp = on; }
void GUIGamePadLogView::SetEventFilter(unsigned bit, bool on) { SetBit(eventFilter, bit, on); }
void GUIGamePadLogView::SetRawInputFilter(unsigned bit, bool on) { SetBit(rawInputFilter, bit, on); }
void GUIGamePadLogView::SetMappedInputFilter(unsigned bit, bool on) { SetBit(mappedInputFilter, bit, on); }

void GUIGamePadLogView::SetActive(bool on) {
    if (on == active) return;
    active = on;
    if (on) {
        // Every adapter is created before any handler is added.
        for (int slot = 0; slot < GamePadSlot::kCount; ++slot) adapters[slot] = new GamePadRawEventAdapter(slot);
        for (GamePadRawEventAdapter* a : adapters) {
            a->connectedEvent.AddHandler(VoidHandler(this, &GUIGamePadLogView::OnConnected));
            a->disconnectedEvent.AddHandler(VoidHandler(this, &GUIGamePadLogView::OnDisconnected));
            a->inputEvent.AddHandler(InputHandler(this, &GUIGamePadLogView::OnMappedInput));
            a->buttonEvent.AddHandler(IndexHandler(this, &GUIGamePadLogView::OnRawButton));
            a->axisEvent.AddHandler(IndexHandler(this, &GUIGamePadLogView::OnRawAxis));
        }
    } else {
        for (GamePadRawEventAdapter*& a : adapters) {
            if (!a) continue;
            const GamePad* pad = a->GetGamePad();
            // Only pads still connected get a line, and it is written whatever the event filter
            // says. Nulling the slot afterwards lets a later SetActive(true) start clean.
            if (pad && pad->connected) AppendDisconnectionLine(a);
            delete a;
            a = nullptr;
        }
    }
    // Fires only on a real change, since an unchanged state returns early.
    activeEvent.Notify(this, on);
}

void GUIGamePadLogView::AppendDisconnectionLine(const GamePadRawEventAdapter* a) {
    // The blanks after CONNECT and INPUT pad them to this prefix's width, so the bars line up in
    // the log.
    line = "DISCONNECT | ENDPOINT(";
    AppendLogText(line, a->GetName());
    line += ')';
    logView->AppendLine(line, Poco::Timestamp());
}

void GUIGamePadLogView::BeginInputLine(const GamePadRawEventAdapter* a) {
    line = "INPUT      | ENDPOINT(";
    AppendLogText(line, a->GetName());
    // Leaves TYPE( open; the caller adds the input's type, VALUE(…) and the closing parenthesis.
    line += ") TYPE(";
}

bool GUIGamePadLogView::OnConnected(void* sender, VoidEventArg*) {
    const auto* a = static_cast<const GamePadRawEventAdapter*>(sender);
    // Event filter bit 0 gates connection lines.
    if (!a || !(eventFilter & 1u)) return false;
    line = "CONNECT    | ENDPOINT(";
    AppendLogText(line, a->GetName());
    line += ')';
    const GamePad* pad = a->GetGamePad();
    // A device with no controller mapping is logged with its GUID, so it can be identified.
    if (pad && !pad->isGamepad) {
        line += " WARNING(No controller mapping found for GUID '";
        AppendLogText(line, a->GetGUID());
        line += "')";
    }
    logView->AppendLine(line, Poco::Timestamp());
    return false;
}

bool GUIGamePadLogView::OnDisconnected(void* sender, VoidEventArg*) {
    const auto* a = static_cast<const GamePadRawEventAdapter*>(sender);
    if (a && (eventFilter & 2u)) AppendDisconnectionLine(a);
    return false;
}

bool GUIGamePadLogView::OnRawButton(void* sender, unsigned long* index) {
    const auto* a = static_cast<const GamePadRawEventAdapter*>(sender);
    // Needs event filter bit 2 (inputs) and raw filter bit 0. For index 3 and a button state of 1
    // the line reads "INPUT      | ENDPOINT(name) TYPE(BUTTON 3) VALUE(1)".
    if (!a || !index || !(eventFilter & 4u) || !(rawInputFilter & 1u)) return false;
    BeginInputLine(a);
    line += "BUTTON ";
    line += std::to_string(*index);
    line += ") VALUE(";
    // The state is printed as an unsigned integer.
    line += std::to_string(static_cast<unsigned>(a->GetButton(static_cast<int>(*index))));
    line += ')';
    logView->AppendLine(line, Poco::Timestamp());
    return false;
}

bool GUIGamePadLogView::OnRawAxis(void* sender, unsigned long* index) {
    const auto* a = static_cast<const GamePadRawEventAdapter*>(sender);
    // Needs event filter bit 2 and raw filter bit 1; the axis value goes through FormatValue.
    if (!a || !index || !(eventFilter & 4u) || !(rawInputFilter & 2u)) return false;
    BeginInputLine(a);
    line += "AXIS ";
    line += std::to_string(*index);
    line += ") VALUE(";
    line += FormatValue(a->GetAxis(static_cast<int>(*index)));
    line += ')';
    logView->AppendLine(line, Poco::Timestamp());
    return false;
}

bool GUIGamePadLogView::OnMappedInput(void* sender, GamePadInput::Type* input) {
    const auto* a = static_cast<const GamePadRawEventAdapter*>(sender);
    if (!a || !input || !(eventFilter & 4u)) return false;
    const int i = static_cast<int>(*input);
    // The range check comes before the shift, because shifting by a negative count or by 64 or
    // more is undefined; an out-of-range input is simply ignored.
    if (i < 0 || i >= GamePadInput::kCount || !(mappedInputFilter & (uint64_t(1) << i))) return false;
    BeginInputLine(a);
    line += GamePadInput::GetName(i);
    line += ") VALUE(";
    line += FormatValue(a->GetValue(i));
    line += ')';
    logView->AppendLine(line, Poco::Timestamp());
    return false;
}

} // namespace v
