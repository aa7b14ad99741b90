#include "lable_look.h"

#include "image_ops.h"

namespace tidewell {

namespace {
// Columns [left, right) of the picture, or an empty image when that span is empty or outside it.
void CutColumns(const PixelImage& picture, int left, int right, PixelImage& out) {
    out.Clear();
    if (left < 0 || right <= left || right > int(picture.Width()))
        return;
    CropImage(picture, Rect{left, 0, right, int(picture.Height())}, out, false, false);
}
} // namespace

void LableStateLook::Load(const LableStyle& strip, SkinService& skin) {
    style = strip;
    PixelImage picture;
    if (!skin.LableImageLookUp(picture, stateIndex) || picture.IsEmpty())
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
    leftCapShape = AlphaRegion(leftCap, 1, 255);
    rightCapShape = AlphaRegion(rightCap, 1, 255);
    picture.Clear(); // forgets the borrowed pixels
}

} // namespace tidewell
