// tidewell-skin: an inspector for skin store files, for the people who maintain skins. It opens stores
// read-only, under a shared lock, and never changes them; only build writes, a new store of its own.
#include "application.h"
#include "builtin_skin.h"
#include "files.h"
#include "image_codec.h"
#include "lable_style.h"
#include "skin_manager.h"
#include "skin_record.h"
#include "skin_record_codec.h"
#include "skin_store.h"
#include "text.h"
#include "tidewell_version.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tidewell {
namespace {

// These become the process's exit status. Inside the program kDone also means "carry on":
// OpenForReading returns it and its callers stop on other values.
enum ExitCode {
    kDone = 0,
    kCannotOpenOrWrite = 1,
    kUsage = 2,
    kUnreadable = 3,
    kNoSuchImage = 4,
};

constexpr std::string_view kUsageText =
    "usage: tidewell-skin list FILE\n"
    "       tidewell-skin export FILE SKINTYPE ID OUT.png [WIDTH HEIGHT]\n"
    "       tidewell-skin build DIR\n"
    "       tidewell-skin --version\n";

// A string_view need not end in a null, so both texts are printed with an explicit length.
int Usage(std::string_view problem) {
    std::fprintf(stderr, "tidewell-skin: %.*s\n%.*s", int(problem.size()), problem.data(),
                 int(kUsageText.size()), kUsageText.data());
    return kUsage;
}

// Hands the code back so that a caller can report and return in one statement.
int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "tidewell-skin: %s\n", message.c_str());
    return code;
}

// The whole text must be one decimal number: "12x" stops short of the end, an empty text or an
// overflow gives an error, and "-1" parses but fails the range test. On a refusal value may
// already have been overwritten, as "12x" leaves 12, so use it only after true.
bool ParseNumber(std::string_view text, int maximum, int& value) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && value >= 0 && value <= maximum;
}

