/*
 * Puts a Window on two nested Qt widgets: a frame that covers the whole window and a client widget
 * inside it. Their event handlers translate Qt's events into calls of the owner's On methods, the
 * frame's mouse and paint events as the Nc ones. Both widgets reach the owner through one shared
 * Native. Create makes the widgets and Destroy removes them, while the Window and its Native live
 * on, so the widget pointers are null before the one and after the other. DoModal runs a nested
 * event loop until EndModal or Destroy stops it.
 */
#include "window.h"

#include "qt_conversions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <map>

namespace tidewell {

struct Window::Native {
    class FrameWidget;
    class ClientWidget;
    explicit Native(Window& w) : owner(w) {}
    Window& owner;
    // Plain pointers that own nothing; null while there is no platform window.
    FrameWidget* frame = nullptr;
    ClientWidget* client = nullptr;
    WindowOptions options;
    // In frame coordinates; unset means that the client fills the whole frame.
    std::optional<Rect> clientRect;
    // Points to a loop on DoModal's stack, so it is set only while that loop runs.
    QEventLoop* modalLoop = nullptr;
    bool modalRunning = false;
    // Stays unset until a result is given; DoModal turns a missing one into -1.
    std::optional<int> modalResult;
    // Set by a move over the band and cleared by NcLeave, so that one hover gives one
    // OnNcMouseLeave.
    bool ncHovered = false;
    int wheelRest = 0;         // eighths of a degree of a fine wheel, until they make a notch
    std::map<int, int> timers; // our id -> platform timer id
    // The target of posted calls. It belongs to Native and not to the frame, so it outlives
    // Destroy.
    std::unique_ptr<QObject> anchor = std::make_unique<QObject>();
    // A manual move, where the platform cannot move the window itself.
    bool dragging = false;
    // Screen positions of the pointer and the window when the move began.
    QPoint dragStartCursor;
    QPoint dragStartWindow;

