// tidewell-skin build, run as its users run it, then inspected with list and export.
#include "files.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tidewell {
namespace {

using test::ReadFile;
using test::TempFolder;

using Result = test::CommandOutput;

// Callers leave out the program, since its path is put in front here. Standard error is dropped,
// so a refused call shows in its exit code.
Result Tool(std::vector<std::string> args) {
    args.insert(args.begin(), TIDEWELL_SKIN_TOOL);
    return test::RunCommand(test::CommandLine(args) + " 2>/dev/null");
}

// Counts the places where part occurs without overlap, not whole lines, as the search goes on just
// behind each match. part must not be empty, or the position would never move.
std::size_t Lines(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++count;
    return count;
}

TEST(SkinBuildTool, BuildsTheBuiltInSkinForListAndExport) {
    TempFolder folder;
    const std::string dir = folder / "skin";
    const Result built = Tool({"build", dir});
    ASSERT_EQ(built.code, 0) << built.out;
    EXPECT_NE(built.out.find(dir + "/AppSkin.skin: "), std::string::npos) << built.out;
    EXPECT_FALSE(PathExists(dir + "/SkinCache.skin")) << "start-up's by-product is not left behind";

    const Result list = Tool({"list", dir + "/AppSkin.skin"});
    ASSERT_EQ(list.code, 0);
    EXPECT_NE(list.out.find("storeName tt\n"), std::string::npos);
    // Each fragment must occur exactly once, so it has to be long enough to fit one record: "id=1"
    // alone would also match "id=11".
    for (const char* line :
         {"Image skinType=1 id=0 isSource=1 size=6x32", "Image skinType=4 id=11 isSource=1",
          "Image skinType=6 id=1 isSource=1", "Font id=0 face=Arial size=11 colour=29,40,177",
          "Font id=1 face=Arial size=11 colour=0,0,0", "ListHead face=Arial size=11 colourA=29,40,177",
          "MenuStyle font=Arial disabledText=184,181,173", "MenuText length=",
          "MenuBar font=Arial colourA=149,207,146", "Image skinType=7 id=0 isSource=1 size=91x25",
          "hoverFitsNormal=1 itemSpacing=1 overlapOrder=0", "key=0,0,0"})
        EXPECT_EQ(Lines(list.out, line), 1u) << line;
    EXPECT_EQ(Lines(list.out, "Image skinType=2 id=0 isSource=0"), 13u) << "one background a built-in menu";
    EXPECT_GE(Lines(list.out, "x118\n"), 1u) << "the edit menu's, among others";
    // The 8 skips the word "records " itself, and stoul stops at the first character that is no
    // digit.
    const std::size_t records = std::stoul(list.out.substr(list.out.find("records ") + 8));
    EXPECT_GT(records, 180u);
    EXPECT_LT(records, 240u);

    const Result exported = Tool({"export", dir + "/AppSkin.skin", "1", "4", folder / "top.png"});
    EXPECT_EQ(exported.code, 0);
    // A PNG file opens with a byte outside ASCII, so its readable letters start at index 1.
    EXPECT_EQ(ReadFile(folder / "top.png").substr(1, 3), "PNG");
}

TEST(SkinBuildTool, RebuildingGivesTheSameStore) {
    TempFolder folder;
    ASSERT_EQ(Tool({"build", folder.Path()}).code, 0);
    const std::string first = ReadFile(folder / "AppSkin.skin");
    // Builds over the store already there, this time with a slash after the folder; neither may
    // change a byte.
    ASSERT_EQ(Tool({"build", folder.Path() + "/"}).code, 0);
    EXPECT_EQ(ReadFile(folder / "AppSkin.skin"), first);
}

TEST(SkinBuildTool, RefusesWhatItCannotBuildIn) {
    TempFolder folder;
    test::WriteFile(folder / "file", "x");
    // A plain file in the folder's place gives 1, a wrong number of arguments gives 2.
    EXPECT_EQ(Tool({"build", folder / "file"}).code, 1);
    EXPECT_EQ(Tool({"build"}).code, 2);
    EXPECT_EQ(Tool({"build", folder.Path(), "more"}).code, 2);
}

} // namespace
} // namespace tidewell
