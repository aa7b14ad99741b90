/*
 * The import turns menu definitions into stored pictures, and these tests check what ends up in
 * the store. Every test starts from a fresh store file holding a background image and a menu
 * style, which the import needs. SizeMenu is tried on its own first, as it fills in the item and
 * menu sizes and adds a background of that size; ImportMenus then runs over whole definition
 * texts, with the text image index and the file itself showing the result.
 */
#include "menu_definition.h"
#include "menu_import.h"
#include "skin_store.h"
#include "test_support.h"
#include "text_images.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::TempFolder;

class MenuImport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store_.CreateStore(folder_ / "AppSkin.skin", "tt", 1, true, false));
        // The menu background source, as the import stores it before the menus.
        PixelImage background;
        // Four bytes a pixel, so the buffer must be exactly 64 * 64 * 4 long for the stated size.
        ASSERT_TRUE(background.Adopt(std::vector<std::uint8_t>(64 * 64 * 4, 0xC0), 64, 64));
        ASSERT_NE(store_.AddImage(background.Bytes(), 64, 64, 2, 0, true), nullptr);
        ASSERT_NE(store_.AddMenuStyle(style_), nullptr);
    }
    std::size_t Count(SkinRecordType type) {
        std::size_t count = 0;
        for (const SkinRecord& record : store_.Records())
            count += record.type == type;
        return count;
    }
    bool HoldsBackground(std::uint32_t width, std::uint32_t height) {
        for (const SkinRecord& record : store_.Records())
            if (const SkinImage* image = record.Image();
                image != nullptr && image->skinType == 2 && image->width == width && image->height == height)
                return true;
        return false;
    }

    // Members are destroyed in reverse order, so the store goes before the folder that holds its
    // file.
    TempFolder folder_;
    SkinStore store_;
    MenuStyle style_ = BuiltInMenuStyle();
};

TEST_F(MenuImport, EditMenuIsSizedAsThePopupMenuSumsIt) {
    MenuDefinitionReader reader;
    MenuDefinition definition = ReadMenuDefinition(GetMenuSection(reader, u"COMMEDITMENU", u"CN"));
    ASSERT_EQ(definition.items.size(), 4u);
    const Font font = MenuFont(style_);
    ASSERT_TRUE(SizeMenu(store_, style_, definition, font));
    // 15 pixels of margin, four rows of 25 and a gap of 1 between neighbouring rows make 118, the
    // height looked for below.
    EXPECT_EQ(definition.height, 5 + 10 + 4 * 25 + 3 * 1);
    int widest = 0;
    for (const MenuItemDefinition& item : definition.items) {
        EXPECT_EQ(item.width,
                  MeasureText(font, item.caption + u"(" + item.letter + u")").width + 25 + 5 + 10);
        widest = std::max(widest, item.width);
    }
    EXPECT_EQ(definition.width, 25 + widest);
    EXPECT_TRUE(HoldsBackground(std::uint32_t(definition.width), 118));

    // Sizing the same menu again must reuse the background of that size, so the image count may
    // not grow.
    const std::size_t images = Count(SkinRecordType::Image);
    EXPECT_TRUE(SizeMenu(store_, style_, definition, font));
    EXPECT_EQ(Count(SkinRecordType::Image), images) << "held already";
}

TEST_F(MenuImport, SeparatorsAndShortcutsCountInTheSize) {
    MenuDefinition definition = ReadMenuDefinition(u"打开-O--1\r\n-\r\n打开-O-Ctrl+O-2\r\n");
    const Font font = MenuFont(style_);
    ASSERT_TRUE(SizeMenu(store_, style_, definition, font));
    // A separator is 4 high instead of 25 but has gaps on both sides like any row, which gives 71
    // in all. It adds nothing to the width.
    EXPECT_EQ(definition.height, 5 + 10 + 25 + 1 + 4 + 1 + 25);
    EXPECT_EQ(definition.items[1].width, 0);
    EXPECT_EQ(definition.items[2].width, MeasureText(font, u"打开(O)Ctrl+O").width + 40);
    EXPECT_EQ(definition.width, 25 + definition.items[2].width);

    MenuDefinition tooSmall = ReadMenuDefinition(u"-\r\n");
    // A lone separator comes to only 5 + 10 + 4 = 19.
    EXPECT_FALSE(SizeMenu(store_, style_, tooSmall, font)) << "below the background's margins";
}

