#pragma once

#include "lable_style.h"
#include "pixel_image.h"
#include "skin_ids.h"

#include <array>
#include <span>
#include <vector>

namespace tidewell {

// The tab strip's built-in look, as the skin manager stores it at start-up.

// The built-in resource picture of each picture kind; the strip background has none.
struct LablePictureResource {
    LablePicture kind;
    int resource;
};
inline constexpr std::array<LablePictureResource, 5> kBuiltInLablePictures{{{LablePicture::Selected, 144},
                                                                            {LablePicture::Normal, 139},
                                                                            {LablePicture::Hover, 146},
                                                                            {LablePicture::Close, 138},
                                                                            {LablePicture::CloseHot, 143}}};

// Adds the colour unless the table holds it already.
void AddStyleColour(std::vector<StyleColour>& table, const StyleColour& colour);

// 1 when the hover picture may be painted over a normal tab alone: the cap widths agree and every pixel of
// the hover picture that is not transparent lies on one of the normal picture's; 0 when either has none.
int HoverFitsNormal(const LableStyle& style, const PixelImage& normal, const PixelImage& hover);

// The built-in numbers, face and colours, and a colour table of every colour that they and the pictures use
// (kinds 0 … 5; empty ones are skipped).
LableStyle BuiltInLableStyle(std::span<const PixelImage> images);

} // namespace tidewell
