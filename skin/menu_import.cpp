/*
 * Prepares menus ahead of use: it measures each menu block of the definitions, has the store make
 * a background of that size, and has the caption and shortcut pictures rendered. MeasureMenu fills
 * in the sizes SizeMenu needs, and SizeMenu lets the store create the image it lacks. The
 * text-image index gathers in memory over all the menus and is stored once, as a record, at the
 * end.
 */
#include "menu_import.h"

#include "application.h"
#include "skin_ids.h"
#include "text_images.h"

#include <algorithm>

namespace tidewell {

namespace {
constexpr auto npos = std::u16string_view::npos;
} // namespace

Font MenuFont(const MenuStyle& style) {
    return Font(style.fontName, style.fontSize, FontOptions{.antialias = false});
}

void MeasureMenu(const MenuStyle& style, MenuDefinition& definition, const Font& font) {
    int height = style.paddingTop + style.paddingBottom;
    int maxWidth = 0;
    bool first = true;
    for (MenuItemDefinition& item : definition.items) {
        // Spacing goes between entries, separators included: two items around one separator give
        // both paddings, two item heights, one separator height and two spacings.
        if (!first)
            height += style.itemSpacing;
        first = false;
        if (item.separator) {
            height += style.separatorHeight;
            continue;
        }
        height += style.itemHeight;
        const std::u16string text = TextImageKey(item.caption, item.letter) + item.shortcut;
        item.width = MeasureText(font, text).width + style.extraWidth + style.marginRight + style.textLeft;
        maxWidth = std::max(maxWidth, item.width);
    }
    // Without a text item maxWidth stays 0 and the menu is as wide as its icon column.
    definition.width = style.iconColumn + maxWidth;
    definition.height = height;
}

bool SizeMenu(SkinStore& store, const MenuStyle& style, MenuDefinition& definition, const Font& font) {
    MeasureMenu(style, definition, font);
    if (definition.width <= 0 || definition.height <= 0)
        return false;
    auto width = static_cast<std::uint32_t>(definition.width);
    auto height = static_cast<std::uint32_t>(definition.height);
    // Margins are clamped at 0 because a negative one would become a huge unsigned number: -1
    // would turn into 4294967295.
    return !store
                .FindImage(kSkinMenuBackground, 0, width, height, true,
                           std::uint32_t(std::max(style.backgroundLeft, 0)),
                           std::uint32_t(std::max(style.backgroundRight, 0)),
                           std::uint32_t(std::max(style.backgroundTop, 0)),
                           std::uint32_t(std::max(style.backgroundBottom, 0)))
                .empty();
}

void ImportMenus(SkinStore& store, std::u16string_view definitions) {
    MenuStyle style;
    // Measuring needs the platform's fonts, which come with the application object.
    if (!Application::Exists() || !store.GetMenuStyle(style))
        return;
    const Font font = MenuFont(style);
    {
        // The index grows in memory; the images appended meanwhile must not reload it from the file.
        const bool former = store.IndexReload();
        store.SetIndexReload(false);
        std::u16string_view rest = definitions;
        while (!rest.empty()) {
            const std::size_t open = rest.find(u"<MENU-");
            if (open == npos)
                break;
            const std::size_t close = rest.find(u"</MENU>", open);
            if (close == npos)
                break;
            // The block still begins with its own opening tag; ReadMenuDefinition skips that line
            // because it holds "<".
            MenuDefinition definition = ReadMenuDefinition(rest.substr(open, close - open));
            // Going on behind the end tag makes rest shorter on each pass, so the loop ends.
            rest = rest.substr(close + std::u16string_view(u"</MENU>").size());
            // The result is not looked at: the texts are rendered even when no background could be
            // made.
            SizeMenu(store, style, definition, font);
            for (const MenuItemDefinition& item : definition.items) {
                if (item.separator)
                    continue;
                RenderTextImages(store, style, item.caption, item.letter);
                RenderTextImages(store, style, item.shortcut, {});
            }
        }
        store.SetIndexReload(former);
    }
    const std::u16string text = store.TextImages().document.GetDocumentText();
    if (!text.empty())
        store.AddMenuText(text);
}

void ImportMenus(SkinStore& store) {
    MenuDefinitionReader reader;
    if (const std::u16string* text = reader.Text())
        ImportMenus(store, *text);
}

} // namespace tidewell