    void LayoutClient();
    void HandleClose() { owner.OnClose(); }
    bool HandleKey(QKeyEvent* e, bool down);
    void Paint(QWidget& widget, QPaintEvent* e, bool band);
    void NcLeave();
};

// The whole window: paints and receives the band around the client; top-level for top-level windows.
class Window::Native::FrameWidget : public QWidget {
public:
    FrameWidget(Window::Native& native, QWidget* parent, Qt::WindowFlags flags)
        : QWidget(parent, flags), native_(&native) {}
    ~FrameWidget() override;
    // From here on the handlers no longer call the owner, even for events that come while the
    // widget is being deleted.
    void Detach() { native_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    Window::Native* native_;
};

// The client rectangle.
class Window::Native::ClientWidget : public QWidget {
public:
    ClientWidget(Window::Native& native, QWidget* parent) : QWidget(parent), native_(&native) {}
    void Detach() { native_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    Window::Native* native_;
};

void Window::Native::LayoutClient() {
    if (!frame || !client)
        return;
    QRect whole(0, 0, frame->width(), frame->height());
    client->setGeometry(clientRect ? ToQRect(*clientRect) : whole);
}

// The owner's handler comes first. Enter and Escape stand for OK and Cancel only while a modal run
// lasts, on key down and without modifiers, so an unhandled Shift+Enter stays unhandled.
bool Window::Native::HandleKey(QKeyEvent* e, bool down) {
    KeyEvent k = KeyEventFromQt(*e);
    bool handled = down ? owner.OnKeyDown(k) : owner.OnKeyUp(k);
    if (handled)
        return true;
    if (down && modalRunning && k.modifiers == KeyModifiers{}) {
        if (k.key == Key::Enter) {
            owner.OnOK();
            return true;
        }
        if (k.key == Key::Escape) {
            owner.OnCancel();
            return true;
        }
    }
    return false;
}

// Serves both widgets, each in its own coordinates. The clip holds the owner's drawing to the area
// that Qt asked for.
void Window::Native::Paint(QWidget& widget, QPaintEvent* e, bool band) {
    QPainter painter(&widget);
    Canvas canvas(Canvas::PainterTag{}, painter, Size{widget.width(), widget.height()});
    Rect dirty = FromQRect(e->rect());
    canvas.SetClip(dirty);
    if (band)
        owner.OnNcPaint(canvas, dirty);
    else
        owner.OnPaint(canvas, dirty);
}

void Window::Native::NcLeave() {
    if (ncHovered) {
        // Cleared before the call, so that a handler that leads back here does not report the
        // leave twice.
        ncHovered = false;
        owner.OnNcMouseLeave();
    }
}

Window::Native::FrameWidget::~FrameWidget() {
    // Destroy detaches the frame first, so native_ is still set only when Qt deletes the frame on
    // its own, as it does for a child window when the parent's widgets go. The Window then counts
    // as not created, and a later Destroy returns at once. Qt ends the timers with the object;
    // only the map is left to clear.
    if (native_) {
        native_->frame = nullptr;
        native_->client = nullptr;
        native_->timers.clear();
    }
}

void Window::Native::FrameWidget::paintEvent(QPaintEvent* e) {
    if (native_)
        native_->Paint(*this, e, true);
}

void Window::Native::FrameWidget::resizeEvent(QResizeEvent*) {
    if (!native_)
        return;
    // The owner hears of the size first, so that a client rectangle it sets in OnSize is the one
    // laid out below.
    native_->owner.OnSize(Size{width(), height()});
    if (native_)
        native_->LayoutClient();
}

void Window::Native::FrameWidget::moveEvent(QMoveEvent*) {
    if (native_)
        native_->owner.OnMove();
}

void Window::Native::FrameWidget::mouseMoveEvent(QMouseEvent* e) {
    if (!native_)
        return;
    // During a manual move the owner gets no OnNcMouseMove. The place is worked out from the
    // start, not from the last step: begun at (500, 300) with the window at (400, 250), a pointer
    // at (530, 310) puts the window at (430, 260).
    if (native_->dragging) {
        if (e->buttons().testFlag(Qt::LeftButton)) {
            move(native_->dragStartWindow + (e->globalPosition().toPoint() - native_->dragStartCursor));
            return;
        }
        // The button is up although no release came here, so the move ends and the event counts as
        // a plain one.
        native_->dragging = false;
    }
    native_->ncHovered = true;
    native_->owner.OnNcMouseMove(FromQPoint(e->position()));
}

void Window::Native::FrameWidget::mousePressEvent(QMouseEvent* e) {
    // A button that MouseButtonFromQt gives no value for is dropped.
    if (auto b = MouseButtonFromQt(e->button()); b && native_)
        native_->owner.OnNcMouseDown(*b, FromQPoint(e->position()));
}

void Window::Native::FrameWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (!native_)
        return;
    native_->dragging = false;
    if (auto b = MouseButtonFromQt(e->button()))
        native_->owner.OnNcMouseUp(*b, FromQPoint(e->position()));
}

void Window::Native::FrameWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (auto b = MouseButtonFromQt(e->button()); b && native_)
        native_->owner.OnNcMouseDoubleClick(*b, FromQPoint(e->position()));
}

void Window::Native::FrameWidget::leaveEvent(QEvent*) {
    if (native_)
        native_->NcLeave();
}

// The client has no key handlers of its own, so Qt passes its keys up to the frame and they are
// handled here. A key ignored here goes on to the parent widget when the frame is a child.
void Window::Native::FrameWidget::keyPressEvent(QKeyEvent* e) {
    if (native_ && native_->HandleKey(e, true))
        e->accept();
    else
        e->ignore();
}

void Window::Native::FrameWidget::keyReleaseEvent(QKeyEvent* e) {
    if (native_ && native_->HandleKey(e, false))
        e->accept();
    else
        e->ignore();
}

void Window::Native::FrameWidget::closeEvent(QCloseEvent* e) {
    if (!native_) {
        e->accept();
        return;
    }
    bool popup = native_->options.kind == WindowKind::Popup;
    // Popups are closed by the platform on outside clicks; everything else decides for itself.
    if (popup)
        e->accept();
    else
        e->ignore();
    // Comes last because the owner may destroy the window in it; the event has its answer by then.
    // Ignoring it keeps Qt from hiding the window, which is left to OnClose.
    native_->HandleClose();
}

void Window::Native::FrameWidget::timerEvent(QTimerEvent* e) {
    if (!native_)
        return;
    // Finds our id for the platform's. The return right after the call matters, as OnTimer may set
    // or kill timers and so change the map being walked.
    for (const auto& [id, platformId] : native_->timers) {
        if (platformId == e->timerId()) {
            native_->owner.OnTimer(id);
            return;
        }
    }
}

void Window::Native::FrameWidget::contextMenuEvent(QContextMenuEvent* e) {
    if (native_)
        native_->owner.OnContextMenu(Point{e->globalPos().x(), e->globalPos().y()});
}

void Window::Native::FrameWidget::changeEvent(QEvent* e) {
    if (native_ && e->type() == QEvent::ActivationChange)
        native_->owner.OnActivate(isActiveWindow());
    QWidget::changeEvent(e);
}

void Window::Native::ClientWidget::paintEvent(QPaintEvent* e) {
    if (native_)
        native_->Paint(*this, e, false);
}

// Mouse tracking, switched on in Create, brings these moves without a pressed button too.
void Window::Native::ClientWidget::mouseMoveEvent(QMouseEvent* e) {
    if (native_)
        native_->owner.OnMouseMove(FromQPoint(e->position()), KeyModifiersFromQt(e->modifiers()));
}

void Window::Native::ClientWidget::mousePressEvent(QMouseEvent* e) {
    if (auto b = MouseButtonFromQt(e->button()); b && native_)
        native_->owner.OnMouseDown(*b, FromQPoint(e->position()), KeyModifiersFromQt(e->modifiers()));
}

void Window::Native::ClientWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (auto b = MouseButtonFromQt(e->button()); b && native_)
        native_->owner.OnMouseUp(*b, FromQPoint(e->position()), KeyModifiersFromQt(e->modifiers()));
}

