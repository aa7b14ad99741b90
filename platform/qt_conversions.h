#pragma once

// Conversions between this layer's values and Qt's, for the platform's own sources only.

#include "geometry.h"
#include "window.h"

#include <QKeyEvent>
#include <QPointF>
#include <QRect>
#include <QString>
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
KeyEvent KeyEventFromQt(const QKeyEvent& event);

} // namespace tidewell
