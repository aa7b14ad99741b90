/*
 * Turns the menu definitions from raw bytes into items in separate steps: the reader decodes and
 * keeps the whole text, GetMenuSection cuts one language's lines out of one menu, and
 * ReadMenuDefinition parses lines into items. ReadMenuDefinition takes any string, so a whole menu
 * block with its tags can be parsed as well as a section cut out of it.
 */
#include "menu_definition.h"

#include "helpers.h"
#include "resources.h"

namespace tidewell {

namespace {
constexpr auto npos = std::u16string_view::npos;
} // namespace

std::u16string WideTextFromBytes(std::span<const std::uint8_t> bytes) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Low byte first: 0x41 0x00 gives u'A'. Testing i + 1 rather than subtracting from the size
    // keeps an empty input from wrapping round.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    if (!text.empty() && text.front() == u'\xFEFF')
        text.erase(0, 1);
    return text;
}

const std::u16string* MenuDefinitionReader::Text() {
    if (!loaded_) {
        // Set before the load, so a resource that fails to load is not tried again on later calls.
        loaded_ = true;
        if (std::optional<std::vector<std::uint8_t>> bytes = LoadResource(type_, id_))
            text_ = WideTextFromBytes(*bytes);
    }
    return text_ ? &*text_ : nullptr;
}

std::u16string GetMenuSection(MenuDefinitionReader& reader, std::u16string_view name,
                              std::u16string_view language) {
    const std::u16string* loaded = reader.Text();
    if (loaded == nullptr)
        return {};
    const std::u16string_view text = *loaded;
    const std::u16string open = u"<MENU-" + std::u16string(name) + u">";
    const std::size_t openAt = text.find(open);
    if (openAt == npos)
        return {};
    const std::size_t blockStart = openAt + open.size();
    const std::size_t closeAt = text.find(u"</MENU>", blockStart);
    if (closeAt == npos)
        return {};
    // The language is looked for inside this block only; otherwise one missing here would be
    // answered from a later menu.
    const std::u16string_view block = text.substr(blockStart, closeAt - blockStart);

    const std::u16string sectionOpen = u"<" + std::u16string(language) + u">";
    const std::u16string sectionClose = u"</" + std::u16string(language) + u">";
    const std::size_t sectionAt = block.find(sectionOpen);
    if (sectionAt == npos)
        return {};
    const std::size_t sectionStart = sectionAt + sectionOpen.size();
    const std::size_t sectionEnd = block.find(sectionClose, sectionStart);
    if (sectionEnd == npos)
        return {};
    return std::u16string(block.substr(sectionStart, sectionEnd - sectionStart));
}

// The first three dashes split the line, so only the id may hold dashes itself.
// "Open-O-Ctrl+O-101" has them at 4, 6 and 13, giving Open, O, Ctrl+O and 101. Letter and shortcut
// may be empty: "Exit---7" is valid.
std::optional<MenuItemDefinition> ParseMenuItemLine(std::u16string_view line) {
    MenuItemDefinition item;
    if (line == u"-") {
        item.separator = true;
        return item;
    }
    const std::size_t first = line.find(u'-');
    if (first == npos)
        return std::nullopt;
    const std::size_t second = line.find(u'-', first + 1);
    if (second == npos || second + 1 >= line.size())
        return std::nullopt;
    const std::size_t third = line.find(u'-', second + 1);
    if (third == npos)
        return std::nullopt;
    item.caption = line.substr(0, first);
    item.letter = line.substr(first + 1, second - first - 1);
    item.shortcut = line.substr(second + 1, third - second - 1);
    item.idText = line.substr(third + 1);
    if (item.caption.empty() || item.idText.empty())
        return std::nullopt;
    return item;
}

MenuDefinition ReadMenuDefinition(std::u16string_view block) {
    MenuDefinition definition;
    int position = 0;
    for (std::u16string line = NextLine(block, position); !line.empty(); line = NextLine(block, position)) {
        if (line.find(u'<') != std::u16string::npos)
            continue;
        // A line that does not parse is dropped, and the ones after it are still read.
        if (std::optional<MenuItemDefinition> item = ParseMenuItemLine(line))
            definition.items.push_back(std::move(*item));
    }
    return definition;
}

} // namespace tidewell
