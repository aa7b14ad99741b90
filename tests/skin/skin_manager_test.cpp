/*
 * Runs a SkinManager over real stores in temporary folders: they are built from the picture
 * resources, looked up, closed, damaged and reopened. Stored pictures are compared with ones
 * decoded or cut afresh from the same resources, so no recorded pixels have to be kept up to date.
 * Where a test has to tell a stored picture from a newly derived one, it counts a store's records
 * before and after the look-up. The tests at the end need no store and feed small drawn strips to
 * the splitting and tab style functions.
 */
#include "builtin_lable_style.h"
#include "builtin_skin.h"
#include "files.h"
#include "image_ops.h"
#include "menu_definition.h"
#include "menu_import.h"
#include "nine_slice_image.h"
#include "resources.h"
#include "skin_calls.h"
#include "skin_manager.h"
#include "skin_record_codec.h"
#include "test_support.h"
#include "text_images.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tidewell {
namespace {

using test::TempFolder;

// A resource that does not load gives an empty image and no failure of its own; the loss shows in
// the comparison made with it.
PixelImage Picture(int id) {
    PixelImage image;
    std::optional<std::vector<std::uint8_t>> bytes = LoadResource("PNG", id);
    if (bytes)
        DecodeImage(*bytes, image);
    return image;
}

// Matches source pictures only, so an edge or background derived under the same type and id is
// passed over. The pointer leads into the store's own records and is not the caller's to keep.
const SkinImage* StoredImage(SkinStore& store, int skinType, int id) {
    for (const SkinRecord& record : store.Records())
        if (const SkinImage* image = record.Image();
            image != nullptr && image->skinType == skinType && image->id == id && image->isSource)
            return image;
    return nullptr;
}

// The sizes are compared as well as the bytes, because 6 by 32 and 32 by 6 pixels both take 768
// bytes.
bool SameImage(const SkinImage& stored, const PixelImage& expected) {
    return stored.width == expected.Width() && stored.height == expected.Height() &&
           std::equal(stored.pixels.begin(), stored.pixels.end(), expected.Bytes().begin(),
                      expected.Bytes().end());
}

// A fresh work folder with the built-in skin, as start-up builds it.
class Manager : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on open
    // stores. Built, and not Reopened, also shows that the folder held no usable store.
    void SetUp() override { ASSERT_EQ(OpenOrBuildSkin(skin_, folder_.Path()), SkinStart::Built); }
    // Opening puts a copy of the menu style into the cache, so the count need not start at zero;
    // tests compare it with a value taken earlier.
    std::size_t CacheRecords() { return skin_.CacheStore().Records().size(); }

    // Declared before the manager so that it is destroyed after it: the stores go first, then the
    // folder they lie in.
    TempFolder folder_;
    SkinManager skin_;
};

TEST_F(Manager, FramesAreStoredInTheirEightPiecesAsTheirZonesCutThem) {
    for (const auto& [resource, skinType] : {std::pair{150, 0}, std::pair{149, 1}}) {
        NineSliceImage frame;
        frame.image = Picture(resource);
        ASSERT_FALSE(frame.image.IsEmpty());
        // Flattening comes before the zones are sought and the pieces cut, so that both steps work
        // on the pixels that end up in the store.
        frame.FlattenAlpha();
        frame.FindZones();
        // The pictures' borders: 6 columns left and right, a 32-row caption band, 6 rows at the bottom.
        EXPECT_EQ(frame.x1 - frame.x0 + 1, 6);
        // Zone bounds include both ends, hence the + 1: columns 0 to 5 make a border 6 wide.
        EXPECT_EQ(frame.x3 - frame.x2 + 1, 6);
        EXPECT_EQ(frame.y1 - frame.y0 + 1, 32);
        EXPECT_EQ(frame.y3 - frame.y2 + 1, 6);
        // The piece number doubles as the stored image id, so the order of FramePiece is part of
        // what the store holds.
        for (int piece = 0; piece < 8; ++piece) {
            PixelImage expected;
            ASSERT_TRUE(frame.CutPiece(static_cast<FramePiece>(piece), expected));
            const SkinImage* stored = StoredImage(skin_.AppStore(), skinType, piece);
            ASSERT_NE(stored, nullptr) << skinType << "/" << piece;
            EXPECT_TRUE(SameImage(*stored, expected)) << skinType << "/" << piece;
        }
    }
}

