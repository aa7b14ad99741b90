#pragma once

#include "pixel_image.h"
#include "skin_services.h"
#include "skin_store.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// Loads a built-in resource by type and id; LoadResource unless a test hands in another.
using ResourceLoader = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view type, int id)>;

// Cuts a strip of count equal frames into its frames, each trimmed to the box of its pixels that are not
// fully transparent. False, parts emptied, unless every frame keeps at least two columns and two rows.
bool SplitStrip(const PixelImage& image, int count, std::vector<PixelImage>& parts);

// The application's skin service. It keeps two stores in the work folder: "AppSkin.skin", filled from the
// built-in resources at start-up, and "SkinCache.skin", made afresh by every OpenStores, which collects
// the stretched edges, menu backgrounds and text pictures that the look-ups derive. Look-ups ask the
// application store first and fall back to the cache, deriving into it once per size or text.
//
// The application owns one by value and registers it while it runs:
//     SkinManager skin;
//     ScopedSkinService registration(skin);
//     if (OpenStores(folder) && freshStore) ImportBuiltInSkin();
//     … the windows look up through the plain functions of skin_services.h …
//     CloseStores();
// Images filled by a look-up borrow the stores' pixels until CloseStores or the manager's end.
class SkinManager final : public SkinService {
public:
    static constexpr std::string_view kAppStoreFile = "AppSkin.skin";
    static constexpr std::string_view kCacheStoreFile = "SkinCache.skin";
    static constexpr std::string_view kCacheStoreName = "TempCache";

    SkinManager();
    explicit SkinManager(ResourceLoader loader);
    SkinManager(const SkinManager&) = delete;
    SkinManager& operator=(const SkinManager&) = delete;
    ~SkinManager() override;

    // Opens the application store of the folder (with or without its trailing "/") and creates a fresh
    // cache store beside it, holding a copy of the menu style. False, and no cache store created, when the
    // folder or its "AppSkin.skin" is missing or the application store cannot be opened.
    bool OpenStores(std::string_view folder) override;
    // Fills a freshly created application store from the built-in resources. A resource that cannot be
    // loaded ends the import; a picture that cannot be decoded or cut is left out.
    void ImportBuiltInSkin() override;
    // Closes both stores.
    void CloseStores() override;

    bool ImageLookUp(int skinType, PixelImage& image, int id, int length, bool create) override;
    bool FontLookUp(int id, SkinFont& font) override;
    bool ListHeadLookUp(ListHeadStyle& style) override;
    bool MenuBackgroundLookUp(PixelImage& image, int width, int height) override;
    bool TextImageLookUp(std::u16string_view text, std::u16string_view letter, PixelImage& image,
                         int state) override;
    bool MenuStyleLookUp(MenuStyle& style) override;
    bool LableImageLookUp(PixelImage& image, int kind) override;
    bool LableStyleLookUp(LableStyle& style) override;

    // The work folder ending in "/", once OpenStores has accepted it.
    const std::string& Folder() const { return folder_; }
    SkinStore& AppStore() { return appStore_; }
    SkinStore& CacheStore() { return cacheStore_; }

private:
    // False: the resource is missing and the import must end. A picture that does not decode comes back
    // empty.
    bool LoadPicture(int id, PixelImage& picture) const;
    // The cache store renders texts with its own copy of the application store's menu style.
    void CopyMenuStyleToCache();

    ResourceLoader loader_;
    SkinStore appStore_;
    SkinStore cacheStore_;
    std::string folder_;
};

} // namespace tidewell
