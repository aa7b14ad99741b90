// The built-in resources as the program finds them: every id compiled in at its size, the empty skin store
// descriptor, and menu definitions that both item readers take line by line. The pictures' pixels are judged
// by the generator's own check (resources/generator), which knows the cutting rules.
#include "resources.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace tidewell {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t BigEndian32(const Bytes& b, size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

TEST(BuiltInResources, EveryPictureIsAnRgbaPngOfItsSize) {
    struct Case {
        const char* type;
        int id;
        std::uint32_t width, height;
    };
    // Sizes the painters depend on: tabs 91 x 25 and crosses 8 x 8 as fixed; the menu background above twice
    // its 30-pixel margins; strips no higher than the 32-row caption; the rest chosen with the pictures.
    const Case cases[] = {
        {"ICON", 128, 64, 64}, {"PNG", 135, 16, 16}, {"PNG", 137, 64, 64},   {"PNG", 138, 8, 8},
        {"PNG", 139, 91, 25},  {"PNG", 140, 36, 32}, {"PNG", 141, 36, 32},   {"PNG", 142, 108, 32},
        {"PNG", 143, 8, 8},    {"PNG", 144, 91, 25}, {"PNG", 145, 48, 12},   {"PNG", 146, 91, 25},
        {"PNG", 147, 108, 32}, {"PNG", 148, 48, 12}, {"PNG", 149, 256, 192}, {"PNG", 150, 256, 192},
        {"PNG", 151, 64, 64},
    };
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Case& c : cases) {
        const std::string name = std::string(c.type) + " " + std::to_string(c.id);
        std::optional<Bytes> png = LoadResource(c.type, c.id);
        ASSERT_TRUE(png.has_value()) << name;
        ASSERT_GE(png->size(), 33u) << name;
        EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->begin())) << name;
        EXPECT_EQ(std::string(png->begin() + 12, png->begin() + 16), "IHDR") << name;
        EXPECT_EQ(BigEndian32(*png, 16), c.width) << name;
        EXPECT_EQ(BigEndian32(*png, 20), c.height) << name;
        EXPECT_EQ((*png)[24], 8) << name << ": 8 bits a channel";
        EXPECT_EQ((*png)[25], 6) << name << ": colour with alpha";
    }
    EXPECT_FALSE(LoadResource("PNG", 136).has_value()) << "no picture beyond those the skin names";
    EXPECT_TRUE(LoadResource("png", 135).has_value()) << "the type is found in any case";
}

TEST(BuiltInResources, SkinDescriptorIsTheEmptyStore) {
    const Bytes expected = {'S', 'K', 'I', 'N', 'I', 'N', 'F', 'O', 1,   1,   2,   0,
                            0,   0,   0,   't', 't', 'S', 'K', 'I', 'N', 'E', 'N', 'D'};
    EXPECT_EQ(LoadResource("SKIN", 152), expected);
}

// The menu definitions decoded, with their line ends checked on the way.
struct MenuText {
    std::vector<std::u16string> lines;
    bool onlyCrLf = true;
};

MenuText DecodeMenus(const Bytes& bytes) {
    MenuText text;
    std::u16string all;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        all.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    size_t from = 0;
    while (from < all.size()) {
        size_t end = all.find(u"\r\n", from);
        if (end == std::u16string::npos) {
            text.onlyCrLf = false;
            end = all.size();
        }
        std::u16string line = all.substr(from, end - from);
        if (line.find_first_of(u"\r\n") != std::u16string::npos)
            text.onlyCrLf = false;
        text.lines.push_back(line);
        from = end + 2;
    }
    return text;
}

struct Item {
    std::u16string caption, letter, shortcut, idText;
};

// caption "-" letter "-" shortcut "-" idText; false for a line without three dashes.
bool SplitItem(const std::u16string& line, Item& item) {
    size_t a = line.find(u'-');
    size_t b = a == std::u16string::npos ? a : line.find(u'-', a + 1);
    size_t c = b == std::u16string::npos ? b : line.find(u'-', b + 1);
    if (c == std::u16string::npos)
        return false;
    item = {line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1, c - b - 1),
            line.substr(c + 1)};
    return true;
}

bool IsLetter(char16_t c) {
    return c >= u'A' && c <= u'Z';
}

// A shortcut the menu's key handling can match: modifiers in the order Ctrl, Shift, Alt, then "+" and a
// letter.
bool IsShortcut(const std::u16string& text) {
    std::u16string upper;
    for (char16_t c : text)
        upper.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c);
    for (const char16_t* mods :
         {u"CTRL+", u"SHIFT+", u"ALT+", u"CTRL+SHIFT+", u"CTRL+ALT+", u"SHIFT+ALT+", u"CTRL+SHIFT+ALT+"}) {
        std::u16string m(mods);
        if (upper.size() == m.size() + 1 && upper.compare(0, m.size(), m) == 0 && IsLetter(upper.back()))
            return true;
    }
    return false;
}