TEST_F(Manager, GlyphsAreTrimmedFramesOfTheirStrips) {
    // The two strips share skin type 4 and take turns with the ids: 145 fills 4, 6, 8 and 10, and
    // 148 fills 5, 7, 9 and 11.
    for (const auto& [resource, firstId] : {std::pair{145, 4}, std::pair{148, 5}}) {
        const PixelImage strip = Picture(resource);
        for (int frame = 0; frame < 4; ++frame) {
            const SkinImage* glyph = StoredImage(skin_.AppStore(), 4, firstId + 2 * frame);
            ASSERT_NE(glyph, nullptr) << resource << " frame " << frame;
            EXPECT_GE(glyph->width, 2u);
            EXPECT_GE(glyph->height, 2u);
            // Four frames lie side by side in a strip, so a trimmed one can be at most a quarter
            // as wide but as high as the whole.
            EXPECT_LE(glyph->width, strip.Width() / 4);
            EXPECT_LE(glyph->height, strip.Height());
            // Trimmed: each outermost row and column holds a pixel that shows.
            PixelImage image;
            // Looks at the stored pixels in place, without a copy, so image is of use only while
            // the record exists.
            ASSERT_TRUE(image.Borrow(glyph->pixels, glyph->width, glyph->height));
            // Alpha is the top byte of a packed pixel; after the shift, 0 means fully transparent
            // and 1 to 255 counts as showing.
            auto shows = [&](std::uint32_t x, std::uint32_t y) { return (image.PixelAt(x, y) >> 24) != 0; };
            bool top = false, bottom = false, left = false, right = false;
            for (std::uint32_t x = 0; x < image.Width(); ++x) {
                top |= shows(x, 0);
                bottom |= shows(x, image.Height() - 1);
            }
            for (std::uint32_t y = 0; y < image.Height(); ++y) {
                left |= shows(0, y);
                right |= shows(image.Width() - 1, y);
            }
            EXPECT_TRUE(top && bottom && left && right) << resource << " frame " << frame;
        }
    }
}

TEST_F(Manager, StylesAndWholePicturesHoldTheBuiltInValues) {
    SkinStore& store = skin_.AppStore();
    // Resource, skin type and id. The ids of type 3 do not follow the resource numbers (140 to 142
    // are 2, 3 and 0, 147 is 1), so a swapped pair would show here.
    for (const auto& [resource, skinType, id] :
         {std::tuple{147, 3, 1}, std::tuple{142, 3, 0}, std::tuple{141, 3, 3}, std::tuple{140, 3, 2},
          std::tuple{151, 5, 0}, std::tuple{137, 2, 0}}) {
        const SkinImage* stored = StoredImage(store, skinType, id);
        ASSERT_NE(stored, nullptr) << resource;
        EXPECT_TRUE(SameImage(*stored, Picture(resource))) << resource;
    }
    SkinFont font;
    ASSERT_TRUE(skin_.FontLookUp(0, font));
    EXPECT_EQ(font, (SkinFont{0, 29, 40, 177, 11, u"Arial"}));
    ASSERT_TRUE(skin_.FontLookUp(1, font));
    EXPECT_EQ(font, (SkinFont{1, 0, 0, 0, 11, u"Arial"}));
    EXPECT_FALSE(skin_.FontLookUp(2, font));
    ListHeadStyle head;
    ASSERT_TRUE(skin_.ListHeadLookUp(head));
    EXPECT_EQ(head, (ListHeadStyle{u"Arial", 11, {29, 40, 177}, {122, 166, 199}}));
    MenuStyle menu;
    ASSERT_TRUE(skin_.MenuStyleLookUp(menu));
    EXPECT_EQ(menu, BuiltInMenuStyle());
    // The bar is read from the records directly; should there be several, the loop keeps the last
    // one.
    const MenuBarStyle* bar = nullptr;
    for (const SkinRecord& record : store.Records())
        if (record.MenuBar() != nullptr)
            bar = record.MenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(*bar, BuiltInMenuBarStyle());

    LableStyle lable;
    ASSERT_TRUE(skin_.LableStyleLookUp(lable));
    EXPECT_EQ(lable.fontName, u"Arial");
    EXPECT_EQ(lable.fontSize, 11);
    EXPECT_EQ(lable.selectedTextColour, (StyleColour{255, 0, 0}));
    EXPECT_EQ(lable.upperLineColour, (StyleColour{122, 166, 199}));
    EXPECT_EQ(lable.selectedIconY, 5);
    EXPECT_EQ(lable.selectedCloseX, -20);
    EXPECT_EQ(lable.hoverCloseX, -20);
    EXPECT_EQ(lable.itemSpacing, 1);
    EXPECT_EQ(lable.hoverFitsNormal, 1);
    EXPECT_EQ(lable.keyColour, (StyleColour{0, 0, 0})) << "no picture uses black";
    EXPECT_EQ(lable.colourTable.front(), (StyleColour{122, 166, 199}));
    // Kind 3 is left out on purpose: it has no picture, and the look-up at the end has to fail for
    // it.
    for (const auto& [kind, resource] :
         {std::pair{0, 144}, std::pair{1, 139}, std::pair{2, 146}, std::pair{4, 138}, std::pair{5, 143}}) {
        PixelImage image;
        ASSERT_TRUE(skin_.LableImageLookUp(image, kind)) << kind;
        const PixelImage expected = Picture(resource);
        EXPECT_TRUE(std::equal(image.Bytes().begin(), image.Bytes().end(), expected.Bytes().begin(),
                               expected.Bytes().end()))
            << kind;
    }
    PixelImage background;
    EXPECT_FALSE(skin_.LableImageLookUp(background, 3)) << "no strip background";
}

