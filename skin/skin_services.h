#pragma once

#include "lable_style.h"
#include "pixel_image.h"
#include "skin_styles.h"

#include <string_view>

namespace tidewell {

// The skin service of the running application (its skin manager). The toolkit never sees it: windows are
// handed the plain look-up functions below, which forward to whichever service is registered. Every call runs
// on the user-interface thread.
//
// Images are filled by borrowing the store's pixels: they stay valid until the stores close and are never
// freed by the holder; the next fill of the same image simply forgets them.
class SkinService {
public:
    virtual ~SkinService() = default;

    virtual bool OpenStores(std::string_view folder) = 0;
    virtual void ImportBuiltInSkin() = 0;
    virtual void CloseStores() = 0;

    // Ids 0 … 3 at their own size; ids 4 and 6 stretched to width length; other ids above 3 to height length.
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

// The registration point: the application registers its manager while it runs. Null unregisters.
void RegisterSkinService(SkinService* service);
SkinService* RegisteredSkinService();

// Registers a service for the life of the object, and unregisters it again if it is still the one registered.
class ScopedSkinService {
public:
    explicit ScopedSkinService(SkinService& service);
    ScopedSkinService(const ScopedSkinService&) = delete;
    ScopedSkinService& operator=(const ScopedSkinService&) = delete;
    ~ScopedSkinService();

private:
    SkinService* service_;
};

// The calls. Without a registered service every one answers false (or does nothing) and empties its image;
// style and font outputs are left as they were.
bool OpenStores(std::string_view folder);
void ImportBuiltInSkin();
void CloseStores();

bool ImageLookUp(int skinType, PixelImage& image, int id, int length, bool create);
bool FontLookUp(int id, SkinFont& font);
bool ListHeadLookUp(ListHeadStyle& style);
bool MenuBackgroundLookUp(PixelImage& image, int width, int height);
bool TextImageLookUp(std::u16string_view text, std::u16string_view letter, PixelImage& image, int state);
bool MenuStyleLookUp(MenuStyle& style);
bool LableImageLookUp(PixelImage& image, int kind);
bool LableStyleLookUp(LableStyle& style);

// The shapes in which windows keep the look-ups they are handed.
using ImageLookUpFunction = bool (*)(int skinType, PixelImage& image, int id, int length, bool create);
using FontLookUpFunction = bool (*)(int id, SkinFont& font);
using ListHeadLookUpFunction = bool (*)(ListHeadStyle& style);
using MenuBackgroundLookUpFunction = bool (*)(PixelImage& image, int width, int height);
using TextImageLookUpFunction = bool (*)(std::u16string_view text, std::u16string_view letter,
                                         PixelImage& image, int state);
using MenuStyleLookUpFunction = bool (*)(MenuStyle& style);
using LableImageLookUpFunction = bool (*)(PixelImage& image, int kind);
using LableStyleLookUpFunction = bool (*)(LableStyle& style);

} // namespace tidewell
