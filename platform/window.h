#pragma once

#include "canvas.h"
#include "geometry.h"
#include "region.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tidewell {

enum class MouseButton { Left, Right, Middle };

struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

enum class Key {
    Other,
    Enter,
    Escape,
    Tab,
    Backtab,
    Backspace,
    Delete,
    Insert,
    Space,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    F4,
    F10,
    Menu,
    Letter, // A to Z: see KeyEvent::letter
    Digit,  // 0 to 9: see KeyEvent::letter
};

struct KeyEvent {
    Key key = Key::Other;
    char16_t letter = 0; // 'A'..'Z' or '0'..'9' for Letter and Digit keys, whatever the shift state
    KeyModifiers modifiers;
    std::u16string text; // the characters the key types, if any
    bool autoRepeat = false;
};

enum class CursorShape { Arrow, Hand, IBeam, Wait };

enum class WindowKind {
    TopLevel, // a frameless top-level window whose whole area, frame band included, is ours to paint
    Child,    // inside the client area of its parent
    Popup,    // a frameless popup that closes on outside clicks (menus); may be translucent
};

struct WindowOptions {
    WindowKind kind = WindowKind::TopLevel;
    Rect rect; // top-level and popup: screen; child: the parent's client coordinates
    bool translucent = false;
    bool focusable = false; // takes keyboard focus on click and Tab
    bool tabStop = false;   // takes keyboard focus on Tab only
    // False for a window that leaves some of its pixels unpainted: the parent shows there.
    bool paintsEveryPixel = true;
    bool showInTaskbar = true;
};

// A window of our own toolkit. Derived classes override the handlers; every handler has an empty default
// unless it says otherwise. The window's area is split into a client rectangle (painted by OnPaint, client
// coordinates, mouse in client coordinates) and the band around it (OnNcPaint and the OnNc mouse handlers, in
// window coordinates). By default the client rectangle is the whole window.
class Window {
public:
    Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    // Creates the platform window (hidden); OnCreate runs before it returns. A child needs a created parent.
    bool Create(const WindowOptions& options, Window* parent = nullptr);
    void Destroy();
    bool IsCreated() const;

    // Modal run: creates the window when needed, runs OnInitDialog, shows it and returns the value given to
    // EndModal. Enter reaches OnOK, Escape and the close request reach OnCancel. Destroys the window after.
    int DoModal(const WindowOptions& options, Window* owner = nullptr);
    void EndModal(int result);
    bool IsModalRunning() const;

    // Geometry.
    Rect WindowRect() const; // top-level: screen; child: parent's client coordinates
    Size WindowSize() const;
    void SetClientRect(const Rect& inWindow); // where the client lies inside the window
    Rect ClientRect() const;                  // inside the window, in window coordinates
    Size ClientSize() const;
    void Move(const Rect& rect);
    Point ClientToScreen(Point p) const;
    Point ScreenToClient(Point p) const;
    Point WindowToScreen(Point p) const;

    // Visibility and state.
    void Show();
    void Hide();
    bool IsVisible() const;
    void ShowMinimized();
    void ShowNormal();
    bool IsMinimized() const;
    void Activate();
    // Restores the window when it is minimised and puts it in front with the focus, and with it any modal
    // window that is open over it.
    void BringForward();
    void SetTitle(std::u16string_view title);

    // The window's shape (an empty region shows the whole window again).
    void SetWindowRegion(const Region& region);
    Region WindowRegion() const;

    // Painting. Invalidate* queue a paint; Repaint* paint at once.
    void Invalidate();
    void InvalidateClient(const Rect& clientRect);
    void InvalidateWindow(const Rect& windowRect);
    void RepaintClient(const Rect& clientRect);
    void RepaintWindow(const Rect& windowRect);

    // Input.
    void SetFocus();
    bool HasFocus() const;
    void SetCursorShape(CursorShape shape);
    CursorShape CurrentCursorShape() const;
    // Moves the window with the pointer while the button that pressed the band is held.
    void StartSystemMove(Point screenPoint);

