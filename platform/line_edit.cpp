/*
 * Wraps a QLineEdit that reports to a listener before or after Qt's own handling. Create makes the
 * widget as a child of the window's client, and Qt may delete it with that window, so the state
 * holds it by a QPointer and each access checks it. Without a widget, setters do nothing and
 * getters return empty or default values. Events flow from Qt into Widget's overrides, which
 * convert them and call the listener; a consumed key or double click stops there. The clipboard
 * functions at the end stand apart from any field.
 */
#include "line_edit.h"

#include "qt_conversions.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cstring>

namespace tidewell {

struct LineEdit::Widget : QLineEdit {
    Widget(QWidget* parent, LineEditListener* l) : QLineEdit(parent), listener(l) {}
    // May be null: Create accepts none, and Destroy clears it before deleting the widget.
    LineEditListener* listener;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        KeyEvent key = KeyEventFromQt(*e);
        // The listener is asked before anything else, so it can take even the Alt keys that are
        // passed on below.
        if (listener && listener->OnEditKeyDown(key)) {
            e->accept();
            return;
        }
        // Alt with a letter or digit is an access key of the window around the field, never text.
        if (key.modifiers.alt && !key.modifiers.control &&
            (key.key == Key::Letter || key.key == Key::Digit)) {
            // An ignored key event goes on to the parent widget, where the window can act on it.
            // With control also held the key stays here, since AltGr can arrive as control and Alt
            // and type a character.
            e->ignore();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (listener && listener->OnEditDoubleClick(FromQPoint(e->position()))) {
            e->accept();
            return;
        }
        QLineEdit::mouseDoubleClickEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The right button never reaches QLineEdit, so the press leaves the cursor and selection
        // as they were for the menu's commands.
        if (e->button() == Qt::RightButton) {
            e->accept();
            if (listener)
                listener->OnEditContextMenu(FromQPoint(e->position()));
            return;
        }
        QLineEdit::mousePressEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        // The right press has opened the menu already; only the menu key comes here.
        e->accept();
        if (listener && e->reason() != QContextMenuEvent::Mouse) {
            // The menu key has no pointer position, so the menu is placed at the bottom centre of
            // the text cursor.
            QRect caret = cursorRect();
            listener->OnEditContextMenu(Point{caret.center().x(), caret.bottom()});
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // The base handler runs after this call, so the listener must not destroy the field from
        // here.
        if (listener)
            listener->OnEditMouseMove(FromQPoint(e->position()));
        QLineEdit::mouseMoveEvent(e);
    }
    void enterEvent(QEnterEvent* e) override {
        QLineEdit::enterEvent(e);
        if (listener)
            listener->OnEditMouseEnter();
    }
    void leaveEvent(QEvent* e) override {
        QLineEdit::leaveEvent(e);
        if (listener)
            listener->OnEditMouseLeave();
    }
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        if (listener)
            listener->OnEditFocusIn(FocusReasonFromQt(e->reason()));
    }
    void focusOutEvent(QFocusEvent* e) override {
        // The field keeps its selection when it loses the focus; the listener decides what goes.
        int start = selectionStart(), length = selectionLength();
        QLineEdit::focusOutEvent(e);
        if (start >= 0 && length > 0 && !hasSelectedText())
            setSelection(start, length);
        // Called last, so that the listener sees the restored selection and can still collapse it.
        if (listener)
            listener->OnEditFocusOut(FocusReasonFromQt(e->reason()));
    }
    void paintEvent(QPaintEvent* e) override {
        QLineEdit::paintEvent(e);
        if (!listener)
            return;
        // Opened only after the base has finished painting, as a widget takes one painter at a
        // time. What the listener draws lies on top of the text.
        QPainter painter(this);
        Canvas canvas(Canvas::PainterTag{}, painter, Size{width(), height()});
        listener->OnEditPaint(canvas);
    }
};

struct LineEdit::State {
    QPointer<Widget> widget;
    CursorShape cursor = CursorShape::IBeam;
};

LineEdit::LineEdit() : state_(std::make_unique<State>()) {}

LineEdit::~LineEdit() {
    Destroy();
}

LineEdit::Widget* LineEdit::widget() const {
    return state_->widget.data();
}

bool LineEdit::Create(Window& parent, const Rect& rect, LineEditListener* listener) {
    // A second call keeps the existing field: the new rectangle and listener are ignored.
    if (widget())
        return true;
    QWidget* client = parent.NativeClient();
    if (!client)
        return false;
    auto* w = new Widget(client, listener); // owned by the parent's client widget
    state_->widget = w;
    w->setFrame(false);
    // OnEditMouseMove relies on moves that arrive with no button held.
    w->setMouseTracking(true);
    w->setFocusPolicy(Qt::StrongFocus);
    w->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, Qt::white);
    w->setPalette(palette);
    // The widget is also the connection's context, so the connection ends with it. textChanged
    // fires for SetText as well as for typing, so a listener that sets the text in its handler is
    // called again if the text differs.
    QObject::connect(w, &QLineEdit::textChanged, w, [w](const QString&) {
        if (w->listener)
            w->listener->OnEditTextChanged();
    });
    w->show();
    return true;
}