TEST_F(Manager, EditMenuIsPreRenderedAtItsSize) {
    SkinStore& store = skin_.AppStore();
    // The index knows a text by its caption and key joined as "caption(key)", while look-ups pass
    // the two apart. Ids count from 1, and a text's three states take three ids in a row.
    const int first = FindTextImageId(store.TextImages(), u"剪切(T)", 0);
    ASSERT_GT(first, 0);
    EXPECT_EQ(FindTextImageId(store.TextImages(), u"剪切(T)", 1), first + 1);
    EXPECT_EQ(FindTextImageId(store.TextImages(), u"剪切(T)", 2), first + 2);

    MenuDefinitionReader reader;
    MenuDefinition edit = ReadMenuDefinition(GetMenuSection(reader, u"COMMEDITMENU", u"CN"));
    MenuStyle style;
    ASSERT_TRUE(store.GetMenuStyle(style));
    // Measuring fills in the width and height used below. It must give the same size as the
    // measurement made when the store was built, or the look-up would derive a new background and
    // the cache would grow.
    MeasureMenu(style, edit, MenuFont(style));
    EXPECT_EQ(edit.height, 118);
    PixelImage background;
    const std::size_t cache = CacheRecords();
    ASSERT_TRUE(skin_.MenuBackgroundLookUp(background, edit.width, edit.height));
    EXPECT_EQ(background.Width(), std::uint32_t(edit.width));
    EXPECT_EQ(background.Height(), 118u);
    EXPECT_EQ(CacheRecords(), cache) << "found in the application store";

    // The text index exists twice, as a record and as the document in memory. There must be one
    // such record, equal to the document, or a reopened store would miss texts it holds or point
    // at the wrong pictures.
    std::size_t menuTexts = 0;
    for (const SkinRecord& record : store.Records())
        if (const std::u16string* text = record.MenuText()) {
            ++menuTexts;
            EXPECT_EQ(*text, store.TextImages().document.GetDocumentText());
        }
    EXPECT_EQ(menuTexts, 1u);
    EXPECT_GT(store.Records().size(), 180u) << "about two hundred records";
    EXPECT_LT(store.Records().size(), 240u) << "about two hundred records";
}

TEST_F(Manager, EdgesOfNewLengthsAreDerivedOnceIntoTheCache) {
    const std::size_t before = CacheRecords();
    PixelImage edge;
    // Type 1, piece 4, 500 long. The final false sends a derived edge to the cache and not to the
    // application store.
    ASSERT_TRUE(skin_.ImageLookUp(1, edge, 4, 500, false));
    EXPECT_EQ(edge.Width(), 500u);
    EXPECT_EQ(edge.Height(), 32u);
    EXPECT_TRUE(edge.IsBorrowed());
    EXPECT_EQ(CacheRecords(), before + 1);
    // Kept to show that the second look-up hands out the very same memory, not merely equal
    // pixels.
    const std::uint8_t* first = edge.Bytes().data();

    PixelImage again;
    ASSERT_TRUE(skin_.ImageLookUp(1, again, 4, 500, false));
    EXPECT_EQ(CacheRecords(), before + 1);
    EXPECT_EQ(again.Bytes().data(), first);
    EXPECT_EQ(again.Width(), 500u);

    const struct {
        int skinType, id, length;
        std::uint32_t width, height;
    } cases[] = {
        {1, 0, 500, 6, 32},  // a corner at its own size, whatever the length
        {1, 3, 77, 6, 6},    //
        {4, 8, 0, 10, 10},   // a glyph at its own size
        {1, 5, 300, 6, 300}, // ids other than 4 and 6 stretch down
        {0, 6, 321, 321, 6}, //
        {1, 4, 228, 228, 32} // the source's own length
    };
    for (const auto& c : cases) {
        PixelImage image;
        ASSERT_TRUE(skin_.ImageLookUp(c.skinType, image, c.id, c.length, false)) << c.skinType << "/" << c.id;
        EXPECT_EQ(image.Width(), c.width) << c.skinType << "/" << c.id;
        EXPECT_EQ(image.Height(), c.height) << c.skinType << "/" << c.id;
    }
    // One record for the 500 edge above and one each for the lengths 300 and 321. The corners, the
    // glyph and the edge at its source length of 228 are answered from what is already stored.
    EXPECT_EQ(CacheRecords(), before + 3);

    PixelImage none;
    EXPECT_FALSE(skin_.ImageLookUp(1, none, 8, 50, false)) << "no such piece";
    // A negative length is refused before anything is stored; as with the unknown piece, the image
    // stays empty and the count unchanged.
    EXPECT_FALSE(skin_.ImageLookUp(1, none, 4, -1, false));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(CacheRecords(), before + 3);
}

TEST_F(Manager, CreatingLookUpsDeriveIntoTheApplicationStore) {
    const std::size_t app = skin_.AppStore().Records().size();
    PixelImage edge;
    // With true the derived edge goes into the application store, which lasts, while the cache is
    // replaced at each opening.
    ASSERT_TRUE(skin_.ImageLookUp(1, edge, 6, 400, true));
    EXPECT_EQ(edge.Width(), 400u);
    EXPECT_EQ(skin_.AppStore().Records().size(), app + 1);
}

