/*
 * Passes plain function calls on to one skin service, reached through a single pointer that
 * registration sets and clears. Each lookup tests the pointer first, so calls made before or after
 * the service's time do nothing harmful to the caller. The calls with an image also clear it then,
 * so that no earlier picture is drawn by mistake.
 */
#include "skin_calls.h"

namespace tidewell {

namespace {
// Not owned: whoever registers a service has to unregister it before destroying it. No lock guards
// the pointer.
SkinService* registered = nullptr; // user-interface thread only
} // namespace

void RegisterSkinService(SkinService* service) {
    registered = service;
}

SkinService* RegisteredSkinService() {
    return registered;
}

ScopedSkinService::ScopedSkinService(SkinService& service) : service_(&service) {
    RegisterSkinService(service_);
}

ScopedSkinService::~ScopedSkinService() {
    // Scopes do not restore what they replaced: with B registered inside A's scope, B's end leaves
    // null, and A's end then finds null and changes nothing.
    if (registered == service_)
        RegisterSkinService(nullptr);
}

bool OpenStores(std::string_view folder) {
    return registered != nullptr && registered->OpenStores(folder);
}

void ImportBuiltInSkin() {
    if (registered != nullptr)
        registered->ImportBuiltInSkin();
}

void CloseStores() {
    if (registered != nullptr)
        registered->CloseStores();
}

bool ImageLookUp(int skinType, PixelImage& image, int id, int length, bool create) {
    if (registered == nullptr) {
        image.Clear();
        return false;
    }
    return registered->ImageLookUp(skinType, image, id, length, create);
}

bool FontLookUp(int id, SkinFont& font) {
    return registered != nullptr && registered->FontLookUp(id, font);
}

bool ListHeadLookUp(ListHeadStyle& style) {
    return registered != nullptr && registered->ListHeadLookUp(style);
}

bool MenuBackgroundLookUp(PixelImage& image, int width, int height) {
    if (registered == nullptr) {
        image.Clear();
        return false;
    }
    return registered->MenuBackgroundLookUp(image, width, height);
}

bool TextImageLookUp(std::u16string_view text, std::u16string_view letter, PixelImage& image, int state) {
    if (registered == nullptr) {
        image.Clear();
        return false;
    }
    return registered->TextImageLookUp(text, letter, image, state);
}

bool MenuStyleLookUp(MenuStyle& style) {
    return registered != nullptr && registered->MenuStyleLookUp(style);
}

bool LableImageLookUp(PixelImage& image, int kind) {
    if (registered == nullptr) {
        image.Clear();
        return false;
    }
    return registered->LableImageLookUp(image, kind);
}

bool LableStyleLookUp(LableStyle& style) {
    return registered != nullptr && registered->LableStyleLookUp(style);
}

} // namespace tidewell