void LineEdit::Destroy() {
    if (Widget* w = widget()) {
        // Cleared first, so that no event or signal raised during the deletion reaches the
        // listener. That matters when the listener owns this object and is itself being destroyed.
        w->listener = nullptr;
        delete w;
    }
    state_->widget = nullptr;
}

bool LineEdit::IsCreated() const {
    return widget() != nullptr;
}

Rect LineEdit::Geometry() const {
    if (!widget())
        return Rect{};
    QRect g = widget()->geometry();
    return Rect::FromSize(g.x(), g.y(), g.width(), g.height());
}

Size LineEdit::ClientSize() const {
    return widget() ? Size{widget()->width(), widget()->height()} : Size{};
}

void LineEdit::Move(const Rect& r) {
    if (widget())
        widget()->setGeometry(r.left, r.top, r.Width(), r.Height());
}

Point LineEdit::ClientToScreen(Point p) const {
    // Without a widget there is nothing to map against, and the point comes back unchanged.
    if (!widget())
        return p;
    QPoint g = widget()->mapToGlobal(QPoint(p.x, p.y));
    return Point{g.x(), g.y()};
}

Point LineEdit::ScreenToClient(Point p) const {
    if (!widget())
        return p;
    QPoint l = widget()->mapFromGlobal(QPoint(p.x, p.y));
    return Point{l.x(), l.y()};
}

std::u16string LineEdit::Text() const {
    return widget() ? FromQString(widget()->text()) : std::u16string();
}

void LineEdit::SetText(std::u16string_view text) {
    // In Qt, setText also clears the selection and the undo history and moves the cursor to the
    // end.
    if (widget())
        widget()->setText(ToQString(text));
}

void LineEdit::SelectAll() {
    if (widget())
        widget()->selectAll();
}

void LineEdit::SetSelection(int start, int length) {
    // A negative length selects backwards from start.
    if (widget())
        widget()->setSelection(start, length);
}

void LineEdit::SetCursorPosition(int position) {
    if (widget()) {
        widget()->deselect();
        widget()->setCursorPosition(position);
    }
}

int LineEdit::CursorPosition() const {
    return widget() ? widget()->cursorPosition() : 0;
}

int LineEdit::SelectionStart() const {
    return widget() ? widget()->selectionStart() : -1;
}

std::u16string LineEdit::SelectedText() const {
    return widget() ? FromQString(widget()->selectedText()) : std::u16string();
}

bool LineEdit::HasSelectedText() const {
    return widget() && widget()->hasSelectedText();
}

void LineEdit::Cut() {
    if (widget())
        widget()->cut();
}