void Window::Native::ClientWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (auto b = MouseButtonFromQt(e->button()); b && native_)
        native_->owner.OnMouseDoubleClick(*b, FromQPoint(e->position()), KeyModifiersFromQt(e->modifiers()));
}

void Window::Native::ClientWidget::wheelEvent(QWheelEvent* e) {
    if (!native_)
        return;
    // A notch is 120; fine wheels and touchpads send parts of one.
    constexpr int kNotch = 120;
    // The rest is carried over with its sign: three steps of 50 make 150, which sends one notch
    // and keeps 30; a single -150 sends -1 and keeps -30.
    native_->wheelRest += e->angleDelta().y();
    int notches = native_->wheelRest / kNotch;
    native_->wheelRest %= kNotch;
    if (notches != 0)
        native_->owner.OnMouseWheel(notches, FromQPoint(e->position()), KeyModifiersFromQt(e->modifiers()));
}

void Window::Native::ClientWidget::enterEvent(QEnterEvent*) {
    if (!native_)
        return;
    // Qt sends the frame no leave event when the pointer goes from it into its own child, so the
    // band's leave is reported here, before the client's enter.
    native_->NcLeave();
    if (native_)
        native_->owner.OnMouseEnter();
}

void Window::Native::ClientWidget::leaveEvent(QEvent*) {
    if (native_)
        native_->owner.OnMouseLeave();
}

void Window::Native::ClientWidget::focusInEvent(QFocusEvent*) {
    if (native_)
        native_->owner.OnFocusIn();
}

void Window::Native::ClientWidget::focusOutEvent(QFocusEvent*) {
    if (native_)
        native_->owner.OnFocusOut();
}

void Window::Native::ClientWidget::contextMenuEvent(QContextMenuEvent* e) {
    if (native_)
        native_->owner.OnContextMenu(Point{e->globalPos().x(), e->globalPos().y()});
}

bool Window::Native::ClientWidget::focusNextPrevChild(bool next) {
    // Tab belongs to the window's own key handler first.
    return QWidget::focusNextPrevChild(next);
}

Window::Window() : native_(std::make_unique<Native>(*this)) {}

Window::~Window() {
    Destroy();
}