TEST_F(Manager, BorrowedPixelsOutliveLaterDerivations) {
    PixelImage edge;
    ASSERT_TRUE(skin_.ImageLookUp(1, edge, 4, 500, false));
    // The bytes are copied as well as the address noted: an unchanged address alone would not show
    // that its contents were overwritten.
    const std::vector<std::uint8_t> copy(edge.Bytes().begin(), edge.Bytes().end());
    const std::uint8_t* pixels = edge.Bytes().data();
    PixelImage other;
    // Up to 40 new records, edges 100 to 119 long and backgrounds 200 to 219 wide, besides the
    // text below. That is enough to make a growing container move its elements, which must not
    // move the pixels already handed out.
    for (int length = 100; length < 120; ++length) {
        ASSERT_TRUE(skin_.ImageLookUp(1, other, 5, length, false));
        ASSERT_TRUE(skin_.MenuBackgroundLookUp(other, 100 + length, 90));
    }
    ASSERT_TRUE(skin_.TextImageLookUp(u"新的文字", u"N", other, 1));
    EXPECT_EQ(edge.Bytes().data(), pixels);
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), pixels, pixels + copy.size()));
}

TEST_F(Manager, MenuBackgroundsOfOtherSizesAreDerivedOnce) {
    const std::size_t before = CacheRecords();
    PixelImage background;
    ASSERT_TRUE(skin_.MenuBackgroundLookUp(background, 222, 111));
    EXPECT_EQ(background.Width(), 222u);
    EXPECT_EQ(background.Height(), 111u);
    EXPECT_EQ(CacheRecords(), before + 1);
    const std::uint8_t* first = background.Bytes().data();
    ASSERT_TRUE(skin_.MenuBackgroundLookUp(background, 222, 111));
    EXPECT_EQ(background.Bytes().data(), first);
    EXPECT_EQ(CacheRecords(), before + 1);
    EXPECT_FALSE(skin_.MenuBackgroundLookUp(background, 40, 40)) << "below the margins";
    EXPECT_FALSE(skin_.MenuBackgroundLookUp(background, 0, 100));
    // The image still held the 222 by 111 background, so this shows that a failed look-up empties
    // what it was given.
    EXPECT_TRUE(background.IsEmpty());
    EXPECT_EQ(CacheRecords(), before + 1) << "a failed derivation leaves nothing behind";
}

TEST_F(Manager, TextsMissingFromTheApplicationStoreAreRenderedOnceIntoTheCache) {
    const std::size_t before = CacheRecords();
    PixelImage text;
    ASSERT_TRUE(skin_.TextImageLookUp(u"剪切", u"T", text, 2));
    EXPECT_EQ(CacheRecords(), before) << "pre-rendered";
    ASSERT_TRUE(skin_.TextImageLookUp(u"另存为", u"A", text, 1));
    // Asking for one state renders all three, so the later call for state 0 finds its picture and
    // adds no record.
    EXPECT_EQ(CacheRecords(), before + 3);
    // The cache numbers its texts by itself, starting from 1 again, whatever ids the application
    // store has used.
    EXPECT_EQ(FindTextImageId(skin_.CacheStore().TextImages(), u"另存为(A)", 0), 1);

    // An edge derived into the cache re-reads its file; the texts rendered so far must stay known.
    PixelImage edge;
    ASSERT_TRUE(skin_.ImageLookUp(1, edge, 4, 300, false));
    ASSERT_TRUE(skin_.TextImageLookUp(u"另存为", u"A", text, 0));
    EXPECT_EQ(CacheRecords(), before + 4);
    // With neither caption nor key there is nothing to render, so the look-up fails.
    EXPECT_FALSE(skin_.TextImageLookUp(u"", u"", text, 1));
}

TEST_F(Manager, OpeningReplacesTheCacheAndTakesTheFolderWithOrWithoutItsSlash) {
    PixelImage edge;
    ASSERT_TRUE(skin_.ImageLookUp(1, edge, 4, 500, false));
    // The edge borrows its pixels from the cache that is about to be replaced, so it has to let go
    // of them first.
    edge.Clear();
    const std::string cache = folder_ / "SkinCache.skin";
    // On POSIX systems the folder's permissions, not the file's, decide whether a file can be
    // removed, so a read-only cache must not stop the replacement.
    ASSERT_EQ(::chmod(cache.c_str(), 0444), 0);

    // The stores are not closed between the rounds, so opening over stores that are already open
    // is covered too. Folder() ends in one slash either way.
    for (const std::string& folder : {folder_.Path() + "/", folder_.Path()}) {
        ASSERT_TRUE(skin_.OpenStores(folder)) << folder;
        EXPECT_EQ(skin_.Folder(), folder_.Path() + "/");
        EXPECT_EQ(skin_.CacheStore().StoreName(), "TempCache");
        EXPECT_EQ(skin_.CacheStore().HeaderFlag(), 0);
        EXPECT_EQ(skin_.CacheStore().Version(), skin_.AppStore().Version());
        ASSERT_EQ(CacheRecords(), 1u) << "a fresh cache: the menu style copy only";
        MenuStyle copy;
        EXPECT_TRUE(skin_.CacheStore().GetMenuStyle(copy));
        EXPECT_EQ(copy, BuiltInMenuStyle());
        EXPECT_TRUE(skin_.AppStore().Records().size() > 100u);
    }
}