void LineEdit::Copy() {
    if (widget())
        widget()->copy();
}

void LineEdit::Paste() {
    if (widget())
        widget()->paste();
}

void LineEdit::DeleteSelection() {
    // Without a selection, del would remove the character to the right of the cursor.
    if (widget() && widget()->hasSelectedText())
        widget()->del();
}

void LineEdit::Undo() {
    if (widget())
        widget()->undo();
}

// Looks at the clipboard alone, so the answer does not depend on whether the field exists. An
// empty text counts as nothing to paste.
bool LineEdit::CanPaste() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}

void LineEdit::SetPasswordMode(bool on) {
    // Only the display changes: Text still returns the real characters.
    if (widget())
        widget()->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

bool LineEdit::IsPasswordMode() const {
    return widget() && widget()->echoMode() == QLineEdit::Password;
}

void LineEdit::SetFont(const Font& font) {
    if (widget() && font.Native())
        widget()->setFont(*font.Native());
}

int LineEdit::FontPixelSize() const {
    // Qt gives -1 here for a font whose size was set in points.
    return widget() ? widget()->font().pixelSize() : 0;
}

void LineEdit::SetTextColour(Colour c) {
    if (!widget())
        return;
    // Changes one role in a copy of the current palette, so the white background set in Create
    // stays. The colour's alpha is not passed on, and TextColour reports 255.
    QPalette palette = widget()->palette();
    palette.setColor(QPalette::Text, QColor(c.red, c.green, c.blue));
    widget()->setPalette(palette);
}

Colour LineEdit::TextColour() const {
    if (!widget())
        return Colour{};
    QColor c = widget()->palette().color(QPalette::Text);
    return Colour{static_cast<unsigned char>(c.red()), static_cast<unsigned char>(c.green()),
                  static_cast<unsigned char>(c.blue()), 255};
}

void LineEdit::SetTextMargins(int left, int top, int right, int bottom) {
    if (widget())
        widget()->setTextMargins(left, top, right, bottom);
}

void LineEdit::SetCursorShape(CursorShape shape) {
    if (!widget() || shape == state_->cursor)
        return;
    state_->cursor = shape;
    // Any shape other than Arrow shows as the text beam, while CurrentCursorShape returns the
    // shape that was asked for.
    widget()->setCursor(shape == CursorShape::Arrow ? Qt::ArrowCursor : Qt::IBeamCursor);
}

CursorShape LineEdit::CurrentCursorShape() const {
    return state_->cursor;
}

void LineEdit::SetFocus() {
    if (widget())
        widget()->setFocus(Qt::OtherFocusReason);
}

bool LineEdit::HasFocus() const {
    return widget() && widget()->hasFocus();
}

void LineEdit::SetVisible(bool visible) {
    if (widget())
        widget()->setVisible(visible);
}

bool LineEdit::IsVisible() const {
    // Also false while a parent is hidden, whatever SetVisible was last given.
    return widget() && widget()->isVisible();
}

void LineEdit::Repaint() {
    // repaint draws before it returns, unlike update, which waits for the event loop. Calling it
    // from OnEditPaint would recurse.
    if (widget())
        widget()->repaint();
}

Window::Pixels LineEdit::Grab() const {
    // grab renders the field through paintEvent, so the listener's OnEditPaint is called and its
    // drawing is in the pixels.
    return widget() ? PixelsOf(widget()->grab().toImage()) : Window::Pixels{};
}

std::u16string ClipboardText() {
    return FromQString(QGuiApplication::clipboard()->text());
}

void SetClipboard(std::u16string_view text, std::string_view html) {
    auto* data = new QMimeData; // the clipboard takes it
    data->setText(ToQString(text));
    // Both forms go into one object, because setMimeData replaces the whole clipboard; a second
    // call for the HTML would lose the plain text.
    if (!html.empty())
        data->setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace tidewell