// Builds the widgets but shows only a child window; the other kinds wait for Show or DoModal.
// While the window exists, a further call returns true and its options are not used.
bool Window::Create(const WindowOptions& options, Window* parent) {
    if (native_->frame)
        return true;
    QWidget* parentWidget = nullptr;
    Qt::WindowFlags flags;
    switch (options.kind) {
    case WindowKind::Child:
        // A child's frame lies inside the parent's client, so the parent must have been created
        // first.
        if (!parent || !parent->native_->client)
            return false;
        parentWidget = parent->native_->client;
        break;
    case WindowKind::TopLevel:
        flags = Qt::Window | Qt::FramelessWindowHint;
        if (!options.showInTaskbar)
            flags |= Qt::Tool;
        break;
    case WindowKind::Popup:
        flags = Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
        break;
    }
    // For a popup this is the only tie to its parent: its frame gets no Qt parent and is not
    // deleted with the parent's widgets.
    parent_ = parent;
    native_->options = options;
    // A rectangle from an earlier creation must not carry over.
    native_->clientRect.reset();
    auto* frame = new Native::FrameWidget(*native_, parentWidget, flags); // owned by its parent or by Destroy
    native_->frame = frame;
    frame->setMouseTracking(true);
    // Qt does not clear an opaque widget before a paint, so whatever the paint handlers left out
    // would show stale pixels. Hence the options must promise that every pixel is painted.
    const bool opaque = !options.translucent && options.paintsEveryPixel;
    frame->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    if (options.translucent) {
        frame->setAttribute(Qt::WA_TranslucentBackground);
        frame->setAttribute(Qt::WA_NoSystemBackground);
    }
    // The flags are given again because setParent without them would reset the window flags and
    // make the frame a plain child widget.
    if (options.kind != WindowKind::Child && parent && parent->native_->frame &&
        options.kind == WindowKind::TopLevel)
        frame->setParent(parent->native_->frame, flags);         // stays above its owner
    native_->client = new Native::ClientWidget(*native_, frame); // owned by the frame
    native_->client->setMouseTracking(true);
    native_->client->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    // StrongFocus takes the focus by click and by Tab, TabFocus by Tab alone.
    if (options.focusable)
        native_->client->setFocusPolicy(Qt::StrongFocus);
    else if (options.tabStop)
        native_->client->setFocusPolicy(Qt::TabFocus);
    frame->setGeometry(ToQRect(options.rect));
    // Qt holds back the resize event of a hidden widget until it is shown, so the client gets its
    // place here, before OnCreate may ask for its size.
    native_->LayoutClient();
    OnCreate();
    // OnCreate may have destroyed the window again, which the result then tells the caller.
    if (options.kind == WindowKind::Child && native_->frame)
        native_->frame->show();
    return native_->frame != nullptr;
}

// The order matters: the owner is told while the widgets still exist, then timers and modal loop
// are stopped, the widgets detached and the pointers cleared, and only then is the frame deleted.
// Whatever runs during the deletion thus finds a window that is no longer created.
void Window::Destroy() {
    if (!native_ || !native_->frame)
        return;
    OnDestroy();
    Native::FrameWidget* frame = native_->frame;
    if (!frame)
        return;
    for (const auto& [id, platformId] : native_->timers)
        frame->killTimer(platformId);
    native_->timers.clear();
    // Lets DoModal return, with -1 if EndModal has given no result.
    if (native_->modalLoop)
        native_->modalLoop->quit();
    native_->client->Detach();
    frame->Detach();
    native_->frame = nullptr;
    native_->client = nullptr;
    native_->ncHovered = false;
    // The frames of child windows are not detached here; their destructor clears the pointers in
    // each one's Native, without a call to its OnDestroy.
    delete frame; // the frame owns its client and every child window's widgets
}

bool Window::IsCreated() const {
    return native_->frame != nullptr;
}

// Gives EndModal's result, or -1 when the window cannot be created, OnInitDialog returns false
// without a result, or the window is destroyed meanwhile. The window is gone when this returns.
// One that already exists is used as it is, and options and owner are then ignored.
int Window::DoModal(const WindowOptions& options, Window* owner) {
    if (!IsCreated() && !Create(options, owner))
        return -1;
    native_->modalResult.reset();
    // Set before OnInitDialog, so that EndModal works from there; its result then keeps the loop
    // from starting.
    native_->modalRunning = true;
    // Qt applies a new modality when the window is shown, so this has to come before show.
    native_->frame->setWindowModality(Qt::ApplicationModal);
    if (!OnInitDialog() && !native_->modalResult)
        native_->modalResult = -1;
    if (!native_->modalResult && native_->frame) {
        native_->frame->show();
        native_->frame->raise();
        native_->frame->activateWindow();
        QEventLoop loop;
        native_->modalLoop = &loop;
        loop.exec(QEventLoop::DialogExec);
        native_->modalLoop = nullptr;
    }
    native_->modalRunning = false;
    int result = native_->modalResult.value_or(-1);
    Destroy();
    return result;
}

// Notes the result, hides the window and asks the loop to stop. DoModal destroys the window only
// after the calling handler has returned, so that handler can still use it. A second call before
// then replaces the result.
void Window::EndModal(int result) {
    if (!native_->modalRunning)
        return;
    native_->modalResult = result;
    if (native_->frame)
        native_->frame->hide();
    if (native_->modalLoop)
        native_->modalLoop->quit();
}

