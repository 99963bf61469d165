#pragma once

#include "v/v_Event.h"
#include "v/v_GUITextField.h"
#include "v/v_GUIView.h"

#include <Poco/Timestamp.h>

#include <string>

namespace v {

class GUIButton;
class GUIStandardIcon;

// A number between a down and an up button, clamped to [minimum, maximum]. A click steps once,
// a held button repeats (first after 600 ms, then every 120 ms, timed in the drawing pass), and
// a number typed into the field is taken when the field commits. changedEvent fires on every
// change by the user, also a click at a limit. For int, unsigned int and double.
template <class T>
class GUIStepper : public GUIView {
public:
    GUIStepper();

    void SetValue(T x);
    T GetValue() const { return value; }
    // The number without prefix and suffix.
    std::string FormatNumber() const;

    void SetFlag(int position, bool on) override;
    void DrawContent(Graphics2D& g) override;
    // A stepper too narrow for its buttons and its number keeps the number whole: the buttons
    // give up width first, down to half of theirs.
    void OnLayout() override;

    bool OnButton(void* sender, bool* pressed);
    bool OnTextEdited(void* sender, VoidEventArg* value);
    bool OnTextFocused(void* sender, VoidEventArg* value);
    bool OnTextFocusLost(void* sender, VoidEventArg* value);

    Poco::Timestamp pressTime;
    bool held = false;
    bool repeating = false;
    Event<VoidEventArg> changedEvent;
    GUITextField* field = nullptr;
    GUIButton* buttonUp = nullptr;
    GUIButton* buttonDown = nullptr;
    GUIStandardIcon* iconUp = nullptr;
    GUIStandardIcon* iconDown = nullptr;
    T value{};
    T minimum{};
    T maximum{1};
    T step{1};
    // Field width for the integer steppers, decimals for the double one.
    int format = 0;
    std::string prefix;
    std::string suffix;
    // Now, for the hold-to-repeat timing; the system clock unless a test sets another.
    GUIClock clock;

protected:
    ~GUIStepper() override = default;

private:
    Poco::Timestamp Now() const { return clock ? clock() : Poco::Timestamp(); }
    // value plus or minus one step, kept inside the range and (double) on the step grid.
    T Stepped(bool up) const;
    bool Parse(const std::string& text, T& out) const;
    void StepAndNotify(bool up);
};

extern template class GUIStepper<int>;
extern template class GUIStepper<unsigned int>;
extern template class GUIStepper<double>;

} // namespace v
