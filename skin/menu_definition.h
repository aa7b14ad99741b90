#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// One line of a menu section: a separator, or caption, access letter, shortcut text and command id.
struct MenuItemDefinition {
    std::u16string caption;
    std::u16string letter;
    std::u16string shortcut;
    std::u16string idText;
    bool separator = false;
    int width = 0; // pixels, filled when the menu is sized
    friend bool operator==(const MenuItemDefinition&, const MenuItemDefinition&) = default;
};

// The items of one menu in order, and the menu's size once it has been sized.
struct MenuDefinition {
    std::vector<MenuItemDefinition> items;
    int width = 0;
    int height = 0;
};

// The menu definitions resource as wide text: UTF-16 little-endian, a leading byte-order mark dropped and an
// odd last byte ignored.
std::u16string WideTextFromBytes(std::span<const std::uint8_t> bytes);

// Reads the menu definitions resource once, on first use, and keeps its text.
class MenuDefinitionReader {
public:
    static constexpr std::string_view kType = "MENUINFO";
    static constexpr int kId = 131;

    MenuDefinitionReader() = default;
    MenuDefinitionReader(std::string_view type, int id) : type_(type), id_(id) {}
    // A reader over a text of its own instead of the resource.
    explicit MenuDefinitionReader(std::u16string text) : text_(std::move(text)), loaded_(true) {}

    // None when the resource cannot be loaded.
    const std::u16string* Text();

private:
    std::string type_{kType};
    int id_ = kId;
    std::optional<std::u16string> text_;
    bool loaded_ = false;
};

// The lines of the named menu's section in that language, with their line ends, exactly as they stand; empty
// for a missing resource, menu, section or end tag. Names and languages compare exactly.
std::u16string GetMenuSection(MenuDefinitionReader& reader, std::u16string_view name,
                              std::u16string_view language);

// One item line: "-" is a separator; otherwise caption-letter-shortcut-idText. None for a line that lacks a
// dash or whose caption or id is empty.
std::optional<MenuItemDefinition> ParseMenuItemLine(std::u16string_view line);

// Every item line of a menu block in order; tag lines (any line holding "<") are skipped.
MenuDefinition ReadMenuDefinition(std::u16string_view block);

} // namespace tidewell
