/*
 * Tests the writing side of SkinStore: appends, refusals, file locking, image lookup with derived
 * sizes, and how long handed-out pixels stay valid. Most tests use the Store fixture, which
 * creates an empty store on disk and keeps it open; they append through store_ and then check the
 * file bytes, the record list and the getters. FindImage can write as well: when allowed, it
 * stretches a stored source, appends the copy and answers later requests from it. Cases in one
 * test share a store, so records left by an earlier case are visible to later ones.
 */
#include "builtin_looks.h"
#include "edge_stretch.h"
#include "skin_record_codec.h"
#include "skin_store.h"
#include "test_support.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tidewell {
namespace {

using test::ReadFile;
using test::TempFolder;

// Pixels that name their place and their image: blue = x, green = y, red = tag.
std::vector<std::uint8_t> Pixels(std::uint32_t width, std::uint32_t height, std::uint8_t tag) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows are packed without padding at 4 bytes a pixel. In an image 3 wide, pixel (1, 1)
            // starts at (1 x 3 + 1) x 4 = 16.
            std::uint8_t* p = bytes.data() + (std::size_t(y) * width + x) * 4;
            // Coordinates wrap at 256, so columns 0 and 256 look alike in wider images.
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = tag;
            p[3] = 255;
        }
    return bytes;
}

// The field sits after the 8-byte tag, version, flag and name length. It is copied in the host's
// byte order, and the file must have at least 15 bytes.
std::uint32_t DataSizeField(const std::string& file) {
    std::uint32_t value = 0;
    std::memcpy(&value, file.data() + 11, 4);
    return value;
}

class Store : public ::testing::Test {
protected:
    // A failed assertion here makes the test body be skipped, so tests can take store_ as open and
    // the file as 24 bytes long.
    void SetUp() override { ASSERT_TRUE(store_.CreateStore(path_, "tt", 1, true, false)); }

    TempFolder folder_;
    // Built from folder_, and members are initialised in declaration order, so folder_ has to stay
    // declared above it.
    const std::string path_ = folder_ / "AppSkin.skin";
    SkinStore store_;
};

TEST_F(Store, EveryAppendMovesTheTrailerByTheRecordSize) {
    const std::vector<std::uint8_t> pixels = Pixels(3, 2, 1);
    LableStyle lable;
    lable.fontName = u"Arial";
    lable.colourTable = {{1, 2, 3}};
    // The appends are wrapped in lambdas so that each one runs inside the loop, where the file can
    // be checked between two of them.
    const std::vector<std::pair<const char*, std::function<const SkinRecord*()>>> appends = {
        {"image", [&] { return store_.AddImage(pixels, 3, 2, 0, 4, true); }},
        {"font", [&] { return store_.AddFont(BuiltInFont(0, 29, 40, 177)); }},
        {"list head", [&] { return store_.AddListHead(BuiltInListHead(29)); }},
        {"menu style", [&] { return store_.AddMenuStyle(BuiltInMenuStyle()); }},
        {"menu text", [&] { return store_.AddMenuText(u"<TextImage></TextImage>"); }},
        {"menu bar", [&] { return store_.AddMenuBar(BuiltInMenuBarStyle()); }},
        {"tab strip style",
         [&] {
             // The result is fetched from the end of the record list instead. With no images
             // passed, the style is the last record; if nothing had been appended, the list would
             // end in the menu bar record and the offset check would fail.
             store_.AddLableStyle(lable, {});
             return store_.Records().empty() ? nullptr : &store_.Records().back();
         }},
    };
    // Running total of all record bytes, kept apart from the store's own count so that the two can
    // be compared.
    std::uint64_t dataSize = 0;
    for (const auto& [name, append] : appends) {
        const SkinRecord* record = append();
        ASSERT_NE(record, nullptr) << name;
        // A new record starts where the trailer stood. The 3 x 2 image has a payload of 15 + 24 =
        // 39 bytes and takes 48 with its header, so the file grows from 24 to 72 and the next
        // record starts at 65.
        EXPECT_EQ(record->fileOffset, 17u + dataSize) << name;
        dataSize += 9 + record->payloadLength;
        const std::string file = ReadFile(path_);
        EXPECT_EQ(file.size(), 24u + dataSize) << name;
        EXPECT_EQ(file.substr(file.size() - 7), "SKINEND") << name;
        // dataSize already includes the new record, so its header and payload are taken off again
        // to reach its first byte.
        EXPECT_EQ(file.substr(17 + dataSize - 9 - record->payloadLength, 4), "DATA") << name;
        EXPECT_EQ(DataSizeField(file), dataSize) << name;
        EXPECT_EQ(store_.DataSize(), dataSize) << name;
    }
    EXPECT_EQ(store_.Records().size(), appends.size());

    // What was written reads back in a fresh store.
    store_.CloseStore();
    // The first store had to be closed before this, because an open store holds its file
    // exclusively.
    SkinStore again;
    ASSERT_TRUE(again.OpenStore(path_));
    EXPECT_EQ(again.Records().size(), appends.size());
    MenuStyle menu;
    ASSERT_TRUE(again.GetMenuStyle(menu));
    EXPECT_EQ(menu, BuiltInMenuStyle());
    // Index 5 is the menu bar's place in the list of appends above.
    EXPECT_EQ(*again.Records()[5].MenuBar(), BuiltInMenuBarStyle());
    ListHeadStyle head;
    ASSERT_TRUE(again.GetListHead(head));
    EXPECT_EQ(head, (ListHeadStyle{u"Arial", 11, {29, 40, 177}, {122, 166, 199}}));
}

