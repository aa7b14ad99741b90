#pragma once

#include "canvas.h"
#include "pixel_image.h"
#include "skin_services.h"
#include "skin_styles.h"
#include "window.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

class CDiyMenu;

// The lines of a menu's language section in the built-in menu definitions, with their line ends; empty when
// the menu, the section or the definitions are missing.
std::u16string BuiltInMenuSection(std::u16string_view name, std::u16string_view language);

// How a menu closed; the numbers are the close codes of the menu's notification.
enum class MenuClose : int { Dismissed = 0, Chosen = 3 };

// Who receives a menu's notifications.
class DiyMenuOwner {
public:
    virtual ~DiyMenuOwner() = default;
    virtual void OnMenuCommand(int id) = 0;
    // The owner may change each item's enabled flag here.
    virtual void OnMenuOpening(CDiyMenu& menu) = 0;
    virtual void OnMenuClosed(CDiyMenu& menu, MenuClose how) = 0;
    // The owner's client coordinates on the screen, for Show(x, y, fromClient).
    virtual Point MenuClientToScreen(Point client) = 0;
};

struct MenuItem {
    std::u16string caption;
    std::u16string letter;   // drawn after the caption in parentheses
    std::u16string idText;   // the command id in decimal
    std::u16string shortcut; // drawn right-aligned
    int width = 0;
    bool enabled = false;
    bool hot = false;
    bool separator = false;
    const PixelImage* icon = nullptr;
    // In the menu's client coordinates; bottom counts as inside for hit tests.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool Selectable() const { return enabled && !separator; }
    bool Holds(int y) const { return top <= y && y <= bottom; }
    int Id() const;
};

// The item lines of a menu section: "-" a separator, otherwise caption-letter-shortcut-id; lines that do
// not parse, or lack a caption or an id, are skipped.
std::vector<MenuItem> ParseMenuItems(std::u16string_view section);

// The key combination text of a key press: modifiers "CTRL", "SHIFT", "ALT" joined by "+", then "+" and the
// letter; a letter alone, or the modifiers alone.
std::u16string KeyCombination(const KeyEvent& key);

// Where a menu of the given size opens at a point: to the left of it when it would pass the work area's
// right edge, above it when it would pass its bottom.
Point FitMenuOrigin(Point at, Size menu, const Rect& workArea);

// The skinned popup menu: a translucent popup drawn off screen from skin pictures (the background at
// exactly its size, each item text's picture in state 0 disabled, 1 normal or 2 highlighted, the style),
// following mouse and keys, reporting the chosen item's command to its owner. Its items come from the
// built-in menu definitions.
class CDiyMenu : public Window {
public:
    // The skin must outlive the menu; pictures borrow its pixels.
    explicit CDiyMenu(SkinService& skin);
    ~CDiyMenu() override;

    // Loads the items of the named menu and makes the hidden popup window.
    void Init(std::u16string_view name, std::u16string_view section, DiyMenuOwner* owner);
    // Tells the owner, places the menu at the point (screen, or the owner's client when fromClient), paints
    // and shows it and takes the focus. Always true: the result is kept for the callers' contract.
    bool Show(int x, int y, bool fromClient);
    void CloseMenu(MenuClose how);

    void LoadItems();
    void Arrange(int x, int y);
    void PaintMenu();
    void MoveHot(bool down);
    void ExecuteHot();
    // Access letters and shortcut combinations; true when an item was chosen.
    bool ChooseByKey(const KeyEvent& key);

    // Without an owner, an item chosen by its key is reported here, later, on the user-interface thread.
    void SetOwnerlessCommand(std::function<void(int id)> handler) { ownerlessCommand_ = std::move(handler); }

    std::vector<MenuItem>& Items() { return items_; }
    const std::vector<MenuItem>& Items() const { return items_; }
    MenuItem* ItemById(std::u16string_view idText);
    int HotIndex() const;
    const MenuStyle& Style() const { return style_; }
    const Rect& ScreenRect() const { return screenRect_; }
    const Rect& ClientRect() const { return clientRect_; }
    bool IsShown() const { return shown_; }
    // The picture last put on screen: straight alpha, the menu's client size.
    const PixelImage& Picture() const { return picture_; }

protected:
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnMouseMove(Point p, KeyModifiers modifiers) override;
    void OnMouseDown(MouseButton button, Point p, KeyModifiers modifiers) override;
    bool OnKeyDown(const KeyEvent& key) override;
    void OnFocusOut() override;
    void OnClose() override;

private:
    enum class Via { Mouse, Enter, Key };
    void Choose(const MenuItem& item, Via via);
    void FocusLost();
    void SetHot(int index);
    Font MenuFont() const;

    DiyMenuOwner* owner_ = nullptr;
    SkinService& skin_;
    bool useNotifications_ = false;
    bool closing_ = false; // hiding takes the focus away, which must not close the menu a second time
    std::u16string section_;
    std::u16string name_;
    Rect clientRect_;
    Rect screenRect_;
    MenuStyle style_;
    std::vector<MenuItem> items_;
    PixelImage picture_;
    bool shown_ = false;
    bool masked_ = false;
    std::function<void(int)> ownerlessCommand_;
};

} // namespace tidewell