TEST_F(Manager, ThePlainLookUpsReachTheRegisteredManager) {
    PixelImage image;
    EXPECT_FALSE(tidewell::ImageLookUp(1, image, 0, 0, false)) << "nothing registered yet";
    // The registration is local to the test, so it ends before the fixture destroys the manager it
    // refers to.
    ScopedSkinService registration(skin_);
    ASSERT_TRUE(tidewell::ImageLookUp(1, image, 4, 500, false));
    const std::span<const std::uint8_t> edge = image.Bytes();
    // The same image handed to the next look-ups forgets the first one's pixels; the store keeps them.
    ASSERT_TRUE(tidewell::TextImageLookUp(u"另存为", u"A", image, 2));
    ASSERT_TRUE(tidewell::MenuBackgroundLookUp(image, 150, 80));
    PixelImage again;
    ASSERT_TRUE(tidewell::ImageLookUp(1, again, 4, 500, false));
    EXPECT_TRUE(std::equal(edge.begin(), edge.end(), again.Bytes().begin(), again.Bytes().end()));
    MenuStyle style;
    EXPECT_TRUE(tidewell::MenuStyleLookUp(style));
    LableStyle lable;
    EXPECT_TRUE(tidewell::LableStyleLookUp(lable));
    EXPECT_TRUE(tidewell::LableImageLookUp(image, 4));
    EXPECT_EQ(image.Width(), 8u);
}

TEST(ManagerStores, OpeningFailsWithoutTheApplicationStoreAndCreatesNothing) {
    TempFolder folder;
    SkinManager skin;
    // The application store has to be tried first: making the cache before that would leave a file
    // behind in a folder that has no skin.
    EXPECT_FALSE(skin.OpenStores(folder.Path()));
    EXPECT_FALSE(PathExists(folder / "SkinCache.skin"));
    EXPECT_FALSE(skin.OpenStores(""));
    EXPECT_FALSE(skin.OpenStores(folder / "missing"));
    EXPECT_FALSE(PathExists(folder / "missing"));
    // A failed opening must not leave its folder behind as the current one.
    EXPECT_TRUE(skin.Folder().empty());
}

TEST(ManagerStores, LookUpsFindNothingBeforeTheStoresOpenOrAfterTheyClose) {
    TempFolder folder;
    SkinManager skin;
    auto expectNothing = [&](const char* when) {
        PixelImage image;
        SkinFont font;
        ListHeadStyle head;
        MenuStyle menu;
        LableStyle lable;
        // An edge that would have to be stretched and a corner that is used at its stored size, so
        // that neither way of answering works without a store.
        EXPECT_FALSE(skin.ImageLookUp(1, image, 4, 100, false)) << when;
        EXPECT_FALSE(skin.ImageLookUp(1, image, 0, 0, false)) << when;
        EXPECT_FALSE(skin.MenuBackgroundLookUp(image, 100, 100)) << when;
        EXPECT_FALSE(skin.TextImageLookUp(u"剪切", u"T", image, 1)) << when;
        EXPECT_FALSE(skin.LableImageLookUp(image, 0)) << when;
        EXPECT_TRUE(image.IsEmpty()) << when;
        EXPECT_FALSE(skin.FontLookUp(0, font)) << when;
        EXPECT_FALSE(skin.ListHeadLookUp(head)) << when;
        EXPECT_FALSE(skin.MenuStyleLookUp(menu)) << when;
        EXPECT_FALSE(skin.LableStyleLookUp(lable)) << when;
    };
    expectNothing("before");
    ASSERT_EQ(OpenOrBuildSkin(skin, folder.Path()), SkinStart::Built);
    skin.CloseStores();
    expectNothing("after");
}

TEST(ManagerStores, ClosingReleasesTheApplicationStoreEvenWithoutTheCacheFile) {
    TempFolder folder;
    SkinManager skin;
    ASSERT_EQ(OpenOrBuildSkin(skin, folder.Path()), SkinStart::Built);
    SkinStore other;
    EXPECT_FALSE(other.OpenStore(folder / "AppSkin.skin")) << "held exclusively while open";
    // The cache file vanishes while its store is open. Closing has to get past that and still let
    // go of the application store, which other shows by opening it.
    ASSERT_EQ(std::remove((folder / "SkinCache.skin").c_str()), 0);
    skin.CloseStores();
    EXPECT_FALSE(skin.AppStore().IsOpen());
    EXPECT_TRUE(other.OpenStore(folder / "AppSkin.skin"));
}

