#pragma once

#include "canvas.h"
#include "control_colour.h"
#include "window.h"

#include <functional>
#include <string>

namespace tidewell {

// The colours of one button state, from the controls' HLS base scaled per element.
struct ButtonLook {
    Colour border;
    Colour body;
    Colour upperBand;
    Colour lowerBand;
    Colour text{50, 50, 50};
};

enum class ButtonState { Pressed = 1, Hover = 2, Normal = 3 };

ButtonLook LookForState(ButtonState state, const HlsBase& base = kControlBase);

// The access letter of a button text: the letter or digit in "(X)", as in "浏览(B)", in upper case; 0 when
// the text has none.
char16_t AccessLetter(std::u16string_view text);

// The push button of the skinned windows: a rounded two-band face with centred text that lights up under
// the pointer, looks pressed while the left button is down, grows to fit its text and reports a click on the
// press. Tab reaches it; with the focus it shows a dotted mark inside its border, and Space or Enter press
// it.
class CDiyButton : public Window {
public:
    using Notification = std::function<void(unsigned id)>;

    CDiyButton();

    bool Create(Window& owner, const Rect& rect, std::u16string_view text, unsigned id,
                Notification notification = {});
    // Grows the button to fit its text (never shrinks it) and centres the text.
    void AutoSize();

    unsigned Id() const { return id_; }
    const std::u16string& Text() const { return text_; }
    ButtonState State() const { return state_; }
    Point TextOrigin() const { return Point{textX_, textY_}; }
    const Font& ButtonFont() const { return font_; }

    // A two-state button stays down once pressed and comes up at the next press, as a day of a week row or a
    // yes/no choice does; the owner is told after each change.
    void SetTwoState(bool twoState) { twoState_ = twoState; }
    void SetChecked(bool checked);
    bool IsChecked() const { return checked_; }
    // A greyed button: drawn with grey text on its normal face, it takes no press from the mouse or the
    // keyboard.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }
    // Replaces the text and fits the button to it.
    void SetText(std::u16string_view text);
    // The colours the face is drawn in now: a two-state button that is down wears the pressed look.
    ButtonLook CurrentLook() const;

    // Draws the whole face onto a canvas of the button's size.
    void Paint(Canvas& canvas);
    // A press from the keyboard: the owner is told as a click tells it.
    void Press();

protected:
    void OnSize(Size size) override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnMouseMove(Point p, KeyModifiers modifiers) override;
    void OnMouseLeave() override;
    void OnMouseDown(MouseButton button, Point p, KeyModifiers modifiers) override;
    void OnMouseUp(MouseButton button, Point p, KeyModifiers modifiers) override;
    bool OnKeyDown(const KeyEvent& key) override;
    void OnFocusIn() override;
    void OnFocusOut() override;

private:
    void SetState(ButtonState state);

    std::u16string text_;
    unsigned id_ = 0;
    ButtonState state_ = ButtonState::Normal;
    int cornerWidth_ = 5;
    int cornerHeight_ = 5;
    Font font_;
    int textMarginX_ = 4;
    int textMarginY_ = 4;
    int textX_ = 4;
    int textY_ = 4;
    bool leaveTracking_ = false;
    bool twoState_ = false;
    bool checked_ = false;
    bool enabled_ = true;
    Notification notification_;
};

} // namespace tidewell
