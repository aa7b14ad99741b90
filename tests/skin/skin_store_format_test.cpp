/*
 * Pins the byte format of a skin store by opening hand-built files and comparing what SkinStore
 * decodes from them. Small helpers make payload bytes, Record and Store wrap them in record
 * headers, a file header and a trailer, and StoreFile::Write puts the result on disk for
 * OpenStore. Success has two levels: OpenStore can return true for a file whose content it
 * rejects, and then IsOpen is false, Records is empty and LastReadProblem tells why. The last two
 * tests call ChooseKeyColour and ReadStoreHeader directly. Offsets are plain numbers, so a layout
 * change must reach helpers, patched bytes and expectations together.
 */
#include "builtin_looks.h"
#include "skin_record_codec.h"
#include "skin_store.h"
#include "store_bytes.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tidewell {
namespace {

using namespace test;

// An empty store of 24 bytes: the 8-byte tag, version 1, header flag 1, name length 2, a 4-byte
// dataSize of 0, the name "tt" and the 7-byte trailer. With a two-letter name the first record
// therefore starts at 8 + 1 + 1 + 1 + 4 + 2 = 17.
const std::string kDescriptor =
    Bytes({0x53, 0x4B, 0x49, 0x4E, 0x49, 0x4E, 0x46, 0x4F, 0x01, 0x01, 0x02, 0x00,
           0x00, 0x00, 0x00, 0x74, 0x74, 0x53, 0x4B, 0x49, 0x4E, 0x45, 0x4E, 0x44});

// Consecutive values let a decoded field show which payload byte it came from.
std::string Sequence(int first, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += char(first + i);
    return out;
}

// The fixed 46-byte part of a type 7 payload, zero wherever nothing is set. Byte 0 is the font
// size, bytes 29, 31 and 33 feed the three close-button offsets, and byte 44 feeds the item
// spacing.
std::string LableBytes(int byte29, int byte44) {
    std::string bytes(46, '\0');
    bytes[0] = 11;
    bytes[29] = char(byte29);
    bytes[31] = 0;
    bytes[33] = char(255);
    bytes[39] = 8;
    bytes[43] = 1;
    bytes[44] = char(byte44);
    return bytes;
}

// The number inside the Image element is what lastImageId becomes once this text is loaded, here
// 7.
const std::u16string kIndexText =
    u"<TextImage><Text Value=\"OK\"><Image State=\"0\">7</Image></Text></TextImage>";

// One record of every type, as a store holds them.
std::vector<std::string> EveryRecord() {
    // The order matters: type n sits at index n - 1, and EveryRecordTypeDecodes picks records by
    // that index.
    return {
        Record(1, ImagePayload(1, 4, 1, 3, 2)),
        Record(2, MenuStylePayload(Sequence(1, 32), u"Arial")),
        Record(3, FontPayload(0, 29, 40, 177, 11, "Arial")),
        Record(4, ListHeadPayload(Bytes({29, 40, 177, 122, 166, 199}), 11, "Arial")),
        Record(5, MenuTextPayload(kIndexText)),
        Record(6, MenuBarPayload(Bytes({149, 207, 146, 233, 244, 232, 4, 10, 1, 24, 11}), u"Arial")),
        Record(7, LablePayload(LableBytes(236, 200), u"Arial", Bytes({0, 0, 0, 1, 0, 0}))),
    };
}

class StoreFile : public ::testing::Test {
protected:
    // Each call writes to a new path because count_ goes up, so a test can open many variants
    // without overwriting a file that a store may still hold.
    std::string Write(const std::string& bytes) {
        const std::string path = folder_ / ("store" + std::to_string(count_++) + ".skin");
        WriteFile(path, bytes);
        return path;
    }
    TempFolder folder_;
    int count_ = 0;
};

TEST_F(StoreFile, TheBuiltInDescriptorOpensEmptyAndLeavesTheIndexAlone) {
    SkinStore store;
    // The descriptor holds no menu text record, so an index loaded before opening has to survive
    // the open unchanged.
    store.TextImages().document.Load(u"<kept/>");
    store.TextImages().lastImageId = 5;
    ASSERT_TRUE(store.OpenStore(Write(kDescriptor)));
    EXPECT_TRUE(store.IsOpen());
    EXPECT_EQ(store.Version(), 1);
    EXPECT_EQ(store.HeaderFlag(), 1);
    EXPECT_EQ(store.StoreName(), "tt");
    EXPECT_EQ(store.DataSize(), 0u);
    EXPECT_EQ(store.FileSize(), 24u);
    EXPECT_TRUE(store.Records().empty());
    EXPECT_EQ(store.TextImages().document.Text(), u"<kept/>");
    EXPECT_EQ(store.TextImages().lastImageId, 5);

    // The writer makes exactly these bytes.
    const std::string created = folder_ / "created.skin";
    // Made with version 1, header flag true and no overwriting; true must land in the file as the
    // byte 1.
    SkinStore fresh;
    ASSERT_TRUE(fresh.CreateStore(created, "tt", 1, true, false));
    fresh.CloseStore();
    EXPECT_EQ(ReadFile(created), kDescriptor);
}

TEST_F(StoreFile, ShortFilesFailAndAZeroNameLengthReadsAsEmpty) {
    SkinStore store;
    // The shortest length that opens is 22: 15 header bytes without a name plus the 7-byte
    // trailer. At 21 bytes, or with a missing file, an empty path or a folder, OpenStore itself
    // returns false.
    EXPECT_FALSE(store.OpenStore(Write(kDescriptor.substr(0, 21))));
    EXPECT_FALSE(store.OpenStore(folder_ / "missing.skin"));
    EXPECT_FALSE(store.OpenStore(""));
    EXPECT_FALSE(store.OpenStore(folder_.Path()));

    // Exactly 22 bytes, so the length check passes and the zero name length is what gets reported.
    ASSERT_TRUE(store.OpenStore(Write("SKININFO" + Bytes({1, 1, 0}) + U32(0) + "SKINEND")));
    EXPECT_FALSE(store.IsOpen());
    EXPECT_TRUE(store.Records().empty());
    EXPECT_EQ(store.LastReadProblem().kind, StoreProblem::ZeroNameLength);
}

TEST_F(StoreFile, EveryRecordTypeDecodes) {
    SkinStore store;
    ASSERT_TRUE(store.OpenStore(Write(Store(EveryRecord()))));
    ASSERT_TRUE(store.IsOpen());
    std::span<const SkinRecord> records = store.Records();
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0].fileOffset, 17u);
    // The first record takes a 9-byte record header, 15 bytes of image fields and 3 x 2 x 4 = 24
    // bytes of pixels, so the second starts at 65.
    EXPECT_EQ(records[1].fileOffset, 17u + 9 + 15 + 24);

    const SkinImage* image = records[0].Image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->skinType, 1);
    EXPECT_EQ(image->id, 4);
    EXPECT_TRUE(image->isSource);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->pixels.size(), 24u);

    // The sequence 1 to 32 follows a 4-byte tag, so payload byte n holds n - 3, and byte 22 reads
    // as 19. A field read one byte off shows up as a value one off.
    MenuStyle menu;
    ASSERT_TRUE(store.GetMenuStyle(menu));
    EXPECT_EQ(menu.fontName, u"Arial");
    EXPECT_EQ(menu.disabledTextColour, (StyleColour{1, 2, 3})); // payload byte 4
    EXPECT_EQ(menu.hotTextColour, (StyleColour{7, 8, 9}));      // payload byte 10
    EXPECT_EQ(menu.hotBorderColour, (StyleColour{16, 17, 18})); // payload byte 19
    EXPECT_EQ(menu.paddingTop, 19);                             // payload byte 22
    EXPECT_EQ(menu.extraWidth, 23);                             // payload byte 26
    EXPECT_EQ(menu.iconColumn, 27);                             // payload byte 30
    EXPECT_EQ(menu.backgroundRight, 31);                        // payload byte 34
    EXPECT_EQ(menu.fontSize, 32);                               // payload byte 35

    SkinFont font;
    ASSERT_TRUE(store.GetFont(0, font));
    EXPECT_EQ(font, (SkinFont{0, 29, 40, 177, 11, u"Arial"}));
    ListHeadStyle head;
    ASSERT_TRUE(store.GetListHead(head));
    EXPECT_EQ(head, (ListHeadStyle{u"Arial", 11, {29, 40, 177}, {122, 166, 199}}));
    // Red goes in the lowest byte, then green, then blue, which gives 0xB1281D here.
    EXPECT_EQ(head.colourA.Packed(), 29u | 40u << 8 | 177u << 16);

    ASSERT_NE(records[4].MenuText(), nullptr);
    EXPECT_EQ(*records[4].MenuText(), kIndexText);
    // The same text is both kept in its record and loaded as the store's index.
    EXPECT_EQ(store.TextImages().document.Text(), kIndexText);
    EXPECT_EQ(store.TextImages().lastImageId, 7);

    ASSERT_NE(records[5].MenuBar(), nullptr);
    EXPECT_EQ(*records[5].MenuBar(), BuiltInMenuBarStyle());

    LableStyle lable;
    ASSERT_TRUE(store.GetLableStyle(lable));
    EXPECT_EQ(lable.fontName, u"Arial");
    EXPECT_EQ(lable.fontSize, 11);
    // Close-button offsets read as the byte minus 256: 236 gives -20, 0 gives -256 and 255 gives
    // -1. Even a zero byte is a negative offset.
    EXPECT_EQ(lable.selectedCloseX, -20);
    EXPECT_EQ(lable.normalCloseX, -256);
    EXPECT_EQ(lable.hoverCloseX, -1);
    EXPECT_EQ(lable.normalCapLeft, 8);
    // Byte 200 reads as 200 - 256 = -56, yet LableStyleByteValues expects 128 to stay 128, so this
    // is not a plain signed byte, which would make it -128.
    EXPECT_EQ(lable.itemSpacing, -56);
    EXPECT_EQ(lable.colourTable, (std::vector<StyleColour>{{0, 0, 0}, {1, 0, 0}}));
    // The payload's table has black and {1, 0, 0}, so the first free colour on the walk is {2, 0,
    // 0}.
    EXPECT_EQ(lable.keyColour, (StyleColour{2, 0, 0}));
}

