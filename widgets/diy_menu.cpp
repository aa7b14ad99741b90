/*
 * Shows a skinned popup menu from a text definition, as a translucent window drawn from a picture
 * of its own. Init loads the items and creates the hidden window; Show lets the owner adjust the
 * items, measures and places them in Arrange, paints and takes the focus. Mouse and keys move the
 * hot item, which repaints the whole picture, or end in Choose, which closes the menu and then
 * passes on the command's number. CloseMenu is the common way out, with shown_ and closing_
 * keeping the focus loss it causes from closing the menu a second time.
 */
#include "diy_menu.h"

#include "application.h"
#include "compositor.h"
#include "helpers.h"
#include "image_ops.h"
#include "image_view.h"
#include "menu_definition.h"

#include <algorithm>

namespace tidewell {

namespace {

// Characters outside a to z stay as they are, whatever the locale. ChooseByKey needs this because
// KeyCombination spells its names in capitals.
std::u16string AsciiUpper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

} // namespace

std::u16string BuiltInMenuSection(std::u16string_view name, std::u16string_view language) {
    MenuDefinitionReader reader;
    return GetMenuSection(reader, name, language);
}

// Reads the leading digits: "1200" gives 1200 and "12x" gives 12. Text that starts with no digit
// gives 0, as does a number above 2147483647; the test inside the loop stops before the wider
// value could overflow.
int MenuItem::Id() const {
    long long value = 0;
    for (char16_t c : idText) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        if (value > 0x7FFFFFFF)
            return 0;
    }
    return static_cast<int>(value);
}

std::vector<MenuItem> ParseMenuItems(std::u16string_view section) {
    std::vector<MenuItem> items;
    int position = 0;
    while (true) {
        std::u16string line = NextLine(section, position);
        // An empty line ends the list, even if more text follows it.
        if (line.empty())
            break;
        if (line == u"-") {
            MenuItem separator;
            separator.separator = true;
            items.push_back(separator);
            continue;
        }
        // The fields are caption, letter, shortcut and number, split at the first three dashes:
        // "Cut-T-Ctrl+X-1200" has them at 3, 5 and 12. npos is carried along, so a line with fewer
        // than three is skipped; a fourth dash would belong to the number's text.
        std::size_t a = line.find(u'-');
        std::size_t b = a == std::u16string::npos ? a : line.find(u'-', a + 1);
        std::size_t c = b == std::u16string::npos ? b : line.find(u'-', b + 1);
        if (c == std::u16string::npos)
            continue;
        MenuItem item;
        item.caption = line.substr(0, a);
        item.letter = line.substr(a + 1, b - a - 1);
        item.shortcut = line.substr(b + 1, c - b - 1);
        item.idText = line.substr(c + 1);
        if (item.caption.empty() || item.idText.empty())
            continue;
        item.enabled = true;
        items.push_back(std::move(item));
    }
    return items;
}

// The order control, shift, alt is fixed, so a definition must write its shortcuts that way:
// "Ctrl+Shift+S" can match, "Shift+Ctrl+S" cannot. Keys other than A to Z add nothing, so Enter
// alone gives an empty text.
std::u16string KeyCombination(const KeyEvent& key) {
    std::u16string letter;
    if (key.key == Key::Letter && key.letter >= u'A' && key.letter <= u'Z')
        letter = key.letter;
    std::u16string mods;
    auto add = [&mods](std::u16string_view name) {
        if (!mods.empty())
            mods += u"+";
        mods += name;
    };
    if (key.modifiers.control)
        add(u"CTRL");
    if (key.modifiers.shift)
        add(u"SHIFT");
    if (key.modifiers.alt)
        add(u"ALT");
    if (!mods.empty() && !letter.empty())
        return mods + u"+" + letter;
    return mods.empty() ? letter : mods;
}

// Opens towards the other side when fewer than 5 pixels would stay free: at x 1850, with a
// 100-pixel menu and a right edge of 1920, 1920 - 1850 - 100 - 5 = -35, so the menu starts at 1750
// and ends at the point.
Point FitMenuOrigin(Point at, Size menu, const Rect& workArea) {
    if (workArea.right - at.x - menu.width - 5 < 0)
        at.x -= menu.width;
    if (workArea.bottom - at.y - menu.height - 5 < 0)
        at.y -= menu.height;
    return at;
}

