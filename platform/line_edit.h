#pragma once

#include "canvas.h"
#include "geometry.h"
#include "window.h"

#include <memory>
#include <string>
#include <string_view>

namespace tidewell {

enum class FocusReason { Tab, Backtab, Mouse, Popup, Other };

// What a line edit tells its owner. Every handler has an empty default.
class LineEditListener {
public:
    virtual ~LineEditListener() = default;
    virtual void OnEditFocusIn(FocusReason reason) { (void)reason; }
    // The field has kept its selection: the listener collapses it when it should go.
    virtual void OnEditFocusOut(FocusReason reason) { (void)reason; }
    // True consumes the key: the edit does nothing with it and nothing else sees it.
    virtual bool OnEditKeyDown(const KeyEvent& key) {
        (void)key;
        return false;
    }
    // True consumes the double click.
    virtual bool OnEditDoubleClick(Point client) {
        (void)client;
        return false;
    }
    // A right press, or the menu key (at the text cursor), in the edit's client coordinates.
    virtual void OnEditContextMenu(Point client) { (void)client; }
    virtual void OnEditMouseMove(Point client) { (void)client; }
    virtual void OnEditMouseEnter() {}
    virtual void OnEditMouseLeave() {}
    virtual void OnEditTextChanged() {}
    // After the edit painted itself, on its whole area.
    virtual void OnEditPaint(Canvas& canvas) { (void)canvas; }
};

// The platform's single-line text field (input methods, clipboard, undo, selection), placed inside a
// window's client area. Its widget belongs to that window; the object may outlive it.
class LineEdit {
public:
    LineEdit();
    LineEdit(const LineEdit&) = delete;
    LineEdit& operator=(const LineEdit&) = delete;
    ~LineEdit();

    // A visible field at the rectangle of the parent's client, without a frame of its own.
    bool Create(Window& parent, const Rect& rect, LineEditListener* listener);
    void Destroy();
    bool IsCreated() const;

    Rect Geometry() const; // in the parent's client coordinates
    Size ClientSize() const;
    void Move(const Rect& rect);
    Point ClientToScreen(Point p) const;
    Point ScreenToClient(Point p) const;

    std::u16string Text() const;
    void SetText(std::u16string_view text);
    void SelectAll();
    void SetSelection(int start, int length);
    void SetCursorPosition(int position); // also collapses the selection there
    int CursorPosition() const;
    int SelectionStart() const; // -1 without a selection
    std::u16string SelectedText() const;
    bool HasSelectedText() const;

    // The edit commands; copying and cutting do nothing in password mode.
    void Cut();
    void Copy();
    void Paste();
    void DeleteSelection();
    void Undo();
    bool CanPaste() const;

    void SetPasswordMode(bool on);
    bool IsPasswordMode() const;
    void SetFont(const Font& font);
    // The pixel size of the font the field draws with.
    int FontPixelSize() const;
    void SetTextColour(Colour colour);
    Colour TextColour() const;
    void SetTextMargins(int left, int top, int right, int bottom);
    void SetCursorShape(CursorShape shape);
    CursorShape CurrentCursorShape() const;

    void SetFocus();
    bool HasFocus() const;
    void Repaint();
    void SetVisible(bool visible);
    bool IsVisible() const;

    // The field's pixels as last painted.
    Window::Pixels Grab() const;

    struct Widget;

private:
    Widget* widget() const;
    struct State;
    std::unique_ptr<State> state_;
};

// The clipboard's text, and a way to fill it with plain and, for tests of pasting, formatted text.
std::u16string ClipboardText();
void SetClipboard(std::u16string_view text, std::string_view html = {});

} // namespace tidewell