TEST_F(Store, RefusedAppendsWriteNothing) {
    const std::vector<std::uint8_t> pixels = Pixels(2, 2, 1);
    MenuStyle badColour = BuiltInMenuStyle();
    badColour.hotBorderColour.blue = 256;
    MenuStyle zeroFont = BuiltInMenuStyle();
    zeroFont.fontSize = 0;
    MenuStyle noName = BuiltInMenuStyle();
    noName.fontName.clear();
    MenuStyle longName = BuiltInMenuStyle();
    // The name's length is stored in one byte that counts bytes, and 128 two-byte characters need
    // 256.
    longName.fontName = std::u16string(128, u'a');
    MenuBarStyle zeroExtent = BuiltInMenuBarStyle();
    zeroExtent.extent = 0;
    MenuBarStyle negativeColour = BuiltInMenuBarStyle();
    negativeColour.colourC.red = -1;
    // Cases sit just past what a field can hold where there is such a limit: 65536 for 16 bits,
    // 256 for a byte, and 32768 characters, which make 65536 bytes of text. The image 65536 wide
    // gets a buffer of the right size, so the width itself is what must be refused.
    const std::vector<std::pair<const char*, std::function<const SkinRecord*()>>> refused = {
        {"no pixels", [&] { return store_.AddImage({}, 2, 2, 0, 0, true); }},
        {"byte count for another size", [&] { return store_.AddImage(pixels, 2, 3, 0, 0, true); }},
        {"zero width", [&] { return store_.AddImage(pixels, 0, 4, 0, 0, true); }},
        {"width beyond 16 bits", [&] { return store_.AddImage(Pixels(65536, 1, 0), 65536, 1, 0, 0, true); }},
        {"skin type beyond a byte", [&] { return store_.AddImage(pixels, 2, 2, 256, 0, true); }},
        {"id beyond 16 bits", [&] { return store_.AddImage(pixels, 2, 2, 0, 65536, true); }},
        {"font colour 256", [&] { return store_.AddFont(BuiltInFont(0, 256, 0, 0)); }},
        {"font colour -1", [&] { return store_.AddFont(BuiltInFont(0, 0, 0, -1)); }},
        {"font id beyond a byte", [&] { return store_.AddFont(BuiltInFont(300, 0, 0, 0)); }},
        {"list head red 300", [&] { return store_.AddListHead(BuiltInListHead(300)); }},
        {"menu style colour", [&] { return store_.AddMenuStyle(badColour); }},
        {"menu style font size 0", [&] { return store_.AddMenuStyle(zeroFont); }},
        {"menu style without a font name", [&] { return store_.AddMenuStyle(noName); }},
        {"menu style font name of 128 characters", [&] { return store_.AddMenuStyle(longName); }},
        {"empty menu text", [&] { return store_.AddMenuText(u""); }},
        {"menu text past 32767 characters", [&] { return store_.AddMenuText(std::u16string(32768, u'x')); }},
        {"menu bar extent 0", [&] { return store_.AddMenuBar(zeroExtent); }},
        {"menu bar colour -1", [&] { return store_.AddMenuBar(negativeColour); }},
    };
    // The whole file is compared, so a refused append may not disturb the trailer or the dataSize
    // field either.
    const std::string before = ReadFile(path_);
    for (const auto& [name, append] : refused) {
        EXPECT_EQ(append(), nullptr) << name;
        EXPECT_EQ(ReadFile(path_), before) << name;
    }
    LableStyle noTable;
    noTable.fontName = u"Arial";
    // This call's outcome is judged by the file alone: a style without colours must leave it
    // unchanged.
    store_.AddLableStyle(noTable, {});
    EXPECT_EQ(ReadFile(path_), before);
    // The longest text the field holds is taken.
    EXPECT_NE(store_.AddMenuText(std::u16string(32767, u'x')), nullptr);
}