    // Timers by id; setting an existing id restarts it with the new period.
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool HasTimer(int id) const;

    // Thread-safe: asks for the window to close (OnClose on the user-interface thread). Nothing happens when
    // the window is gone by then.
    void PostClose();
    // Thread-safe: runs the function on the user-interface thread while the window still exists.
    void Post(std::function<void()> function);

    // The window's pixels as it paints them now (the client area and the band), in the skin's layout.
    // Rendered afresh, so a repaint that was never asked for does not show here; only a screen shows that.
    struct Pixels {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> bgra;
        Colour At(int x, int y) const;
    };
    Pixels Grab() const;

    Window* Parent() const { return parent_; }
    QWidget* NativeClient() const; // for the platform's own controls placed inside the client area

protected:
    virtual void OnCreate() {}
    virtual void OnDestroy() {}
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndModal(1); }
    virtual void OnCancel() { EndModal(2); }
    // The close request (the window manager's close button, Alt+F4, PostClose); the default is OnCancel for a
    // modal window and Hide otherwise.
    virtual void OnClose();
    virtual void OnSize(Size windowSize) { (void)windowSize; }
    virtual void OnMove() {}
    virtual void OnPaint(Canvas& canvas, const Rect& dirtyClient) {
        (void)canvas;
        (void)dirtyClient;
    }
    virtual void OnNcPaint(Canvas& canvas, const Rect& dirtyWindow) {
        (void)canvas;
        (void)dirtyWindow;
    }
    virtual void OnMouseMove(Point client, KeyModifiers modifiers) {
        (void)client;
        (void)modifiers;
    }
    virtual void OnMouseDown(MouseButton button, Point client, KeyModifiers modifiers) {
        (void)button;
        (void)client;
        (void)modifiers;
    }
    virtual void OnMouseUp(MouseButton button, Point client, KeyModifiers modifiers) {
        (void)button;
        (void)client;
        (void)modifiers;
    }
    virtual void OnMouseDoubleClick(MouseButton button, Point client, KeyModifiers modifiers) {
        (void)button;
        (void)client;
        (void)modifiers;
    }
    // The wheel turned by whole notches: positive away from the user (up), negative towards the user.
    virtual void OnMouseWheel(int notches, Point client, KeyModifiers modifiers) {
        (void)notches;
        (void)client;
        (void)modifiers;
    }
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}
    // Band mouse handlers, in window coordinates.
    virtual void OnNcMouseMove(Point window) { (void)window; }
    virtual void OnNcMouseDown(MouseButton button, Point window) {
        (void)button;
        (void)window;
    }
    virtual void OnNcMouseUp(MouseButton button, Point window) {
        (void)button;
        (void)window;
    }
    virtual void OnNcMouseDoubleClick(MouseButton button, Point window) {
        (void)button;
        (void)window;
    }
    virtual void OnNcMouseLeave() {}
    // True when handled; an unhandled key goes to the parent window, and in a modal window Enter and Escape
    // then reach OnOK and OnCancel.
    virtual bool OnKeyDown(const KeyEvent& key) {
        (void)key;
        return false;
    }
    virtual bool OnKeyUp(const KeyEvent& key) {
        (void)key;
        return false;
    }
    virtual void OnFocusIn() {}
    virtual void OnFocusOut() {}
    virtual void OnTimer(int id) { (void)id; }
    // The context-menu request (right button or the menu key), in screen coordinates.
    virtual void OnContextMenu(Point screen) { (void)screen; }
    virtual void OnActivate(bool active) { (void)active; }

public:
    struct Native;

private:
    friend struct Native;
    std::unique_ptr<Native> native_;
    Window* parent_ = nullptr;
};

// The screen's work area (without panels and docks), for the primary screen.
Rect ScreenWorkArea();
// The work area of the screen that holds the rectangle's centre (the primary screen's when none does).
Rect ScreenWorkAreaOf(const Rect& r);
Point CursorPosition();

} // namespace tidewell
