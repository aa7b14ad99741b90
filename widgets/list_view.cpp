/*
 * Draws a list with a head band and turns mouse and keyboard input into a selected row and a
 * scroll position. Painting, hit-testing, scrolling and paging take their measures from one
 * ListGeometry built from the current client size, so what is drawn and what is clicked agree.
 * Geometry counts rows from the top of the view; adding first_ gives the index into the rows.
 * Clicks and keys move the selection through Select, which scrolls, asks for a repaint and then
 * tells the listener, while the wheel moves first_ alone.
 */
#include "list_view.h"

#include "colour_contrast.h"

#include <algorithm>

namespace tidewell {

namespace {

constexpr int kCellPadding = 4;

Colour FromStyle(const StyleColour& c) {
    return Colour{static_cast<unsigned char>(c.red), static_cast<unsigned char>(c.green),
                  static_cast<unsigned char>(c.blue)};
}

} // namespace

// Whole rows only: a height of 200 leaves 200 - 2 - 20 = 178 pixels, which is 9 rows of 18 with 16
// pixels left blank. The 2 is the border's top and bottom line.
int ListGeometry::VisibleRows() const {
    int space = size.height - 2 - headHeight;
    return space <= 0 || rowHeight <= 0 ? 0 : space / rowHeight;
}

Rect ListGeometry::RowRect(int visibleIndex) const {
    int top = 1 + headHeight + visibleIndex * rowHeight;
    return Rect{1, top, size.width - 1, top + rowHeight};
}

std::optional<int> ListGeometry::VisibleRowAt(Point client) const {
    // Points above the rows must go before the division, which rounds towards zero and would turn
    // -5 / 18 into row 0.
    if (client.x < 1 || client.x >= size.width - 1 || client.y < 1 + headHeight || rowHeight <= 0)
        return std::nullopt;
    int index = (client.y - 1 - headHeight) / rowHeight;
    // The blank rest below the last whole row belongs to no row.
    if (index >= VisibleRows())
        return std::nullopt;
    return index;
}

// Width 200 with columns of 80, 150 and 50 gives (1, 81), (81, 199) and (199, 199): a column past
// the right border gets an empty span, so spans keep the same indexes as the columns.
std::vector<std::pair<int, int>> ListGeometry::ColumnSpans(const std::vector<ListColumn>& columns) const {
    std::vector<std::pair<int, int>> spans;
    int left = 1;
    for (size_t i = 0; i < columns.size(); ++i) {
        int right =
            i + 1 == columns.size() ? size.width - 1 : std::min(left + columns[i].width, size.width - 1);
        spans.emplace_back(left, right);
        left = right;
    }
    return spans;
}

ListLook ListLook::FromStyle(const ListHeadStyle& style) {
    ListLook look;
    // Qualified because inside this member the plain name finds ListLook::FromStyle, not the
    // helper above.
    look.head = tidewell::FromStyle(style.colourB);
    look.grid = look.head;
    // The skin's titles on its band, and the empty list's line in the grid's shade, darkened where needed
    // until they read easily.
    look.headText = WithContrast(tidewell::FromStyle(style.colourA), look.head);
    look.selection = tidewell::FromStyle(style.colourA);
    look.emptyText = WithContrast(look.grid, look.background);
    look.faceName = style.faceName.empty() ? u"Arial" : style.faceName;
    // The head keeps the skin's size; the rows need a cell large enough for Chinese text.
    look.headPixelSize = std::max(style.size, 12);
    // A skin size of 9 becomes 12, one of 16 stays 16.
    look.rowPixelSize = std::max(style.size, 12);
    return look;
}

// Drops characters from the end and measures again with the dots each time. When not even one
// character fits beside the dots, the result is empty, not bare dots.
std::u16string FitText(const Font& font, std::u16string_view text, int width) {
    if (MeasureText(font, text).width <= width)
        return std::u16string(text);
    std::u16string cut(text);
    while (!cut.empty() && MeasureText(font, cut + u"...").width > width) {
        cut.pop_back();
        if (!cut.empty() && cut.back() >= 0xD800 && cut.back() <= 0xDBFF)
            cut.pop_back(); // never half a surrogate pair
    }
    return cut.empty() ? std::u16string() : cut + u"...";
}

bool ListView::Create(Window& parent, const Rect& rect, const ListHeadStyle& style) {
    // Look and fonts are set before the window exists, so its first paint already has them.
    look_ = ListLook::FromStyle(style);
    headFont_ = Font(look_.faceName, look_.headPixelSize, FontOptions{.weight = 700});
    rowFont_ = Font(look_.faceName, look_.rowPixelSize);
    WindowOptions options;
    options.kind = WindowKind::Child;
    options.rect = rect;
    options.focusable = true;
    return Window::Create(options, &parent);
}

ListGeometry ListView::Geometry() const {
    ListGeometry geometry;
    geometry.size = ClientSize();
    return geometry;
}

void ListView::SetColumns(std::vector<ListColumn> columns) {
    columns_ = std::move(columns);
    Invalidate();
}

void ListView::SetRows(std::vector<ListRow> rows) {
    rows_ = std::move(rows);
    // A selection beyond the new rows is dropped without calling selectionChanged_.
    if (selected_ >= RowCount())
        selected_ = -1;
    // With 20 rows and 9 visible, first_ ends at 11 at most, so the view stays filled. The inner
    // max keeps the upper bound from going negative when the rows all fit, as std::clamp needs.
    first_ = std::clamp(first_, 0, std::max(0, RowCount() - Geometry().VisibleRows()));
    Invalidate();
}

void ListView::SetEmptyText(std::u16string text) {
    emptyText_ = std::move(text);
    Invalidate();
}

// -1 clears the selection. Choosing the current row again does nothing, so the listener hears only
// of real changes; it is called last, when selection and scroll position are already up to date.
void ListView::Select(int row) {
    if (row < -1 || row >= RowCount() || row == selected_)
        return;
    selected_ = row;
    ScrollToSelection();
    Invalidate();
    if (selectionChanged_)
        selectionChanged_(selected_);
}

void ListView::ScrollToSelection() {
    // Counts at least one row, so that in a window too low for any row first_ still lands on the
    // selection. With 9 visible from row 0, selecting row 12 sets first_ to 4, showing rows 4 to
    // 12.
    int visible = std::max(1, Geometry().VisibleRows());
    if (selected_ < 0)
        return;
    if (selected_ < first_)
        first_ = selected_;
    else if (selected_ >= first_ + visible)
        first_ = selected_ - visible + 1;
}

void ListView::OnPaint(Canvas& canvas, const Rect&) {
    ListGeometry geometry = Geometry();
    Size size = geometry.size;
    canvas.FillRect(Rect{0, 0, size.width, size.height}, look_.background);
    // The border.
    canvas.FillRect(Rect{0, 0, size.width, 1}, look_.grid);
    canvas.FillRect(Rect{0, size.height - 1, size.width, size.height}, look_.grid);
    canvas.FillRect(Rect{0, 0, 1, size.height}, look_.grid);
    canvas.FillRect(Rect{size.width - 1, 0, size.width, size.height}, look_.grid);

    Rect head = geometry.HeadRect();
    canvas.FillRect(head, look_.head);
    std::vector<std::pair<int, int>> spans = geometry.ColumnSpans(columns_);
    // Measured on one fixed character, not on each title, so that all titles share the same top.
    int headTextTop = head.top + (head.Height() - MeasureText(headFont_, u"国").height) / 2;
    for (size_t i = 0; i < columns_.size(); ++i) {
        auto [left, right] = spans[i];
        if (i > 0)
            canvas.FillRect(Rect{left, head.top, left + 1, head.bottom}, look_.background);
        // FitText limits the width only; the clip also keeps tall glyphs inside the band.
        canvas.SetClip(Rect{left, head.top, right, head.bottom});
        canvas.DrawText(headFont_, Point{left + kCellPadding, headTextTop},
                        FitText(headFont_, columns_[i].title, right - left - 2 * kCellPadding),
                        look_.headText);
        canvas.ResetClip();
    }

    if (rows_.empty() && !emptyText_.empty()) {
        Size extent = MeasureText(rowFont_, emptyText_);
        int top = head.bottom + (size.height - 1 - head.bottom - extent.height) / 2;
        canvas.DrawText(rowFont_, Point{(size.width - extent.width) / 2, top}, emptyText_, look_.emptyText);
        return;
    }
    int rowTextOffset = (geometry.rowHeight - MeasureText(rowFont_, u"国").height) / 2;
    // Stops at the last row or the last whole visible one, whichever comes first.
    for (int v = 0; v < geometry.VisibleRows() && first_ + v < RowCount(); ++v) {
        const ListRow& row = rows_[static_cast<size_t>(first_ + v)];
        Rect rect = geometry.RowRect(v);
        bool selected = first_ + v == selected_;
        if (selected)
            canvas.FillRect(rect, look_.selection);
        else
            canvas.FillRect(Rect{rect.left, rect.bottom - 1, rect.right, rect.bottom}, look_.grid);
        // Selection wins over the mark, since the alarm colour would have to be read on the
        // selection's fill.
        Colour text = selected ? look_.selectionText : row.marked ? look_.marked : look_.text;
        // A row may have fewer or more cells than there are columns; extra cells have no span and
        // are not drawn.
        for (size_t i = 0; i < columns_.size() && i < row.cells.size(); ++i) {
            auto [left, right] = spans[i];
            canvas.SetClip(Rect{left, rect.top, right, rect.bottom});
            canvas.DrawText(rowFont_, Point{left + kCellPadding, rect.top + rowTextOffset},
                            FitText(rowFont_, row.cells[i], right - left - 2 * kCellPadding), text);
            canvas.ResetClip();
        }
    }
}

void ListView::OnMouseDown(MouseButton button, Point client, KeyModifiers) {
    SetFocus();
    if (button != MouseButton::Left)
        return;
    // A click on the blank space below the last row leaves the selection as it is.
    if (std::optional<int> visible = Geometry().VisibleRowAt(client);
        visible && first_ + *visible < RowCount())
        Select(first_ + *visible);
}

void ListView::OnMouseDoubleClick(MouseButton button, Point client, KeyModifiers modifiers) {
    // Runs the press first so the row is selected before it is activated. The comparison with
    // selected_ then rejects a double click outside the rows or on a row that is not the selected
    // one.
    OnMouseDown(button, client, modifiers);
    std::optional<int> visible = Geometry().VisibleRowAt(client);
    if (button == MouseButton::Left && visible && first_ + *visible == selected_ && activated_)
        activated_(selected_);
}

void ListView::OnMouseWheel(int notches, Point, KeyModifiers) {
    // Three rows a notch, as list views scroll elsewhere on the desktop.
    constexpr int kRowsPerNotch = 3;
    // A positive count scrolls towards the first row: from first_ 4, one notch gives 1 and two
    // give 0.
    int first =
        std::clamp(first_ - notches * kRowsPerNotch, 0, std::max(0, RowCount() - Geometry().VisibleRows()));
    if (first == first_)
        return;
    first_ = first;
    Invalidate();
}

bool ListView::OnKeyDown(const KeyEvent& key) {
    if (rows_.empty())
        return false;
    int page = std::max(1, Geometry().VisibleRows());
    int last = RowCount() - 1;
    // Without a selection the keys start just above the view, so Down picks the topmost visible
    // row.
    int from = selected_ < 0 ? first_ - 1 : selected_;
    switch (key.key) {
    case Key::Up:
        Select(std::max(0, from - 1));
        return true;
    case Key::Down:
        Select(std::min(last, from + 1));
        return true;
    case Key::PageUp:
        Select(std::max(0, from - page));
        return true;
    case Key::PageDown:
        // Raises a start of -1 to 0, so a page of 9 from there leads to row 9, not 8.
        Select(std::min(last, std::max(0, from) + page));
        return true;
    case Key::Home:
        Select(0);
        return true;
    case Key::End:
        Select(last);
        return true;
    case Key::Enter:
        if (selected_ >= 0 && activated_)
            activated_(selected_);
        // Enter without a selection returns false, unlike the movement keys, which return true
        // even when the selection is already at the end.
        return selected_ >= 0;
    default:
        return false;
    }
}

} // namespace tidewell