TEST_F(Store, AStoreOpenInNameOnlyOrReadOnlyWritesNothing) {
    // The fixture's store has to let go of the file first, or even a read-only open would fail.
    store_.CloseStore();
    SkinStore reader;
    ASSERT_TRUE(reader.OpenStoreReadOnly(path_));
    EXPECT_FALSE(reader.IsWritable());
    const std::string before = ReadFile(path_);
    EXPECT_EQ(reader.AddFont(BuiltInFont(0, 1, 2, 3)), nullptr);
    EXPECT_EQ(ReadFile(path_), before);
    reader.CloseStore();

    const std::string broken = folder_ / "broken.skin";
    // 8 + 14 = 22 bytes, the shortest length that opens. The zeros stand where the name length and
    // trailer belong, so the store opens without readable content.
    test::WriteFile(broken, "SKININFO" + std::string(14, '\0'));
    SkinStore nameOnly;
    ASSERT_TRUE(nameOnly.OpenStore(broken));
    EXPECT_FALSE(nameOnly.IsOpen());
    EXPECT_EQ(nameOnly.AddFont(BuiltInFont(0, 1, 2, 3)), nullptr);
    EXPECT_EQ(ReadFile(broken).size(), 22u);
}

TEST_F(Store, TheFileIsHeldExclusivelyWhileOpen) {
    SkinStore second;
    EXPECT_FALSE(second.OpenStore(path_));
    EXPECT_FALSE(second.OpenStoreReadOnly(path_));
    // Overwriting is allowed here, so the create must get hold of the file before emptying it;
    // otherwise a failed call would destroy a store in use.
    EXPECT_FALSE(second.CreateStore(path_, "tt", 1, true, true));
    EXPECT_EQ(ReadFile(path_).size(), 24u); // the create did not empty it
    store_.CloseStore();
    EXPECT_TRUE(second.OpenStore(path_));
}