TEST(BuiltInResources, MenuDefinitionsHoldTheEditMenuAndTwelveMoreInOneForm) {
    std::optional<Bytes> bytes = LoadResource("MENUINFO", 131);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_GE(bytes->size(), 2u);
    EXPECT_EQ((*bytes)[0], 0xFF);
    EXPECT_EQ((*bytes)[1], 0xFE);
    EXPECT_EQ(bytes->size() % 2, 0u);
    MenuText text = DecodeMenus(*bytes);
    EXPECT_TRUE(text.onlyCrLf) << "every line ends in CR LF, the last one too";

    const std::vector<std::u16string> edit = {
        u"<MENU-COMMEDITMENU>", u"<CN>",         u"剪切-T--1200", u"复制-C--1201",
        u"粘贴-P--1202",        u"删除-D--1203", u"</CN>",        u"</MENU>"};
    ASSERT_GE(text.lines.size(), edit.size());
    EXPECT_EQ(std::vector<std::u16string>(text.lines.begin(), text.lines.begin() + 8), edit);

    // Walk the blocks: blank lines only between menus, each block <MENU-name>, <CN>, items, </CN>, </MENU>.
    std::set<std::u16string> names, keys;
    int withLetterOnly = 0, withShortcut = 0, shortcutOnly = 0, bare = 0, separators = 0;
    size_t i = 0;
    while (i < text.lines.size()) {
        const std::u16string& open = text.lines[i];
        if (open.empty()) {
            ++i;
            continue;
        }
        ASSERT_TRUE(open.starts_with(u"<MENU-") && open.ends_with(u">") && open.size() > 7) << "line " << i;
        EXPECT_TRUE(names.insert(open).second) << "line " << i << ": a second menu of that name";
        ASSERT_LT(i + 1, text.lines.size());
        EXPECT_EQ(text.lines[i + 1], u"<CN>") << "line " << i + 1;
        int height = 5 + 10, rows = 0;
        for (i += 2; i < text.lines.size() && text.lines[i] != u"</CN>"; ++i) {
            const std::u16string& line = text.lines[i];
            height += rows++ > 0 ? 1 : 0;
            if (line == u"-") {
                ++separators;
                height += 4;
                continue;
            }
            Item item;
            ASSERT_TRUE(SplitItem(line, item)) << "line " << i;
            EXPECT_EQ(line.find(u'<'), std::u16string::npos) << "line " << i << ": the import skips it";
            EXPECT_FALSE(item.caption.empty()) << "line " << i;
            EXPECT_TRUE(!item.idText.empty() &&
                        std::all_of(item.idText.begin(), item.idText.end(),
                                    [](char16_t c) { return c >= u'0' && c <= u'9'; }))
                << "line " << i << ": a decimal command id";
            EXPECT_TRUE(item.letter.empty() || (item.letter.size() == 1 && IsLetter(item.letter[0])))
                << "line " << i << ": an access letter the keys can reach";
            EXPECT_TRUE(item.shortcut.empty() || IsShortcut(item.shortcut)) << "line " << i;
            withLetterOnly += !item.letter.empty() && item.shortcut.empty();
            withShortcut += !item.letter.empty() && !item.shortcut.empty();
            shortcutOnly += item.letter.empty() && !item.shortcut.empty();
            bare += item.letter.empty() && item.shortcut.empty();
            keys.insert(item.letter.empty() ? item.caption : item.caption + u"(" + item.letter + u")");
            if (!item.shortcut.empty())
                keys.insert(item.shortcut);
            height += 25;
        }
        ASSERT_LT(i + 1, text.lines.size()) << "a section without its end";
        EXPECT_EQ(text.lines[i + 1], u"</MENU>") << "line " << i + 1;
        EXPECT_GE(height, 60) << "menu before line " << i << " is lower than its background's two margins";
        i += 2;
    }
    EXPECT_EQ(names.size(), 13u);
    EXPECT_GT(withLetterOnly, 0);
    EXPECT_GT(withShortcut, 0);
    EXPECT_GT(shortcutOnly, 0);
    EXPECT_GT(bare, 0);
    EXPECT_GT(separators, 0);
    // Three text images a key: with the other records the import then writes about two hundred.
    EXPECT_GE(keys.size(), 40u);
    EXPECT_LE(keys.size(), 60u);
}

} // namespace
} // namespace tidewell
