/*
 * Fills a skin store with the built-in look and answers look-ups from a pair of stores. OpenStores
 * comes first; the import then writes to the application store, while image look-ups that find
 * nothing there can fall back to a cache store, created anew at each opening, for stretched images
 * and rendered texts. Images come back as borrowed pixels of a store, so they must not be used
 * once that store is closed.
 */
#include "skin_manager.h"
#include "builtin_looks.h"

#include "builtin_lable_style.h"
#include "edge_stretch.h"
#include "files.h"
#include "image_ops.h"
#include "menu_definition.h"
#include "menu_import.h"
#include "nine_grid_image.h"
#include "nine_slice_image.h"
#include "resources.h"
#include "skin_ids.h"
#include "text_images.h"

#include <array>
#include <limits>

namespace tidewell {

namespace {

// Fills image with the borrowed pixels of the store's image at that size (0: any); empties it when there is
// none. Images are always taken through FindImage, which tells the store that their pixels are lent.
bool FindInto(SkinStore& store, PixelImage& image, int skinType, int id, std::uint32_t width,
              std::uint32_t height, bool allowCreate = false) {
    image.Clear();
    const std::span<const std::uint8_t> pixels = store.FindImage(skinType, id, width, height, allowCreate);
    return !pixels.empty() && image.Borrow(pixels, width, height);
}

// Stores a picture as imported, with true as the final argument; the stretched copies the look-ups
// make pass false. An empty picture is skipped, so a resource that could not be decoded leaves no
// record.
void AppendSource(SkinStore& store, const PixelImage& image, int skinType, int id) {
    if (!image.IsEmpty())
        store.AddImage(image.Bytes(), image.Width(), image.Height(), skinType, id, true);
}

// Step 1 and 2 of the import: a frame picture cut into its eight pieces.
void ImportFrame(SkinStore& store, PixelImage picture, int skinType) {
    NineSliceImage frame;
    frame.image = std::move(picture);
    frame.FlattenAlpha();
    // The piece number doubles as the image id, which StretchOf later reads: pieces 4 and 6
    // stretch across, 5 and 7 down, 0 to 3 not at all.
    for (int piece = 0; piece < 8; ++piece) {
        PixelImage cut;
        if (frame.CutPiece(static_cast<FramePiece>(piece), cut))
            AppendSource(store, cut, skinType, piece);
    }
}

} // namespace

// Cuts the strip into count equal frames and crops each to the box around its pixels with non-zero
// alpha. It is all or nothing: one frame without a usable box clears parts and fails, so on
// success parts[i] is frame i.
bool SplitStrip(const PixelImage& image, int count, std::vector<PixelImage>& parts) {
    parts.clear();
    if (image.IsEmpty() || count <= 0)
        return false;
    // The division drops a remainder: 103 columns in 4 frames give frames of 25 starting at 0, 25,
    // 50 and 75, and columns 100 to 102 are not scanned.
    const std::uint32_t frameWidth = image.Width() / static_cast<std::uint32_t>(count);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t begin = static_cast<std::uint32_t>(i) * frameWidth;
        std::uint32_t left = std::numeric_limits<std::uint32_t>::max(), right = 0;
        std::uint32_t top = std::numeric_limits<std::uint32_t>::max(), bottom = 0;
        bool any = false;
        for (std::uint32_t y = 0; y < image.Height(); ++y)
            for (std::uint32_t x = begin; x < begin + frameWidth; ++x)
                if ((image.PixelAt(x, y) >> 24) != 0) {
                    any = true;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        PixelImage part;
        if (!any || left >= right || top >= bottom ||
            !CropImage(image, Rect{int(left), int(top), int(right), int(bottom)}, part, true, true)) {
            parts.clear();
            return false;
        }
        parts.push_back(std::move(part));
    }
    return true;
}

SkinManager::SkinManager() : SkinManager(LoadResource) {}

SkinManager::SkinManager(ResourceLoader loader) : loader_(std::move(loader)) {}

SkinManager::~SkinManager() {
    CloseStores();
}

bool SkinManager::OpenStores(std::string_view folder) {
    CloseStores();
    // Set again only once the application store is open, so after a failure it stays empty.
    folder_.clear();
    if (folder.empty())
        return false;
    std::string path(folder);
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!PathExists(path))
        return false;
    if (path.back() != '/')
        path += '/';
    const std::string appPath = path + std::string(kAppStoreFile);
    const std::string cachePath = path + std::string(kCacheStoreFile);
    if (!PathExists(appPath))
        return false;
    // An old cache is not reused: its images were derived from the application store as it was
    // then. CloseStores has run first, so this manager no longer holds the file open.
    if (PathExists(cachePath))
        DeleteFileForce(cachePath);
    if (!appStore_.OpenStore(appPath))
        return false;
    folder_ = path;