TEST_F(StoreFile, LableStyleByteValues) {
    SkinStore store;
    ASSERT_TRUE(store.OpenStore(Write(
        Store({Record(7, LablePayload(LableBytes(0, 128), u"Arial", Bytes({9, 9, 9, 8, 8, 8, 7, 7, 7})))}))));
    LableStyle lable;
    ASSERT_TRUE(store.GetLableStyle(lable));
    EXPECT_EQ(lable.selectedCloseX, -256);
    EXPECT_EQ(lable.itemSpacing, 128);
    // Nine table bytes make three entries. None of them is black, so the key colour stays at the
    // start of the walk.
    EXPECT_EQ(lable.colourTable.size(), 3u);
    EXPECT_EQ(lable.keyColour, (StyleColour{0, 0, 0}));
}

TEST_F(StoreFile, AnyBadRecordOrHeaderMakesTheWholeStoreReadAsEmpty) {
    const std::string good = Record(3, FontPayload(0, 1, 2, 3, 11, "Arial"));
    struct Case {
        const char* name;
        std::string bytes;
        StoreProblem problem;
    };
    std::string longName = Store({good});
    longName[10] = char(255); // a name length reaching far past the file
    std::string shortData = Store({good});
    // Byte 11 is the low byte of dataSize, so the header now claims one byte less than the records
    // take.
    shortData[11] = char(shortData[11] - 1);
    // Image fields by payload offset: tag at 0, skin type at 3, id at 4, isSource at 6, width at
    // 7, height at 9, byteCount at 11 and pixels from 15.
    const std::string image = ImagePayload(0, 1, 1, 2, 2);
    std::string wrongCount = image;
    wrongCount[11] = 15; // byteCount 15 for a 2 × 2 image
    std::string zeroWidth = ImagePayload(0, 1, 1, 0, 2);
    // byteCount still matches the pixels that follow, so what has to catch this is the comparison
    // with width x height x 4, which is 1 x 2 x 4 = 8.
    std::string squareCount = ImagePayload(0, 1, 1, 2, 2);
    squareCount[7] = 1; // width 1, height 2, 16 bytes
    std::string isSourceTwo = image;
    isSourceTwo[6] = 2;
    // Several cases put a valid font record first, to show that one bad record hides the good ones
    // before it as well. Each case names the problem expected, since record faults and header
    // faults are told apart.
    const Case cases[] = {
        {"record type 0", Store({good, Record(0, "FONT")}), StoreProblem::BadRecord},
        {"record type 8", Store({good, Record(8, "FONT")}), StoreProblem::BadRecord},
        {"record tag", Store({good, "DATB" + good.substr(4)}), StoreProblem::BadRecord},
        {"payload past dataSize", Store({good, good.substr(0, 5) + U32(200) + good.substr(9)}),
         StoreProblem::BadRecord},
        {"image byteCount not width x height x 4",
         Store({good, Record(1, wrongCount.substr(0, 15) + std::string(15, 'x'))}), StoreProblem::BadRecord},
        {"image byteCount for another size", Store({Record(1, squareCount)}), StoreProblem::BadRecord},
        {"image isSource 2", Store({Record(1, isSourceTwo)}), StoreProblem::BadRecord},
        {"image width 0", Store({Record(1, zeroWidth)}), StoreProblem::BadRecord},
        {"image payload tag", Store({Record(1, "JPG" + image.substr(3))}), StoreProblem::BadRecord},
        {"font size 0", Store({Record(3, FontPayload(0, 1, 2, 3, 0, "Arial"))}), StoreProblem::BadRecord},
        {"font face starting with a zero byte",
         Store({Record(3, FontPayload(0, 1, 2, 3, 11, std::string(2, '\0')))}), StoreProblem::BadRecord},
        {"menu style fontSize 0",
         Store({Record(2, MenuStylePayload(std::string(32, '\1').substr(0, 31) + '\0', u"Arial"))}),
         StoreProblem::BadRecord},
        {"menu style odd name length",
         Store({Record(2, "MENU" + std::string(32, '\1') + Bytes({3}) + "abc")}), StoreProblem::BadRecord},
        {"menu text past its payload", Store({Record(5, "MENUTEXT" + U16(40) + Wide(u"short"))}),
         StoreProblem::BadRecord},
        {"menu text of zero bytes", Store({Record(5, "MENUTEXT" + U16(0) + "xx")}), StoreProblem::BadRecord},
        {"menu bar extent 0",
         Store({Record(6, MenuBarPayload(Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 11}), u"A"))}),
         StoreProblem::BadRecord},
        {"tab strip style without a table",
         Store({Record(7, LablePayload(LableBytes(236, 1), u"Arial", ""))}), StoreProblem::BadRecord},
        {"tab strip style table not in 3-byte entries",
         Store({Record(7, LablePayload(LableBytes(236, 1), u"Arial", "abcd"))}), StoreProblem::BadRecord},
        {"tab strip style without a font name",
         Store({Record(7, LablePayload(LableBytes(236, 1), u"", "abc"))}), StoreProblem::BadRecord},
        {"list head face cut off",
         Store({Record(4, ListHeadPayload(std::string(6, '\1'), 11, "Arial").substr(0, 19))}),
         StoreProblem::BadRecord},
        {"a record header cut short", Store({good, "DATA\3"}), StoreProblem::BadRecord},
        {"header tag", "SKININFX" + Store({good}).substr(8), StoreProblem::BadTag},
        {"trailer", Store({good}).substr(0, Store({good}).size() - 1) + "X", StoreProblem::BadTrailer},
        {"dataSize disagrees with the size", shortData, StoreProblem::SizeMismatch},
        {"name length past the file", longName, StoreProblem::SizeMismatch},
        {"name starting with a zero byte", Store({good}, std::string("\0t", 2)), StoreProblem::EmptyName},
    };
    for (const Case& c : cases) {
        SkinStore store;
        ASSERT_TRUE(store.OpenStore(Write(c.bytes))) << c.name;
        EXPECT_FALSE(store.IsOpen()) << c.name;
        EXPECT_TRUE(store.Records().empty()) << c.name;
        EXPECT_EQ(store.LastReadProblem().kind, c.problem) << c.name;
        SkinFont font;
        EXPECT_FALSE(store.GetFont(0, font)) << c.name;
        // A store that opened without readable content must refuse appends too.
        EXPECT_EQ(store.AddFont(BuiltInFont(1, 1, 1, 1)), nullptr) << c.name;
    }
}

