/*
 * Gives skinned windows their behaviour: a painter lays out and draws the frame, and the code here
 * feeds it sizes, mouse events and commands and fills the client white. A size change runs through
 * OnSize, which brings the painter, the client rectangle and the window region into step. Frame
 * clicks go to the painter first and fall back to moving the window, while menu choices end in
 * OnSysCommand. Button presses, by mouse or access key, come back through OnControlClicked. The
 * child window base shares the button and key handling but has no painter.
 */
#include "diy_dialog.h"

#include "skin_ids.h"

namespace tidewell {

namespace {
constexpr Colour kWhite{255, 255, 255};

// The dialog font: the skin's face (Arial without one) at a 15-pixel cell; the text font takes the skin's
// size.
Font DialogFontFrom(SkinService& skin, bool textFont) {
    SkinFont record;
    // Without a record, or with one that names no face, both fonts fall back to Arial. The skin's
    // size counts for the text font only.
    if (skin.FontLookUp(kDialogFont, record) && !record.faceName.empty())
        return textFont ? Font(record.faceName, record.size, FontOptions{.antialias = true})
                        : Font(record.faceName, 13);
    return textFont ? Font(u"Arial", 11, FontOptions{.antialias = true}) : Font(u"Arial", 13);
}
} // namespace

bool PressAccessKey(const std::vector<std::unique_ptr<CDiyButton>>& buttons, const KeyEvent& key) {
    // Control together with Alt is refused, but Shift is not looked at, so Alt+Shift+B works like
    // Alt+B.
    if (!key.modifiers.alt || key.modifiers.control || (key.key != Key::Letter && key.key != Key::Digit))
        return false;
    for (const auto& button : buttons) {
        // The first match in the order of adding wins. AccessLetter gives upper case, so "浏览(B)"
        // matches only a key.letter of 'B'. A greyed button still matches: its Press does nothing,
        // yet the key counts as handled.
        if (button->IsVisible() && AccessLetter(button->Text()) == key.letter) {
            button->Press();
            return true;
        }
    }
    return false;
}

CDiyDialog::CDiyDialog(SkinService& skin)
    : skin_(skin), painter_(std::make_unique<CDialogSkinDraw>(*this, skin)),
      dialogFont_(DialogFontFrom(skin, false)), dialogTextFont_(DialogFontFrom(skin, true)) {}

CDiyDialog::~CDiyDialog() {
    // The buttons go while their parent window still exists, and Destroy runs before the members,
    // the painter among them, are released.
    buttons_.clear();
    Destroy();
}

int CDiyDialog::DoModal(const Rect& windowRect, Window* owner) {
    // Placed for its owner, the dialog stays inside the work area of the owner's screen, also when it grows
    // to its contents later.
    Window* top = TopLevelOf(owner);
    workArea_ = ScreenWorkAreaOf(top && top->IsCreated() ? top->WindowRect() : windowRect);
    WindowOptions options;
    options.kind = WindowKind::TopLevel;
    options.rect = KeptInside(windowRect, workArea_);
    int result = Window::DoModal(options, owner);
    // Pointers obtained from AddButton end here. A second run of the same object starts with no
    // buttons, so they have to be added again.
    buttons_.clear();
    return result;
}

bool CDiyDialog::OnInitDialog() {
    hasSystemMenu_ = false;
    return true;
}

void CDiyDialog::SetCaptionText(std::u16string_view text) {
    painter_->SetCaptionText(text);
    SetTitle(text);
    if (IsCreated())
        InvalidateWindow(Rect{0, 0, WindowSize().width, painter_->CaptionHeight()});
}

CDiyButton* CDiyDialog::AddButton(const Rect& rect, std::u16string_view text, unsigned id) {
    auto button = std::make_unique<CDiyButton>();
    // The callback holds this dialog's address, which is sound because the dialog owns the button.
    // When creation fails, the button is freed on return and the list stays as it was.
    if (!button->Create(*this, rect, text, id, [this](unsigned clicked) { OnControlClicked(clicked); }))
        return nullptr;
    buttons_.push_back(std::move(button));
    // The pointer survives later additions, as a growing vector moves the owning pointers and not
    // the buttons.
    return buttons_.back().get();
}

void CDiyDialog::SetClientSize(Size client) {
    CDiySkinDraw::BorderSizes b = painter_->GetBorderSizes();
    Rect r = WindowRect();
    // With borders of 3 left, right and bottom and 30 on top, a 400 × 300 client gives a 406 × 333
    // window. The painter must have been laid out before, or the borders are not yet known.
    Rect sized =
        Rect::FromSize(r.left, r.top, client.width + b.left + b.right, client.height + b.top + b.bottom);
    Move(workArea_.IsEmpty() ? sized : KeptInside(sized, workArea_));
}

Window* CDiyDialog::TopLevelOf(Window* window) {
    while (window && window->Parent())
        window = window->Parent();
    return window;
}

Rect CDiyDialog::PlaceForOwner(Window* owner, Size size) {
    owner = TopLevelOf(owner);
    if (owner && owner->IsCreated()) {
        Point origin = owner->ClientToScreen(Point{0, 0});
        return Rect::FromSize(origin.x, origin.y, size.width, size.height);
    }
    Rect work = ScreenWorkArea();
    // On a 1920 × 1040 work area at 0,0, a 400 × 300 window lands at 760,370.
    return Rect::FromSize(work.left + (work.Width() - size.width) / 2,
                          work.top + (work.Height() - size.height) / 2, size.width, size.height);
}

// The frame is laid out as soon as the window exists, so that its band sizes are known when the derived
// dialog sizes itself in OnInitDialog.
void CDiyDialog::OnCreate() {
    OnSize(WindowSize());
}

void CDiyDialog::OnSize(Size size) {
    // The painter gets the size first, because ApplyWindowRegion takes none and relies on what the
    // painter already holds.
    painter_->OnSize(size);
    SetClientRect(painter_->ClientRectFor(size));
    painter_->ApplyWindowRegion();
}

void CDiyDialog::OnPaint(Canvas& canvas, const Rect& dirty) {
    canvas.FillRect(dirty, kWhite);
}

void CDiyDialog::OnNcPaint(Canvas& canvas, const Rect& dirty) {
    // The band between the pieces and the client is the client's white, not whatever the screen held.
    canvas.FillRect(dirty, kWhite);
    painter_->PaintFrame(canvas, dirty);
}

void CDiyDialog::OnNcMouseMove(Point p) {
    painter_->OnNcMouseMove(p);
}

void CDiyDialog::OnNcMouseLeave() {
    painter_->OnNcMouseLeave();
}

void CDiyDialog::OnNcMouseDown(MouseButton button, Point p) {
    if (button == MouseButton::Right) {
        if (p.y < painter_->CaptionHeight() && hasSystemMenu_)
            ShowSystemMenu(WindowToScreen(p));
        return;
    }
    if (button != MouseButton::Left)
        return;
    // The painter has first claim on a left press; only one it declines may start a move from the
    // caption.
    if (painter_->OnNcLButtonDown(p))
        return;
    if (p.y < painter_->CaptionHeight())
        StartSystemMove(WindowToScreen(p));
}

bool CDiyDialog::OnKeyDown(const KeyEvent& key) {
    // The modifiers must match exactly, so a further held key prevents the menu. It opens just
    // below the caption: at a caption height of 30, at 15,30 in the window.
    if (key.key == Key::Space && key.modifiers == KeyModifiers{false, false, true} && hasSystemMenu_) {
        ShowSystemMenu(WindowToScreen(Point{painter_->CaptionHeight() / 2, painter_->CaptionHeight()}));
        return true;
    }
    return PressAccessKey(buttons_, key);
}

void CDiyDialog::AddSystemMenuEntry(int command, std::u16string_view text) {
    extraMenuEntries_.push_back(PlainMenuEntry{command, std::u16string(text), true, false});
}

void CDiyDialog::AddSystemMenuSeparator() {
    extraMenuEntries_.push_back(PlainMenuEntry{0, {}, true, true});
}

std::vector<PlainMenuEntry> CDiyDialog::SystemMenuEntries() const {
    // No maximise: a skinned dialog keeps its fixed layout, and maximising would move only its frame.
    std::vector<PlainMenuEntry> entries{
        {kSkinRestore, u"还原(&R)", painter_->IsMenuItemEnabled(kSkinRestore), false},
        {kSkinMinimize, u"最小化(&N)", painter_->IsMenuItemEnabled(kSkinMinimize), false},
        {0, {}, true, true},
        {kCloseCommand, u"关闭(&C)\tAlt+F4", true, false},
    };
    // Added entries follow the close command. The list is rebuilt on each call, so the enabled
    // states are those of the moment.
    entries.insert(entries.end(), extraMenuEntries_.begin(), extraMenuEntries_.end());
    return entries;
}

void CDiyDialog::ShowSystemMenu(Point screen) {
    if (std::optional<int> command = TrackPlainMenu(SystemMenuEntries(), screen))
        OnSysCommand(*command);
}

void CDiyDialog::OnSysCommand(int command) {
    if (command == kCloseCommand) {
        PostClose();
        return;
    }
    // Added entries' ids arrive here too, so a class that adds some handles them in its override
    // and passes the rest on.
    painter_->OnSkinCommand(command);
}

CDiyWnd::CDiyWnd() = default;

CDiyWnd::~CDiyWnd() {
    buttons_.clear();
    Destroy();
}

bool CDiyWnd::CreateSkinned(Window& parent, const Rect& rect, unsigned id) {
    controlId_ = id;
    WindowOptions options;
    options.kind = WindowKind::Child;
    options.rect = rect;
    return Window::Create(options, &parent);
}

CDiyButton* CDiyWnd::AddButton(const Rect& rect, std::u16string_view text, unsigned id) {
    auto button = std::make_unique<CDiyButton>();
    if (!button->Create(*this, rect, text, id, [this](unsigned clicked) { OnControlClicked(clicked); }))
        return nullptr;
    buttons_.push_back(std::move(button));
    return buttons_.back().get();
}

bool CDiyWnd::OnKeyDown(const KeyEvent& key) {
    // Only this window's own buttons are searched, not those of the dialog around it.
    return PressAccessKey(buttons_, key);
}

void CDiyWnd::OnPaint(Canvas& canvas, const Rect& dirty) {
    canvas.FillRect(dirty, kWhite);
}

} // namespace tidewell