CDiyMenu::CDiyMenu(SkinService& skin) : skin_(skin) {}

CDiyMenu::~CDiyMenu() {
    Destroy();
}

void CDiyMenu::Init(std::u16string_view name, std::u16string_view section, DiyMenuOwner* owner) {
    name_ = std::u16string(name);
    section_ = std::u16string(section);
    owner_ = owner;
    useNotifications_ = true;
    if (!name_.empty())
        LoadItems();
    WindowOptions options;
    options.kind = WindowKind::Popup;
    options.rect = Rect{0, 0, 1, 1};
    options.translucent = true;
    options.focusable = true;
    // Init may run again on the same menu; the window is then kept while the style is looked up
    // afresh.
    if (!IsCreated())
        Create(options);
    skin_.MenuStyleLookUp(style_);
    Hide();
}

void CDiyMenu::LoadItems() {
    items_ = ParseMenuItems(BuiltInMenuSection(name_, section_));
}

MenuItem* CDiyMenu::ItemById(std::u16string_view idText) {
    for (MenuItem& item : items_)
        if (item.idText == idText)
            return &item;
    return nullptr;
}

int CDiyMenu::HotIndex() const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].hot)
            return int(i);
    return -1;
}

Font CDiyMenu::MenuFont() const {
    return Font(style_.fontName.empty() ? std::u16string(u"Arial") : style_.fontName, style_.fontSize);
}

bool CDiyMenu::Show(int x, int y, bool fromClient) {
    // Comes before Arrange, because the owner may change the items here and the sizes are taken
    // from what it leaves.
    if (useNotifications_ && owner_)
        owner_->OnMenuOpening(*this);
    Point at{x, y};
    if (fromClient && owner_)
        at = owner_->MenuClientToScreen(at);
    Arrange(at.x, at.y);
    shown_ = true;
    Move(screenRect_);
    PaintMenu();
    SetFocus();
    return true;
}

void CDiyMenu::CloseMenu(MenuClose how) {
    if (!shown_)
        return;
    // Cleared first, so a nested call returns at once. closing_ marks the time in which hiding the
    // window can take the focus away, and FocusLost then closes nothing.
    shown_ = false;
    closing_ = true;
    for (MenuItem& item : items_)
        item.hot = false;
    Hide();
    Move(Rect{0, 0, 0, 0});
    closing_ = false;
    // The owner is told last, when the menu is back at rest and could be shown again from within
    // the call.
    if (useNotifications_ && owner_)
        owner_->OnMenuClosed(*this, how);
}

void CDiyMenu::Arrange(int x, int y) {
    Font font = MenuFont();
    // The first pass sums the height and finds the widest item, the second sets the places. With
    // padding 4 and 4, items of 20, a separator of 5 and spacing 2, the row item, separator, item
    // takes 8 + 20 + 2 + 5 + 2 + 20 = 57, with tops at 4, 26 and 33.
    int height = style_.paddingTop + style_.paddingBottom;
    int maxWidth = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        MenuItem& item = items_[i];
        if (i > 0)
            height += style_.itemSpacing;
        if (item.separator) {
            height += style_.separatorHeight;
            continue;
        }
        height += style_.itemHeight;
        std::u16string text = item.caption;
        if (!item.letter.empty())
            text += u"(" + item.letter + u")";
        text += item.shortcut;
        item.width = style_.extraWidth + style_.marginRight + style_.textLeft + MeasureText(font, text).width;
        maxWidth = std::max(maxWidth, item.width);
    }
    Size menu{style_.iconColumn + maxWidth, height};
    Point at = FitMenuOrigin(Point{x, y}, menu, ScreenWorkArea());
    screenRect_ = Rect::FromSize(at.x, at.y, menu.width, menu.height);
    clientRect_ = Rect{0, 0, menu.width, menu.height};
    int t = style_.paddingTop;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        MenuItem& item = items_[i];
        if (i > 0)
            t += style_.itemSpacing;
        item.left = style_.iconColumn;
        item.right = menu.width - style_.marginRight;
        item.top = t;
        item.bottom = t + (item.separator ? style_.separatorHeight : style_.itemHeight);
        t = item.bottom;
    }
}

