#include "diy_button.h"

#include <utility>

namespace tidewell {

namespace {
// Every other pixel of the rectangle's outline, a dotted line through its top-left corner.
void DrawFocusMark(Canvas& canvas, const Rect& r, Colour colour) {
    auto dot = [&](int x, int y) {
        if ((x - r.left + y - r.top) % 2 == 0)
            canvas.FillRect(Rect{x, y, x + 1, y + 1}, colour);
    };
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        dot(x, r.bottom - 1);
    }
    for (int y = r.top; y < r.bottom; ++y) {
        dot(r.left, y);
        dot(r.right - 1, y);
    }
}
} // namespace

ButtonLook LookForState(ButtonState state, const HlsBase& base) {
    auto c = [&](int percent) { return base.Scaled(percent); };
    ButtonLook look;
    bool lit = state != ButtonState::Normal;
    look.border = c(lit ? 80 : 110);
    look.body = c(lit ? 135 : 140);
    bool pressed = state == ButtonState::Pressed;
    look.upperBand = c(pressed ? 145 : 152);
    look.lowerBand = c(pressed ? 152 : 145);
    return look;
}

char16_t AccessLetter(std::u16string_view text) {
    for (std::size_t open = text.find(u'('); open != std::u16string_view::npos;
         open = text.find(u'(', open + 1)) {
        if (open + 2 >= text.size() || text[open + 2] != u')')
            continue;
        char16_t c = text[open + 1];
        if (c >= u'a' && c <= u'z')
            return static_cast<char16_t>(c - u'a' + u'A');
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            return c;
    }
    return 0;
}

// The font's height 12 is a cell height, as a positive height asks of the font mapper.
CDiyButton::CDiyButton() : font_(FontWithCellHeight(u"Arial", 12)) {}

bool CDiyButton::Create(Window& owner, const Rect& rect, std::u16string_view text, unsigned id,
                        Notification notification) {
    text_ = std::u16string(text);
    id_ = id;
    if (notification)
        notification_ = std::move(notification);
    WindowOptions options;
    options.kind = WindowKind::Child;
    options.rect = rect;
    // The face leaves its last row and column and the keyed corners unpainted: the parent shows there.
    options.paintsEveryPixel = false;
    options.tabStop = true;
    if (!Window::Create(options, &owner))
        return false;
    SetCursorShape(CursorShape::Arrow);
    AutoSize();
    return true;
}

void CDiyButton::AutoSize() {
    if (!IsCreated())
        return;
    Size extent{0, 0};
    if (!text_.empty()) {
        Size measured = MeasureText(font_, text_, 1);
        extent = Size{measured.width - 1, measured.height - 1}; // the plain extent, without the bounds' pixel
    }
    Rect r = WindowRect();
    bool moved = false;
    if (2 * textMarginX_ + extent.width <= r.Width()) {
        textX_ = (r.Width() - extent.width) / 2;
    } else {
        r.right = r.left + extent.width + 2 * textMarginX_;
        moved = true;
    }
    if (2 * textMarginY_ + extent.height <= r.Height()) {
        textY_ = (r.Height() - extent.height) / 2;
    } else {
        r.bottom = r.top + extent.height + 2 * textMarginY_;
        moved = true;
    }
    if (moved)
        Move(r); // the size change runs AutoSize again, which centres the text
    else
        Invalidate();
}

void CDiyButton::OnSize(Size size) {
    AutoSize();
    // The rounded shape: the corners outside the 5 × 5 ellipses are not part of the button.
    Region shape(Rect{0, 0, size.width, size.height});
    const int rows[] = {2, 1}; // pixels cut from each end of the first and second rows
    for (int i = 0; i < 2; ++i) {
        int cut = rows[i];
        for (int y : {i, size.height - 1 - i}) {
            shape = shape.Subtracted(Region(Rect{0, y, cut, y + 1}));
            shape = shape.Subtracted(Region(Rect{size.width - cut, y, size.width, y + 1}));
        }
    }
    SetWindowRegion(shape);
}

