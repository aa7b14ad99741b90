#pragma once

// Conversions between this layer's values and Qt's, for the platform's own sources only.

#include "geometry.h"
#include "line_edit.h"
#include "window.h"

#include <QImage>
#include <QKeyEvent>
#include <QPointF>
#include <QRect>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

inline QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQString(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

inline QRect ToQRect(const Rect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}
inline Rect FromQRect(const QRect& r) {
    return Rect::FromSize(r.x(), r.y(), r.width(), r.height());
}
// An event position, rounded to the pixel.
inline Point FromQPoint(const QPointF& p) {
    QPoint rounded = p.toPoint();
    return Point{rounded.x(), rounded.y()};
}

KeyModifiers KeyModifiersFromQt(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers ToQtModifiers(KeyModifiers modifiers);
KeyEvent KeyEventFromQt(const QKeyEvent& event);
// Qt's key code of a key (the letter or digit for Key::Letter and Key::Digit); Qt::Key_unknown for others.
int ToQtKey(Key key, char16_t letter);

// None for a button this layer does not know.
std::optional<MouseButton> MouseButtonFromQt(Qt::MouseButton button);
Qt::MouseButton ToQtButton(MouseButton button);
Qt::CursorShape ToQtCursor(CursorShape shape);
FocusReason FocusReasonFromQt(Qt::FocusReason reason);

// A picture's pixels in this layer's layout.
Window::Pixels PixelsOf(const QImage& image);

} // namespace tidewell
