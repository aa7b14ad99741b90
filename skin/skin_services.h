#pragma once

#include "lable_style.h"
#include "pixel_image.h"
#include "skin_styles.h"

#include <string_view>

namespace tidewell {

// The skin service of the running application (its skin manager): every skinned window is handed one and
// takes its pictures, fonts and styles from it. Every call runs on the user-interface thread.
//
// Images are filled by borrowing the store's pixels: they stay valid until the stores close and are never
// freed by the holder; the next fill of the same image simply forgets them.
class SkinService {
public:
    virtual ~SkinService() = default;

    virtual bool OpenStores(std::string_view folder) = 0;
    virtual void ImportBuiltInSkin() = 0;
    virtual void CloseStores() = 0;

    // The look-ups keep the skin calls' plain shapes (ints for types, ids, kinds and states) that the store
    // file fixes. The image at the length its id stretches to (StretchOf); other ids at their own size.
    virtual bool ImageLookUp(int skinType, PixelImage& image, int id, int length, bool create) = 0;
    virtual bool FontLookUp(int id, SkinFont& font) = 0;
    virtual bool ListHeadLookUp(ListHeadStyle& style) = 0;
    virtual bool MenuBackgroundLookUp(PixelImage& image, int width, int height) = 0;
    // The picture of text, followed by "(" letter ")" when letter is not empty, in state 0 (disabled),
    // 1 (normal) or 2 (highlighted).
    virtual bool TextImageLookUp(std::u16string_view text, std::u16string_view letter, PixelImage& image,
                                 int state) = 0;
    virtual bool MenuStyleLookUp(MenuStyle& style) = 0;
    virtual bool LableImageLookUp(PixelImage& image, int kind) = 0;
    virtual bool LableStyleLookUp(LableStyle& style) = 0;
};

} // namespace tidewell