    // A failed cache store is not reported: the look-ups then derive nothing.
    if (cacheStore_.CreateStore(cachePath, kCacheStoreName, appStore_.Version(), false, true)) {
        // The cache's text-image index lives in memory only: a reload from its file, which holds no index,
        // would forget every text rendered so far.
        cacheStore_.SetIndexReload(false);
        cacheStore_.TextImages().document.Load({});
        cacheStore_.TextImages().lastImageId = 0;
        CopyMenuStyleToCache();
    }
    return true;
}

void SkinManager::CopyMenuStyleToCache() {
    MenuStyle style;
    if (cacheStore_.IsWritable() && !cacheStore_.GetMenuStyle(style) && appStore_.GetMenuStyle(style))
        cacheStore_.AddMenuStyle(style);
}

void SkinManager::CloseStores() {
    // Both, always: an application store left open would keep its file mapped and locked while the work
    // folder is removed.
    cacheStore_.CloseStore();
    appStore_.CloseStore();
}

// False only when there is no such resource. One that fails to decode gives true with an empty
// picture, so ImportBuiltInSkin stops at a missing resource but goes on past an unreadable one.
bool SkinManager::LoadPicture(int id, PixelImage& picture) const {
    picture.Clear();
    std::optional<std::vector<std::uint8_t>> bytes = loader_ ? loader_("PNG", id) : std::nullopt;
    if (!bytes)
        return false;
    PixelImage decoded;
    if (DecodeImage(*bytes, decoded) && !decoded.IsEmpty())
        picture = std::move(decoded);
    return true;
}

void SkinManager::ImportBuiltInSkin() {
    SkinStore& store = appStore_;
    PixelImage picture;

    // 1, 2: the frames, the second one being the one the window painter draws.
    for (const auto& [resource, skinType] :
         std::array<std::pair<int, int>, 2>{{{150, kSkinFirstFrame}, {149, kSkinWindowFrame}}}) {
        // The round before moved picture's contents into ImportFrame; LoadPicture clears it first,
        // so it can be used again. Returning here keeps what was stored already, as do the returns
        // below.
        if (!LoadPicture(resource, picture))
            return;
        ImportFrame(store, std::move(picture), skinType);
    }
    // 3, 4: the caption glyphs, hovered at even ids, normal at odd ones.
    for (const auto& [resource, firstId] :
         std::array<std::pair<int, int>, 2>{{{145, kFirstCaptionGlyph}, {148, kFirstCaptionGlyph + 1}}}) {
        if (!LoadPicture(resource, picture))
            return;
        std::vector<PixelImage> glyphs;
        // Picture 145 fills ids 4, 6, 8 and 10, picture 148 ids 5, 7, 9 and 11. If the split
        // fails, none of that picture's glyphs is stored and the import goes on.
        if (SplitStrip(picture, 4, glyphs))
            for (std::size_t i = 0; i < glyphs.size(); ++i)
                AppendSource(store, glyphs[i], kSkinCaptionGlyph, firstId + 2 * static_cast<int>(i));
    }
    // 5, 6: caption-button backgrounds and the client background.
    struct Whole {
        int resource, skinType, id;
    };
    for (const Whole& whole :
         {Whole{147, kSkinCaptionStrip, kThreeButtonStripNormal},
          Whole{142, kSkinCaptionStrip, kThreeButtonStripHover},
          Whole{141, kSkinCaptionStrip, kCloseStripNormal}, Whole{140, kSkinCaptionStrip, kCloseStripHover},
          Whole{151, kSkinClientBackground, 0}}) {
        if (!LoadPicture(whole.resource, picture))
            return;
        AppendSource(store, picture, whole.skinType, whole.id);
    }
    // 7: the caption and dialog fonts and the list head.
    store.AddFont(BuiltInFont(kCaptionFont, 29, 40, 177));
    store.AddFont(BuiltInFont(kDialogFont, 0, 0, 0));
    store.AddListHead(BuiltInListHead(29));
    // 8, 9: the menu background source and the menu style.
    if (!LoadPicture(137, picture))
        return;
    AppendSource(store, picture, kSkinMenuBackground, 0);
    // Has to precede the menus: ImportMenus does nothing without a style, and its backgrounds are
    // stretched from the source just stored.
    store.AddMenuStyle(BuiltInMenuStyle());
    // The cache renders texts with a menu style of its own, and it was made while this store had none.
    CopyMenuStyleToCache();
    // 10: every built-in menu's background and texts. Measuring needs no window, only the platform's fonts.
    if (std::optional<std::vector<std::uint8_t>> menus =
            loader_ ? loader_(MenuDefinitionReader::kType, MenuDefinitionReader::kId) : std::nullopt)
        ImportMenus(store, WideTextFromBytes(*menus));
    // 11: the menu bar style.
    store.AddMenuBar(BuiltInMenuBarStyle());
    // 12: the tab strip style and its pictures by kind.
    std::array<PixelImage, kLablePictureKinds> lable;
    for (const auto& [kind, resource] : kBuiltInLablePictures)
        if (!LoadPicture(resource, lable[std::size_t(kind)]))
            return;
    // Style and pictures go in together, once all are loaded; a missing resource above means that
    // neither is added.
    store.AddLableStyle(BuiltInLableStyle(lable), lable);
}