bool Window::IsModalRunning() const {
    return native_->modalRunning;
}

// A modal dialog is cancelled; another window is only hidden and stays created.
void Window::OnClose() {
    if (native_->modalRunning)
        OnCancel();
    else
        Hide();
}

// In screen coordinates for a top-level window, in those of the parent's client for a child.
Rect Window::WindowRect() const {
    return native_->frame ? FromQRect(native_->frame->geometry()) : Rect{};
}

Size Window::WindowSize() const {
    return native_->frame ? Size{native_->frame->width(), native_->frame->height()} : Size{};
}

void Window::SetClientRect(const Rect& inWindow) {
    // Kept for later resizes, which apply the same rectangle again; it does not grow with the
    // frame.
    native_->clientRect = inWindow;
    native_->LayoutClient();
}

Rect Window::ClientRect() const {
    if (!native_->client)
        return Rect{};
    return FromQRect(native_->client->geometry());
}

Size Window::ClientSize() const {
    Rect r = ClientRect();
    return Size{r.Width(), r.Height()};
}

void Window::Move(const Rect& rect) {
    if (native_->frame)
        native_->frame->setGeometry(ToQRect(rect));
}

// Without widgets this and the two conversions below give the point back unchanged.
Point Window::ClientToScreen(Point p) const {
    if (!native_->client)
        return p;
    QPoint g = native_->client->mapToGlobal(QPoint(p.x, p.y));
    return Point{g.x(), g.y()};
}

Point Window::ScreenToClient(Point p) const {
    if (!native_->client)
        return p;
    QPoint l = native_->client->mapFromGlobal(QPoint(p.x, p.y));
    return Point{l.x(), l.y()};
}

Point Window::WindowToScreen(Point p) const {
    if (!native_->frame)
        return p;
    QPoint g = native_->frame->mapToGlobal(QPoint(p.x, p.y));
    return Point{g.x(), g.y()};
}

void Window::Show() {
    if (native_->frame)
        native_->frame->show();
}

void Window::Hide() {
    if (native_->frame)
        native_->frame->hide();
}

bool Window::IsVisible() const {
    return native_->frame && native_->frame->isVisible();
}

void Window::ShowMinimized() {
    if (native_->frame)
        native_->frame->showMinimized();
}

void Window::ShowNormal() {
    if (native_->frame)
        native_->frame->showNormal();
}

bool Window::IsMinimized() const {
    return native_->frame && native_->frame->isMinimized();
}

void Window::Activate() {
    if (native_->frame) {
        native_->frame->raise();
        native_->frame->activateWindow();
    }
}

void Window::BringForward() {
    if (!native_->frame)
        return;
    if (native_->frame->isMinimized())
        native_->frame->showNormal();
    Activate();
    // An application-modal dialog blocks input to this window, so it is raised last and does not
    // end up behind it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != native_->frame) {
        modal->raise();
        modal->activateWindow();
    }
}

void Window::SetTitle(std::u16string_view title) {
    if (native_->frame)
        native_->frame->setWindowTitle(ToQString(title));
}

void Window::SetWindowRegion(const Region& region) {
    if (!native_->frame)
        return;
    // An empty region takes the mask away and so shows the whole rectangle; it does not hide the
    // window.
    if (region.IsEmpty())
        native_->frame->clearMask();
    else
        native_->frame->setMask(region.Native());
}

Region Window::WindowRegion() const {
    Region r;
    if (!native_->frame)
        return r;
    // Without a mask there is nothing to walk, and the result is the empty region that clears the
    // mask in SetWindowRegion.
    for (const QRect& q : native_->frame->mask())
        r.Unite(FromQRect(q));
    return r;
}

// update only asks for a paint, and Qt may join several requests into one; the Repaint methods
// paint before they return.
void Window::Invalidate() {
    if (native_->frame)
        native_->frame->update();
    if (native_->client)
        native_->client->update();
}

// Takes client coordinates, InvalidateWindow those of the window: with the client at (4, 30), its
// corner (0, 0) is (4, 30) there.
void Window::InvalidateClient(const Rect& r) {
    if (native_->client)
        native_->client->update(ToQRect(r));
}

void Window::InvalidateWindow(const Rect& r) {
    if (native_->frame)
        native_->frame->update(ToQRect(r));
}

void Window::RepaintClient(const Rect& r) {
    if (native_->client)
        native_->client->repaint(ToQRect(r));
}

