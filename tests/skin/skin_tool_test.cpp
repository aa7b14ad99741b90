/*
 * Runs the skin tool as a separate process against a small store built on the spot, and checks its
 * exit code, its two output streams and what it leaves on disk. MakeStore writes the file and
 * remembers the pixels of its source image; Run starts the tool and returns a Result. Store and
 * expectations belong together: a record added or changed in MakeStore shifts the counts, sizes
 * and lines that the tests look for.
 */
#include "builtin_looks.h"
#include "files.h"
#include "image_ops.h"
#include "process.h"
#include "skin_store.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tidewell {
namespace {

using test::ReadFile;
using test::TempFolder;

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

class SkinTool : public ::testing::Test {
protected:
    // Standard error is sent to a file and read back, which keeps messages apart from the listing
    // on standard output. The redirection empties that file on each run, so err holds the messages
    // of this run alone.
    Result Run(std::vector<std::string> args) {
        args.insert(args.begin(), TIDEWELL_SKIN_TOOL);
        const std::string errPath = folder_ / "stderr.txt";
        test::CommandOutput run = test::RunCommand(test::CommandLine(args) + " 2>" + ShellQuote(errPath));
        return Result{run.code, std::move(run.out), ReadFile(errPath)};
    }

    // A store with one record of most types and two sizes of one image.
    std::string MakeStore() {
        const std::string path = folder_ / "AppSkin.skin";
        SkinStore store;
        // EXPECT and not ASSERT, since a fatal check can only return from a function without a
        // result. The SkinStore ends with this method, so it no longer holds the file when the
        // tool runs.
        EXPECT_TRUE(store.CreateStore(path, "tt", 1, true, false));
        // 24 bytes with the values 1, 10, 19 and so on up to 23 * 9 + 1 = 208. None repeats, so a
        // swapped channel, pixel or row shows in the export test.
        std::vector<std::uint8_t> pixels(3 * 2 * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 9 + 1);
        EXPECT_NE(store.AddImage(pixels, 3, 2, 1, 4, true), nullptr);
        EXPECT_NE(store.AddImage(std::vector<std::uint8_t>(5 * 2 * 4, 0xFF), 5, 2, 1, 4, false), nullptr);
        EXPECT_NE(store.AddFont(BuiltInFont(0, 29, 40, 177)), nullptr);
        EXPECT_NE(store.AddListHead(BuiltInListHead(29)), nullptr);
        EXPECT_NE(store.AddMenuStyle(BuiltInMenuStyle()), nullptr);
        EXPECT_NE(store.AddMenuText(u"<TextImage></TextImage>"), nullptr);
        EXPECT_NE(store.AddMenuBar(BuiltInMenuBarStyle()), nullptr);
        LableStyle lable;
        lable.fontName = u"Arial";
        lable.fontSize = 11;
        lable.selectedCloseX = -20;
        lable.colourTable = {{0, 0, 0}};
        store.AddLableStyle(lable, {});
        storePixels_ = pixels;
        return path;
    }