TEST_F(Store, CreateStoreRefusesAnExistingFileWithoutOverwriteAndNamesItCannotHold) {
    // A record is added so that the file differs from a newly created one and a wrongful overwrite
    // would show.
    store_.AddFont(BuiltInFont(0, 1, 2, 3));
    store_.CloseStore();
    const std::string before = ReadFile(path_);
    SkinStore other;
    EXPECT_FALSE(other.CreateStore(path_, "tt", 1, true, false));
    EXPECT_EQ(ReadFile(path_), before);
    // The new paths are free, so the name alone causes these refusals: a length of 0 reads back as
    // no store, 256 does not fit the one-byte length, and a zero byte inside the name is not
    // accepted.
    EXPECT_FALSE(other.CreateStore(folder_ / "a.skin", "", 1, true, false));
    EXPECT_FALSE(other.CreateStore(folder_ / "b.skin", std::string(256, 'n'), 1, true, false));
    EXPECT_FALSE(other.CreateStore(folder_ / "c.skin", std::string("a\0b", 3), 1, true, false));
    ASSERT_TRUE(other.CreateStore(path_, "TempCache", 7, false, true));
    EXPECT_EQ(other.Version(), 7);
    EXPECT_EQ(other.HeaderFlag(), 0);
    EXPECT_TRUE(other.Records().empty());
    // Only the header with its 9-letter name and the trailer remain, so the earlier font record is
    // gone.
    EXPECT_EQ(ReadFile(path_).size(), 22u + 9);
}

TEST_F(Store, FindImageMatchOrderAndDerivedSizes) {
    ASSERT_NE(store_.AddImage(Pixels(10, 4, 1), 10, 4, 1, 4, true), nullptr);
    ASSERT_NE(store_.AddImage(Pixels(20, 4, 2), 20, 4, 1, 4, false), nullptr);
    ASSERT_NE(store_.AddImage(Pixels(6, 3, 3), 6, 3, 1, 4, true), nullptr); // the last source wins

    struct Case {
        const char* name;
        std::uint32_t width, height;
        std::uint8_t tag; // 0: none
        std::uint32_t gotWidth, gotHeight;
    };
    // A zero side means any size. With one side given, the first record in file order wins, source
    // or not; with both zero, the last source wins. 30 x 4 is not stored, and without leave to
    // create it nothing is found.
    const Case cases[] = {
        {"exact size", 20, 4, 2, 20, 4},
        {"any width at a height: first in file order", 0, 4, 1, 10, 4},
        {"any height at a width", 20, 0, 2, 20, 4},
        {"natural size is the last source", 0, 0, 3, 6, 3},
        {"size not stored, no derivation", 30, 4, 0, 30, 4},
    };
    for (const Case& c : cases) {
        // FindImage takes both sides by reference and writes back the size it found, so each case
        // works on copies.
        std::uint32_t width = c.width, height = c.height;
        std::span<const std::uint8_t> pixels = store_.FindImage(1, 4, width, height);
        if (c.tag == 0) {
            EXPECT_TRUE(pixels.empty()) << c.name;
            continue;
        }
        ASSERT_FALSE(pixels.empty()) << c.name;
        // Byte 2 is the red tag, which tells which of the three images came back.
        EXPECT_EQ(pixels[2], c.tag) << c.name;
        EXPECT_EQ(width, c.gotWidth) << c.name;
        EXPECT_EQ(height, c.gotHeight) << c.name;
    }
    std::uint32_t width = 0, height = 0;
    EXPECT_TRUE(store_.FindImage(1, 5, width, height).empty());
    EXPECT_TRUE(store_.FindImage(2, 4, width, height).empty());
}