void Window::RepaintWindow(const Rect& r) {
    if (native_->frame)
        native_->frame->repaint(ToQRect(r));
}

void Window::SetFocus() {
    if (native_->client)
        native_->client->setFocus(Qt::OtherFocusReason);
}

bool Window::HasFocus() const {
    return native_->client && native_->client->hasFocus();
}

void Window::SetCursorShape(CursorShape shape) {
    if (native_->client)
        native_->client->setCursor(ToQtCursor(shape));
    if (native_->frame)
        native_->frame->setCursor(ToQtCursor(shape));
}

CursorShape Window::CurrentCursorShape() const {
    if (!native_->client)
        return CursorShape::Arrow;
    // Only the client is asked, as SetCursorShape gives both widgets the same shape. A Qt shape
    // not listed here counts as the arrow.
    switch (native_->client->cursor().shape()) {
    case Qt::PointingHandCursor:
        return CursorShape::Hand;
    case Qt::IBeamCursor:
        return CursorShape::IBeam;
    case Qt::WaitCursor:
        return CursorShape::Wait;
    default:
        return CursorShape::Arrow;
    }
}

void Window::StartSystemMove(Point screenPoint) {
    Native::FrameWidget* frame = native_->frame;
    if (!frame || !frame->isWindow())
        return;
    // The handle is null until Qt has made the platform window, and startSystemMove returns false
    // where the platform cannot do it. Both lead to the manual move, which the frame's
    // mouseMoveEvent carries out.
    QWindow* handle = frame->windowHandle();
    if (handle && handle->startSystemMove())
        return;
    // Without a window manager that moves windows for us, follow the pointer ourselves.
    native_->dragging = true;
    native_->dragStartCursor = QPoint(screenPoint.x, screenPoint.y);
    native_->dragStartWindow = frame->pos();
}

void Window::SetTimer(int id, int milliseconds) {
    if (!native_->frame)
        return;
    // The old timer of this id must end first; once its platform id was overwritten in the map,
    // nothing could stop it by our id.
    KillTimer(id);
    native_->timers[id] = native_->frame->startTimer(milliseconds, Qt::PreciseTimer);
}

void Window::KillTimer(int id) {
    auto it = native_->timers.find(id);
    if (it == native_->timers.end())
        return;
    if (native_->frame)
        native_->frame->killTimer(it->second);
    native_->timers.erase(it);
}

bool Window::HasTimer(int id) const {
    return native_->timers.count(id) != 0;
}

// The function runs from the event loop, after the current handler has returned. It may run after
// Destroy, so it must check for the widgets if it needs them, as PostClose does.
void Window::Post(std::function<void()> function) {
    // Events for a deleted anchor are dropped, so nothing runs after the window object is gone.
    QMetaObject::invokeMethod(native_->anchor.get(), std::move(function), Qt::QueuedConnection);
}

void Window::PostClose() {
    Post([this] {
        if (native_->frame)
            native_->HandleClose();
    });
}

Colour Window::Pixels::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return Colour{0, 0, 0, 0};
    // Four bytes a pixel, row by row: in a picture 10 wide, (3, 2) starts at byte (2 * 10 + 3) * 4
    // = 92. Bytes 0 and 2 change places on the way into Colour.
    const std::uint8_t* p = bgra.data() + (static_cast<size_t>(y) * width + x) * 4;
    return Colour{p[2], p[1], p[0], p[3]};
}

// Qt draws the frame with its client and child widgets into a picture; without a window the
// picture is empty.
Window::Pixels Window::Grab() const {
    return native_->frame ? PixelsOf(native_->frame->grab().toImage()) : Pixels{};
}

QWidget* Window::NativeClient() const {
    return native_->client;
}

Rect ScreenWorkArea() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? FromQRect(screen->availableGeometry()) : Rect{};
}

Rect ScreenWorkAreaOf(const Rect& r) {
    // The middle of the rectangle picks the screen: from 1900 to 2100 it is 2000, which lies on
    // the second of two screens side by side, each 1920 wide. A middle on no screen falls back on
    // the primary one.
    QScreen* screen = QGuiApplication::screenAt(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    if (!screen)
        return ScreenWorkArea();
    return FromQRect(screen->availableGeometry());
}

Point CursorPosition() {
    QPoint p = QCursor::pos();
    return Point{p.x(), p.y()};
}

} // namespace tidewell
