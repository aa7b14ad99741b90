/*
 * Joins a tab strip window to the engine that lays out, paints and tracks its tabs. Size, paint
 * and mouse events go from the window into the engine. The engine's questions and notices come
 * back through CLableDrawEx to the window's virtual methods, where CManagerLable substitutes its
 * callbacks.
 */
#include "tab_lable.h"

namespace tidewell {

bool CLableDrawEx::OnSelChanging(int oldIndex, int newIndex) {
    return window_.OnSelChanging(oldIndex, newIndex);
}

bool CLableDrawEx::OnItemClosing(int index, int& newSelection) {
    // The window writes through the pointer into the engine's own variable, so its choice of next
    // tab survives although its answer is dropped.
    window_.OnItemClosing(index, &newSelection);
    return true;
}

void CLableDrawEx::OnSelChanged(int newIndex) {
    window_.OnSelChanged(newIndex);
}

CTabLable::CTabLable() : engine_(*this) {}

CTabLable::~CTabLable() {
    // Detached before Destroy, so the engine holds no host pointer to this window while it is torn
    // down.
    engine_.SetHost(nullptr);
    Destroy();
}

bool CTabLable::Create(const Rect& rect, Window& parent) {
    return CreateSkinned(parent, rect, kControlId);
}

void CTabLable::OnCreate() {
    engine_.SetHost(this);
}

bool CTabLable::AddItem(std::u16string_view text, int position, bool showIcon, bool closable, bool selected) {
    return engine_.AddItem(text, position, showIcon, closable, selected);
}

bool CTabLable::OnSelChanging(int, int) {
    return true;
}

bool CTabLable::OnItemClosing(int, int*) {
    return true;
}

void CTabLable::OnSize(Size size) {
    bool changed = false;
    if (engine_.StripLeft() != 0) {
        engine_.SetStripLeft(0);
        changed = true;
    }
    // The strip ends one pixel above the client's bottom: a height of 30 gives 29.
    if (size.height - 1 != engine_.StripBottom()) {
        engine_.SetStripBottom(size.height - 1);
        changed = true;
    }
    // Layout runs once after all changed values are stored, and not at all when none differs.
    if (size.width != engine_.StripWidth()) {
        engine_.SetStripWidth(size.width);
        engine_.Layout();
    } else if (changed) {
        engine_.Layout();
    }
}

void CTabLable::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyWnd::OnPaint(canvas, dirty); // the white erase
    engine_.PaintStrip(canvas, dirty);
}

void CTabLable::RepaintStrip(const Rect& clientRect) {
    // Repaint requests made while no window exists are dropped.
    if (IsCreated())
        RepaintClient(clientRect);
}

void CTabLable::OnMouseMove(Point p, KeyModifiers) {
    // The platform reports the leave by itself: no leave tracking to ask for.
    engine_.OnMouseMove(p);
}

void CTabLable::OnMouseLeave() {
    engine_.OnMouseLeave();
}

void CTabLable::OnMouseDown(MouseButton button, Point p, KeyModifiers) {
    if (button == MouseButton::Left)
        engine_.OnLButtonDown(p);
}

void CTabLable::OnMouseDoubleClick(MouseButton button, Point p, KeyModifiers) {
    if (button == MouseButton::Left)
        engine_.OnLButtonDblClk(p);
}

bool CManagerLable::OnSelChanging(int oldIndex, int newIndex) {
    // The empty test must come first, since calling an empty std::function throws.
    return !gate_ || gate_(oldIndex, newIndex);
}

void CManagerLable::OnSelChanged(int newIndex) {
    if (changed_)
        changed_(newIndex);
}

} // namespace tidewell
