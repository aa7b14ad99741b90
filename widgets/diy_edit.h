#pragma once

#include "control_colour.h"
#include "diy_menu.h"
#include "line_edit.h"
#include "window.h"

#include <memory>
#include <string>
#include <vector>

namespace tidewell {

// The single-line text field of the skinned pages: the platform's line edit with fixed text styling from
// the controls' HLS base, 3-pixel inner margins, a thin border that darkens under the mouse, select-all on
// focus, its own Ctrl+C / Ctrl+X / Ctrl+V, a swallowed Enter and hooks for derived classes.
class CDiyEdit : public DiyMenuOwner, private LineEditListener {
public:
    static constexpr unsigned kControlId = 1000;
    static constexpr int kNormalTextTwips = 218;
    static constexpr int kSmallTextTwips = 190;
    // The context menu's commands, as the menu definitions number them.
    enum Command : int { kCut = 1200, kCopy = 1201, kPaste = 1202, kDelete = 1203 };

    CDiyEdit();
    ~CDiyEdit() override;

    // A visible field at the rectangle of the parent's client.
    bool CreateEdit(const Rect& rect, Window& parent);
    void SetEditText(std::u16string_view text);
    std::u16string GetEditText() const;
    void UseSmallText();
    // The password box: a mask character in place of every character, and nothing copied out.
    void SetPasswordMode(bool on);
    void SetFocus();
    bool HasFocus() const;

    // Makes a skinned popup menu owned by the edit, drawn from the skin, loaded with the named menu and this
    // edit as its owner.
    CDiyMenu* AttachContextMenu(std::u16string_view name, std::u16string_view section, SkinService& skin);
    void SetContextMenu(CDiyMenu* menu) { contextMenu_ = menu; }
    CDiyMenu* ContextMenu() const { return contextMenu_; }

    LineEdit& Field() { return field_; }
    const LineEdit& Field() const { return field_; }
    bool IsHover() const { return hover_; }
    bool IsMenuOpen() const { return menuOpen_; }
    bool MenuAction() const { return menuAction_; }
    Colour TextColour() const;
    // The border's colour now: darker while the mouse is over the field.
    Colour BorderColour() const;
    int TextTwips() const { return textTwips_; }

    // The owner's side of the context menu.
    void OnMenuCommand(int id) override;
    void OnMenuOpening(CDiyMenu& menu) override;
    void OnMenuClosed(CDiyMenu& menu, MenuClose how) override;
    Point MenuClientToScreen(Point client) override { return field_.ClientToScreen(client); }

protected:
    virtual void OnCreated() {}
    virtual void OnEnterKey() {}
    virtual void OnHoverChanged(bool entered) { (void)entered; }
    virtual void OnTextChanged() {}

private:
    // The last step of creation: the quillet box attaches its menu here.
    virtual void AfterCreate() { OnCreated(); }
    friend class CQuilletEditBox;

    void ApplyFormat();
    void OnEditFocusIn(FocusReason reason) override;
    void OnEditFocusOut(FocusReason reason) override;
    bool OnEditKeyDown(const KeyEvent& key) override;
    bool OnEditDoubleClick(Point client) override;
    void OnEditContextMenu(Point client) override;
    void OnEditMouseMove(Point client) override;
    void OnEditMouseEnter() override;
    void OnEditMouseLeave() override;
    void OnEditTextChanged() override;
    void OnEditPaint(Canvas& canvas) override;

    LineEdit field_;
    std::vector<std::unique_ptr<CDiyMenu>> ownedMenus_;
    HlsBase base_ = kControlBase;
    int textLuminancePercent_ = 50;
    int borderLuminancePercent_ = 100;
    int hoverBorderLuminancePercent_ = 70;
    std::u16string faceName_ = u"Arial";
    int textTwips_ = kNormalTextTwips;
    int marginX_ = 3;
    int marginY_ = 3;
    bool hover_ = false;
    bool menuOpen_ = false;
    bool menuAction_ = false;
    CDiyMenu* contextMenu_ = nullptr;
};

// The text field of every page: a CDiyEdit with the skinned context menu "COMMEDITMENU" (Cut, Copy, Paste,
// Delete).
class CQuilletEditBox : public CDiyEdit {
public:
    // The skin draws the context menu and must outlive the box.
    explicit CQuilletEditBox(SkinService& skin) : skin_(skin) {}

private:
    void AfterCreate() override;
    SkinService& skin_;
};

} // namespace tidewell
