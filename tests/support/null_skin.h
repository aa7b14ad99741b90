#pragma once

#include "skin_services.h"

namespace tidewell::test {

// A skin service that has nothing: every look-up fails and leaves its image empty, as the program's windows
// meet it when no skin could be opened. Fixtures derive from it and answer what they stand in for.
struct NullSkin : SkinService {
    bool OpenStores(std::string_view) override { return true; }
    void ImportBuiltInSkin() override {}
    void CloseStores() override {}
    bool ImageLookUp(int, PixelImage& image, int, int, bool) override { return Empty(image); }
    bool FontLookUp(int, SkinFont&) override { return false; }
    bool ListHeadLookUp(ListHeadStyle&) override { return false; }
    bool MenuBackgroundLookUp(PixelImage& image, int, int) override { return Empty(image); }
    bool TextImageLookUp(std::u16string_view, std::u16string_view, PixelImage& image, int) override {
        return Empty(image);
    }
    bool MenuStyleLookUp(MenuStyle&) override { return false; }
    bool LableImageLookUp(PixelImage& image, int) override { return Empty(image); }
    bool LableStyleLookUp(LableStyle&) override { return false; }

protected:
    static bool Empty(PixelImage& image) {
        image.Clear();
        return false;
    }
};

} // namespace tidewell::test