TEST_F(Store, FindImageDerivesAStretchedEdgeOnceAndFindsItTheSecondTime) {
    ASSERT_NE(store_.AddImage(Pixels(10, 4, 1), 10, 4, 0, 4, true), nullptr);
    const std::uint64_t before = store_.FileSize();
    // The zero height leaves that side open, so the derived copy takes the source's 4 rows.
    std::uint32_t width = 500, height = 0;
    std::span<const std::uint8_t> first = store_.FindImage(0, 4, width, height, true, 2, 3);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(width, 500u);
    EXPECT_EQ(height, 4u);
    const std::uint64_t afterFirst = store_.FileSize();
    // One record was added: 9 + 15 + 500 x 4 x 4 = 8024 bytes.
    EXPECT_EQ(afterFirst, before + 9 + 15 + 500 * 4 * 4);
    const SkinImage* derived = store_.Records().back().Image();
    ASSERT_NE(derived, nullptr);
    EXPECT_FALSE(derived->isSource);

    // The stretch kept the head and tail: columns 0, 1 and the last three of the source.
    PixelImage source;
    source.Adopt(Pixels(10, 4, 1), 10, 4);
    PixelImage expected;
    // The expected pixels come from the same stretch run outside the store, so this checks that
    // FindImage passes on the right source and edge widths, not the stretch itself.
    ASSERT_TRUE(StretchWidth(source, expected, 500, 2, 3));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), expected.Bytes().begin(), expected.Bytes().end()));

    width = 500;
    height = 0;
    std::span<const std::uint8_t> second = store_.FindImage(0, 4, width, height, true, 2, 3);
    EXPECT_EQ(store_.FileSize(), afterFirst);
    // The first span is read again after another lookup, so it must still be valid. Comparing both
    // ends also compares the lengths.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin(), second.end()));

    // A request whose other side the stretch cannot meet gets the stored copy, not one more append.
    width = 500;
    height = 9;
    // The stretch changes only the width, so 500 x 9 can never be made from this source. If the
    // lookup insisted on height 9, each such request would append another 500 x 4 copy.
    EXPECT_FALSE(store_.FindImage(0, 4, width, height, true, 2, 3).empty());
    EXPECT_EQ(height, 4u);
    EXPECT_EQ(store_.FileSize(), afterFirst);
}