// length is a width for ids 4 and 6, a height for other ids above 3, and ignored for the rest: id
// 4 with 300 looks for width 300 and any height. The order is application store, cache, then a
// stretched copy of the source; with create set, the application store alone is asked and may make
// the image itself.
bool SkinManager::ImageLookUp(int skinType, PixelImage& image, int id, int length, bool create) {
    image.Clear();
    std::uint32_t width = 0, height = 0;
    const Stretch stretch = StretchOf(id);
    if (stretch != Stretch::None) {
        if (length < 0)
            return false;
        (stretch == Stretch::Across ? width : height) = static_cast<std::uint32_t>(length);
    }
    if (create)
        return FindInto(appStore_, image, skinType, id, width, height, true);
    if (FindInto(appStore_, image, skinType, id, width, height))
        return true;
    // Ids 0 to 3 have one size only, so what the application store lacks cannot be derived by
    // stretching.
    if (id >= 0 && stretch == Stretch::None)
        return false;
    if (FindInto(cacheStore_, image, skinType, id, width, height))
        return true;

    PixelImage source;
    PixelImage stretched;
    if (!FindInto(appStore_, source, skinType, id, 0, 0))
        return false;
    if (!(stretch == Stretch::Across ? StretchWidth(source, stretched, width, 0, 0)
                                     : StretchHeight(source, stretched, height, 0, 0)))
        return false;
    if (cacheStore_.AddImage(stretched.Bytes(), stretched.Width(), stretched.Height(), skinType, id, false) ==
        nullptr)
        return false;
    // Looked up again so that image borrows from the store: stretched is local and its pixels end
    // with this call.
    return FindInto(cacheStore_, image, skinType, id, stretched.Width(), stretched.Height());
}

bool SkinManager::FontLookUp(int id, SkinFont& font) {
    return appStore_.GetFont(id, font);
}

bool SkinManager::ListHeadLookUp(ListHeadStyle& style) {
    return appStore_.GetListHead(style);
}

bool SkinManager::MenuBackgroundLookUp(PixelImage& image, int width, int height) {
    image.Clear();
    if (width <= 0 || height <= 0)
        return false;
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    // Sizes prepared by SizeMenu at import are found in the application store; other sizes come
    // from the cache once made.
    if (FindInto(appStore_, image, kSkinMenuBackground, 0, w, h) ||
        FindInto(cacheStore_, image, kSkinMenuBackground, 0, w, h))
        return true;

    NineGridImage grid;
    if (!FindInto(appStore_, grid.image, kSkinMenuBackground, 0, 0, 0))
        return false;
    MenuStyle style;
    appStore_.GetMenuStyle(style);
    grid.left = std::uint32_t(std::max(style.backgroundLeft, 0));
    grid.right = std::uint32_t(std::max(style.backgroundRight, 0));
    grid.top = std::uint32_t(std::max(style.backgroundTop, 0));
    grid.bottom = std::uint32_t(std::max(style.backgroundBottom, 0));
    PixelImage stretched;
    if (!grid.StretchNineGrid(w, h, stretched))
        return false;
    if (cacheStore_.AddImage(stretched.Bytes(), stretched.Width(), stretched.Height(), kSkinMenuBackground, 0,
                             false) == nullptr)
        return false;
    return FindInto(cacheStore_, image, kSkinMenuBackground, 0, stretched.Width(), stretched.Height());
}

bool SkinManager::TextImageLookUp(std::u16string_view text, std::u16string_view letter, PixelImage& image,
                                  int state) {
    // The application store is only searched; the cache may also render a missing text, so a new
    // text does not go into the application store.
    return FindTextImage(appStore_, text, letter, image, state, false) ||
           FindTextImage(cacheStore_, text, letter, image, state, true);
}

bool SkinManager::MenuStyleLookUp(MenuStyle& style) {
    return appStore_.GetMenuStyle(style);
}

bool SkinManager::LableImageLookUp(PixelImage& image, int kind) {
    // The kind is the image id, and the picture is taken at its stored size, with no fall-back to
    // the cache.
    return FindInto(appStore_, image, kSkinLablePicture, kind, 0, 0);
}

bool SkinManager::LableStyleLookUp(LableStyle& style) {
    return appStore_.GetLableStyle(style);
}

} // namespace tidewell