TEST(ManagerStores, AStoreLeftFromAnInterruptedRunIsReopenedAsItIs) {
    TempFolder folder;
    {
        // The manager goes out of scope without a call to CloseStores, which stands for the
        // interrupted run.
        SkinManager skin;
        ASSERT_EQ(OpenOrBuildSkin(skin, folder.Path()), SkinStart::Built);
    }
    const std::string built = test::ReadFile(folder / "AppSkin.skin");
    SkinManager skin;
    ASSERT_EQ(OpenOrBuildSkin(skin, folder.Path()), SkinStart::Reopened);
    // Reopening must not write to the store, not even to add what is already there.
    EXPECT_EQ(test::ReadFile(folder / "AppSkin.skin"), built);
    PixelImage text;
    EXPECT_TRUE(skin.TextImageLookUp(u"剪切", u"T", text, 1)) << "its index read back from the store";
    // Only the menu style copy: the text came from the application store and was not rendered
    // again.
    EXPECT_EQ(skin.CacheStore().Records().size(), 1u);
}

TEST(ManagerStores, ALeftoverStoreThatDoesNotReadCompletelyIsBuiltAfresh) {
    std::string built;
    {
        TempFolder folder;
        SkinManager skin;
        ASSERT_EQ(OpenOrBuildSkin(skin, folder.Path()), SkinStart::Built);
        // Closed before its file is read, so that the bytes kept for comparison are those of a
        // finished store; the loop below does the same.
        skin.CloseStores();
        built = test::ReadFile(folder / "AppSkin.skin");
    }
    // Makes sure the file is long enough for the offsets and cuts that follow.
    ASSERT_GT(built.size(), 1000u);
    std::string falseTag = built;
    falseTag.replace(0, 8, "SKINJUNK");
    std::string falseSize = built;
    falseSize[11] = static_cast<char>(falseSize[11] + 1); // the data size no longer matches the file
    std::string badRecord = built;
    // The first record starts behind the fixed header and as many further bytes as byte 10 says,
    // and its type lies 4 bytes in. The cast keeps a length above 127 from turning negative.
    badRecord[kHeaderSize + static_cast<unsigned char>(built[10]) + 4] = 9; // the first record's type
    std::string garbage(built.size(), '\0');
    // Made by a formula and not at random, so a failure repeats: the first bytes are 0, 221 and
    // 187.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 7919u) >> 3);
    const struct {
        const char* name;
        std::string bytes;
    } leftovers[] = {
        {"zero-length", ""},
        {"truncated", built.substr(0, built.size() / 2)},
        {"without its trailer", built.substr(0, built.size() - 3)},
        {"garbage", garbage},
        {"a false tag", falseTag},
        {"a false data size", falseSize},
        {"a record of no known type", badRecord},
    };
    for (const auto& leftover : leftovers) {
        TempFolder folder;
        test::WriteFile(folder / "AppSkin.skin", leftover.bytes);
        SkinStore probe;
        // Checks the test data itself: a leftover that still opened would be reopened, and the
        // case would show nothing about building afresh.
        ASSERT_FALSE(probe.OpenStoreReadOnly(folder / "AppSkin.skin") && probe.IsOpen()) << leftover.name;
        probe.CloseStore();
        SkinManager skin;
        EXPECT_EQ(OpenOrBuildSkin(skin, folder.Path()), SkinStart::Built) << leftover.name;
        PixelImage edge;
        EXPECT_TRUE(skin.ImageLookUp(1, edge, 4, 228, false)) << leftover.name;
        LableStyle tabs;
        EXPECT_TRUE(skin.LableStyleLookUp(tabs)) << leftover.name;
        skin.CloseStores();
        // Building gives the same bytes each time, so the new store can be held against the first
        // one. The look-ups above leave it alone, as 228 is the edge's source length and needs no
        // derivation.
        EXPECT_EQ(test::ReadFile(folder / "AppSkin.skin"), built) << leftover.name;
    }
}

TEST(ManagerStores, AnUnreadableApplicationStoreOpensEmpty) {
    TempFolder folder;
    test::WriteFile(folder / "AppSkin.skin", std::string(40, 'x'));
    SkinManager skin;
    // Unlike OpenOrBuildSkin, this does not build afresh: the file is there, so opening succeeds,
    // but with no records.
    ASSERT_TRUE(skin.OpenStores(folder.Path()));
    EXPECT_TRUE(PathExists(folder / "SkinCache.skin"));
    EXPECT_TRUE(skin.CacheStore().Records().empty()) << "no menu style to copy";
    PixelImage text;
    EXPECT_FALSE(skin.TextImageLookUp(u"剪切", u"T", text, 1));
    EXPECT_TRUE(skin.CacheStore().Records().empty());
}