TEST_F(Store, FindImageDerivationRules) {
    ASSERT_NE(store_.AddImage(Pixels(6, 6, 1), 6, 6, 1, 0, true), nullptr);   // a corner
    ASSERT_NE(store_.AddImage(Pixels(4, 10, 2), 4, 10, 1, 7, true), nullptr); // the right edge
    ASSERT_NE(store_.AddImage(Pixels(9, 9, 3), 9, 9, 2, 0, true), nullptr);   // a menu background
    ASSERT_NE(store_.AddImage(Pixels(5, 5, 4), 5, 5, 3, 0, true), nullptr);   // a caption strip
    struct Case {
        const char* name;
        int skinType, id;
        std::uint32_t width, height;
        bool allowCreate;
        bool found;
        std::uint32_t gotWidth, gotHeight;
    };
    // The order counts, since derived copies stay in the store. The case without allowCreate asks
    // for height 41 because 40 was stored by an earlier case and would be found. The last case
    // leaves the width at zero for an image that stretches both ways, and gets nothing.
    const Case cases[] = {
        {"corners are never stretched", 1, 0, 12, 12, true, false, 0, 0},
        {"a vertical edge stretches down", 1, 7, 0, 40, true, true, 4, 40},
        {"a vertical edge needs a height", 1, 7, 8, 0, true, false, 0, 0},
        {"not without allowCreate", 1, 7, 0, 41, false, false, 0, 0},
        {"a menu background stretches to both sides", 2, 0, 30, 20, true, true, 30, 20},
        {"other skin types are never derived", 3, 0, 10, 10, true, false, 0, 0},
        {"a stretch that fails derives nothing", 2, 0, 0, 31, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = store_.FileSize();
        std::uint32_t width = c.width, height = c.height;
        std::span<const std::uint8_t> pixels =
            store_.FindImage(c.skinType, c.id, width, height, c.allowCreate, 1, 1, 1, 1);
        EXPECT_EQ(!pixels.empty(), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(width, c.gotWidth) << c.name;
            EXPECT_EQ(height, c.gotHeight) << c.name;
            EXPECT_EQ(pixels.size(), std::size_t(width) * height * 4) << c.name;
        } else {
            // A request that finds nothing must not leave a record behind.
            EXPECT_EQ(store_.FileSize(), before) << c.name;
        }
    }
}

// Appends enough records to grow the file across many pages while holding pixels from the first image and
// from derived ones; gives the first image's pixels as the store hands them out at the end.
std::span<const std::uint8_t> HoldPixelsAcrossAppends(SkinStore& store, std::span<const std::uint8_t>& held) {
    const std::vector<std::uint8_t> original = Pixels(7, 5, 9);
    // The checks in this function use EXPECT because the ASSERT macros return without a value,
    // which a function returning a span does not allow.
    EXPECT_NE(store.AddImage(original, 7, 5, 4, 4, true), nullptr);
    std::uint32_t width = 0, height = 0;
    held = store.FindImage(4, 4, width, height);
    EXPECT_EQ(held.size(), original.size());

    // The source for the derived images. It has its own skin type and id, so neither the held
    // image nor the fillers can match its lookups.
    EXPECT_NE(store.AddImage(Pixels(40, 61, 1), 40, 61, 0, 4, true), nullptr);
    std::vector<std::span<const std::uint8_t>> derived;
    for (int i = 0; i < 200; ++i) {
        // Sizes run from 50 to 249, which gives the fillers widths between 1 and 97, so record
        // sizes vary and do not settle into one fixed step.
        const std::uint32_t size = 50 + i;
        EXPECT_NE(store.AddImage(Pixels(size % 97 + 1, 31, 2), size % 97 + 1, 31, 5, i, true), nullptr) << i;
        if (i % 20 == 0) {
            // A new width for each request, 100, 120 and so on up to 280, so each lookup has to
            // derive and append a copy.
            std::uint32_t w = 100 + i, h = 0;
            derived.push_back(store.FindImage(0, 4, w, h, true));
            EXPECT_FALSE(derived.back().empty()) << i;
        }
    }
    // Confirms that the file passed 1 MiB; with less growth the checks below would prove little.
    EXPECT_GT(store.FileSize(), 1u << 20);
    EXPECT_TRUE(std::equal(held.begin(), held.end(), original.begin(), original.end()));
    for (std::size_t i = 0; i < derived.size(); ++i) {
        PixelImage source, expected;
        source.Adopt(Pixels(40, 61, 1), 40, 61);
        // Entry i was requested in round i x 20, so its width is 100 + i x 20; entry 3 is 160
        // wide. The edge widths are 0 because the requests left them out.
        EXPECT_TRUE(StretchWidth(source, expected, 100 + std::uint32_t(i) * 20, 0, 0));
        EXPECT_TRUE(std::equal(derived[i].begin(), derived[i].end(), expected.Bytes().begin(),
                               expected.Bytes().end()))
            << i;
    }
    // The first lookup wrote 7 and 5 into these, so they are cleared to ask for the natural size
    // again.
    width = 0, height = 0;
    std::span<const std::uint8_t> again = store.FindImage(4, 4, width, height);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), original.begin(), original.end()));
    return again;
}

TEST_F(Store, PixelsHandedOutStayValidAndUnchangedAcrossManyAppends) {
    std::span<const std::uint8_t> held;
    std::span<const std::uint8_t> again = HoldPixelsAcrossAppends(store_, held);
    // The mapping grew in place: the store still hands out the very same pixels.
    EXPECT_EQ(again.data(), held.data());
}

TEST(StoreWithoutRoomToGrow, KeepsEveryEarlierMappingUntilClose) {
    TempFolder folder;
    // This test builds the store itself in order to pass 0 to the constructor.
    SkinStore store(0);
    ASSERT_TRUE(store.CreateStore(folder / "SkinCache.skin", "TempCache", 1, false, false));
    std::span<const std::uint8_t> held;
    // The returned span is ignored: unlike in the fixture's test, the image may have another
    // address by the end. What must hold is that the spans taken earlier still show the right
    // bytes while the store is open.
    HoldPixelsAcrossAppends(store, held);
}

