// libFuzzer target over the skin store reader and the markup document. The same bytes go three ways: as a
// skin store file (opened, looked up in, and appended to), as markup text (parsed, then edited), and as a
// script of writer operations whose result must load back as the same tree.
#include "markup_document.h"
#include "skin_store.h"
#include "text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace tidewell {
namespace {

// Ends the process at the first broken rule, which is how libFuzzer learns of a failing input. The
// entry point runs FuzzStore, then FuzzMarkup on two decodings of the bytes, then FuzzWriter; each
// builds its own store or document, and an input that one stage turns down still reaches the next.
// CheckTree holds parsed and written trees to the same position and link rules, and Describe turns
// a tree into text so that two documents can be compared. Much of the rest has no expected result:
// those calls only have to come back without a crash.
[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

const std::string& ScratchFile() {
    // Set up once per process, so all inputs reuse one path while parallel fuzzing processes each
    // get their own folder.
    static const std::string path = [] {
        char pattern[] = "/tmp/tidewell-fuzz.XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            Broken("no scratch folder");
        return std::string(pattern) + "/input.skin";
    }();
    return path;
}

void WriteScratch(const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(ScratchFile().c_str(), "wb");
    // fclose is checked as well because buffered bytes may fail only when they are flushed. An
    // empty input passes, as zero bytes written equals size.
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        Broken("cannot write the scratch file");
}

void TouchAll(std::span<const std::uint8_t> pixels) {
    // volatile keeps the compiler from dropping the reads, so a span into freed memory is really
    // touched and a memory checker can report it.
    volatile std::uint8_t sum = 0;
    for (std::uint8_t byte : pixels)
        sum = sum + byte;
}

void FuzzStore(const std::uint8_t* data, std::size_t size) {
    WriteScratch(data, size);
    SkinStore store;
    if (!store.OpenStore(ScratchFile()) || !store.IsOpen())
        return;
    std::vector<std::span<const std::uint8_t>> held;
    for (const SkinRecord& record : store.Records())
        if (const SkinImage* image = record.Image()) {
            if (image->pixels.size() != std::size_t(image->width) * image->height * 4)
                Broken("image pixel count");
            std::uint32_t width = 0, height = 0;
            std::span<const std::uint8_t> pixels = store.FindImage(image->skinType, image->id, width, height);
            // An empty result is accepted. The cast comes first because 65536 x 65536 would wrap
            // to 0 in 32 bits.
            if (!pixels.empty() && pixels.size() != std::size_t(width) * height * 4)
                Broken("found pixel count");
            held.push_back(pixels);
        }
    SkinFont font;
    ListHeadStyle head;
    MenuStyle menu;
    LableStyle lable;
    store.GetFont(0, font);
    store.GetListHead(head);
    store.GetMenuStyle(menu);
    store.GetLableStyle(lable);
    // Derivations append to the scratch copy and re-read it; everything handed out before must stay readable.
    const std::uint32_t length = size % 61 + 1;
    for (int skinType : {0, 1, 2})
        for (int id : {0, 4, 5}) {
            // length runs from 1 to 61. An input of 100 bytes gives 40, so type 2 asks for 40 x 40
            // and the other types for 40 x 0, which id 5 turns into 0 x 40.
            std::uint32_t width = length, height = skinType == 2 ? length : 0;
            if (id == 5)
                std::swap(width, height);
            held.push_back(store.FindImage(skinType, id, width, height, true, 1, 1, 1, 1));
        }
    store.AddMenuText(u"<TextImage></TextImage>");
    // This must stay after the last append, or spans that an append left dangling would go
    // unnoticed.
    for (std::span<const std::uint8_t> pixels : held)
        TouchAll(pixels);
}

// Parsing must always give a tree whose positions point at its own tags, children inside their parents.
void CheckTree(const MarkupDocument& doc, const MarkupNode* first, const MarkupNode* parent) {
    const std::u16string& text = doc.Text();
    for (const MarkupNode* node = first; node != nullptr; node = node->NextSibling()) {
        // End is the index of the closing '>' itself, so it must be below the text's length. This
        // test has to come before the next one, which indexes the text with both positions.
        if (node->Start() < 0 || node->Start() >= node->End() || std::size_t(node->End()) >= text.size())
            Broken("positions out of order or range");
        if (text[node->Start()] != u'<' || text[node->End()] != u'>')
            Broken("positions not on a tag");
        if (node->Parent() != parent)
            Broken("parent link");
        // Both comparisons are strict: in <a><b></b></a>, a spans 0 to 13 and b spans 3 to 9.
        if (parent != nullptr && !(parent->Start() < node->Start() && node->End() < parent->End()))
            Broken("child outside its parent");
        if (node->NextSibling() != nullptr && node->NextSibling()->PrevSibling() != node)
            Broken("sibling links");
        CheckTree(doc, node->FirstChild(), node);
    }
}

void CollectNodes(MarkupNode* first, std::vector<MarkupNode*>& nodes) {
    for (MarkupNode* node = first; node != nullptr; node = node->NextSibling()) {
        // A node goes in before its children, so the list follows the order of the start tags.
        nodes.push_back(node);
        CollectNodes(node->FirstChild(), nodes);
    }
}

std::vector<MarkupNode*> AllNodes(MarkupNode* first) {
    std::vector<MarkupNode*> nodes;
    CollectNodes(first, nodes);
    return nodes;
}

void FuzzMarkup(const std::u16string& text) {
    MarkupDocument doc;
    doc.Load(text);
    CheckTree(doc, doc.Root(), nullptr);
    std::u16string out;
    std::vector<MarkupNode*> nodes = AllNodes(doc.Root());
    for (MarkupNode* node : nodes) {
        doc.GetNodeText(node, out);
        doc.GetAttribute(node, u"Value", out);
        // The pattern is built from the node's own name, so whatever the parser accepted as a name
        // also reaches the search.
        doc.FindNodes(node->Name() + u"\\" + node->Name(), u"Value=OK\r\nState=1", nullptr);
    }
    // Edits on whatever was parsed, crossed elements included: they may refuse, never misbehave.
    for (std::size_t i = 0; i < nodes.size() && i < 8; ++i) {
        // Each round adds a child, so without the limit of 8 the growing list might never run out.
        // The list is collected anew after the edits because they may leave old node pointers
        // invalid.
        MarkupNode* node = nodes[i];
        doc.SetAttribute(node, u"State", u"1");
        doc.AddChild(node, u"Image");
        doc.SetNodeText(node, i % 2 == 0 ? u"5" : u"", true);
        nodes = AllNodes(doc.Root());
    }
    for (MarkupNode* node : AllNodes(doc.Root()))
        doc.GetNodeText(node, out);
}

// A script of writer operations, two bytes each: what to do, and on which node. Documents built this way
// are their own serialised form.
std::string Describe(const MarkupDocument& doc, const MarkupNode* first) {
    // <a><b></b></a> becomes "a@0,13(b@3,9())", so a shifted tag shows up as well as a changed
    // name or nesting.
    std::string out;
    for (const MarkupNode* node = first; node != nullptr; node = node->NextSibling()) {
        out += ToUtf8(node->Name()) + "@" + std::to_string(node->Start()) + "," + std::to_string(node->End());
        // New attributes go first in the text but last in the chain, so their order is not compared.
        std::vector<std::string> attributes;
        // Values are trimmed, so a difference in outer white space alone does not count.
        for (const MarkupAttribute& a : node->Attributes())
            attributes.push_back(ToUtf8(a.name) + "=" + ToUtf8(TrimWhite(a.value)));
        std::sort(attributes.begin(), attributes.end());
        for (const std::string& a : attributes)
            out += " " + a;
        out += "(" + Describe(doc, node->FirstChild()) + ")";
    }
    return out;
}

void FuzzWriter(const std::uint8_t* data, std::size_t size) {
    static const std::u16string kNames[] = {u"TextImage", u"Text", u"Image", u"a", u"B"};
    static const std::u16string kValues[] = {u"OK", u"a/b", u"<x>", u" \"q\" ", u"it's", u"5", u"x y=1"};
    MarkupDocument doc;
    std::vector<MarkupNode*> nodes;
    // At most 80 operations are run, and an odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < size && i < 160; i += 2) {
        nodes.clear();
        CollectNodes(doc.Root(), nodes);
        // An empty document gives a null node, which also avoids a remainder by zero; the
        // operations below must cope with null.
        MarkupNode* node = nodes.empty() ? nullptr : nodes[data[i + 1] % nodes.size()];
        const std::uint8_t op = data[i];
        // One byte holds the operation and its arguments. 41 gives 41 % 4 = 1, an attribute; 41 >>
        // 5 = 1, the name Text; and (41 >> 2) % 7 = 3, the quoted q.
        switch (op % 4) {
        case 0:
            doc.AddChild(op & 0x10 ? nullptr : node, kNames[(op >> 5) % 5]);
            break;
        case 1:
            doc.SetAttribute(node, kNames[(op >> 5) % 5], kValues[(op >> 2) % 7]);
            break;
        case 2:
            doc.SetNodeText(node, kValues[(op >> 2) % 7], true);
            break;
        case 3:
            doc.SetAttribute(node, u"Value", kValues[(op >> 2) % 7]);
            break;
        }
        // Checks after every sixteenth operation, starting with the first, which places a fault
        // closer to its cause than the final check alone.
        if (i % 32 == 0)
            CheckTree(doc, doc.Root(), nullptr);
    }
    CheckTree(doc, doc.Root(), nullptr);
    MarkupDocument again;
    again.Load(doc.Text());
    if (Describe(again, again.Root()) != Describe(doc, doc.Root()))
        Broken("a written document does not load back as itself");
}

} // namespace
} // namespace tidewell

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tidewell;
    FuzzStore(data, size);
    // Bytes are paired low byte first, so 3C 00 becomes '<', and an odd last byte is dropped. Raw
    // pairs can also form lone surrogates.
    std::u16string wide(size / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    FuzzMarkup(wide);
    FuzzMarkup(FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size)));
    FuzzWriter(data, size);
    return 0;
}
