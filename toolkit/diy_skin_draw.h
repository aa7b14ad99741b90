#pragma once

#include "canvas.h"
#include "image_view.h"
#include "nine_slice_image.h"
#include "pixel_image.h"
#include "region.h"
#include "skin_services.h"
#include "window.h"

#include <array>
#include <map>
#include <optional>
#include <string>

namespace tidewell {

// The pictures a skinned frame is drawn from, all borrowed from the skin store, and the corner cut-outs.
struct FrameSet {
    // Frame pieces by FramePiece.
    std::array<PixelImage, 8> pieces;
    // By CaptionStrip.
    std::array<PixelImage, 4> strips;
    // By CaptionGlyph; the slots below the first glyph stay empty, as the store's ids start at 4.
    std::array<PixelImage, 12> glyphs;
    PixelImage clientBackground;
    std::array<Region, 4> cornerRegions;
    int topOverhang = 4;

    PixelImage& Piece(FramePiece piece) { return pieces[std::size_t(piece)]; }
    const PixelImage& Piece(FramePiece piece) const { return pieces[std::size_t(piece)]; }
    const PixelImage& TopLeft() const { return Piece(FramePiece::TopLeft); }
    const PixelImage& TopRight() const { return Piece(FramePiece::TopRight); }
    const PixelImage& BottomLeft() const { return Piece(FramePiece::BottomLeft); }
    const PixelImage& BottomRight() const { return Piece(FramePiece::BottomRight); }
    const PixelImage& Top() const { return Piece(FramePiece::Top); }
    const PixelImage& Left() const { return Piece(FramePiece::Left); }
    const PixelImage& Bottom() const { return Piece(FramePiece::Bottom); }
    const PixelImage& Right() const { return Piece(FramePiece::Right); }
};

// The commands of the painter's own maximise, minimise and restore, as the system menu carries them.
inline constexpr int kSkinMaximize = 16;
inline constexpr int kSkinMinimize = 17;
inline constexpr int kSkinRestore = 18;

// Draws a skinned window's frame from the skin: the eight pieces, the close button, the caption text; shapes
// the window from the corners' transparency, places the client area inside the pieces, tracks the pointer
// over the close button and keeps a maximise to the work area of its own. The frame is laid out when the
// window's size changes; painting only reads that layout.
class CDiySkinDraw {
public:
    CDiySkinDraw(Window& window, SkinService& skin);
    virtual ~CDiySkinDraw();

    // Lays the frame out for a window of the given size, unless it is laid out for that size already: the
    // corners, caption pictures and client background the first time (with the corner regions), the edges
    // stretched to fit, and the window shape. Too small for edges, the corners alone are kept.
    void Layout(Size windowSize);
    // The window shape of the layout: the whole window minus the corners' transparent pixels; empty
    // without a skin.
    const Region& WindowRegion() const { return windowRegion_; }
    // Gives the window the shape of the layout (none without a skin).
    void ApplyWindowRegion();
    // Where the client lies inside a window of the given size.
    Rect ClientRectFor(Size windowSize);
    struct BorderSizes {
        int right = 0, top = 0, left = 0, bottom = 0;
    };
    BorderSizes GetBorderSizes() const;

    // After a size change: the layout and the close button.
    void OnSize(Size windowSize);
    // 16 maximise, 17 minimise, 18 restore; true when handled.
    bool OnSkinCommand(int command);
    // Enabled state of the painter's items of the system menu.
    bool IsMenuItemEnabled(int command) const;

    std::optional<Rect> GetMaximizedRect() const;
    bool IsInMaximizedPosition() const;

    void SetCaptionText(std::u16string_view text) { captionText_ = std::u16string(text); }
    const std::u16string& CaptionText() const { return captionText_; }
    // The caption text rectangle in window coordinates; none when there is no room.
    std::optional<Rect> CaptionTextRect() const;
    // The caption text as drawn: shortened with "..." to fit; empty when not even one character fits.
    std::u16string FittedCaption();

    // The whole frame, limited to the clip (window coordinates).
    void PaintFrame(Canvas& canvas, const Rect& clip);
    // The last step of every frame paint.
    virtual void PaintExtras(Canvas& canvas, const Rect& clip);
    // The client background picture stretched over the client; false without one.
    bool PaintClientBackground(Canvas& canvas, Size clientSize);
    void RepaintFrame();
    void RepaintFrameRect(const Rect& rect);

    // Pointer handling in the band, window coordinates.
    void OnNcMouseMove(Point inWindow);
    void OnNcMouseLeave();
    // True when the press belonged to the close button (a close request was posted).
    bool OnNcLButtonDown(Point inWindow);

    Rect CloseButton() const { return closeButton_; }
    bool CloseButtonHovered() const { return hoveredClose_; }
    const FrameSet& Frames() const { return frames_; }
    int CaptionHeight() const { return captionHeight_; }

protected:
    Window& TheWindow() { return window_; }
    const Window& TheWindow() const { return window_; }
    int TopOffset() const { return IsInMaximizedPosition() ? frames_.topOverhang : 0; }

private:
    void LoadFixedPieces();
    void LoadEdges(Size windowSize);
    void BuildCornerRegions();
    Region ShapeFor(Size windowSize) const;
    void DrawPiece(Canvas& canvas, const PixelImage& piece, Point origin, const Rect& clip);
    void DrawCloseButton(Canvas& canvas, const Rect& clip);
    void DrawCaptionText(Canvas& canvas, const Rect& clip);
    bool EnsureCaptionFont();
    void SetMenuItem(int command, bool enabled) { menuItems_[command] = enabled; }

    Window& window_;
    SkinService& skin_;
    FrameSet frames_;
    bool fixedPiecesLoaded_ = false;
    std::optional<Size> laidOutFor_;
    Region windowRegion_;
    int buttonRightMargin_ = 6;
    Rect closeButton_;
    bool hoveredClose_ = false;
    Rect restoreRect_;
    std::u16string captionText_;
    std::optional<Font> captionFont_;
    bool captionFontTried_ = false;
    Colour captionColour_{0, 0, 0};
    int captionHeight_ = 32;
    int captionTextLeft_ = 28;
    int textToButtonGap_ = 15;
    std::map<int, bool> menuItems_{{kSkinMaximize, true}, {kSkinMinimize, true}, {kSkinRestore, false}};
};

// The dialog flavour: adds the caption icon (the program's picture 135) at the left of the caption.
class CDialogSkinDraw : public CDiySkinDraw {
public:
    CDialogSkinDraw(Window& window, SkinService& skin);
    void PaintExtras(Canvas& canvas, const Rect& clip) override;

private:
    PixelImage icon_;
};

} // namespace tidewell