void CDiyMenu::PaintMenu() {
    if (!IsCreated())
        return;
    int w = clientRect_.Width(), h = clientRect_.Height();
    std::optional<std::vector<std::uint8_t>> pixels =
        AllocatePixels(std::uint32_t(std::max(w, 1)), std::uint32_t(std::max(h, 1)));
    if (!pixels || w <= 0 || h <= 0)
        return;
    MutableImageView view{pixels->data(), w, h};
    {
        // The canvas draws into pixels through view; the scope ends it before that buffer moves
        // into picture_.
        Canvas canvas(view);
        PixelImage background;
        if (skin_.MenuBackgroundLookUp(background, w, h) && int(background.Width()) == w &&
            int(background.Height()) == h)
            canvas.DrawImage(ViewOf(background), Point{0, 0}, BlendMode::Copy);
        for (const MenuItem& item : items_) {
            int middle = item.top + (item.bottom - item.top) / 2;
            if (item.separator) {
                canvas.DrawLine(Point{item.left + style_.textLeft, middle},
                                Point{item.right - style_.marginRight, middle},
                                ToColour(style_.separatorColour));
                continue;
            }
            if (item.hot && item.enabled)
                canvas.FillRoundRect(Rect{item.left, item.top, item.right - 3, item.bottom}, 5, 5,
                                     ToColour(style_.hotFillColour), ToColour(style_.hotBorderColour));
            if (item.icon && !item.icon->IsEmpty()) {
                ImageView icon = ViewOf(*item.icon);
                canvas.DrawImage(icon, Rect{0, 0, icon.width, icon.height},
                                 Rect::FromSize((style_.iconColumn - 16) / 2,
                                                item.top + (item.bottom - item.top - 16) / 2, 16, 16));
            }
            // 0 is disabled, 1 enabled, 2 enabled and hot; a disabled item stays at 0 even when
            // hot.
            int state = !item.enabled ? 0 : item.hot ? 2 : 1;
            PixelImage text;
            if (skin_.TextImageLookUp(item.caption, item.letter, text, state) && !text.IsEmpty())
                canvas.DrawImage(ViewOf(text),
                                 Point{item.left + style_.textLeft,
                                       item.top + (item.bottom - item.top - int(text.Height())) / 2});
            if (!item.shortcut.empty() && skin_.TextImageLookUp(item.shortcut, u"", text, state) &&
                !text.IsEmpty())
                canvas.DrawImage(ViewOf(text),
                                 Point{item.right - style_.marginRight - int(text.Width()),
                                       item.top + (item.bottom - item.top - int(text.Height())) / 2});
        }
    }
    picture_.Adopt(std::move(*pixels), std::uint32_t(w), std::uint32_t(h));
    // Without a compositor nothing blends the window with what lies behind it: the alpha channel shapes it.
    masked_ = !HasCompositor();
    if (masked_) {
        Region shape = AlphaRegion(picture_, 128, 255);
        if (!shape.IsEmpty())
            SetWindowRegion(shape);
    } else {
        SetWindowRegion(Region());
    }
    Window::Show();
    RepaintClient(clientRect_);
}

void CDiyMenu::OnPaint(Canvas& canvas, const Rect&) {
    if (picture_.IsEmpty())
        return;
    if (!masked_) {
        canvas.DrawImage(ViewOf(picture_), Point{0, 0}, BlendMode::Copy);
        return;
    }
    // Inside the mask every pixel shows as it is, opaque.
    std::vector<std::uint8_t> opaque(picture_.Bytes().begin(), picture_.Bytes().end());
    // Four bytes a pixel with the alpha last, so bytes 3, 7, 11 and so on become 255, in a copy:
    // picture_ keeps its own alpha.
    for (std::size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 255;
    canvas.DrawImage(ImageView{opaque.data(), int(picture_.Width()), int(picture_.Height())}, Point{0, 0},
                     BlendMode::Copy);
}

void CDiyMenu::SetHot(int index) {
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i].hot = int(i) == index;
}

