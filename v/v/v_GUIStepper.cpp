/*
 * Implements the stepper for int, unsigned int and double: a down button, a text field and an up
 * button in one horizontal row, with every value clamped to [minimum, maximum]. OnButton receives
 * both presses and releases; it records the time and hold state, which DrawContent polls for
 * repeats, and a plain release steps once. The field shows the bare number while focused, and its
 * text is parsed and clamped on commit.
 */
#include "v/v_GUIStepper.h"

#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_GUITheme.h"
#include "v/v_Graphics2D.h"

#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace v {

namespace {

// TimeDiff counts microseconds: a held button waits 600 ms before it repeats, then repeats every
// 120 ms.
constexpr Poco::Timestamp::TimeDiff kRepeatDelay = 600000;
constexpr Poco::Timestamp::TimeDiff kRepeatInterval = 120000;

// The comma is read as a thousands separator, so "1,500" reads as 1500.
bool ParseNumber(const std::string& s, int& out) { return Poco::NumberParser::tryParse(s, out, ','); }
bool ParseNumber(const std::string& s, unsigned int& out) {
    // Poco's unsigned parse reads "-1" as a huge number: a sign is refused here.
    if (s.find('-') != std::string::npos) return false;
    return Poco::NumberParser::tryParseUnsigned(s, out, ',');
}
// The point is the decimal mark and the comma the thousands separator. Results that are not finite
// are refused, so typing never stores infinity or NaN.
bool ParseNumber(const std::string& s, double& out) {
    return Poco::NumberParser::tryParseFloat(s, out, '.', ',') && std::isfinite(out);
}

// A positive width right-aligns, so 7 with width 3 gives "  7". For doubles the same format field
// means the number of decimals.
std::string Number(int v, int width) {
    return width > 0 ? Poco::NumberFormatter::format(v, width) : Poco::NumberFormatter::format(v);
}
std::string Number(unsigned int v, int width) {
    return width > 0 ? Poco::NumberFormatter::format(v, width) : Poco::NumberFormatter::format(v);
}
std::string Number(double v, int decimals) {
    return decimals > 0 ? Poco::NumberFormatter::format(v, decimals) : Poco::NumberFormatter::format(v);
}

// Width of each button, in units.
constexpr float kButtonWidth = 25.0f;

// Returns a new button for the caller to add and release. The icon pointer comes back through the
// reference so the stepper can keep it.
GUIButton* MakeButton(const char* name, int iconKind, GUIStandardIcon*& icon, const Color& iconColor) {
    GUITheme* theme = GUITheme::GetInstance();
    auto* b = new GUIButton();
    b->name = name;
    b->SetWidth(kButtonWidth);
    b->SetBackgroundColorOff(Color(0, 0, 0, 0));
    b->SetBackgroundColorOn(theme->GetColor("stepper.button.background.on"));
    b->SetForegroundColorOff(theme->GetColor("stepper.text"));
    b->SetForegroundColorOn(theme->GetColor("stepper.button.text.on"));
    icon = new GUIStandardIcon(iconKind);
    icon->name = "icon";
    icon->foregroundColor = iconColor;
    icon->SetSize(4, 4);
    icon->SetSizing(GUILayoutSizing{1, 1, 1.0f, 1.0f});
    icon->SetAlignment(GUILayoutAlignment{2, 2});
    b->AddView(icon);
    icon->release();
    return b;
}

} // namespace

template <class T>
GUIStepper<T>::GUIStepper() {
    SetFlag(PointerTarget, true);
    backgroundColor = GUITheme::GetInstance()->GetColor("stepper.background");
    auto* row = new GUILayoutHorizontal();
    row->SetSizing(GUILayoutSizing{0, 2, 1.0f, 1.0f});
    SetLayout(row);

    // The down icon takes the button's foreground colour, and that colour is then passed to the up
    // icon as well.
    buttonDown = MakeButton("buttonDown", GUIStandardIcon::TRIANGLE_LEFT, iconDown, Color());
    iconDown->foregroundColor = buttonDown->foregroundColor;
    buttonDown->event.AddHandler(EventHandler<GUIStepper<T>, bool>(this, &GUIStepper<T>::OnButton));
    AddView(buttonDown);
    buttonDown->release();

    field = new GUITextField();
    field->name = "value";
    field->SetSizing(GUILayoutSizing{2, 0, 1.0f, 1.0f});
    field->backgroundColor = Color(0, 0, 0, 0);
    field->textColor = GUITheme::GetInstance()->GetColor("stepper.text");
    field->SetTextAlignment(GUILayoutAlignment{2, 2});
    field->focusGainedEvent.AddHandler(EventHandler<GUIStepper<T>, VoidEventArg>(this, &GUIStepper<T>::OnTextFocused));
    field->commitEvent.AddHandler(EventHandler<GUIStepper<T>, VoidEventArg>(this, &GUIStepper<T>::OnTextEdited));
    field->focusLostEvent.AddHandler(EventHandler<GUIStepper<T>, VoidEventArg>(this, &GUIStepper<T>::OnTextFocusLost));
    AddView(field);
    field->release();

    buttonUp = MakeButton("buttonUp", GUIStandardIcon::TRIANGLE_RIGHT, iconUp, buttonDown->foregroundColor);
    buttonUp->event.AddHandler(EventHandler<GUIStepper<T>, bool>(this, &GUIStepper<T>::OnButton));
    AddView(buttonUp);
    buttonUp->release();

    // This comes last because it writes to field: the default 0 is clamped into the default range
    // [0, 1] and shown.
    SetValue(value);
}

