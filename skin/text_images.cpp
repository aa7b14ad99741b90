/*
 * Draws a menu text in three colours, stores the pictures in a skin store and looks them up again
 * by text, letter and state. A lookup turns text and letter into a key, finds the key's id in the
 * store's index and asks the store for that id's pixels. When the id is missing and rendering is
 * allowed, the pictures are drawn first and the lookup is repeated. The index document and its
 * lastImageId are the state that both paths share, and each picture added must also be registered
 * there to be found.
 */
#include "text_images.h"

#include "application.h"
#include "canvas.h"
#include "image_ops.h"
#include "markup_text.h"
#include "skin_ids.h"
#include "text.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace tidewell {

namespace {

// std::to_string yields only ASCII digits and a minus sign, so widening char by char gives the
// right UTF-16.
std::u16string Decimal(int value) {
    const std::string narrow = std::to_string(value);
    return std::u16string(narrow.begin(), narrow.end());
}

// Searches the top-level siblings, so nodes ahead of the TextImage element do no harm. The name
// must match exactly, and an empty document gives null.
MarkupNode* IndexRoot(const MarkupDocument& document) {
    for (MarkupNode* node = document.Root(); node != nullptr; node = node->NextSibling())
        if (node->Name() == u"TextImage")
            return node;
    return nullptr;
}

StyleColour StateColour(const MenuStyle& style, int state) {
    switch (state) {
    case 0:
        return style.disabledTextColour;
    case 1:
        return style.normalTextColour;
    default:
        return style.hotTextColour;
    }
}

Colour Opaque(const StyleColour& c) {
    return Colour{static_cast<unsigned char>(c.red), static_cast<unsigned char>(c.green),
                  static_cast<unsigned char>(c.blue), 255};
}

// Records one rendered picture of the key under its Text element, creating the elements it needs.
void Register(TextImageIndex& index, std::u16string_view key, int state, int id) {
    MarkupDocument& document = index.document;
    MarkupNode* root = IndexRoot(document);
    if (root == nullptr)
        root = document.AddChild(nullptr, u"TextImage");
    if (root == nullptr)
        return;
    // The first state creates the Text element and the later ones find it here, so a key's
    // pictures share one element.
    MarkupNode* text = FindTextNode(index, key);
    if (text == nullptr) {
        text = document.AddChild(root, u"Text");
        if (text == nullptr)
            return;
        document.SetAttribute(text, u"Value", key);
    }
    // No check is made for an Image of the same state. The caller must know that the key is new,
    // as FindTextImageId stops at the first match.
    MarkupNode* image = document.AddChild(text, u"Image");
    if (image == nullptr)
        return;
    document.SetAttribute(image, u"State", Decimal(state));
    document.SetNodeText(image, Decimal(id), true);
}

// Keeps a store's index as it is in memory while the store's own appends re-read the file.
class IndexReloadPause {
public:
    explicit IndexReloadPause(SkinStore& store) : store_(store), former_(store.IndexReload()) {
        store_.SetIndexReload(false);
    }
    IndexReloadPause(const IndexReloadPause&) = delete;
    IndexReloadPause& operator=(const IndexReloadPause&) = delete;
    // Restoring the former value rather than true keeps a pause set further out in force.
    ~IndexReloadPause() { store_.SetIndexReload(former_); }

private:
    SkinStore& store_;
    bool former_;
};

} // namespace

std::u16string TextImageKey(std::u16string_view text, std::u16string_view letter) {
    std::u16string key(text);
    if (!letter.empty()) {
        key += u'(';
        key += letter;
        key += u')';
    }
    return key;
}

MarkupNode* FindTextNode(const TextImageIndex& index, std::u16string_view key) {
    // Compared here rather than through a condition line, so that a key holding "=" or a line break is found
    // like any other.
    const std::u16string_view wanted = TrimWhite(key);
    std::u16string value;
    for (MarkupNode* node : index.document.FindPath(nullptr, u"TextImage\\Text")) {
        index.document.GetAttribute(node, u"Value", value);
        if (EqualsIgnoringCase(TrimWhite(value), wanted))
            return node;
    }
    return nullptr;
}

int FindTextImageId(const TextImageIndex& index, std::u16string_view key, int state) {
    const MarkupNode* text = FindTextNode(index, key);
    if (text == nullptr)
        return -1;
    std::u16string value;
    for (const MarkupNode* child = text->FirstChild(); child != nullptr; child = child->NextSibling()) {
        index.document.GetAttribute(child, u"State", value);
        if (ParseDecimal(value) == state) {
            index.document.GetNodeText(child, value);
            return ParseDecimal(value);
        }
    }
    return -1;
}