TEST_F(MenuImport, BuiltInMenusAreRenderedAndIndexedInTheStore) {
    ImportMenus(store_);
    const TextImageIndex& index = store_.TextImages();
    const int cut = FindTextImageId(index, u"剪切(T)", 0);
    // Each key gets three pictures, one per state, with consecutive ids: 1, 2 and 3 for this item.
    // That is also why the last id must divide by 3 at the end.
    EXPECT_EQ(cut, 1) << "the first menu's first item";
    EXPECT_EQ(FindTextImageId(index, u"剪切(T)", 1), cut + 1);
    EXPECT_EQ(FindTextImageId(index, u"剪切(T)", 2), cut + 2);
    EXPECT_NE(FindTextImageId(index, u"Ctrl+Shift+C", 2), -1) << "shortcuts stand alone";
    EXPECT_NE(FindTextImageId(index, u"全部选中", 0), -1) << "no letter, no brackets";
    EXPECT_EQ(FindTextImageId(index, u"", 0), -1);

    // The index is the store's menu text record, and it reads back from the file.
    ASSERT_EQ(Count(SkinRecordType::MenuText), 1u);
    const int last = index.lastImageId;
    // The first store is closed before the file is opened again, so what follows is read from disk
    // and not from memory.
    store_.CloseStore();
    SkinStore again;
    ASSERT_TRUE(again.OpenStore(folder_ / "AppSkin.skin"));
    EXPECT_EQ(again.TextImages().lastImageId, last);
    EXPECT_EQ(FindTextImageId(again.TextImages(), u"剪切(T)", 2), cut + 2);
    PixelImage picture;
    EXPECT_TRUE(FindTextImage(again, u"保存为文件", u"S", picture, 1, false));
    EXPECT_EQ(last % 3, 0);
}

TEST_F(MenuImport, EveryMenuGetsItsBackground) {
    const std::u16string text =
        u"<MENU-A>\r\n<CN>\r\n一-A--1\r\n二-B--2\r\n</CN>\r\n</MENU>\r\n"
        u"<MENU-B>\r\n<CN>\r\n一-A--1\r\n-\r\n二-B--2\r\n三-C--3\r\n</CN>\r\n</MENU>\r\n"
        u"<MENU-C>\r\n<CN>\r\n坏-C--4\r\n";
    ImportMenus(store_, text);
    const Font font = MenuFont(style_);
    // Only the first menu's captions are measured, because the size checked next is that menu's:
    // two rows and one gap over the 15 of margin, 66 high.
    const int widest = std::max(MeasureText(font, u"一(A)").width, MeasureText(font, u"二(B)").width);
    EXPECT_TRUE(HoldsBackground(std::uint32_t(25 + widest + 40), 15 + 2 * 25 + 1));
    // The first two items appear in both complete menus but are drawn once, so 3 keys with 3
    // states each end at id 9.
    EXPECT_EQ(store_.TextImages().lastImageId, 9) << "three keys, those of the unfinished menu left out";
    EXPECT_EQ(FindTextImageId(store_.TextImages(), u"坏(C)", 0), -1);
}

TEST_F(MenuImport, NothingWithoutMenusOrAMenuStyle) {
    // Comparing the file byte for byte also catches a record that was added empty.
    const std::string before = test::ReadFile(folder_ / "AppSkin.skin");
    ImportMenus(store_, u"no menus here\r\n一-A--1\r\n");
    EXPECT_EQ(test::ReadFile(folder_ / "AppSkin.skin"), before) << "no menu text record either";

    SkinStore bare;
    ASSERT_TRUE(bare.CreateStore(folder_ / "bare.skin", "tt", 1, true, false));
    const std::string empty = test::ReadFile(folder_ / "bare.skin");
    // This store has no menu style, so even the built-in menus leave it unchanged.
    ImportMenus(bare);
    EXPECT_EQ(test::ReadFile(folder_ / "bare.skin"), empty);
}

} // namespace
} // namespace tidewell
