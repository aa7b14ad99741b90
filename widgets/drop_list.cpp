/*
 * Shows a popup list of names under a text box and turns a click or a key press into a chosen
 * name. Open keeps the names and the handler, builds the popup and its list view on the first call
 * and only moves them on later ones. The view reports row numbers through callbacks set once,
 * which read the names and handler of the latest Open.
 */
#include "drop_list.h"

#include <algorithm>

namespace tidewell {

void DropListView::OnMouseDown(MouseButton button, Point client, KeyModifiers modifiers) {
    ListView::OnMouseDown(button, client, modifiers);
    std::optional<int> visible = Geometry().VisibleRowAt(client);
    // Visible rows count from the first one shown: scrolled down by 5, a click on visible row 2
    // chooses row 7. The empty space below the last row chooses nothing.
    if (button == MouseButton::Left && visible && FirstVisible() + *visible < RowCount() && chosen_)
        chosen_(FirstVisible() + *visible);
}

bool DropListView::OnKeyDown(const KeyEvent& key) {
    if (key.key == Key::Enter && Selected() >= 0 && chosen_) {
        chosen_(Selected());
        return true;
    }
    if (key.key == Key::Escape && left_) {
        left_();
        return true;
    }
    return ListView::OnKeyDown(key);
}

void DropList::Open(const Rect& box, std::vector<std::u16string> names, const ListHeadStyle& style,
                    std::function<void(const std::u16string&)> chosen) {
    if (names.empty())
        return;
    names_ = std::move(names);
    chosen_ = std::move(chosen);
    ListGeometry geometry;
    int rows = std::min<int>(static_cast<int>(names_.size()), kMostRows);
    Rect rect = Rect::FromSize(box.left, box.bottom, std::max(box.Width(), 120),
                               2 + geometry.headHeight + rows * geometry.rowHeight);
    if (!IsCreated()) {
        WindowOptions options;
        options.kind = WindowKind::Popup;
        options.rect = rect;
        options.focusable = true;
        Create(options);
        list_.Create(*this, Rect{0, 0, rect.Width(), rect.Height()}, style);
        list_.SetChosen([this](int row) {
            // Copied before the handler runs, since the handler may open the list again and
            // replace names_.
            std::u16string name = names_[static_cast<size_t>(row)];
            Close();
            if (chosen_)
                chosen_(name);
        });
        list_.SetLeft([this] { Close(); });
        list_.Show();
    } else {
        Move(rect);
        list_.Move(Rect{0, 0, rect.Width(), rect.Height()});
    }
    list_.SetColumns({{u"数据库", 0}});
    std::vector<ListRow> rows_;
    for (const std::u16string& name : names_)
        rows_.push_back(ListRow{{name}, false});
    list_.SetRows(std::move(rows_));
    Show();
    list_.SetFocus();
}

void DropList::Close() {
    Hide();
}

} // namespace tidewell
