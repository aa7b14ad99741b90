/*
 * Calls the free look-up functions first with no service registered, then with one that answers
 * from a real SkinStore. StoreService passes the store's answers on and logs some of the forwarded
 * calls as text, so a test can compare both results and arguments. A ScopedSkinService holds the
 * registration for its scope, so the tests that use one leave nothing registered for those that
 * follow. Images borrow the store's pixels rather than own them, so the store has to outlive any
 * use of an image filled from it.
 */
#include "builtin_looks.h"
#include "skin_calls.h"
#include "skin_store.h"
#include "test_support.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tidewell {
namespace {

TEST(SkinServices, WithoutAServiceEveryLookUpFailsAndEmptiesItsImage) {
    // The rest of the test means something only while nothing is registered, so a leftover
    // registration stops it here.
    ASSERT_EQ(RegisteredSkinService(), nullptr);
    std::array<std::uint8_t, 16> storePixels{};
    storePixels.fill(0x42);
    PixelImage image;
    // Refills the image before each look-up: 2 x 2 pixels of 4 bytes are the 16 bytes of the
    // array. Without this, the second and later IsEmpty checks would pass merely because the first
    // look-up had emptied the image.
    auto borrowed = [&]() -> PixelImage& {
        image.Borrow(storePixels, 2, 2);
        return image;
    };
    EXPECT_FALSE(ImageLookUp(1, borrowed(), 4, 500, false));
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_FALSE(MenuBackgroundLookUp(borrowed(), 10, 10));
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_FALSE(TextImageLookUp(u"复制", u"C", borrowed(), 1));
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_FALSE(LableImageLookUp(borrowed(), 0));
    EXPECT_TRUE(image.IsEmpty());
    // Emptying an image that borrows must only let go of the pixels, not write to them.
    for (std::uint8_t byte : storePixels)
        EXPECT_EQ(byte, 0x42);

    // Unlike an image, a font keeps the caller's values when its look-up fails.
    SkinFont font{3, 1, 2, 3, 9, u"Mine"};
    EXPECT_FALSE(FontLookUp(0, font));
    EXPECT_EQ(font, (SkinFont{3, 1, 2, 3, 9, u"Mine"}));
    ListHeadStyle head;
    EXPECT_FALSE(ListHeadLookUp(head));
    MenuStyle menu = BuiltInMenuStyle();
    EXPECT_FALSE(MenuStyleLookUp(menu));
    EXPECT_EQ(menu, BuiltInMenuStyle());
    LableStyle lable;
    EXPECT_FALSE(LableStyleLookUp(lable));
    EXPECT_EQ(lable, LableStyle{});
    EXPECT_FALSE(OpenStores("/tmp"));
    ImportBuiltInSkin();
    CloseStores();
}

// Answers from one real store, as the skin manager will: images borrow the store's pixels.
class StoreService : public SkinService {
public:
    // Keeps only a reference, so the store must live longer than the service.
    explicit StoreService(SkinStore& store) : store_(store) {}

    bool OpenStores(std::string_view folder) override {
        calls.push_back("OpenStores " + std::string(folder));
        return true;
    }
    void ImportBuiltInSkin() override { calls.push_back("ImportBuiltInSkin"); }
    void CloseStores() override { calls.push_back("CloseStores"); }
    // The logged line leaves the image out: type 4, id 8, length 0 and create false give
    // "ImageLookUp 4 8 0 0".
    bool ImageLookUp(int skinType, PixelImage& image, int id, int length, bool create) override {
        calls.push_back("ImageLookUp " + std::to_string(skinType) + " " + std::to_string(id) + " " +
                        std::to_string(length) + " " + std::to_string(create));
        std::uint32_t width = 0, height = 0;
        std::span<const std::uint8_t> pixels = store_.FindImage(skinType, id, width, height);
        // An empty span means the store has no such image; Borrow is then skipped and the service
        // leaves the image as it got it.
        return !pixels.empty() && image.Borrow(pixels, width, height);
    }
    // The font, list head and style look-ups go straight to the store without a log line, so they
    // do not appear in the expected calls.
    bool FontLookUp(int id, SkinFont& font) override { return store_.GetFont(id, font); }
    bool ListHeadLookUp(ListHeadStyle& style) override { return store_.GetListHead(style); }
    bool MenuBackgroundLookUp(PixelImage&, int width, int height) override {
        calls.push_back("MenuBackgroundLookUp " + std::to_string(width) + " " + std::to_string(height));
        return false;
    }
    bool TextImageLookUp(std::u16string_view text, std::u16string_view letter, PixelImage&,
                         int state) override {
        // Sizes count UTF-16 units, so "剪切" with "T" in state 2 is logged as "TextImageLookUp 2 1
        // 2".
        calls.push_back("TextImageLookUp " + std::to_string(text.size()) + " " +
                        std::to_string(letter.size()) + " " + std::to_string(state));
        return false;
    }
    bool MenuStyleLookUp(MenuStyle& style) override { return store_.GetMenuStyle(style); }
    bool LableImageLookUp(PixelImage& image, int kind) override {
        // Runs through the override above, so it is logged as an ImageLookUp of type 7 with the
        // kind as its id.
        return ImageLookUp(7, image, kind, 0, false);
    }
    bool LableStyleLookUp(LableStyle& style) override { return store_.GetLableStyle(style); }

