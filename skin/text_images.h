#pragma once

#include "pixel_image.h"
#include "skin_store.h"
#include "skin_styles.h"
#include "text_image_index.h"

#include <string>
#include <string_view>

namespace tidewell {

// The pictures of menu texts, three a text (state 0 disabled, 1 normal, 2 highlighted), rendered once into a
// store as skin type 6 images and found through the store's text-image index.

// The text itself, or text "(" letter ")" when there is a letter: what is drawn, measured and indexed.
std::u16string TextImageKey(std::u16string_view text, std::u16string_view letter);

// The key's Text element, keys compared without regard to letter case and surrounding blanks; none when the
// index holds no such key.
MarkupNode* FindTextNode(const TextImageIndex& index, std::u16string_view key);
// The image id of the key in that state, or -1.
int FindTextImageId(const TextImageIndex& index, std::u16string_view key, int state);

// Renders the key's three pictures into the store with the style's font and colours, single-bit text on a
// key colour that then becomes transparent, the letter underlined; ids follow the index's lastImageId. A key
// already indexed is left alone. False for an empty text, and when no application object can draw text.
bool RenderTextImages(SkinStore& store, const MenuStyle& style, std::u16string_view text,
                      std::u16string_view letter);

// Fills image with the borrowed picture of the key in that state; with allowRender, a key that is missing is
// first rendered with the store's own menu style. False, image emptied, when there is no picture.
bool FindTextImage(SkinStore& store, std::u16string_view text, std::u16string_view letter, PixelImage& image,
                   int state, bool allowRender);

} // namespace tidewell