bool RenderTextImages(SkinStore& store, const MenuStyle& style, std::u16string_view text,
                      std::u16string_view letter) {
    if (text.empty())
        return false;
    const std::u16string key = TextImageKey(text, letter);
    TextImageIndex& index = store.TextImages();
    // State 0 answers for all three, because the loop below registers the states together.
    if (FindTextImageId(index, key, 0) != -1)
        return true;
    if (!Application::Exists())
        return false;
    IndexReloadPause pause(store);

    // Smoothed edges would blend text and background into colours that differ from the key and
    // would stay behind as a fringe.
    const Font font(style.fontName, style.fontSize, FontOptions{.antialias = false});
    const Size measured = MeasureText(font, key);
    const int maxSide = static_cast<int>(PixelImage::kMaxSide);
    const int width = std::clamp(measured.width, 1, maxSide);
    const int height = std::clamp(measured.height, 1, maxSide);
    // The letter's underline, one row above the bottom of the line.
    Point underlineFrom, underlineTo;
    if (!letter.empty()) {
        // For example, if "Open(" measures 31 wide and "Open(O" 40, the line runs from column 30
        // to 38.
        const std::u16string before = std::u16string(text) + u"(";
        const Size upToLetter = MeasureText(font, before);
        const Size withLetter = MeasureText(font, before + std::u16string(letter));
        // MeasureText is the advance plus 1: the letter's columns are upToLetter - 1 … withLetter - 2.
        underlineFrom = {upToLetter.width - 1, withLetter.height - 2};
        underlineTo = {withLetter.width - 2, withLetter.height - 2};
    }

    FilledPixels surface(width, height, Colour{0, 0, 0, 0});
    const MutableImageView view = surface.View();
    // Built on the surface's own pixels, four bytes each, so it shows whatever the canvas has
    // drawn last.
    const BitmapView bitmap{view.pixels, std::uint32_t(width), std::uint32_t(height), std::size_t(width) * 4};
    // With lastImageId at 7, states 0, 1 and 2 get the ids 8, 9 and 10, and lastImageId ends at
    // 10.
    int nextId = index.lastImageId + 1;
    for (int state = 0; state < 3; ++state) {
        const Colour colour = Opaque(StateColour(style, state));
        // Black text would vanish on a black key.
        const Colour background = colour.Packed() == 0 ? Colour{0, 0, 1, 255} : Colour{0, 0, 0, 255};
        // Wipes the previous state's text, and sets the colour that is keyed out below.
        surface.Fill(background);
        {
            Canvas canvas(view);
            canvas.DrawText(font, Point{0, 0}, key, colour);
            // A letter that adds no width puts the end one column before the start, and then no
            // line is drawn.
            if (!letter.empty() && underlineTo.x >= underlineFrom.x)
                canvas.DrawLine(underlineFrom, underlineTo, colour);
        }
        PixelImage picture;
        ResizeImage(picture, std::uint32_t(width), std::uint32_t(height), false);
        CopyPixelsKeyed(picture, bitmap, background.Packed(), std::uint32_t(width), std::uint32_t(height));
        store.AddImage(picture.Bytes(), picture.Width(), picture.Height(), kSkinTextImage, nextId, true);
        Register(index, key, state, nextId);
        index.lastImageId = nextId;
        ++nextId;
    }
    return true;
}

bool FindTextImage(SkinStore& store, std::u16string_view text, std::u16string_view letter, PixelImage& image,
                   int state, bool allowRender) {
    // Emptied before anything can fail, so the early returns leave no earlier picture behind.
    image.Clear();
    if (text.empty())
        return false;
    const std::u16string key = TextImageKey(text, letter);
    int id = FindTextImageId(store.TextImages(), key, state);
    if (id == -1 && allowRender) {
        MenuStyle style;
        // Without a menu style of its own the store has no font or colours to render with.
        if (store.GetMenuStyle(style) && RenderTextImages(store, style, text, letter))
            id = FindTextImageId(store.TextImages(), key, state);
    }
    if (id == -1)
        return false;
    std::uint32_t width = 0, height = 0;
    const std::span<const std::uint8_t> pixels = store.FindImage(kSkinTextImage, id, width, height);
    // An id that is in the index but has no pixels in the store counts as no picture. The pixels
    // are borrowed, so they must outlive the image's use of them.
    return !pixels.empty() && image.Borrow(pixels, width, height);
}

} // namespace tidewell