    std::vector<std::string> calls;

private:
    SkinStore& store_;
};

TEST(SkinServices, CallsForwardToTheRegisteredServiceUntilItGoes) {
    test::TempFolder folder;
    SkinStore store;
    ASSERT_TRUE(store.CreateStore(folder / "AppSkin.skin", "tt", 1, true, false));
    // 3 x 2 pixels of 4 bytes make 24 bytes. They are stored under type 4 and id 8, the pair that
    // the look-up below asks for.
    std::vector<std::uint8_t> pixels(3 * 2 * 4, 0x11);
    ASSERT_NE(store.AddImage(pixels, 3, 2, 4, 8, true), nullptr);
    ASSERT_NE(store.AddFont(BuiltInFont(0, 29, 40, 177)), nullptr);
    ASSERT_NE(store.AddMenuStyle(BuiltInMenuStyle()), nullptr);
    StoreService service(store);
    {
        ScopedSkinService registration(service);
        EXPECT_EQ(RegisteredSkinService(), &service);
        EXPECT_TRUE(OpenStores("/work/folder"));
        ImportBuiltInSkin();
        PixelImage image;
        EXPECT_TRUE(ImageLookUp(4, image, 8, 0, false));
        EXPECT_EQ(image.Width(), 3u);
        EXPECT_TRUE(image.IsBorrowed());
        // The service logs this call and returns false, so the log proves that the refusal came
        // from the service and not from a missing registration.
        EXPECT_FALSE(MenuBackgroundLookUp(image, 120, 80));
        EXPECT_FALSE(TextImageLookUp(u"剪切", u"T", image, 2));
        SkinFont font;
        EXPECT_TRUE(FontLookUp(0, font));
        EXPECT_EQ(font.faceName, u"Arial");
        MenuStyle menu;
        EXPECT_TRUE(MenuStyleLookUp(menu));
        EXPECT_EQ(menu, BuiltInMenuStyle());
        LableStyle lable;
        // No lable style was added to the store, so its own failure is what comes back.
        EXPECT_FALSE(LableStyleLookUp(lable));
        CloseStores();
        EXPECT_EQ(service.calls, (std::vector<std::string>{
                                     "OpenStores /work/folder", "ImportBuiltInSkin", "ImageLookUp 4 8 0 0",
                                     "MenuBackgroundLookUp 120 80", "TextImageLookUp 2 1 2", "CloseStores"}));
    }
    EXPECT_EQ(RegisteredSkinService(), nullptr);
    // The store still holds font 0, which was found a moment ago; only the end of the registration
    // makes this look-up fail.
    SkinFont font;
    EXPECT_FALSE(FontLookUp(0, font));
}

TEST(SkinServices, TwoLookUpsIntoOneImageNeverFreeStorePixels) {
    test::TempFolder folder;
    SkinStore store;
    ASSERT_TRUE(store.CreateStore(folder / "AppSkin.skin", "tt", 1, true, false));
    const std::vector<std::uint8_t> first(4 * 4 * 4, 0x21);
    const std::vector<std::uint8_t> second(2 * 5 * 4, 0x77);
    ASSERT_NE(store.AddImage(first, 4, 4, 1, 0, true), nullptr);
    ASSERT_NE(store.AddImage(second, 2, 5, 1, 1, true), nullptr);
    StoreService service(store);
    ScopedSkinService registration(service);

    PixelImage image;
    ASSERT_TRUE(ImageLookUp(1, image, 0, 0, false));
    // Keeps a view of the store's memory, to be read again after the image has moved on to other
    // pixels.
    const std::span<const std::uint8_t> firstPixels = image.Bytes();
    ASSERT_TRUE(ImageLookUp(1, image, 1, 0, false));
    EXPECT_EQ(image.Width(), 2u);
    // The form of std::equal with four iterators also fails when the lengths differ.
    EXPECT_TRUE(std::equal(image.Bytes().begin(), image.Bytes().end(), second.begin(), second.end()));
    image.Clear();
    // The first image's pixels are still the store's, where they were.
    EXPECT_TRUE(std::equal(firstPixels.begin(), firstPixels.end(), first.begin(), first.end()));
    ASSERT_TRUE(ImageLookUp(1, image, 0, 0, false));
    // The same address as before shows that the look-up hands out the store's pixels and not a
    // copy.
    EXPECT_EQ(image.Bytes().data(), firstPixels.data());
}

} // namespace
} // namespace tidewell
