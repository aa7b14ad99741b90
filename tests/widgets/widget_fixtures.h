/*
 * Supplies the widget tests with skins and a window substitute that work from the built-in
 * resources. The two skins answer the look-ups a widget makes: they assign their style to the
 * caller and lend pictures out of maps they own, so a skin has to outlive the widget that uses it.
 * PixelHost takes a window's place for the tab strip, painting into a memory buffer whenever the
 * engine asks for a repaint. Tests compare such pixels with the source pictures through ColourAt.
 */
#pragma once

#include "builtin_lable_style.h"
#include "canvas.h"
#include "image_codec.h"
#include "lable_draw.h"
#include "null_skin.h"
#include "pixel_image.h"
#include "resources.h"

#include <array>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace tidewell::test {

// A built-in PNG picture as an image of its own; empty when the resource is missing.
inline PixelImage ResourcePicture(int id) {
    PixelImage image;
    DecodedImage decoded;
    // Decoding is tried only if the resource was found; if either fails, the image stays empty and
    // no error is raised.
    if (auto bytes = LoadResource("PNG", id); bytes && DecodePicture(*bytes, decoded))
        image.Adopt(std::move(decoded.pixels), decoded.width, decoded.height);
    return image;
}

inline Colour ColourAt(const PixelImage& image, int x, int y) {
    std::uint32_t v = image.PixelAt(std::uint32_t(x), std::uint32_t(y));
    // The packed value holds alpha in the top byte, then red, green and blue: 0xFF102030 gives red
    // 16, green 32, blue 48, alpha 255.
    return Colour{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), std::uint8_t(v >> 24)};
}

// The tab strip's pictures by kind (0 to 5) and its look, as the built-in skin defines them.
inline std::array<PixelImage, 6> BuiltInLablePictures() {
    std::array<PixelImage, 6> pictures;
    // The kind is used directly as the array index, so it must lie between 0 and 5; a kind the
    // table leaves out keeps an empty picture.
    for (auto [kind, resource] : kBuiltInLablePictures)
        pictures[std::size_t(kind)] = ResourcePicture(resource);
    return pictures;
}
inline LableStyle BuiltInLable() {
    return BuiltInLableStyle(BuiltInLablePictures());
}

// The tab strip's skin: a style and the pictures by kind, lent out as the skin manager lends them.
struct LableSkin : NullSkin {
    LableStyle style = BuiltInLable();
    std::map<int, PixelImage> pictures;

    // A plainly constructed skin has the style but no pictures; this one fills the map as well.
    static std::shared_ptr<LableSkin> BuiltIn() {
        auto skin = std::make_shared<LableSkin>();
        std::array<PixelImage, 6> pictures = BuiltInLablePictures();
        for (std::size_t kind = 0; kind < pictures.size(); ++kind)
            skin->pictures[int(kind)] = std::move(pictures[kind]);
        return skin;
    }
    static void Install(const std::shared_ptr<LableSkin>& skin, CLableDraw& engine) { engine.SetSkin(*skin); }

    bool LableStyleLookUp(LableStyle& s) override {
        s = style;
        return true;
    }
    bool LableImageLookUp(PixelImage& image, int kind) override {
        // Cleared first, so that a failed look-up cannot leave the caller with an earlier picture.
        image.Clear();
        // find, unlike the index operator, adds no entry for an unknown kind.
        auto it = pictures.find(kind);
        if (it == pictures.end() || it->second.IsEmpty())
            return false;
        return image.Borrow(it->second.Bytes(), it->second.Width(), it->second.Height());
    }
};

