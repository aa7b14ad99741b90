#pragma once

#include "list_view.h"

#include <functional>
#include <string>
#include <vector>

namespace tidewell {

// The list of a drop-down: a click on a row, or Enter on the selected one, chooses it; Escape leaves.
class DropListView : public ListView {
public:
    void SetChosen(std::function<void(int)> chosen) { chosen_ = std::move(chosen); }
    void SetLeft(std::function<void()> left) { left_ = std::move(left); }

protected:
    void OnMouseDown(MouseButton button, Point client, KeyModifiers modifiers) override;
    bool OnKeyDown(const KeyEvent& key) override;

private:
    std::function<void(int)> chosen_;
    std::function<void()> left_;
};

// The skinned drop-down under a text box: a popup holding a one-column list of the names, as wide as the box,
// at most kMostRows rows high. Choosing a name hands it to the owner and closes the popup; a click outside
// closes it too. The box stays a box: what it offers is only a shortcut for typing.
class DropList : public Window {
public:
    static constexpr int kMostRows = 8;

    // Opens below the box's screen rectangle; nothing opens for no names.
    void Open(const Rect& boxOnScreen, std::vector<std::u16string> names, const ListHeadStyle& style,
              std::function<void(const std::u16string&)> chosen);
    void Close();
    DropListView& List() { return list_; }
    const std::vector<std::u16string>& Names() const { return names_; }

private:
    DropListView list_;
    std::vector<std::u16string> names_;
    std::function<void(const std::u16string&)> chosen_;
};

} // namespace tidewell