    TempFolder folder_;
    std::vector<std::uint8_t> storePixels_;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(SkinTool, ListPrintsTheHeaderAndEveryRecordAndChangesNothing) {
    const std::string path = MakeStore();
    const std::string before = ReadFile(path);
    struct stat statBefore {};
    ASSERT_EQ(::stat(path.c_str(), &statBefore), 0);

    Result r = Run({"list", path});
    EXPECT_EQ(r.code, 0) << r.err;
    // Each part is sought on its own, so the order of the lines is not checked. The first offset,
    // 17, is 8 bytes of opening mark, 3 single bytes, 4 of data size and 2 of name. The menu
    // text's length of 23 counts characters, not the 46 bytes they take in the file.
    const char* expected[] = {
        "version 1\n",
        "headerFlag 1\n",
        "storeName tt\n",
        "records 8\n",
        "offset 17 type 1 Image skinType=1 id=4 isSource=1 size=3x2\n",
        "type 1 Image skinType=1 id=4 isSource=0 size=5x2\n",
        "type 3 Font id=0 face=Arial size=11 colour=29,40,177\n",
        "type 4 ListHead face=Arial size=11 colourA=29,40,177 colourB=122,166,199\n",
        "type 2 MenuStyle font=Arial disabledText=184,181,173 normalText=58,55,50 hotText=213,55,28",
        "itemHeight=25 itemSpacing=1 iconColumn=25 backgroundTop=30",
        "type 5 MenuText length=23\n",
        "type 6 MenuBar font=Arial colourA=149,207,146 colourB=233,244,232 colourC=4,10,1",
        "extent=24 fontSize=11\n",
        "type 7 LableStyle font=Arial fontSize=11",
        "selectedCloseX=-20",
        "colours=1 key=1,0,0\n",
    };
    for (const char* part : expected)
        EXPECT_TRUE(Contains(r.out, part)) << part << "\n" << r.out;
    // The 24 bytes outside the data are the 17 before the first record and the 7 of the closing
    // mark.
    EXPECT_TRUE(Contains(r.out, "dataSize " + std::to_string(before.size() - 24) + "\n"));

    // Writing the same bytes back would pass the comparison of contents; the modification time,
    // down to nanoseconds, would give it away.
    struct stat statAfter {};
    ASSERT_EQ(::stat(path.c_str(), &statAfter), 0);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(statAfter.st_mtim.tv_sec, statBefore.st_mtim.tv_sec);
    EXPECT_EQ(statAfter.st_mtim.tv_nsec, statBefore.st_mtim.tv_nsec);
}

TEST_F(SkinTool, ListSaysWhyAStoreReadsAsEmpty) {
    std::string bytes = ReadFile(MakeStore());
    // The record header takes 4 + 1 + 4 = 9 bytes, then come 3 of tag, 1 of skin type and 2 of id,
    // which puts isSource at byte 17 + 9 + 6 = 32.
    bytes[17 + 9 + 6] = 2; // the first image's isSource
    const std::string broken = folder_ / "broken.skin";
    test::WriteFile(broken, bytes);
    Result r = Run({"list", broken});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(Contains(r.out, "storeName tt\n"));
    EXPECT_TRUE(Contains(r.out,
                         "the store reads as empty: the record at offset 17 does not decode: image isSource "
                         "is not 0 or 1"))
        << r.out;
    EXPECT_EQ(ReadFile(broken), bytes);
}

TEST_F(SkinTool, BadInputGivesAMessageAndAnExitCode) {
    const std::string path = MakeStore();
    const std::string shortFile = folder_ / "short.skin";
    test::WriteFile(shortFile, "SKININFO");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // Code 2 goes with a command line that cannot be carried out as written, 1 with a file that
    // cannot be read or written, 4 with an image the store does not hold. A skin type is one byte
    // in the file, so 256 is the first value too large.
    const Case cases[] = {
        {"no command", {}, 2, "no command"},
        {"unknown command", {"show", path}, 2, "unknown command show"},
        {"list without a file", {"list"}, 2, "list takes one FILE"},
        {"missing file", {"list", folder_ / "none.skin"}, 1, "no such file"},
        {"a folder", {"list", folder_.Path()}, 1, "is a folder"},
        {"too short", {"list", shortFile}, 1, "shorter than any skin store"},
        {"export without an output", {"export", path, "1", "4"}, 2, "export takes"},
        {"skin type not a number", {"export", path, "x", "4", folder_ / "o.png"}, 2, "SKINTYPE"},
        {"skin type too large", {"export", path, "256", "4", folder_ / "o.png"}, 2, "SKINTYPE"},
        {"negative id", {"export", path, "1", "-4", folder_ / "o.png"}, 2, "ID"},
        {"width without height", {"export", path, "1", "4", folder_ / "o.png", "3"}, 2, "export takes"},
        {"size not a number", {"export", path, "1", "4", folder_ / "o.png", "3", "2x"}, 2, "WIDTH"},
        {"no such image",
         {"export", path, "1", "5", folder_ / "o.png"},
         4,
         "no image of skin type 1 and id 5"},
        {"no such size", {"export", path, "1", "4", folder_ / "o.png", "7", "2"}, 4, "at 7x2"},
        {"output is the store", {"export", path, "1", "4", path}, 2, "names the store itself"},
        {"output folder missing", {"export", path, "1", "4", folder_ / "none/o.png"}, 1, "cannot be written"},
    };
    const std::string before = ReadFile(path);
    for (const Case& c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << c.name << ": " << r.err;
    }
    EXPECT_EQ(ReadFile(path), before);
    // The failing exports aimed at o.png must not leave even an empty file there.
    EXPECT_FALSE(PathExists(folder_ / "o.png"));
}

TEST_F(SkinTool, ExportWritesTheStoredPixelsAsPng) {
    const std::string path = MakeStore();
    const std::string out = folder_ / "edge.png";
    Result r = Run({"export", path, "1", "4", out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "3x2"));
    const std::string png = ReadFile(out);
    PixelImage image;
    ASSERT_TRUE(DecodeImage({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, image));
    ASSERT_EQ(image.Width(), 3u);
    ASSERT_EQ(image.Height(), 2u);
    EXPECT_TRUE(
        std::equal(image.Bytes().begin(), image.Bytes().end(), storePixels_.begin(), storePixels_.end()));

    // A stored copy by its size; any width at a height.
    ASSERT_EQ(Run({"export", path, "1", "4", out, "0", "2"}).code, 0);
    // Width 0 above fits both stored sizes, as both are 2 high, so only its exit code is checked.
    // This run writes over the same file, and the width of 5 shows that the copy was picked, not
    // the source.
    ASSERT_EQ(Run({"export", path, "1", "4", out, "5", "2"}).code, 0);
    const std::string copy = ReadFile(out);
    ASSERT_TRUE(DecodeImage({reinterpret_cast<const std::uint8_t*>(copy.data()), copy.size()}, image));
    EXPECT_EQ(image.Width(), 5u);
}

TEST_F(SkinTool, AStoreHeldByTheProgramCannotBeInspected) {
    const std::string path = MakeStore();
    // Has to stay in scope until the tool has run, because its hold on the file is what the tool
    // must report.
    SkinStore running;
    ASSERT_TRUE(running.OpenStore(path));
    Result r = Run({"list", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Contains(r.err, "in use")) << r.err;
}

} // namespace
} // namespace tidewell
