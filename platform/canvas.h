#pragma once

#include "geometry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QFont;
class QImage;

namespace tidewell {

// Read-only pixels in the skin's layout: rows from the top, each pixel B, G, R, A with straight alpha,
// stride = width × 4.
struct ImageView {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool IsEmpty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

// Writable pixels in the same layout.
struct MutableImageView {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    operator ImageView() const { return ImageView{pixels, width, height}; }
};

struct FontOptions {
    int weight = 400; // 100 to 900, 400 regular, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    // Off: single-bit, grid-fitted glyphs, as the skinned controls draw on key colours.
    bool antialias = false;
};

// A font by face and pixel size; a value: copies share the face. A default font is "none".
class Font {
public:
    Font() = default;
    Font(std::u16string_view face, int pixelSize, FontOptions options = {});
    bool IsValid() const { return font_ != nullptr; }
    std::u16string Face() const;
    int PixelSize() const;
    const FontOptions& Options() const { return options_; }

    const QFont* Native() const { return font_.get(); }

private:
    std::shared_ptr<QFont> font_;
    FontOptions options_;
};

// A font by its cell height (ascent plus descent, as a positive height asks of a font mapper): the largest
// pixel size whose cell is at most that tall.
Font FontWithCellHeight(std::u16string_view face, int cellHeight, FontOptions options = {});
// The font's cell height: ascent plus descent.
int CellHeight(const Font& font);

// Width and height of the text's bounds, each plus 1, so an empty text measures 1 by 1. characterExtra adds
// that many pixels after every character.
Size MeasureText(const Font& font, std::u16string_view text, int characterExtra = 0);

enum class BlendMode {
    Over, // straight alpha blended over what is there
    Copy, // replaces the pixels, alpha included
};

// Drawing onto pixels of the skin's layout or, during a window's paint, onto the window. Every coordinate is
// in the canvas's own pixels; a clip rectangle limits every operation.
class Canvas {
public:
    // Draws into the given pixels, which must outlive the canvas.
    explicit Canvas(MutableImageView target);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas();

    Size Extent() const { return extent_; }

    void SetClip(const Rect& clip);
    void ResetClip();
    Rect Clip() const { return clip_; }

    // Pixels added after every character by DrawText and MeasureText.
    void SetCharacterExtra(int pixels) { characterExtra_ = pixels; }

    void FillRect(const Rect& rect, Colour colour, BlendMode mode = BlendMode::Copy);
    // A one-pixel line from a to b, both ends included.
    void DrawLine(Point a, Point b, Colour colour);
    void DrawImage(const ImageView& image, Point at, BlendMode mode = BlendMode::Over);
    // The source rectangle of the image scaled into the destination rectangle.
    void DrawImage(const ImageView& image, const Rect& source, const Rect& destination,
                   BlendMode mode = BlendMode::Over);
    // Copies the source rectangle to the destination rectangle (scaled when their sizes differ, by nearest
    // pixel), skipping every source pixel whose colour is the key; alpha is not looked at.
    void CopyKeyed(const ImageView& image, const Rect& source, const Rect& destination, Colour key);
    // The rounded rectangle of the drawing helpers: four 90-degree arcs of w × h boxes and the top line,
    // filled, then outlined with a one-pixel pen.
    void FillRoundRect(const Rect& rect, int cornerWidth, int cornerHeight, Colour fill, Colour outline);
    // Text from its top-left corner, one line, in the font's rendering (single-bit unless antialiased).
    void DrawText(const Font& font, Point topLeft, std::u16string_view text, Colour colour);
    Size MeasureText(const Font& font, std::u16string_view text) const;

    // For the platform's own window painting.
    struct PainterTag {};
    Canvas(PainterTag, QPainter& painter, Size extent);

private:
    QPainter& Painter() { return *painter_; }

    std::unique_ptr<QImage> image_;
    std::unique_ptr<QPainter> ownedPainter_;
    QPainter* painter_ = nullptr;
    Size extent_;
    Rect clip_;
    int characterExtra_ = 0;
    MutableImageView target_{};
};

// Pixels of the skin's layout that own their memory, every one filled with one colour: the off-screen
// picture a control draws into before it copies the picture onto its window.
class FilledPixels {
public:
    // Negative sizes count as 0.
    FilledPixels(int width, int height, Colour fill);

    void Fill(Colour colour);
    int Width() const { return width_; }
    int Height() const { return height_; }
    Rect Bounds() const { return Rect{0, 0, width_, height_}; }
    MutableImageView View() { return MutableImageView{pixels_.data(), width_, height_}; }
    ImageView View() const { return ImageView{pixels_.data(), width_, height_}; }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// Copies every source pixel whose colour is not the key; the plain pixel loop of a colour-keyed copy, for
// images that are not on a canvas. Both rectangles must have the same size and lie inside their images.
void CopyKeyedPixels(const ImageView& source, const Rect& sourceRect, MutableImageView destination,
                     Point destinationOrigin, Colour key);

} // namespace tidewell
