// Without the application object there are no fonts: what draws or measures text does nothing, and says so.
#include "menu_import.h"
#include "skin_store.h"
#include "test_support.h"
#include "text_images.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(SkinWithoutApplication, TextsAndMenusAreLeftOut) {
    test::TempFolder folder;
    SkinStore store;
    ASSERT_TRUE(store.CreateStore(folder / "AppSkin.skin", "tt", 1, true, false));
    ASSERT_NE(store.AddMenuStyle(BuiltInMenuStyle()), nullptr);
    const std::string before = test::ReadFile(folder / "AppSkin.skin");
    EXPECT_FALSE(RenderTextImages(store, BuiltInMenuStyle(), u"剪切", u"T"));
    ImportMenus(store, u"<MENU-A>\r\n<CN>\r\n一-A--1\r\n二-B--2\r\n</CN>\r\n</MENU>\r\n");
    EXPECT_EQ(test::ReadFile(folder / "AppSkin.skin"), before);
    EXPECT_EQ(store.TextImages().lastImageId, 0);
}

} // namespace
} // namespace tidewell
