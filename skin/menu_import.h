#pragma once

#include "canvas.h"
#include "menu_definition.h"
#include "skin_store.h"
#include "skin_styles.h"

#include <string_view>

namespace tidewell {

// The menu font of a style: its face and pixel size, single-bit glyphs, as the popup menu measures with.
Font MenuFont(const MenuStyle& style);

// The popup menu's sums: every item's width, then the menu's width and height.
void MeasureMenu(const MenuStyle& style, MenuDefinition& definition, const Font& font);

// Measures the menu and makes sure the store holds the menu background (skin type 2, id 0) at exactly its
// size, stretched from the background source with the style's margins. True when the store holds it.
bool SizeMenu(SkinStore& store, const MenuStyle& style, MenuDefinition& definition, const Font& font);

// Renders every menu of the definitions into the store: each menu's background at its size, each item's
// caption and shortcut in their three states; then stores the text-image index as the store's menu text
// record. Nothing without a menu style in the store, or without the application object to measure with.
void ImportMenus(SkinStore& store, std::u16string_view definitions);
// The same, from the menu definitions resource; nothing when it cannot be loaded.
void ImportMenus(SkinStore& store);

} // namespace tidewell