TEST_F(StoreFile, EveryTruncationOfTheFileFailsOrReadsAsEmpty) {
    const std::string full = Store(EveryRecord());
    // Stops one byte short of the full size, because the complete file does open.
    for (std::size_t length = 0; length < full.size(); ++length) {
        SkinStore store;
        const std::string path = Write(full.substr(0, length));
        if (length < 22) {
            EXPECT_FALSE(store.OpenStore(path)) << length;
            continue;
        }
        ASSERT_TRUE(store.OpenStore(path)) << length;
        EXPECT_TRUE(store.Records().empty()) << length;
        EXPECT_FALSE(store.IsOpen()) << length;
    }
}

// The records cut at every length, with the header and trailer made to agree: only the record boundaries
// read, each as the records before the cut.
TEST_F(StoreFile, EveryTruncationOfTheRecordsReadsOnlyAtRecordBoundaries) {
    const std::vector<std::string> records = EveryRecord();
    std::string data;
    // Entry k is the total size of the first k records, so the position of a matching cut is also
    // the number of records to expect.
    std::vector<std::size_t> boundaries{0};
    for (const std::string& record : records) {
        data += record;
        boundaries.push_back(data.size());
    }
    for (std::size_t cut = 0; cut <= data.size(); ++cut) {
        SkinStore store;
        // Store builds a header and trailer that fit the cut data, so the size checks pass and
        // only the walk over the records can object.
        ASSERT_TRUE(store.OpenStore(Write(Store({data.substr(0, cut)})))) << cut;
        auto boundary = std::find(boundaries.begin(), boundaries.end(), cut);
        if (boundary == boundaries.end()) {
            EXPECT_FALSE(store.IsOpen()) << cut;
            EXPECT_EQ(store.LastReadProblem().kind, StoreProblem::BadRecord) << cut;
        } else {
            EXPECT_TRUE(store.IsOpen()) << cut;
            EXPECT_EQ(store.Records().size(), std::size_t(boundary - boundaries.begin())) << cut;
        }
    }
}