TEST(ManagerStores, WithoutACacheStoreOnlyTheApplicationStoreAnswers) {
    TempFolder folder;
    SkinManager skin;
    ASSERT_EQ(OpenOrBuildSkin(skin, folder.Path()), SkinStart::Built);
    skin.CloseStores();
    ASSERT_EQ(std::remove((folder / "SkinCache.skin").c_str()), 0);
    // A folder that is not empty takes the cache's place. It can be neither opened for writing nor
    // deleted like a file, and unlike permission bits this holds for root as well.
    ASSERT_EQ(::mkdir((folder / "SkinCache.skin").c_str(), 0700), 0);
    test::WriteFile(folder / "SkinCache.skin/keep", "x");

    ASSERT_TRUE(skin.OpenStores(folder.Path())) << "a cache that cannot be made is not reported";
    PixelImage image;
    EXPECT_TRUE(skin.ImageLookUp(1, image, 4, 228, false));
    // What is stored is still found, but anything that would have to be derived or rendered has
    // nowhere to go and fails.
    EXPECT_FALSE(skin.ImageLookUp(1, image, 4, 500, false));
    EXPECT_TRUE(skin.TextImageLookUp(u"剪切", u"T", image, 1));
    EXPECT_FALSE(skin.TextImageLookUp(u"另存为", u"A", image, 1));
    EXPECT_FALSE(skin.MenuBackgroundLookUp(image, 222, 111));
}

// The import with resources missing or broken.
class Import : public ::testing::Test {
protected:
    // Starts from a store holding only the descriptor, because OpenStores needs one to exist, then
    // imports through the given loader. The findings go into members, as the manager ends with the
    // call. EXPECT is used because GoogleTest's ASSERT macros cannot stand in a function that
    // returns a value.
    std::size_t ImportWith(ResourceLoader loader) {
        test::WriteFile(folder_ / "AppSkin.skin",
                        test::ReadFile(test::SourceDir() + "/resources/skin/152-descriptor.skin"));
        SkinManager skin(std::move(loader));
        EXPECT_TRUE(skin.OpenStores(folder_.Path()));
        skin.ImportBuiltInSkin();
        store_ = skin.AppStore().Records().size();
        // Pictures are noted by skin type and id, other records by their type alone; the sets drop
        // repeats, so only store_ tells how many there are.
        for (const SkinRecord& record : skin.AppStore().Records())
            if (const SkinImage* image = record.Image())
                kinds_.insert({image->skinType, image->id});
            else
                types_.insert(record.type);
        return store_;
    }

    TempFolder folder_;
    std::size_t store_ = 0;
    std::set<std::pair<int, int>> kinds_;
    std::set<SkinRecordType> types_;
};

TEST_F(Import, AResourceThatCannotBeLoadedEndsTheImport) {
    ImportWith([](std::string_view type, int id) {
        return type == "PNG" && id == 145 ? std::nullopt : LoadResource(type, id);
    });
    // Twice eight pieces. Strip 145 is the first resource needed after the frames, and nothing
    // that follows it is imported.
    EXPECT_EQ(store_, 16u) << "the two frames only";
}

TEST_F(Import, APictureThatDoesNotDecodeIsLeftOut) {
    // Three bytes that load but are no picture. Here the import goes on and loses only what comes
    // from those two: 151 is the whole picture of type 5, and 148 gives the glyphs with odd ids
    // from 5.
    ImportWith([](std::string_view type, int id) {
        if (type == "PNG" && (id == 151 || id == 148))
            return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
        return LoadResource(type, id);
    });
    EXPECT_FALSE(kinds_.count({5, 0}));
    EXPECT_FALSE(kinds_.count({4, 5}));
    EXPECT_TRUE(kinds_.count({4, 4}));
    EXPECT_TRUE(kinds_.count({7, 5}));
    EXPECT_TRUE(types_.count(SkinRecordType::MenuText));
    EXPECT_TRUE(types_.count(SkinRecordType::LableStyle));
}

TEST_F(Import, WithoutMenuDefinitionsTheRestIsImported) {
    // Missing menu definitions do not end the import as a missing picture does; the records that
    // come after the menus are still made.
    ImportWith([](std::string_view type, int id) {
        return type == "MENUINFO" ? std::nullopt : LoadResource(type, id);
    });
    EXPECT_FALSE(types_.count(SkinRecordType::MenuText));
    EXPECT_TRUE(types_.count(SkinRecordType::MenuBar));
    EXPECT_TRUE(types_.count(SkinRecordType::LableStyle));
    EXPECT_TRUE(kinds_.count({7, 0}));
}

// Draws a transparent strip in which the listed pixels are opaque and carry their own position, x
// in blue and y in green, so that a cut-out part tells where it came from. Positions are not
// checked against the size; x = 3, y = 4 in a strip 40 wide lands at byte (4 * 40 + 3) * 4 = 652.
PixelImage Strip(std::uint32_t width, std::uint32_t height,
                 std::initializer_list<std::pair<int, int>> shown) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 0);
    for (const auto& [x, y] : shown) {
        std::uint8_t* p = pixels.data() + (std::size_t(y) * width + std::size_t(x)) * 4;
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        p[3] = 255;
    }
    PixelImage image;
    image.Adopt(std::move(pixels), width, height);
    return image;
}

