/*
 * Wraps a platform line edit and styles it from the members here, with the field's events coming
 * back through the OnEdit methods. The subtle part is the focus around the context menu: menuOpen_
 * leaves the cursor where it is while the menu holds the focus, and menuAction_ stops the
 * returning focus from selecting the whole text, so that a command still works on the user's own
 * selection. Both are set in OnMenuOpening and cleared once the menu has closed.
 */
#include "diy_edit.h"

#include <cmath>

namespace tidewell {

namespace {
// Character heights are given in twips; the screen has 96 pixels to the inch.
int TwipsToPixels(int twips) {
    // Rounded to the nearest pixel: the normal 218 twips give 14.53 and so 15 pixels, the small
    // 190 give 12.67 and so 13.
    return static_cast<int>(std::lround(twips * 96.0 / 1440.0));
}
} // namespace

CDiyEdit::CDiyEdit() = default;

CDiyEdit::~CDiyEdit() {
    // The field goes first, while the object it reports to is still whole; the plain pointer is
    // cleared before the menu it may point to is freed.
    field_.Destroy();
    contextMenu_ = nullptr;
    ownedMenus_.clear();
}

Colour CDiyEdit::TextColour() const {
    return base_.Scaled(textLuminancePercent_);
}

Colour CDiyEdit::BorderColour() const {
    return base_.Scaled(hover_ ? hoverBorderLuminancePercent_ : borderLuminancePercent_);
}

bool CDiyEdit::CreateEdit(const Rect& rect, Window& parent) {
    if (!field_.Create(parent, rect, this))
        return false;
    // The formatting rectangle starts 3 pixels in and 4 down. Its bottom stays just inside the border, so
    // that the descenders of a 15-pixel line are not cut off in a 22-pixel box.
    field_.SetTextMargins(marginX_, marginY_ + 1, marginX_, 1);
    ApplyFormat();
    // Comes last, so a derived class's hook finds the field created and styled; a failed creation
    // does not reach it.
    AfterCreate();
    return true;
}

void CDiyEdit::ApplyFormat() {
    field_.SetFont(Font(faceName_, TwipsToPixels(textTwips_), FontOptions{.antialias = true}));
    field_.SetTextColour(TextColour());
}

void CDiyEdit::SetEditText(std::u16string_view text) {
    field_.SetText(text);
}

std::u16string CDiyEdit::GetEditText() const {
    return field_.Text();
}

void CDiyEdit::UseSmallText() {
    textTwips_ = kSmallTextTwips;
    ApplyFormat();
}

void CDiyEdit::SetPasswordMode(bool on) {
    field_.SetPasswordMode(on);
}

void CDiyEdit::SetFocus() {
    field_.SetFocus();
}

bool CDiyEdit::HasFocus() const {
    return field_.HasFocus();
}

CDiyMenu* CDiyEdit::AttachContextMenu(std::u16string_view name, std::u16string_view section,
                                      SkinService& skin) {
    auto menu = std::make_unique<CDiyMenu>(skin);
    menu->Init(name, section, this);
    // Held by pointer, so the menu handed out stays put when the vector grows. It becomes the
    // context menu once SetContextMenu is given it.
    ownedMenus_.push_back(std::move(menu));
    return ownedMenus_.back().get();
}

void CDiyEdit::OnMenuOpening(CDiyMenu& menu) {
    // A password box gives nothing out, so it offers nothing to cut or copy.
    bool selection = field_.HasSelectedText();
    bool copyable = selection && !field_.IsPasswordMode();
    bool canPaste = field_.CanPaste();
    for (MenuItem& item : menu.Items()) {
        switch (item.Id()) {
        case kCut:
        case kCopy:
            item.enabled = copyable;
            break;
        case kDelete:
            item.enabled = selection;
            break;
        case kPaste:
            item.enabled = canPaste;
            break;
        default:
            break;
        }
    }
    // CDiyMenu::Show calls this before it takes the focus, so both flags are up when the field
    // loses it.
    menuOpen_ = true;
    menuAction_ = true;
}

void CDiyEdit::OnMenuCommand(int id) {
    switch (id) {
    case kCut:
        field_.Cut();
        break;
    case kCopy:
        field_.Copy();
        break;
    case kPaste:
        // The field takes plain text only, so pasted text always shows in its own format.
        field_.Paste();
        break;
    case kDelete:
        field_.DeleteSelection();
        break;
    default:
        break;
    }
    menuAction_ = false;
}

void CDiyEdit::OnMenuClosed(CDiyMenu&, MenuClose) {
    menuOpen_ = false;
    // Must come before menuAction_ is cleared: in the other order the focus would select all, and
    // the command, which Choose sends after this, would act on the whole text.
    field_.SetFocus();
    // The focus is back from the menu; a later focus selects all again, whether a command came or not.
    menuAction_ = false;
}

void CDiyEdit::OnEditFocusIn(FocusReason) {
    if (!menuAction_)
        field_.SelectAll();
}

void CDiyEdit::OnEditFocusOut(FocusReason) {
    if (!menuOpen_)
        field_.SetCursorPosition(0);
}

bool CDiyEdit::OnEditKeyDown(const KeyEvent& key) {
    if (key.key == Key::Enter) {
        OnEnterKey();
        return true;
    }
    if (key.modifiers.control && !key.modifiers.alt && !key.modifiers.shift && key.key == Key::Letter) {
        switch (key.letter) {
        case u'C':
            field_.Copy();
            return true;
        case u'X':
            field_.Cut();
            return true;
        case u'V':
            field_.Paste();
            return true;
        default:
            break;
        }
    }
    return false;
}

bool CDiyEdit::OnEditDoubleClick(Point) {
    field_.SelectAll();
    return true;
}

void CDiyEdit::OnEditContextMenu(Point client) {
    if (contextMenu_)
        contextMenu_->Show(client.x, client.y, true);
}

void CDiyEdit::OnEditMouseMove(Point client) {
    int width = field_.ClientSize().width;
    // In a 100-pixel field with 3-pixel margins, x from 4 to 97 gets the I-beam.
    bool inText = client.x > marginX_ && client.x <= width - marginX_;
    field_.SetCursorShape(inText ? CursorShape::IBeam : CursorShape::Arrow);
    // A move can be the first sign of the mouse, so it stands in for the enter event;
    // OnEditMouseEnter ignores a repeat.
    if (!hover_)
        OnEditMouseEnter();
}

void CDiyEdit::OnEditMouseEnter() {
    if (hover_)
        return;
    hover_ = true;
    field_.Repaint();
    OnHoverChanged(true);
}

void CDiyEdit::OnEditMouseLeave() {
    if (!hover_)
        return;
    hover_ = false;
    field_.Repaint();
    OnHoverChanged(false);
}

void CDiyEdit::OnEditTextChanged() {
    OnTextChanged();
}

void CDiyEdit::OnEditPaint(Canvas& canvas) {
    Size size = field_.ClientSize();
    Colour c = BorderColour();
    int r = size.width - 1, b = size.height - 1;
    canvas.DrawLine(Point{0, 0}, Point{r, 0}, c);
    canvas.DrawLine(Point{r, 0}, Point{r, b}, c);
    canvas.DrawLine(Point{r, b}, Point{0, b}, c);
    canvas.DrawLine(Point{0, b}, Point{0, 0}, c);
}

void CQuilletEditBox::AfterCreate() {
    CDiyEdit::AfterCreate();
    SetContextMenu(AttachContextMenu(u"COMMEDITMENU", u"CN", skin_));
}

} // namespace tidewell
