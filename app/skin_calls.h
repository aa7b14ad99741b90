#pragma once

#include "skin_services.h"

#include <string_view>

namespace tidewell {

// The running program's skin service: the application registers its manager while it runs, and the plain
// calls below reach whichever service is registered. Windows never use them; they are handed the service.
// Null unregisters.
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

} // namespace tidewell