TEST(SplitStrip, FramesAreTrimmedToTheirShowingPixels) {
    // 40 columns, four frames of 10: boxes (1,1)-(3,4), (12,0)-(19,5), (20,2)-(21,3), (35,1)-(38,2).
    const PixelImage strip =
        Strip(40, 6, {{1, 1}, {3, 4}, {12, 0}, {19, 5}, {20, 2}, {21, 3}, {35, 1}, {38, 2}, {36, 2}});
    std::vector<PixelImage> parts;
    ASSERT_TRUE(SplitStrip(strip, 4, parts));
    ASSERT_EQ(parts.size(), 4u);
    // Sizes count both ends of a box: columns 12 to 19 and rows 0 to 5 give 8 by 6. Each box has a
    // showing pixel in its upper left corner, whose colour must give the box's place in the strip.
    // The third box, 2 by 2, is the smallest that passes.
    const struct {
        std::uint32_t width, height, firstX, firstY;
    } expected[] = {{3, 4, 1, 1}, {8, 6, 12, 0}, {2, 2, 20, 2}, {4, 2, 35, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(parts[i].Width(), expected[i].width) << i;
        EXPECT_EQ(parts[i].Height(), expected[i].height) << i;
        EXPECT_LE(parts[i].Width(), 10u);
        EXPECT_EQ(parts[i].PixelAt(0, 0) & 0xFF, expected[i].firstX) << i;
        EXPECT_EQ((parts[i].PixelAt(0, 0) >> 8) & 0xFF, expected[i].firstY) << i;
    }
}

TEST(SplitStrip, AFrameOfOneColumnOrRowOrNothingFailsTheWholeSplit) {
    const struct {
        const char* name;
        PixelImage strip;
    } cases[] = {
        {"one column", Strip(40, 6, {{1, 1}, {3, 4}, {15, 0}, {15, 5}, {20, 2}, {21, 3}, {35, 1}, {38, 2}})},
        {"one row", Strip(40, 6, {{1, 1}, {3, 4}, {12, 3}, {18, 3}, {20, 2}, {21, 3}, {35, 1}, {38, 2}})},
        {"an empty last frame", Strip(40, 6, {{1, 1}, {3, 4}, {12, 0}, {19, 5}, {20, 2}, {21, 3}})},
        {"no pixels", PixelImage()},
    };
    for (const auto& c : cases) {
        // Starts with one element, so that the check for an empty list shows it was cleared and
        // not merely left alone.
        std::vector<PixelImage> parts(1);
        EXPECT_FALSE(SplitStrip(c.strip, 4, parts)) << c.name;
        EXPECT_TRUE(parts.empty()) << c.name;
    }
    std::vector<PixelImage> parts;
    // No frames at all is refused, while a single frame takes the whole strip and trims it to 3 by
    // 4.
    EXPECT_FALSE(SplitStrip(Strip(40, 6, {{1, 1}, {3, 4}}), 0, parts));
    EXPECT_TRUE(SplitStrip(Strip(40, 6, {{1, 1}, {3, 4}}), 1, parts));
}

TEST(BuiltInLableStyle, HoverFitsNormalOnlyWithinTheNormalShape) {
    LableStyle style = BuiltInLableStyle({});
    // A hover picture fits when each pixel it shows also shows here. (1,0) and (2,2) do, (3,2) is
    // transparent here, and column 4 lies outside a picture 4 wide. A hover picture that shows
    // nothing does not count as fitting.
    const PixelImage normal = Strip(4, 3, {{0, 0}, {1, 0}, {1, 1}, {2, 2}});
    const struct {
        const char* name;
        PixelImage hover;
        int fits;
    } cases[] = {
        {"inside", Strip(4, 3, {{1, 0}, {2, 2}}), 1},
        {"the same", Strip(4, 3, {{0, 0}, {1, 0}, {1, 1}, {2, 2}}), 1},
        {"one pixel outside", Strip(4, 3, {{1, 0}, {3, 2}}), 0},
        {"beyond the normal picture", Strip(5, 3, {{1, 0}, {4, 0}}), 0},
        {"nothing showing", Strip(4, 3, {}), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HoverFitsNormal(style, normal, c.hover), c.fits) << c.name;
    EXPECT_EQ(HoverFitsNormal(style, Strip(4, 3, {}), Strip(4, 3, {})), 0);
    // The same picture for both would fit, as the case above shows, so the differing cap alone
    // decides the result.
    style.hoverCapLeft = 7;
    EXPECT_EQ(HoverFitsNormal(style, normal, normal), 0) << "caps differ";
}

TEST(BuiltInLableStyle, ColourTableListsEveryColourOnce) {
    // (1,0) shows in the first two pictures but may be listed only once.
    const PixelImage images[] = {Strip(2, 2, {{1, 0}, {0, 1}}), Strip(2, 2, {{1, 0}}), Strip(2, 2, {{1, 1}})};
    const LableStyle style = BuiltInLableStyle(images);
    // The style's own colours come first, then those of the pictures in the order given.
    // Transparent pixels add nothing, or black would be in the list.
    const std::vector<StyleColour> expected = {
        {122, 166, 199},
        {255, 255, 255},
        {255, 0, 0},
        {1, 0, 0},
        // the pictures' colours, column by column: (0,1) before (1,0); blue carries x, green y
        {0, 1, 0},
        {0, 0, 1},
        {0, 1, 1}};
    EXPECT_EQ(style.colourTable, expected);
}

} // namespace
} // namespace tidewell
