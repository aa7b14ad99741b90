#pragma once

#include "list_view.h"

#include <functional>
#include <vector>

namespace tidewell {

// Where a row's tick box lies: a square in the middle of the first column, which is kTickColumnWidth wide.
inline constexpr int kTickColumnWidth = 20;
inline constexpr int kTickBoxSize = 11;
Rect TickBoxRect(const Rect& row);

// A skinned list whose rows carry a tick box in the first column, drawn in the list's selection colour: a
// frame, filled inside when ticked. A click on the box or Space on the selected row asks the owner to
// toggle it; the owner keeps what is ticked and hands it back with SetTicks.
class CheckList : public ListView {
public:
    void SetTicks(std::vector<bool> ticks);
    const std::vector<bool>& Ticks() const { return ticks_; }
    bool IsTicked(int row) const {
        return row >= 0 && static_cast<size_t>(row) < ticks_.size() && ticks_[row];
    }
    void SetToggleAsked(std::function<void(int row)> asked) { toggleAsked_ = std::move(asked); }

protected:
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnMouseDown(MouseButton button, Point client, KeyModifiers modifiers) override;
    bool OnKeyDown(const KeyEvent& key) override;

private:
    std::vector<bool> ticks_;
    std::function<void(int)> toggleAsked_;
};

} // namespace tidewell