void CDiyButton::Paint(Canvas& target) {
    Size client = ClientSize();
    int cw = client.width, ch = client.height;
    if (cw < 2 || ch < 2)
        return;
    // Drawn on black first; black is then the key, so the corners show the parent.
    constexpr Colour kBlack{0, 0, 0, 255};
    FilledPixels face(cw - 1, ch - 1, kBlack);
    {
        Canvas surface(face.View());
        ButtonLook look = CurrentLook();
        surface.FillRoundRect(Rect{0, 0, cw - 1, ch - 1}, cornerWidth_, cornerHeight_, look.body,
                              look.border);
        surface.FillRect(Rect{2, 2, cw - 3, (ch - 5) / 2 + 2}, look.upperBand);
        surface.FillRect(Rect{2, (ch - 1) - (ch - 5) / 2 - 2, cw - 3, ch - 3}, look.lowerBand);
        surface.SetCharacterExtra(1);
        surface.DrawText(font_, Point{textX_, textY_}, text_, look.text);
        if (HasFocus())
            DrawFocusMark(surface, Rect{3, 3, cw - 4, ch - 4}, look.border);
    }
    target.CopyKeyed(std::as_const(face).View(), face.Bounds(), face.Bounds(), kBlack);
}

bool CDiyButton::OnKeyDown(const KeyEvent& key) {
    if ((key.key == Key::Space || key.key == Key::Enter) && key.modifiers == KeyModifiers{}) {
        Press();
        return true;
    }
    return false;
}

void CDiyButton::OnFocusIn() {
    Invalidate();
}

void CDiyButton::OnFocusOut() {
    Invalidate();
}

void CDiyButton::Press() {
    if (!enabled_)
        return;
    if (twoState_)
        SetChecked(!checked_);
    if (notification_)
        notification_(id_);
}

void CDiyButton::SetChecked(bool checked) {
    if (checked_ == checked)
        return;
    checked_ = checked;
    if (IsCreated())
        Invalidate();
}

void CDiyButton::SetText(std::u16string_view text) {
    if (text_ == text)
        return;
    text_ = std::u16string(text);
    AutoSize();
}

void CDiyButton::SetEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    if (IsCreated())
        Invalidate();
}

ButtonLook CDiyButton::CurrentLook() const {
    if (!enabled_) {
        ButtonLook look = LookForState(ButtonState::Normal);
        look.text = Colour{150, 150, 150};
        return look;
    }
    if (twoState_ && checked_) {
        // Down: the lit border around bands of the skin's base a shade darker than any other state's, so that
        // a chosen button stands out in its row.
        ButtonLook look = LookForState(ButtonState::Pressed);
        look.upperBand = kControlBase.Scaled(118);
        look.lowerBand = kControlBase.Scaled(126);
        look.body = kControlBase.Scaled(112);
        return look;
    }
    return LookForState(state_);
}

void CDiyButton::OnPaint(Canvas& canvas, const Rect&) {
    Paint(canvas);
}

void CDiyButton::SetState(ButtonState state) {
    state_ = state;
    RepaintClient(Rect{0, 0, ClientSize().width, ClientSize().height});
}

void CDiyButton::OnMouseMove(Point, KeyModifiers) {
    if (leaveTracking_ || !enabled_)
        return;
    leaveTracking_ = true;
    SetState(ButtonState::Hover);
}

void CDiyButton::OnMouseLeave() {
    leaveTracking_ = false;
    SetState(ButtonState::Normal);
}

void CDiyButton::OnMouseDown(MouseButton button, Point, KeyModifiers) {
    if (button != MouseButton::Left || !enabled_)
        return;
    SetState(ButtonState::Pressed);
    Press();
}

void CDiyButton::OnMouseUp(MouseButton button, Point, KeyModifiers) {
    if (button == MouseButton::Left)
        SetState(ButtonState::Hover);
}

} // namespace tidewell
