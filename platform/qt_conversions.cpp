#include "qt_conversions.h"

#include <map>

namespace tidewell {

KeyModifiers KeyModifiersFromQt(Qt::KeyboardModifiers m) {
    return KeyModifiers{m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier),
                        m.testFlag(Qt::AltModifier)};
}

KeyEvent KeyEventFromQt(const QKeyEvent& e) {
    KeyEvent k;
    k.modifiers = KeyModifiersFromQt(e.modifiers());
    k.autoRepeat = e.isAutoRepeat();
    QString text = e.text();
    k.text.assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    int code = e.key();
    if (code >= Qt::Key_A && code <= Qt::Key_Z) {
        k.key = Key::Letter;
        k.letter = static_cast<char16_t>(u'A' + (code - Qt::Key_A));
        return k;
    }
    if (code >= Qt::Key_0 && code <= Qt::Key_9) {
        k.key = Key::Digit;
        k.letter = static_cast<char16_t>(u'0' + (code - Qt::Key_0));
        return k;
    }
    static const std::map<int, Key> keys{
        {Qt::Key_Return, Key::Enter},  {Qt::Key_Enter, Key::Enter},       {Qt::Key_Escape, Key::Escape},
        {Qt::Key_Tab, Key::Tab},       {Qt::Key_Backtab, Key::Backtab},   {Qt::Key_Backspace, Key::Backspace},
        {Qt::Key_Delete, Key::Delete}, {Qt::Key_Insert, Key::Insert},     {Qt::Key_Space, Key::Space},
        {Qt::Key_Left, Key::Left},     {Qt::Key_Right, Key::Right},       {Qt::Key_Up, Key::Up},
        {Qt::Key_Down, Key::Down},     {Qt::Key_Home, Key::Home},         {Qt::Key_End, Key::End},
        {Qt::Key_PageUp, Key::PageUp}, {Qt::Key_PageDown, Key::PageDown}, {Qt::Key_F4, Key::F4},
        {Qt::Key_F10, Key::F10},       {Qt::Key_Menu, Key::Menu},
    };
    auto it = keys.find(code);
    k.key = it == keys.end() ? Key::Other : it->second;
    return k;
}

} // namespace tidewell
