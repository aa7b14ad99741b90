#include "lable_look.h"

#include "image_ops.h"

namespace tidewell {

Region OpaqueShape(const PixelImage& image) {
    Region shape;
    if (image.IsEmpty())
        return shape;
    // Runs of a row instead of single pixels: the same set of pixels, far fewer rectangles.
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
        std::uint32_t x = 0;
        while (x < image.Width()) {
            if ((image.PixelAt(x, y) >> 24) == 0) {
                ++x;
                continue;
            }
            std::uint32_t start = x;
            while (x < image.Width() && (image.PixelAt(x, y) >> 24) != 0)
                ++x;
            shape.Unite(Rect{int(start), int(y), int(x), int(y) + 1});
        }
    }
    return shape;
}

namespace {
// Columns [left, right) of the picture, or an empty image when that span is empty or outside it.
void CutColumns(const PixelImage& picture, int left, int right, PixelImage& out) {
    out.Clear();
    if (left < 0 || right <= left || right > int(picture.Width()))
        return;
    CropImage(picture, Rect{left, 0, right, int(picture.Height())}, out, false, false);
}
} // namespace

void LableStateLook::Load() {
    if (!styleLoader || !styleLoader(style))
        return;
    if (!imageLoader)
        return;
    PixelImage picture;
    if (!imageLoader(picture, stateIndex) || picture.IsEmpty())
        return;
    // The hover picture has the normal one's shape, so both are cut with the normal caps.
    bool selected = stateIndex == static_cast<int>(LableState::Selected);
    int capLeft = selected ? style.selectedCapLeft : style.normalCapLeft;
    int capRight = selected ? style.selectedCapRight : style.normalCapRight;
    int width = int(picture.Width());
    // Caps wider than the picture together are cut no further than it reaches; the middle is then empty.
    CutColumns(picture, 0, std::min(capLeft, width), leftCap);
    CutColumns(picture, capLeft, width - capRight, middle);
    CutColumns(picture, std::max(width - capRight, 0), width, rightCap);
    leftCapShape = OpaqueShape(leftCap);
    rightCapShape = OpaqueShape(rightCap);
    picture.Clear(); // forgets the borrowed pixels
}

} // namespace tidewell
