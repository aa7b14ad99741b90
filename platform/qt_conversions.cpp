/*
 * Translates input events, cursor shapes, focus reasons and pictures between Qt's types and this
 * layer's. The enumerations go through small constant tables that one lookup reads in both
 * directions, and the public functions supply a fallback where a table has no row. Letters and
 * digits bypass the key table and are computed from their distance to the first code of their
 * range. No function keeps state between calls.
 */
#include "qt_conversions.h"

#include <QImage>
#include <cstring>

#include <tuple>
#include <utility>

namespace tidewell {

namespace {

// Each mapping is one table of (ours, Qt's) rows, read in either direction: Side 0 looks our value up and
// gives Qt's, side 1 the other way round. The first row of a value wins.
template <std::size_t Side, typename Row, std::size_t N, typename Value>
std::optional<std::tuple_element_t<1 - Side, Row>> Look(const Row (&table)[N], const Value& value) {
    // Rows are tried from the top, so Qt::Key_Enter passes the first row and matches the second,
    // giving Key::Enter, while Key::Enter looked up the other way stops at the first and gives
    // Qt::Key_Return.
    for (const Row& row : table)
        if (std::get<Side>(row) == value)
            return std::get<1 - Side>(row);
    return std::nullopt;
}

// Key::Enter has two rows, and their order matters: both Qt keys arrive as Enter, but only the
// upper row is used on the way out.
constexpr std::pair<Key, int> kKeys[] = {
    {Key::Enter, Qt::Key_Return},  {Key::Enter, Qt::Key_Enter},       {Key::Escape, Qt::Key_Escape},
    {Key::Tab, Qt::Key_Tab},       {Key::Backtab, Qt::Key_Backtab},   {Key::Backspace, Qt::Key_Backspace},
    {Key::Delete, Qt::Key_Delete}, {Key::Insert, Qt::Key_Insert},     {Key::Space, Qt::Key_Space},
    {Key::Left, Qt::Key_Left},     {Key::Right, Qt::Key_Right},       {Key::Up, Qt::Key_Up},
    {Key::Down, Qt::Key_Down},     {Key::Home, Qt::Key_Home},         {Key::End, Qt::Key_End},
    {Key::PageUp, Qt::Key_PageUp}, {Key::PageDown, Qt::Key_PageDown}, {Key::F4, Qt::Key_F4},
    {Key::F10, Qt::Key_F10},       {Key::Menu, Qt::Key_Menu},
};

constexpr std::pair<MouseButton, Qt::MouseButton> kButtons[] = {
    {MouseButton::Left, Qt::LeftButton},
    {MouseButton::Right, Qt::RightButton},
    {MouseButton::Middle, Qt::MiddleButton},
};

constexpr std::pair<CursorShape, Qt::CursorShape> kCursors[] = {
    {CursorShape::Arrow, Qt::ArrowCursor},
    {CursorShape::Hand, Qt::PointingHandCursor},
    {CursorShape::IBeam, Qt::IBeamCursor},
    {CursorShape::Wait, Qt::WaitCursor},
};

constexpr std::pair<FocusReason, Qt::FocusReason> kFocusReasons[] = {
    {FocusReason::Tab, Qt::TabFocusReason},
    {FocusReason::Backtab, Qt::BacktabFocusReason},
    {FocusReason::Mouse, Qt::MouseFocusReason},
    {FocusReason::Popup, Qt::PopupFocusReason},
};

} // namespace

KeyModifiers KeyModifiersFromQt(Qt::KeyboardModifiers m) {
    return KeyModifiers{m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier),
                        m.testFlag(Qt::AltModifier)};
}

// Only these three flags survive a round trip; a Meta or keypad flag in a Qt value is dropped by
// KeyModifiersFromQt and cannot come back here.
Qt::KeyboardModifiers ToQtModifiers(KeyModifiers m) {
    Qt::KeyboardModifiers mods;
    if (m.shift)
        mods |= Qt::ShiftModifier;
    if (m.control)
        mods |= Qt::ControlModifier;
    if (m.alt)
        mods |= Qt::AltModifier;
    return mods;
}

KeyEvent KeyEventFromQt(const QKeyEvent& e) {
    KeyEvent k;
    k.modifiers = KeyModifiersFromQt(e.modifiers());
    k.autoRepeat = e.isAutoRepeat();
    QString text = e.text();
    // The length is passed explicitly, so a zero character inside the text does not cut it short.
    k.text.assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    int code = e.key();
    if (code >= Qt::Key_A && code <= Qt::Key_Z) {
        k.key = Key::Letter;
        // The letter is upper case whatever Shift says, as Qt's code names the key; the typed case
        // is in the text. Qt::Key_C is 2 past Qt::Key_A and gives u'C'.
        k.letter = static_cast<char16_t>(u'A' + (code - Qt::Key_A));
        return k;
    }
    if (code >= Qt::Key_0 && code <= Qt::Key_9) {
        k.key = Key::Digit;
        k.letter = static_cast<char16_t>(u'0' + (code - Qt::Key_0));
        return k;
    }
    k.key = Look<1>(kKeys, code).value_or(Key::Other);
    return k;
}

// For Key::Letter the letter must be u'A' to u'Z': u'a' would land 32 codes past Qt::Key_A,
// outside the letters.
int ToQtKey(Key key, char16_t letter) {
    if (key == Key::Letter)
        return Qt::Key_A + (letter - u'A');
    if (key == Key::Digit)
        return Qt::Key_0 + (letter - u'0');
    return Look<0>(kKeys, key).value_or(Qt::Key_unknown);
}

std::optional<MouseButton> MouseButtonFromQt(Qt::MouseButton button) {
    return Look<1>(kButtons, button);
}

Qt::MouseButton ToQtButton(MouseButton button) {
    return Look<0>(kButtons, button).value_or(Qt::LeftButton);
}

Qt::CursorShape ToQtCursor(CursorShape shape) {
    return Look<0>(kCursors, shape).value_or(Qt::ArrowCursor);
}

FocusReason FocusReasonFromQt(Qt::FocusReason reason) {
    return Look<1>(kFocusReasons, reason).value_or(FocusReason::Other);
}

Window::Pixels PixelsOf(const QImage& picture) {
    // An image already in this format comes back with its own line stride, which can be wider than
    // the pixels, hence the copy line by line below. A null picture has size 0 by 0 and gives no
    // bytes.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    Window::Pixels out;
    out.width = image.width();
    out.height = image.height();
    out.bgra.resize(static_cast<size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.bgra.data() + static_cast<size_t>(y) * out.width * 4, image.constScanLine(y),
                    static_cast<size_t>(out.width) * 4);
    return out;
}

} // namespace tidewell
