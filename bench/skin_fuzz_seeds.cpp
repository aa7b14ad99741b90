// Writes the seed inputs of skin_fuzz into a folder: the built-in descriptor, a store with every record type
// and the frame pictures that derivations start from, and markup text as UTF-16 and as UTF-8.
#include "builtin_looks.h"
#include "skin_store.h"
#include "text.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The close comes before ok in the return, so the file is closed even after a short write. A
// failed close counts as failure too, since buffered bytes may reach the file only then.
bool Write(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return file != nullptr && std::fclose(file) == 0 && ok;
}

// A file that cannot be opened reads as empty, so main can test with one check that the store
// exists and has content.
std::string Read(const std::string& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

// Puts the low byte first and adds no byte order mark: '<' (0x3C) becomes 3C 00.
std::string Utf16(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tidewell;
    if (argc != 2) {
        std::fprintf(stderr, "usage: skin_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The length is given because the zero bytes would otherwise end the string after 11 bytes: 8
    // + 3 + 4 + 2 + 7 = 24.
    bool ok = Write(folder + "/descriptor.skin", std::string("SKININFO\x01\x01\x02\0\0\0\0ttSKINEND", 24));

    const std::string storePath = folder + "/every-record.skin";
    {
        // The store has its own block so that it is destroyed before the file is read back.
        SkinStore store;
        ok = ok && store.CreateStore(storePath, "tt", 1, true, true);
        const std::uint32_t sizes[][2] = {{3, 5}, {3, 5}, {3, 3}, {3, 3}, {9, 5}, {3, 7}, {9, 3}, {3, 7}};
        for (int id = 0; id < 8; ++id) {
            const auto w = sizes[id][0], h = sizes[id][1];
            // Four bytes per pixel, all set to a value from 0x30 to 0x37 that differs by id, so
            // images of equal size still differ.
            std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4, static_cast<std::uint8_t>(0x30 + id));
            store.AddImage(pixels, w, h, 1, id, true);
        }
        store.AddImage(std::vector<std::uint8_t>(8 * 8 * 4, 0x77), 8, 8, 2, 0, true);
        store.AddFont(BuiltInFont(0, 29, 40, 177));
        store.AddListHead(BuiltInListHead(29));
        store.AddMenuStyle(BuiltInMenuStyle());
        store.AddMenuText(
            u"<TextImage>\r\n<Text Value=\"OK\">\r\n<Image State=\"0\">\r\n5\r\n</Image>\r\n</Text>"
            u"\r\n</TextImage>");
        store.AddMenuBar(BuiltInMenuBarStyle());
        LableStyle lable;
        lable.fontName = u"Arial";
        lable.fontSize = 11;
        lable.colourTable = {{0, 0, 0}, {1, 0, 0}};
        store.AddLableStyle(lable, {});
    }
    ok = ok && !Read(storePath).empty();

    // Mixes double, single and no quotes, spaces around an equals sign, tags closed in the wrong
    // order and an element nested in one of the same name.
    const std::u16string markup =
        u"<TextImage><Text Value=\"OK\"><Image State=\"0\">5</Image></Text><a x='1' y=2 w = \"4\"/>"
        u"<b><c></b></c><d><d></d></d></TextImage>";
    ok = ok && Write(folder + "/markup-utf16.txt", Utf16(markup));
    ok = ok && Write(folder + "/markup-utf8.txt", ToUtf8(markup));
    // The first byte is zero, so without the length of 18 the string would be empty.
    ok = ok &&
         Write(folder + "/writer-script.bin", std::string("\x00\x00\x20\x00\x05\x01\x42\x01\x09\x02\x00\x02"
                                                          "\x80\x01\x13\x00\x2a\x03",
                                                          18));
    if (!ok) {
        std::fprintf(stderr, "skin_fuzz_seeds: cannot write the seeds into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
