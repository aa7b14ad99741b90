/*
 * Menu definitions are checked here in two stages: cutting one language section out of the text by
 * menu and section name, then splitting its lines into items. The reader takes its text from a
 * built-in resource or straight from a string, which lets the broken cases be written inline.
 * Failures stay quiet throughout: a bad block gives an empty section and a bad line gives no item.
 */
#include "menu_definition.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(MenuDefinitions, EditMenuSectionIsItsFourLinesWithTheirLineEnds) {
    MenuDefinitionReader reader;
    // The section is everything between the two tags unchanged, so it begins with the line break
    // behind <CN>. Menu names are matched with their case.
    EXPECT_EQ(GetMenuSection(reader, u"COMMEDITMENU", u"CN"),
              u"\r\n剪切-T--1200\r\n复制-C--1201\r\n粘贴-P--1202\r\n删除-D--1203\r\n");
    EXPECT_EQ(GetMenuSection(reader, u"COMMEDITMENU", u"EN"), u"");
    EXPECT_EQ(GetMenuSection(reader, u"commeditmenu", u"CN"), u"");
    EXPECT_EQ(GetMenuSection(reader, u"NOSUCHMENU", u"CN"), u"");
}

TEST(MenuDefinitions, BrokenBlocksGiveEmptySections) {
    const struct {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"no end of menu", u"<MENU-A>\r\n<CN>\r\nx-y--1\r\n</CN>\r\n"},
        {"end of menu before the menu", u"</MENU>\r\n<MENU-A>\r\n<CN>\r\nx-y--1\r\n</CN>\r\n"},
        {"section end outside the menu", u"<MENU-A>\r\n<CN>\r\nx-y--1\r\n</MENU>\r\n</CN>\r\n"},
        {"section end before its start", u"<MENU-A>\r\n</CN>\r\nx-y--1\r\n<CN>\r\n</MENU>\r\n"},
    };
    // A section counts only if its start and end tags stand in order inside a complete menu block;
    // otherwise nothing is returned, not even the lines that could be read.
    for (const auto& c : cases) {
        MenuDefinitionReader reader(c.text);
        EXPECT_EQ(GetMenuSection(reader, u"A", u"CN"), u"") << c.name;
    }
    MenuDefinitionReader later(
        u"<MENU-B>\r\n<CN>\r\nb-b--2\r\n</CN>\r\n</MENU>\r\n<MENU-A>\r\n<CN>\r\na-a--1\r\n"
        u"</CN>\r\n</MENU>\r\n");
    EXPECT_EQ(GetMenuSection(later, u"A", u"CN"), u"\r\na-a--1\r\n") << "the section of its own block only";
}

TEST(MenuDefinitions, MissingResourceGivesEmptySections) {
    MenuDefinitionReader reader("MENUINFO", 999);
    EXPECT_EQ(reader.Text(), nullptr);
    EXPECT_EQ(GetMenuSection(reader, u"COMMEDITMENU", u"CN"), u"");
}

TEST(MenuDefinitions, ResourceTextDropsItsByteOrderMark) {
    MenuDefinitionReader reader;
    ASSERT_NE(reader.Text(), nullptr);
    // 19 is the length of the tag, so a byte order mark left in front would shift it and fail the
    // comparison.
    EXPECT_EQ(reader.Text()->substr(0, 19), u"<MENU-COMMEDITMENU>");
    // Bytes pair up low byte first; the seventh has no partner and is dropped.
    const std::uint8_t odd[] = {0xFF, 0xFE, 'a', 0, 'b', 0, 'c'};
    EXPECT_EQ(WideTextFromBytes(odd), u"ab");
}

TEST(MenuDefinitions, ItemLines) {
    using Item = MenuItemDefinition;
    // The first three dashes split the line, so a further one stays in the id, as in "1-2".
    // Caption and id must not be empty, letter and shortcut may be. A lone dash is the separator.
    const struct {
        std::u16string line;
        std::optional<Item> item;
    } cases[] = {
        {u"剪切-T--1200", Item{u"剪切", u"T", u"", u"1200"}},
        {u"立即备份-B-Ctrl+B-1301", Item{u"立即备份", u"B", u"Ctrl+B", u"1301"}},
        {u"全部选中--Ctrl+A-2000", Item{u"全部选中", u"", u"Ctrl+A", u"2000"}},
        {u"任务完成后关闭程序---2402", Item{u"任务完成后关闭程序", u"", u"", u"2402"}},
        {u"a-b-c-1-2", Item{u"a", u"b", u"c", u"1-2"}},
        {u"-", Item{u"", u"", u"", u"", true}},
        {u"剪切-T-", std::nullopt},
        {u"剪切-T", std::nullopt},
        {u"剪切", std::nullopt},
        {u"剪切-T-x", std::nullopt},
        {u"-T--1200", std::nullopt},
        {u"剪切-T--", std::nullopt},
        {u"--", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<Item> item = ParseMenuItemLine(c.line);
        // An assertion, since the item is dereferenced below.
        ASSERT_EQ(item.has_value(), c.item.has_value()) << std::string(c.line.begin(), c.line.end());
        if (item) {
            EXPECT_EQ(*item, *c.item);
        }
    }
}

TEST(MenuDefinitions, BlockSkipsTagLinesAndMalformedItems) {
    const MenuDefinition definition = ReadMenuDefinition(
        u"<MENU-X>\r\n<CN>\r\n\r\n打开-O--1\r\n-\r\n坏行-T-\r\n<b>-B--2\r\n关闭-C-Alt+F4-3\r\n</CN>\r\n");
    // Of the seven lines inside the section, the blank one, the one with two dashes and the one
    // containing a tag are passed over.
    ASSERT_EQ(definition.items.size(), 3u);
    EXPECT_EQ(definition.items[0].caption, u"打开");
    EXPECT_TRUE(definition.items[1].separator);
    EXPECT_EQ(definition.items[2].shortcut, u"Alt+F4");
}

} // namespace
} // namespace tidewell