void CDiyMenu::OnMouseMove(Point p, KeyModifiers) {
    // The popup sees the pointer outside itself too; leaving keeps the highlight.
    if (!clientRect_.Contains(p))
        return;
    int under = -1;
    for (std::size_t i = 0; i < items_.size() && under < 0; ++i)
        if (items_[i].Selectable() && items_[i].Holds(p.y))
            under = int(i);
    if (under == HotIndex())
        return;
    SetHot(under);
    PaintMenu();
}

void CDiyMenu::OnMouseDown(MouseButton button, Point p, KeyModifiers) {
    if (!clientRect_.Contains(p)) {
        FocusLost(); // a press outside the popup dismisses it
        return;
    }
    if (button != MouseButton::Left)
        return;
    for (const MenuItem& item : items_) {
        if (item.Selectable() && item.Holds(p.y)) {
            Choose(item, Via::Mouse);
            return;
        }
    }
}

bool CDiyMenu::OnKeyDown(const KeyEvent& key) {
    if (key.key == Key::Down)
        MoveHot(true);
    else if (key.key == Key::Up)
        MoveHot(false);
    else if (key.key == Key::Enter)
        ExecuteHot();
    else if (key.key == Key::Escape) {
        CloseMenu(MenuClose::Dismissed);
        return true;
    }
    // Enter may have chosen an item and closed the menu above; the same key must not then choose a
    // second one.
    if (shown_)
        ChooseByKey(key);
    return true;
}

void CDiyMenu::MoveHot(bool down) {
    int n = int(items_.size());
    if (n == 0)
        return;
    int hot = HotIndex();
    int start = hot;
    if (hot < 0) {
        start = down ? 0 : n - 1;
        if (items_[start].Selectable()) {
            SetHot(start);
            PaintMenu();
            return;
        }
    }
    int result = -1;
    // Goes round the ring once from start, past what cannot be chosen. Going up adds n - 1 instead
    // of taking 1 off, so the index does not turn negative: from 0 of 4 items, (0 + 3) % 4 = 3.
    for (int i = (start + (down ? 1 : n - 1)) % n; i != start; i = (i + (down ? 1 : n - 1)) % n) {
        if (items_[i].Selectable()) {
            result = i;
            break;
        }
    }
    if (result == hot)
        return;
    SetHot(result);
    PaintMenu();
}

void CDiyMenu::ExecuteHot() {
    for (const MenuItem& item : items_) {
        if (item.hot && item.enabled) {
            Choose(item, Via::Enter);
            return;
        }
    }
}

bool CDiyMenu::ChooseByKey(const KeyEvent& key) {
    std::u16string combo = KeyCombination(key);
    for (const MenuItem& item : items_) {
        if (!item.enabled)
            continue;
        // A combination is looked up among the shortcuts, a bare letter among the items' letters:
        // Ctrl+C becomes "CTRL+C" and finds "Ctrl+C", while C alone finds the item whose letter is
        // C.
        bool match =
            combo.size() > 1 ? AsciiUpper(item.shortcut) == combo : combo.size() == 1 && item.letter == combo;
        if (match) {
            Choose(item, Via::Key);
            return true;
        }
    }
    return false;
}

void CDiyMenu::Choose(const MenuItem& item, Via via) {
    int id = item.Id(); // the owner may change the items when the menu closes
    if (owner_) {
        // The menu closes before the command is sent, so the owner can take the focus back before
        // it acts.
        CloseMenu(MenuClose::Chosen);
        owner_->OnMenuCommand(id);
        return;
    }
    if (via == Via::Key && ownerlessCommand_) {
        // Copied into the posted call, which runs later and so does not rely on the menu still
        // being there.
        auto handler = ownerlessCommand_;
        Application::PostToUiThread([handler, id] { handler(id); });
    }
    CloseMenu(MenuClose::Chosen);
}

void CDiyMenu::FocusLost() {
    if (!closing_)
        CloseMenu(MenuClose::Dismissed);
    closing_ = false;
}

void CDiyMenu::OnFocusOut() {
    FocusLost();
}

void CDiyMenu::OnClose() {
    FocusLost();
}

} // namespace tidewell