// Black is taken, and so is {1, 0, 0}, although it stands earlier in the table than black. Each
// step must therefore be compared with the whole table, not just the entries after the last match.
TEST(ChooseKeyColour, WalksFromBlackPastEveryTableColour) {
    LableStyle style;
    style.colourTable = {{1, 0, 0}, {0, 0, 0}, {7, 7, 7}};
    ChooseKeyColour(style);
    EXPECT_EQ(style.keyColour, (StyleColour{2, 0, 0}));

    style.colourTable.clear();
    for (int r = 0; r <= 255; ++r)
        style.colourTable.push_back({r, 0, 0});
    for (int g = 1; g <= 255; ++g)
        style.colourTable.push_back({255, g, 0});
    style.keyColour = {};
    ChooseKeyColour(style);
    // Red climbs to 255 first, then green with red held there. All those steps are in the table,
    // so the first free colour has blue 1.
    EXPECT_EQ(style.keyColour, (StyleColour{255, 255, 1}));
    for (int b = 1; b <= 255; ++b)
        style.colourTable.push_back({255, 255, b});
    style.keyColour = {};
    ChooseKeyColour(style);
    // With the whole walk taken, the last colour is returned although the table contains it, so a
    // key colour is not guaranteed to be unique.
    EXPECT_EQ(style.keyColour, (StyleColour{255, 255, 255}));
}

TEST(StoreHeader, ReadsItsFieldsAsFarAsTheyGo) {
    const std::string bytes = Store({}, "name", 3, 0);
    // The span borrows from the local string, which has to outlive it.
    std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    StoreHeader header;
    EXPECT_EQ(ReadStoreHeader(span, header), StoreProblem::None);
    EXPECT_EQ(header.version, 3);
    EXPECT_EQ(header.headerFlag, 0);
    EXPECT_EQ(header.storeName, "name");
    EXPECT_EQ(ReadStoreHeader(span.first(21), header), StoreProblem::TooShort);
}

} // namespace
} // namespace tidewell