// A window stand-in: the strip's client as pixels, white where nothing is painted, repainted at once.
struct PixelHost : LableHost {
    PixelHost(CLableDraw& e, int width, int height)
        : engine(e), pixels(std::size_t(width) * height * 4), view{pixels.data(), width, height} {
        Canvas(view).FillRect(Rect{0, 0, width, height}, Colour{255, 255, 255});
        // The engine gets this object's address, so the host must stay in place, and alive, for as
        // long as the engine may ask for repaints.
        engine.SetHost(this);
    }
    void RepaintStrip(const Rect& r) override {
        repaints.push_back(r);
        Canvas canvas(view);
        // The clip keeps the engine from painting outside the requested rectangle, so pixels
        // beyond it keep their earlier content.
        canvas.SetClip(r);
        canvas.FillRect(r, Colour{255, 255, 255});
        engine.PaintStrip(canvas, r);
    }
    Colour At(int x, int y) const {
        const std::uint8_t* p = pixels.data() + (std::size_t(y) * view.width + x) * 4;
        return Colour{p[2], p[1], p[0], p[3]};
    }
    CLableDraw& engine;
    // Has to stay ahead of view, which is initialised from its data pointer, and must not be
    // resized afterwards.
    std::vector<std::uint8_t> pixels;
    MutableImageView view;
    std::vector<Rect> repaints;
};

} // namespace tidewell::test

#include "diy_menu.h"
#include "nine_grid_image.h"
#include "skin_styles.h"

namespace tidewell::test {

// The popup menu's skin: the built-in background stretched on its nine-grid margins, item texts drawn in
// the style's colours on transparent pictures, the built-in style and menu definitions.
struct MenuSkin : NullSkin {
    MenuStyle style = BuiltInMenuStyle();
    NineGridImage background;
    std::map<std::pair<int, int>, PixelImage> stretched;
    std::map<std::pair<std::u16string, int>, PixelImage> texts;
    std::vector<std::pair<std::u16string, int>> textRequests;

    MenuSkin() { background.image = ResourcePicture(137); }

    // State 0 is disabled, 1 normal, and any other value hot.
    Colour TextColour(int state) const {
        const StyleColour& c = state == 0   ? style.disabledTextColour
                               : state == 1 ? style.normalTextColour
                                            : style.hotTextColour;
        return Colour{std::uint8_t(c.red), std::uint8_t(c.green), std::uint8_t(c.blue), 255};
    }

    bool TextImageLookUp(std::u16string_view text, std::u16string_view letter, PixelImage& out,
                         int state) override {
        // The letter becomes part of the drawn text: "Exit" with "X" is drawn and stored as
        // "Exit(X)".
        std::u16string key(text);
        if (!letter.empty())
            key += u"(" + std::u16string(letter) + u")";
        // Logged before the map is consulted, so repeated requests show up too.
        textRequests.emplace_back(key, state);
        auto id = std::make_pair(key, state);
        // Each text and state is drawn once, in the style of that moment; a later change to style
        // does not reach pictures already stored.
        if (!texts.count(id)) {
            Font font(style.fontName, style.fontSize);
            Size size = MeasureText(font, key);
            std::vector<std::uint8_t> pixels(std::size_t(size.width) * size.height * 4, 0);
            Canvas(MutableImageView{pixels.data(), size.width, size.height})
                .DrawText(font, Point{0, 0}, key, TextColour(state));
            texts[id].Adopt(std::move(pixels), std::uint32_t(size.width), std::uint32_t(size.height));
        }
        // Adding to a std::map does not move its other entries, so pictures lent earlier stay
        // valid.
        const PixelImage& p = texts[id];
        return out.Borrow(p.Bytes(), p.Width(), p.Height());
    }

    bool MenuBackgroundLookUp(PixelImage& out, int w, int h) override {
        // Stretched pictures are kept by size, so a menu painted again at the same size borrows
        // the same pixels.
        auto id = std::make_pair(w, h);
        if (!stretched.count(id) &&
            !background.StretchNineGrid(std::uint32_t(w), std::uint32_t(h), stretched[id]))
            return false;
        const PixelImage& p = stretched[id];
        return out.Borrow(p.Bytes(), p.Width(), p.Height());
    }

    bool MenuStyleLookUp(MenuStyle& s) override {
        s = style;
        return true;
    }
};

} // namespace tidewell::test
