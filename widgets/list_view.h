#pragma once

#include "canvas.h"
#include "skin_styles.h"
#include "window.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

struct ListColumn {
    std::u16string title;
    int width = 0; // the last column takes whatever width is left
};

struct ListRow {
    std::vector<std::u16string> cells;
    bool marked = false; // drawn in the alarm colour: a failure
};

// Where everything of a list lies, shared by painting and hit-testing: a one-pixel border, the head band,
// then whole rows of equal height.
struct ListGeometry {
    Size size;
    int headHeight = 20;
    int rowHeight = 18;

    Rect HeadRect() const { return Rect{1, 1, size.width - 1, 1 + headHeight}; }
    int VisibleRows() const;
    // The rectangle of the n-th visible row (0 is the first below the head).
    Rect RowRect(int visibleIndex) const;
    std::optional<int> VisibleRowAt(Point client) const;
    // The columns' left and right edges across the width; the last one reaches the border.
    std::vector<std::pair<int, int>> ColumnSpans(const std::vector<ListColumn>& columns) const;
};

// The colours and font a list draws with, from the skin's list-head style: the head band in colour B with its
// titles in colour A, the selected row in colour A with white text, the grid in colour B; the titles and the
// empty list's line darkened where they would not stand out at 4.5:1.
struct ListLook {
    Colour head;
    Colour headText;
    Colour selection;
    Colour selectionText{255, 255, 255};
    Colour text{0, 0, 0};
    Colour marked{200, 0, 0};
    Colour grid;
    Colour background{255, 255, 255};
    Colour emptyText{90, 90, 90}; // the line of an empty list
    std::u16string faceName;
    int headPixelSize = 12;
    int rowPixelSize = 12;
    static ListLook FromStyle(const ListHeadStyle& style);
};

// The text cut to fit the width, ending in "..." when it had to be cut.
std::u16string FitText(const Font& font, std::u16string_view text, int width);

// A skinned list with a head: one row selected at most, chosen with the mouse or the arrow keys; a double
// click or Enter activates it. Rows beyond the visible ones scroll into view with the selection.
class ListView : public Window {
public:
    bool Create(Window& parent, const Rect& rect, const ListHeadStyle& style);

    void SetColumns(std::vector<ListColumn> columns);
    // Keeps the selected index while it is still a row.
    void SetRows(std::vector<ListRow> rows);
    // Shown in the middle of an empty list.
    void SetEmptyText(std::u16string text);
    const std::u16string& EmptyText() const { return emptyText_; }

    int RowCount() const { return static_cast<int>(rows_.size()); }
    const std::vector<ListRow>& Rows() const { return rows_; }
    int Selected() const { return selected_; }
    void Select(int row);
    int FirstVisible() const { return first_; }
    const ListLook& Look() const { return look_; }
    ListGeometry Geometry() const;

    void SetSelectionChanged(std::function<void(int)> changed) { selectionChanged_ = std::move(changed); }
    void SetActivated(std::function<void(int)> activated) { activated_ = std::move(activated); }

protected:
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnMouseDown(MouseButton button, Point client, KeyModifiers modifiers) override;
    void OnMouseDoubleClick(MouseButton button, Point client, KeyModifiers modifiers) override;
    void OnMouseWheel(int notches, Point client, KeyModifiers modifiers) override;
    bool OnKeyDown(const KeyEvent& key) override;

private:
    void ScrollToSelection();

    ListLook look_;
    Font headFont_;
    Font rowFont_;
    std::vector<ListColumn> columns_;
    std::vector<ListRow> rows_;
    std::u16string emptyText_;
    int selected_ = -1;
    int first_ = 0;
    std::function<void(int)> selectionChanged_;
    std::function<void(int)> activated_;
};

} // namespace tidewell
