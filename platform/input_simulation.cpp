/*
 * Builds pointer, wheel, key and close events and hands them to a window's widgets with sendEvent,
 * so a call returns after the event has been handled. Pointer and wheel calls look up the deepest
 * widget under the point, starting from the native client, or from its parent for the band calls.
 * Keys go to the focused widget if it is in that window, else to the client. A call does nothing
 * when the widget it starts from is missing.
 */
#include "input_simulation.h"

#include "qt_conversions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

namespace tidewell {

namespace {

QWidget* Frame(Window& w) {
    return w.NativeClient() ? w.NativeClient()->parentWidget() : nullptr;
}

// The deepest widget under the point, as the platform would pick it.
QWidget* Target(QWidget* base, QPoint& local) {
    QWidget* child = base->childAt(local);
    if (!child)
        return base;
    // The event must carry the receiver's own coordinates: for a child at (10, 5), the point (12,
    // 9) becomes (2, 4).
    local = child->mapFrom(base, local);
    return child;
}

void SendMouse(QWidget* base, QPoint local, QEvent::Type type, Qt::MouseButton button,
               Qt::MouseButtons held) {
    if (!base)
        return;
    QWidget* target = Target(base, local);
    QPointF global = target->mapToGlobal(QPointF(local));
    if (type == QEvent::MouseMove) {
        // Enter events come from the platform's pointer tracking; give them to the target ourselves.
        // The simulated pointer's own enter and leave, as a real pointer's crossing would send them.
        static QPointer<QWidget> hovered;
        // One record serves all windows, so a move into another window first sends the leave to
        // the widget in the previous one. If that widget has been deleted since, the QPointer is
        // null and only the enter is sent.
        if (hovered != target) {
            if (hovered) {
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(hovered, &leave);
            }
            QPointF at(local);
            QEnterEvent enter(at, at, global);
            QApplication::sendEvent(target, &enter);
            hovered = target;
        }
    }
    QPointF at(local);
    QMouseEvent event(type, at, at, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The last argument is the button state after the event: a press includes its own button, a
// release no longer does.
void Click(QWidget* base, QPoint p, Qt::MouseButton b) {
    SendMouse(base, p, QEvent::MouseButtonPress, b, b);
    SendMouse(base, p, QEvent::MouseButtonRelease, b, Qt::NoButton);
}

QWidget* KeyTarget(Window& w) {
    QWidget* frame = Frame(w);
    QWidget* focus = QApplication::focusWidget();
    // The focus belongs to the whole application, so a focused widget outside this window's frame
    // must not get the key.
    if (focus && frame && (focus == frame || frame->isAncestorOf(focus)))
        return focus;
    return w.NativeClient();
}

} // namespace

void SimulateMouseMove(Window& w, Point p) {
    SendMouse(w.NativeClient(), QPoint(p.x, p.y), QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
}

void SimulateMouseClick(Window& w, Point p, MouseButton b) {
    Click(w.NativeClient(), QPoint(p.x, p.y), ToQtButton(b));
}

void SimulateMousePress(Window& w, Point p, MouseButton b) {
    SendMouse(w.NativeClient(), QPoint(p.x, p.y), QEvent::MouseButtonPress, ToQtButton(b), ToQtButton(b));
}

void SimulateMouseRelease(Window& w, Point p, MouseButton b) {
    SendMouse(w.NativeClient(), QPoint(p.x, p.y), QEvent::MouseButtonRelease, ToQtButton(b), Qt::NoButton);
}

void SimulateDoubleClick(Window& w, Point p, MouseButton b) {
    QPoint q(p.x, p.y);
    // Qt's order for a double click is press, release, double click, release: the second press
    // arrives as the double-click event itself.
    Click(w.NativeClient(), q, ToQtButton(b));
    SendMouse(w.NativeClient(), q, QEvent::MouseButtonDblClick, ToQtButton(b), ToQtButton(b));
    SendMouse(w.NativeClient(), q, QEvent::MouseButtonRelease, ToQtButton(b), Qt::NoButton);
}

void SimulateMouseWheel(Window& w, Point p, int notches) {
    QWidget* base = w.NativeClient();
    if (!base)
        return;
    // Target rewrites local into the target's coordinates, so at must be taken after it. The turn
    // is vertical only: -2 notches give an angle of -240.
    QPoint local(p.x, p.y);
    QWidget* target = Target(base, local);
    QPointF at(local);
    // 120 is one notch of a common wheel.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// The frame contains the client too, so a point over the client still reaches the widgets there.
void SimulateBandMouseMove(Window& w, Point p) {
    SendMouse(Frame(w), QPoint(p.x, p.y), QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
}

void SimulateBandClick(Window& w, Point p, MouseButton b) {
    Click(Frame(w), QPoint(p.x, p.y), ToQtButton(b));
}

void SimulateKey(Window& w, Key key, KeyModifiers m, char16_t letter) {
    QWidget* target = KeyTarget(w);
    if (!target)
        return;
    Qt::KeyboardModifiers mods = ToQtModifiers(m);
    // Without shift a letter is lowered, so 'A' types "a"; with shift it goes through as given. A
    // digit is unchanged by shift. With control held the text stays empty.
    QString text;
    // As the X server sends them: a letter or digit carries its text also with Alt held.
    if ((key == Key::Letter || key == Key::Digit) && !m.control)
        text = QChar(m.shift || key == Key::Digit ? letter : QChar(letter).toLower().unicode());
    else if (key == Key::Space && !m.control && !m.alt)
        text = QStringLiteral(" ");
    QKeyEvent press(QEvent::KeyPress, ToQtKey(key, letter), mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, ToQtKey(key, letter), mods, text);
    QApplication::sendEvent(target, &release);
}

void SimulateCloseRequest(Window& w) {
    if (QWidget* frame = Frame(w)) {
        // This sends the event alone and does not call QWidget::close, so hiding the window is up
        // to whoever handles the event.
        QCloseEvent close;
        QApplication::sendEvent(frame, &close);
    }
}

} // namespace tidewell
