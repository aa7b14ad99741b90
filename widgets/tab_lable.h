#pragma once

#include "diy_dialog.h"
#include "lable_draw.h"

#include <functional>

namespace tidewell {

class CTabLable;

// The engine inside a tab strip window: it asks the window about selection and closing.
class CLableDrawEx : public CLableDraw {
public:
    explicit CLableDrawEx(CTabLable& window) : window_(window) {}

    bool OnSelChanging(int oldIndex, int newIndex) override;
    // Tells the window, ignores its answer and closes.
    bool OnItemClosing(int index, int& newSelection) override;
    void OnSelChanged(int newIndex) override;

private:
    CTabLable& window_;
};

// The child window that shows a row of tabs: it hands the engine its size, paints and mouse input.
class CTabLable : public CDiyWnd, private LableHost {
public:
    static constexpr unsigned kControlId = 100;

    CTabLable();
    ~CTabLable() override;

    // A visible child at the rectangle of the parent's client.
    bool Create(const Rect& rect, Window& parent);
    bool AddItem(std::u16string_view text, int position, bool showIcon, bool closable, bool selected);

    // The loaders, LoadStyle and the tabs themselves are reached through the engine.
    CLableDrawEx& Engine() { return engine_; }
    const CLableDrawEx& Engine() const { return engine_; }
    int SelectedIndex() const { return engine_.SelectedIndex(); }

    // Asked before the selection moves (oldIndex -1 when nothing was selected); false keeps it.
    virtual bool OnSelChanging(int oldIndex, int newIndex);
    // Asked before the tab at index closes; may store the index of the tab to select afterwards.
    virtual bool OnItemClosing(int index, int* newSelection);
    // Told after the selection moved.
    virtual void OnSelChanged(int newIndex) { (void)newIndex; }

protected:
    void OnCreate() override;
    void OnSize(Size size) override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnMouseMove(Point p, KeyModifiers modifiers) override;
    void OnMouseLeave() override;
    void OnMouseDown(MouseButton button, Point p, KeyModifiers modifiers) override;
    void OnMouseDoubleClick(MouseButton button, Point p, KeyModifiers modifiers) override;

private:
    void RepaintStrip(const Rect& clientRect) override;

    CLableDrawEx engine_;
};

// The tab strip that switches its parent's pages: every change of selection is put to the parent's gate
// first, and the parent hears of every change made.
class CManagerLable : public CTabLable {
public:
    // Answers whether the page may switch from oldIndex to newIndex.
    using SelectionGate = std::function<bool(int oldIndex, int newIndex)>;
    using SelectionChanged = std::function<void(int newIndex)>;

    void SetSelectionGate(SelectionGate gate) { gate_ = std::move(gate); }
    void SetSelectionChanged(SelectionChanged changed) { changed_ = std::move(changed); }

    // Without a gate every switch is allowed, as in a plain strip.
    bool OnSelChanging(int oldIndex, int newIndex) override;
    void OnSelChanged(int newIndex) override;

private:
    SelectionGate gate_;
    SelectionChanged changed_;
};

} // namespace tidewell
