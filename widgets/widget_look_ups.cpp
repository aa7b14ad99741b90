// The default look-ups of the popup menu and the tab strip: the running program's skin service.
#include "diy_menu.h"
#include "lable_look.h"
#include "skin_services.h"

namespace tidewell {

MenuLookUps DefaultMenuLookUps() {
    MenuLookUps lookUps;
    lookUps.background = [](PixelImage& image, int width, int height) {
        return MenuBackgroundLookUp(image, width, height);
    };
    lookUps.textImage = [](std::u16string_view text, std::u16string_view letter, PixelImage& image,
                           int state) { return TextImageLookUp(text, letter, image, state); };
    lookUps.style = [](MenuStyle& style) { return MenuStyleLookUp(style); };
    lookUps.section = BuiltInMenuSection;
    return lookUps;
}

LableLoaders DefaultLableLoaders() {
    return LableLoaders{[](LableStyle& style) { return LableStyleLookUp(style); },
                        [](PixelImage& image, int kind) { return LableImageLookUp(image, kind); }};
}

} // namespace tidewell
