#pragma once

#include "diy_dialog.h"
#include "null_skin.h"
#include "pixel_image.h"
#include "skin_ids.h"

#include <map>
#include <memory>
#include <vector>

namespace tidewell::test {

// A skin made of solid pictures, handed out the way the skin manager does (borrowed pixels, edges at the
// asked length), so that every frame pixel is known.
struct FakeSkin : NullSkin {
    struct Picture {
        std::vector<std::uint8_t> pixels;
        std::uint32_t width = 0, height = 0;
    };
    std::map<std::pair<int, int>, Picture> pictures; // (skin type, id)
    std::map<std::pair<int, std::uint32_t>, Picture> stretched;
    SkinFont captionFont{0, 0, 0, 0, 13, u"Arial"};
    bool hasFonts = true;
    int imageLookUps = 0;
    int fontLookUps = 0;

    static Picture Solid(std::uint32_t w, std::uint32_t h, Colour c) {
        Picture p;
        p.width = w;
        p.height = h;
        p.pixels.resize(size_t(w) * h * 4);
        for (size_t i = 0; i < p.pixels.size(); i += 4) {
            p.pixels[i] = c.blue;
            p.pixels[i + 1] = c.green;
            p.pixels[i + 2] = c.red;
            p.pixels[i + 3] = c.alpha;
        }
        return p;
    }
    static void SetAlpha(Picture& p, std::uint32_t x, std::uint32_t y, std::uint8_t alpha) {
        p.pixels[(size_t(y) * p.width + x) * 4 + 3] = alpha;
    }

    // Corners 8 × 32 (top) and 8 × 8 (bottom), edges 32 high or 8 wide, a close strip of 36 × 24 and a
    // 10 × 10 glyph; every piece its own colour.
    static std::shared_ptr<FakeSkin> Standard() {
        auto skin = std::make_shared<FakeSkin>();
        auto& p = skin->pictures;
        p[{1, 0}] = Solid(8, 32, Colour{200, 0, 0});
        p[{1, 1}] = Solid(8, 32, Colour{0, 200, 0});
        p[{1, 2}] = Solid(8, 8, Colour{0, 0, 200});
        p[{1, 3}] = Solid(8, 8, Colour{200, 200, 0});
        p[{1, 4}] = Solid(1, 32, Colour{10, 100, 200});
        p[{1, 5}] = Solid(8, 1, Colour{20, 110, 210});
        p[{1, 6}] = Solid(1, 8, Colour{30, 120, 220});
        p[{1, 7}] = Solid(8, 1, Colour{40, 130, 230});
        p[{3, 0}] = Solid(108, 24, Colour{220, 40, 40}); // the three-button strip: only its presence counts
        p[{3, 1}] = Solid(108, 24, Colour{90, 90, 90});
        p[{3, 2}] = Solid(36, 24, Colour{220, 40, 40});
        p[{3, 3}] = Solid(36, 24, Colour{90, 90, 90});
        p[{4, 10}] = Solid(10, 10, Colour{255, 255, 255});
        p[{4, 11}] = Solid(10, 10, Colour{30, 30, 30});
        SetAlpha(p[{1, 0}], 0, 0, 0); // rounded top-left: its outermost pixels see-through
        SetAlpha(p[{1, 0}], 1, 0, 0);
        SetAlpha(p[{1, 0}], 0, 1, 0);
        SetAlpha(p[{1, 0}], 5, 5, 0); // an inner hole: cut too, as the corner is cut at all
        SetAlpha(p[{1, 1}], 3, 3, 0); // top-right: opaque outermost pixel, so its hole is not cut
        return skin;
    }

    bool ImageLookUp(int type, PixelImage& out, int id, int length, bool) override {
        ++imageLookUps;
        out.Clear();
        auto it = pictures.find({type, id});
        if (it == pictures.end())
            return false;
        if (type == kSkinWindowFrame && StretchOf(id) != Stretch::None && length > 0) {
            bool horizontal = StretchOf(id) == Stretch::Across;
            Colour c{it->second.pixels[2], it->second.pixels[1], it->second.pixels[0]};
            auto key = std::make_pair(id, static_cast<std::uint32_t>(length));
            if (!stretched.count(key))
                stretched[key] =
                    horizontal ? Solid(length, it->second.height, c) : Solid(it->second.width, length, c);
            const Picture& s = stretched[key];
            return out.Borrow(s.pixels, s.width, s.height);
        }
        return out.Borrow(it->second.pixels, it->second.width, it->second.height);
    }
    bool FontLookUp(int id, SkinFont& font) override {
        ++fontLookUps;
        if (!hasFonts)
            return false;
        font = id == 0 ? captionFont : SkinFont{1, 0, 0, 0, 12, u"Arial"};
        return true;
    }
};

// A skinned dialog shown without a modal loop, for looking at its pixels.
class ShownDialog : public CDiyDialog {
public:
    explicit ShownDialog(SkinService& skin) : CDiyDialog(skin) {}
    void ShowAt(const Rect& r) {
        WindowOptions o;
        o.rect = r;
        Create(o);
        Show();
    }
    int closeRequests = 0;

protected:
    void OnClose() override { ++closeRequests; }
};

} // namespace tidewell::test