std::string Colour(const StyleColour& c) {
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

// Opens the store read-only, explaining every way that can fail.
int OpenForReading(SkinStore& store, const std::string& path) {
    // The checks run from the most specific cause to the most general, so the last message is left
    // for what the earlier ones cannot explain.
    if (!PathExists(path))
        return Fail(kCannotOpenOrWrite, path + ": no such file");
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return Fail(kCannotOpenOrWrite, path + ": is a folder");
    // When the size cannot be read, this test is skipped and opening the store decides.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size < kStoreOverhead)
        return Fail(kCannotOpenOrWrite,
                    path + ": " + std::to_string(size) + " bytes, shorter than any skin store (22 bytes)");
    if (!store.OpenStoreReadOnly(path))
        return Fail(kCannotOpenOrWrite,
                    path + ": cannot be opened (not readable, or in use by a running Tidewell)");
    // Success here means that the file was opened, not that its records could be read. Callers
    // must still ask IsOpen before using them.
    return kDone;
}

// Builds one line of name=value pairs. Each accessor is tried in turn and a null moves on to the
// next, so a record that matches none still gets its offset, type and type name.
std::string DescribeRecord(const SkinRecord& record) {
    std::string line = "offset " + std::to_string(record.fileOffset) + " type " +
                       std::to_string(int(record.type)) + " " + std::string(SkinRecordTypeName(record.type));
    auto add = [&line](std::string_view name, const std::string& value) {
        line += " ";
        line += name;
        line += "=";
        line += value;
    };
    if (const SkinImage* image = record.Image()) {
        add("skinType", std::to_string(image->skinType));
        add("id", std::to_string(image->id));
        add("isSource", image->isSource ? "1" : "0");
        add("size", std::to_string(image->width) + "x" + std::to_string(image->height));
    } else if (const SkinFont* font = record.Font()) {
        add("id", std::to_string(font->id));
        add("face", ToUtf8(font->faceName));
        add("size", std::to_string(font->size));
        // The font record keeps its colour as three separate members, so they are gathered into a
        // StyleColour in the order red, green, blue.
        add("colour", Colour({font->red, font->green, font->blue}));
    } else if (const ListHeadStyle* head = record.ListHead()) {
        add("face", ToUtf8(head->faceName));
        add("size", std::to_string(head->size));
        add("colourA", Colour(head->colourA));
        add("colourB", Colour(head->colourB));
    } else if (const MenuStyle* menu = record.Menu()) {
        add("font", ToUtf8(menu->fontName));
        add("disabledText", Colour(menu->disabledTextColour));
        add("normalText", Colour(menu->normalTextColour));
        add("hotText", Colour(menu->hotTextColour));
        add("separator", Colour(menu->separatorColour));
        add("hotFill", Colour(menu->hotFillColour));
        add("hotBorder", Colour(menu->hotBorderColour));
        // The order of this table is the order of the output; a new field needs just one more row.
        const std::pair<std::string_view, int> values[] = {
            {"paddingTop", menu->paddingTop},
            {"paddingBottom", menu->paddingBottom},
            {"textLeft", menu->textLeft},
            {"marginRight", menu->marginRight},
            {"extraWidth", menu->extraWidth},
            {"separatorHeight", menu->separatorHeight},
            {"itemHeight", menu->itemHeight},
            {"itemSpacing", menu->itemSpacing},
            {"iconColumn", menu->iconColumn},
            {"backgroundTop", menu->backgroundTop},
            {"backgroundBottom", menu->backgroundBottom},
            {"backgroundLeft", menu->backgroundLeft},
            {"backgroundRight", menu->backgroundRight},
            {"fontSize", menu->fontSize},
        };
        for (const auto& [name, value] : values)
            add(name, std::to_string(value));
    } else if (const std::u16string* text = record.MenuText()) {
        // Only the length is printed, in UTF-16 code units, so a character outside the basic plane
        // counts as two.
        add("length", std::to_string(text->size()));
    } else if (const MenuBarStyle* bar = record.MenuBar()) {
        add("font", ToUtf8(bar->fontName));
        add("colourA", Colour(bar->colourA));
        add("colourB", Colour(bar->colourB));
        add("colourC", Colour(bar->colourC));
        add("extent", std::to_string(bar->extent));
        add("fontSize", std::to_string(bar->fontSize));
    } else if (const LableStyle* lable = record.Lable()) {
        add("font", ToUtf8(lable->fontName));
        add("fontSize", std::to_string(lable->fontSize));
        add("selectedText", Colour(lable->selectedTextColour));
        add("normalText", Colour(lable->normalTextColour));
        add("hoverText", Colour(lable->hoverTextColour));
        add("upperLine", Colour(lable->upperLineColour));
        add("lowerLine", Colour(lable->lowerLineColour));
        add("band", Colour(lable->bandColour));
        // Everything here is printed as an int. The colour table is left out and shown below only
        // by its number of entries.
        const std::pair<std::string_view, int> values[] = {
            {"bandHeight", lable->bandHeight},
            {"normalTextX", lable->normalTextX},
            {"normalIconY", lable->normalIconY},
            {"selectedTextX", lable->selectedTextX},
            {"selectedIconY", lable->selectedIconY},
            {"hoverTextX", lable->hoverTextX},
            {"hoverIconY", lable->hoverIconY},
            {"selectedTextY", lable->selectedTextY},
            {"hoverTextY", lable->hoverTextY},
            {"normalTextY", lable->normalTextY},
            {"selectedCloseX", lable->selectedCloseX},
            {"selectedCloseY", lable->selectedCloseY},
            {"normalCloseX", lable->normalCloseX},
            {"normalCloseY", lable->normalCloseY},
            {"hoverCloseX", lable->hoverCloseX},
            {"hoverCloseY", lable->hoverCloseY},
            {"iconGap", lable->iconGap},
            {"textPadRight", lable->textPadRight},
            {"selectedCapLeft", lable->selectedCapLeft},
            {"selectedCapRight", lable->selectedCapRight},
            {"normalCapLeft", lable->normalCapLeft},
            {"normalCapRight", lable->normalCapRight},
            {"hoverCapLeft", lable->hoverCapLeft},
            {"hoverCapRight", lable->hoverCapRight},
            {"hoverFitsNormal", lable->hoverFitsNormal},
            {"itemSpacing", lable->itemSpacing},
            {"overlapOrder", lable->overlapOrder},
        };
        for (const auto& [name, value] : values)
            add(name, std::to_string(value));
        add("colours", std::to_string(lable->colourTable.size()));
        add("key", Colour(lable->keyColour));
    }
    return line;
}

int List(const std::string& path) {
    SkinStore store;
    if (int code = OpenForReading(store, path); code != kDone)
        return code;
    // Printed before the IsOpen test, so that a store whose records cannot be read still shows its
    // header values.
    std::printf("version %u\nheaderFlag %u\nstoreName %s\ndataSize %llu\n", unsigned(store.Version()),
                unsigned(store.HeaderFlag()), store.StoreName().c_str(),
                static_cast<unsigned long long>(store.DataSize()));
    // The file opened but its contents did not read. This gets its own exit code, so a script can
    // tell it from a missing or locked file.
    if (!store.IsOpen()) {
        std::printf("the store reads as empty: %s\n", DescribeReadProblem(store.LastReadProblem()).c_str());
        return kUnreadable;
    }
    std::printf("records %zu\n", store.Records().size());
    for (const SkinRecord& record : store.Records())
        std::printf("%s\n", DescribeRecord(record).c_str());
    return kDone;
}

int Export(const std::vector<std::string_view>& args) {
    // The command word is already gone, so FILE is args[0] and OUT.png is args[3]. A width without
    // a height makes five arguments and is refused.
    if (args.size() != 4 && args.size() != 6)
        return Usage("export takes FILE SKINTYPE ID OUT.png, and optionally WIDTH HEIGHT");
    const std::string path(args[0]);
    const std::string out(args[3]);
    int skinType = 0, id = 0, width = 0, height = 0;
    if (!ParseNumber(args[1], 255, skinType))
        return Usage("SKINTYPE must be a number from 0 to 255");
    if (!ParseNumber(args[2], 65535, id))
        return Usage("ID must be a number from 0 to 65535");
    // The count is tested first, since args[4] and args[5] exist only in the long form. In the
    // short form both sizes stay 0, which means any size.
    if (args.size() == 6 && (!ParseNumber(args[4], 65535, width) || !ParseNumber(args[5], 65535, height)))
        return Usage("WIDTH and HEIGHT must be numbers from 0 to 65535 (0: any)");
    std::error_code error;
    // Compares the files themselves and not the spelling, so a link or a relative path to the
    // store is caught before the PNG could replace it. An output that does not exist yet gives
    // false, and the error is ignored on purpose of that normal case.
    if (std::filesystem::equivalent(path, out, error))
        return Usage("OUT.png names the store itself");

    SkinStore store;
    if (int code = OpenForReading(store, path); code != kDone)
        return code;
    if (!store.IsOpen())
        return Fail(kUnreadable,
                    path + ": the store reads as empty: " + DescribeReadProblem(store.LastReadProblem()));
    auto w = static_cast<std::uint32_t>(width);
    auto h = static_cast<std::uint32_t>(height);
    // The span owns nothing and refers to pixels held elsewhere, so the store stays open until the
    // PNG is encoded. By then w and h must hold the picture's real size, not the 0 that stood for
    // any.
    std::span<const std::uint8_t> pixels = store.FindImage(skinType, id, w, h);
    // The fallback needs both sizes to be 0. A request such as 32 by 0 goes straight to the "no
    // image" answer when the lookup finds nothing.
    if (pixels.empty() && width == 0 && height == 0) {
        // Only derived copies: take the first one.
        for (const SkinRecord& record : store.Records())
            if (const SkinImage* image = record.Image();
                image != nullptr && image->skinType == skinType && image->id == id) {
                // Pixels and size must come from the same record, because EncodePng interprets the
                // bytes by this width and height.
                pixels = image->pixels;
                w = image->width;
                h = image->height;
                break;
            }
    }
    if (pixels.empty())
        return Fail(kNoSuchImage,
                    path + ": no image of skin type " + std::to_string(skinType) + " and id " +
                        std::to_string(id) +
                        (args.size() == 6 ? " at " + std::to_string(width) + "x" + std::to_string(height)
                                          : std::string()));
    std::vector<std::uint8_t> png;
    if (!EncodePng(pixels, w, h, png))
        return Fail(kCannotOpenOrWrite, "the image cannot be encoded as PNG");
    if (!WriteFileAtomically(out, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                             0644))
        return Fail(kCannotOpenOrWrite, out + ": cannot be written");
    // Prints the size actually written, which is how a caller who gave none learns what was
    // picked.
    std::printf("%s: skin type %d id %d, %ux%u\n", out.c_str(), skinType, id, w, h);
    return kDone;
}

// Builds DIR/AppSkin.skin from the built-in resources as start-up does, without showing a window.
int Build(std::string_view dir, int& argc, char** argv) {
    std::error_code error;
    // Made absolute against the current directory: "skins" run from /work becomes /work/skins. A
    // failure here and one in creating the folder share a message.
    const std::string folder = std::filesystem::absolute(std::filesystem::path(dir), error).string();
    if (error || !CreateFolderTree(folder))
        return Fail(kCannotOpenOrWrite, std::string(dir) + ": not a folder that can be created");
    // Text is measured and drawn with the platform's fonts; no display is needed for that.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Must follow the setenv, as the platform is chosen when the application starts. The final 0
    // there keeps a value that the user has already set. argc refers to Run's own parameter, which
    // outlives this object.
    Application application(argc, argv);
    // Started after the application is up, so the reported time covers opening and building the
    // skin but not the toolkit's start.
    const auto start = std::chrono::steady_clock::now();
    SkinManager skin;
    // Only Built counts as success. A store that was merely opened would be reported as a failure,
    // unlike in the gallery, which stops at nothing but warns on Unopened.
    if (OpenOrBuildSkin(skin, folder, true) != SkinStart::Built)
        return Fail(kCannotOpenOrWrite, folder + ": the skin store cannot be written or opened");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The count and size are read while the store is still open; the closing below comes before
    // the summary is printed.
    const std::size_t records = skin.AppStore().Records().size();
    const std::uint64_t bytes = skin.AppStore().FileSize();
    // The folder and the file name are joined with nothing between them, so Folder() is relied on
    // to end in a separator.
    const std::string path = skin.Folder() + std::string(SkinManager::kAppStoreFile);
    // Closed before the cache file is deleted, so that the manager no longer holds it.
    skin.CloseStores();
    // The cache store is start-up's by-product, not part of the skin.
    DeleteFileForce(skin.Folder() + std::string(SkinManager::kCacheStoreFile));
    std::printf(
        "%s: %zu records, %llu bytes, built in %lld ms\n", path.c_str(), records,
        static_cast<unsigned long long>(bytes),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    return kDone;
}

int Run(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage("no command");
    // A copy of the view, not a reference to the element: it refers to argv's text and so survives
    // the erase on the next line.
    const std::string_view command = args.front();
    args.erase(args.begin());
    if (command == "list") {
        if (args.size() != 1)
            return Usage("list takes one FILE");
        return List(std::string(args[0]));
    }
    if (command == "export")
        return Export(args);
    if (command == "build") {
        if (args.size() != 1)
            return Usage("build takes one DIR");
        // Passes on the untouched argc and argv, which the application object needs; the other
        // commands work from args alone.
        return Build(args[0], argc, argv);
    }
    // Help that was asked for goes to standard output with code 0, while a mistake sends the same
    // text to standard error with code 2.
    if (command == "--help" || command == "-h") {
        std::fwrite(kUsageText.data(), 1, kUsageText.size(), stdout);
        return kDone;
    }
    return Usage("unknown command " + std::string(command));
}

} // namespace
} // namespace tidewell

int main(int argc, char** argv) {
    // Settled before Run, which has no branch for --version and would answer it as an unknown
    // command.
    if (tidewell::PrintVersionIfAsked(argc, argv, "tidewell-skin"))
        return 0;
    return tidewell::Run(argc, argv);
}