TEST_F(Store, FontsAndStylesReadBackFirstRecordFirst) {
    ASSERT_NE(store_.AddFont(BuiltInFont(0, 29, 40, 177)), nullptr);
    ASSERT_NE(store_.AddFont(BuiltInFont(0, 1, 2, 3)), nullptr);
    ASSERT_NE(store_.AddFont(BuiltInFont(1, 0, 0, 0)), nullptr);
    SkinFont font;
    ASSERT_TRUE(store_.GetFont(0, font));
    // Two fonts carry id 0, and the one appended first is returned.
    EXPECT_EQ(font, (SkinFont{0, 29, 40, 177, 11, u"Arial"}));
    ASSERT_TRUE(store_.GetFont(1, font));
    EXPECT_EQ(font.red, 0);
    // Kept to show that a failed lookup leaves the caller's font as it was.
    const SkinFont untouched = font;
    EXPECT_FALSE(store_.GetFont(2, font));
    EXPECT_EQ(font, untouched);

    MenuStyle menu;
    EXPECT_FALSE(store_.GetMenuStyle(menu));
    LableStyle lable;
    EXPECT_FALSE(store_.GetLableStyle(lable));

    LableStyle written;
    written.fontName = u"Arial";
    written.fontSize = 11;
    // -20 fits the stored form, where the byte is 256 - 20 = 236; a positive offset would not come
    // back the same.
    written.selectedCloseX = -20; // the three close-button offsets read back negative
    written.normalCloseX = -20;
    written.hoverCloseX = -20;
    written.itemSpacing = -3;
    written.colourTable = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}};
    // A slot's index becomes the image id under skin type 7. Slots left empty are skipped, so ids
    // 0 and 4 exist and id 1 does not.
    std::vector<PixelImage> images(6);
    images[0].Adopt(Pixels(91, 25, 0), 91, 25);
    images[4].Adopt(Pixels(8, 8, 4), 8, 8);
    store_.AddLableStyle(written, images);
    ASSERT_TRUE(store_.GetLableStyle(lable));
    // The key colour is worked out when the style is read. Black and {1, 0, 0} are in the table,
    // so {2, 0, 0} is the first free one, and the expected value is set only after writing.
    written.keyColour = {2, 0, 0};
    EXPECT_EQ(lable, written);
    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE(store_.FindImage(7, 0, width, height).empty());
    EXPECT_EQ(width, 91u);
    // An assignment yields the variable itself, so this clears both sides and passes them by
    // reference in one step.
    EXPECT_TRUE(store_.FindImage(7, 1, width = 0, height = 0).empty());
    EXPECT_FALSE(store_.FindImage(7, 4, width = 0, height = 0).empty());
}

TEST_F(Store, TheMenuTextBecomesTheIndexUnlessReloadingItIsOff) {
    ASSERT_NE(
        store_.AddMenuText(u"<TextImage><Text Value=\"a\"><Image State=\"0\">3</Image></Text></TextImage>"),
        nullptr);
    // The append alone loads the text into the index; no separate reload is needed.
    EXPECT_EQ(store_.TextImages().lastImageId, 3);
    ASSERT_NE(store_.TextImages().document.Root(), nullptr);

    // With reloading off, the index belongs to the caller: an append of another record type must
    // leave the document loaded next in place.
    store_.SetIndexReload(false);
    store_.TextImages().document.Load(u"<mine/>");
    ASSERT_NE(store_.AddFont(BuiltInFont(0, 1, 2, 3)), nullptr);
    EXPECT_EQ(store_.TextImages().document.Text(), u"<mine/>");
    store_.SetIndexReload(true);
    // Reading the records again with reloading on replaces the caller's document with the stored
    // menu text, so unsaved index changes are lost at this point.
    ASSERT_TRUE(store_.ReloadRecords());
    EXPECT_EQ(store_.TextImages().document.Root()->Name(), u"TextImage");
}

} // namespace
} // namespace tidewell
