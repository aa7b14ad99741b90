/*
 * Draws a tick box over the first column of the list's rows and passes a click there, or Space, to
 * the owner's callback; the ticks change when the owner answers with SetTicks.
 */
#include "check_list.h"

namespace tidewell {

// The halves are whole numbers: a 22-pixel row at 0, 0 gives left (20 - 11) / 2 = 4 and top (22 -
// 11) / 2 = 5, so the box spans 4 to 15 and 5 to 16.
Rect TickBoxRect(const Rect& row) {
    int left = row.left + (kTickColumnWidth - kTickBoxSize) / 2;
    int top = row.top + (row.Height() - kTickBoxSize) / 2;
    return Rect{left, top, left + kTickBoxSize, top + kTickBoxSize};
}

void CheckList::SetTicks(std::vector<bool> ticks) {
    if (ticks == ticks_)
        return;
    ticks_ = std::move(ticks);
    Invalidate();
}

void CheckList::OnPaint(Canvas& canvas, const Rect& dirty) {
    ListView::OnPaint(canvas, dirty);
    ListGeometry geometry = Geometry();
    const ListLook& look = Look();
    for (int v = 0; v < geometry.VisibleRows() && FirstVisible() + v < RowCount(); ++v) {
        Rect box = TickBoxRect(geometry.RowRect(v));
        // A white box stands out on the selected row's colour as on the plain rows.
        canvas.FillRect(box, look.selection);
        canvas.FillRect(Rect{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, look.background);
        if (IsTicked(FirstVisible() + v))
            canvas.FillRect(Rect{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, look.selection);
    }
}

void CheckList::OnMouseDown(MouseButton button, Point client, KeyModifiers modifiers) {
    ListView::OnMouseDown(button, client, modifiers);
    std::optional<int> visible = Geometry().VisibleRowAt(client);
    // The whole 20-pixel column takes the click, not just the 11-pixel box in it.
    if (button == MouseButton::Left && visible && FirstVisible() + *visible < RowCount() &&
        client.x < Geometry().RowRect(*visible).left + kTickColumnWidth && toggleAsked_)
        toggleAsked_(FirstVisible() + *visible);
}

bool CheckList::OnKeyDown(const KeyEvent& key) {
    if (key.key == Key::Space && Selected() >= 0) {
        if (toggleAsked_)
            toggleAsked_(Selected());
        return true;
    }
    return ListView::OnKeyDown(key);
}

} // namespace tidewell