template <class T>
void GUIStepper<T>::OnLayout() {
    // Example: scale 2 gives full 50, and a number 30 wide plus insets of 4 is 34. A frame 100
    // wide gives each button floor(66 / 2) = 33; a frame 60 wide gives 13, which is raised to the
    // floor of 25.
    const float full = kButtonWidth * scale;
    float button = full;
    if (Graphics2D* g = GUI::GraphicsOfCurrentDisplay()) {
        const float number = std::ceil(g->MeasureText(field->fontSize, field->GetText(), field->fontId)) +
                             field->insetLeft + field->insetRight;
        button = std::min(full, std::max(0.5f * full, std::floor((frame.width - number) * 0.5f)));
    }
    for (GUIButton* b : {buttonDown, buttonUp})
        if (b->GetFrame().width != button) b->SetWidth(button);
}

template <class T>
std::string GUIStepper<T>::FormatNumber() const {
    return Number(value, format);
}

template <class T>
void GUIStepper<T>::SetValue(T x) {
    // If minimum exceeds maximum, maximum wins. No changedEvent is sent for values set from code.
    value = std::min(std::max(minimum, x), maximum);
    field->SetText(prefix + FormatNumber() + suffix);
}

template <class T>
void GUIStepper<T>::SetFlag(int position, bool on) {
    // Rounded reaches the parts and the stepper itself; Gloss reaches only the parts.
    if (position == Rounded || position == Gloss) {
        // The parts exist from the constructor on.
        if (buttonDown) buttonDown->SetFlag(position, on);
        if (field) field->SetFlag(position, on);
        if (buttonUp) buttonUp->SetFlag(position, on);
        if (position == Gloss) return;
    }
    GUIView::SetFlag(position, on);
}

template <class T>
T GUIStepper<T>::Stepped(bool up) const {
    // Doubles snap to multiples of step: 0.23 stepped up by 0.1 is 0.33, times 10 rounds to 3,
    // giving 0.3. A step of zero skips the snapping.
    if constexpr (std::is_floating_point<T>::value) {
        T x = up ? value + step : value - step;
        if (step != 0) {
            const T inverse = 1 / step;
            x = std::round(x * inverse) / inverse;
        }
        return std::min(std::max(minimum, x), maximum);
    } else {
        // Wide enough for any step of either type: no wrap-around at the type's ends.
        const int64_t x = up ? static_cast<int64_t>(value) + static_cast<int64_t>(step)
                             : static_cast<int64_t>(value) - static_cast<int64_t>(step);
        // Example: an unsigned value 0 stepped down by 1 gives -1, which is clamped to 0 instead
        // of wrapping.
        const int64_t lo = static_cast<int64_t>(minimum);
        const int64_t hi = static_cast<int64_t>(maximum);
        return static_cast<T>(std::min(std::max(lo, x), hi));
    }
}

template <class T>
void GUIStepper<T>::StepAndNotify(bool up) {
    SetValue(Stepped(up));
    changedEvent.Notify(this, VoidEventArg());
}

template <class T>
bool GUIStepper<T>::OnButton(void* sender, bool* pressed) {
    // A press only records the time and hold state for DrawContent. A release that ends a running
    // repeat adds no step; any other release steps once, up when the sender is buttonUp.
    pressTime = Now();
    held = *pressed;
    if (*pressed) return true;
    if (repeating) {
        repeating = false;
        return true;
    }
    StepAndNotify(sender == buttonUp);
    return true;
}

template <class T>
void GUIStepper<T>::DrawContent(Graphics2D&) {
    // Example: pressed at 0 ms, a drawing at 650 ms only sets repeating. Because pressTime still
    // holds the press, the next drawing steps at once, and later steps come more than 120 ms
    // apart. If neither button is on, the hold is dropped.
    if (!held) return;
    const Poco::Timestamp now = Now();
    if (!repeating) {
        if (now - pressTime > kRepeatDelay) repeating = true;
        return;
    }
    if (now - pressTime <= kRepeatInterval) return;
    pressTime = now;
    if (buttonUp->IsOn()) {
        StepAndNotify(true);
    } else if (buttonDown->IsOn()) {
        StepAndNotify(false);
    } else {
        held = false;
        repeating = false;
    }
}

template <class T>
bool GUIStepper<T>::Parse(const std::string& text, T& out) const {
    return ParseNumber(text, out);
}

template <class T>
bool GUIStepper<T>::OnTextEdited(void*, VoidEventArg*) {
    // Text that does not parse leaves value alone. A parsed 500 with maximum 100 becomes 100, and
    // changedEvent fires only when the result differs.
    T parsed{};
    if (Parse(field->GetText(), parsed)) {
        const T clamped = std::min(std::max(minimum, parsed), maximum);
        bool differs = clamped != value;
        if constexpr (std::is_floating_point<T>::value) differs = differs || std::isnan(clamped) || std::isnan(value);
        if (differs) {
            value = clamped;
            changedEvent.Notify(this, VoidEventArg());
        }
    }
    // This is the bare number, as shown while the field has focus; OnTextFocusLost adds the prefix
    // and suffix back.
    field->SetText(FormatNumber());
    return true;
}

template <class T>
bool GUIStepper<T>::OnTextFocused(void*, VoidEventArg*) {
    field->SetText(FormatNumber());
    field->SelectAll();
    return true;
}

template <class T>
bool GUIStepper<T>::OnTextFocusLost(void*, VoidEventArg*) {
    field->SetText(prefix + FormatNumber() + suffix);
    return true;
}

template class GUIStepper<int>;
template class GUIStepper<unsigned int>;
template class GUIStepper<double>;

} // namespace v
