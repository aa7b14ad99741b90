// libFuzzer target over the cutter: the statement reader and the dump scanner. The bytes are read whole, cut
// in two at a point the first bytes choose, and in parts on threads; every reading must give the same layout,
// and the layout must hold together: sections in order inside the file, each one's data inside it, its text
// read back as itself.
#include "client_reader.h"
#include "dump_layout.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tidewell {
namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

class Checked : public ClientEvents {
public:
    explicit Checked(std::uint64_t size) : size_(size) {}
    void LineAtRest(std::uint64_t offset, std::uint64_t, std::string_view text) override {
        if (offset < last_ || offset + text.size() > size_)
            Broken("a line at rest outside the input");
    }
    void Statement(const ClientStatement& statement) override {
        if (statement.offset < last_ || statement.end < statement.offset || statement.end > size_)
            Broken("statements out of order");
        last_ = statement.end;
    }
    void Command(const ClientCommand& command) override {
        if (command.offset > size_)
            Broken("a command outside the input");
    }

private:
    std::uint64_t size_;
    std::uint64_t last_ = 0;
};

void CheckLayout(const DumpLayout& layout, std::uint64_t size) {
    if (layout.size != size)
        Broken("the layout's size");
    if (layout.recognised != layout.problem.empty())
        Broken("recognised and problem disagree");
    std::uint64_t at = layout.prologueLength;
    for (const DumpSection& section : layout.sections) {
        if (section.offset + section.length > size || section.dataOffset < section.offset ||
            section.dataOffset > section.offset + section.length)
            Broken("a section outside the file");
        if (layout.recognised && section.offset != at)
            Broken("a gap between sections");
        at = section.offset + section.length;
    }
    if (layout.recognised && (layout.epilogueOffset != at || at > size))
        Broken("the epilogue does not follow the sections");
    for (const ByteRange& range : layout.ownDatabaseStatements)
        if (range.offset + range.length > size)
            Broken("a database statement outside the file");
    std::optional<DumpLayout> back = ReadLayoutText(LayoutText(layout));
    if (!back || LayoutText(*back) != LayoutText(layout))
        Broken("the layout text does not read back");
}

} // namespace
} // namespace tidewell

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tidewell;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    DumpLayout whole = ScanDump(input);
    CheckLayout(whole, size);

    std::size_t cut =
        size == 0 ? 0 : (static_cast<std::size_t>(data[0]) * 257 + (size > 1 ? data[1] : 0)) % (size + 1);
    DumpScanner parts;
    parts.Feed(input.substr(0, cut));
    parts.Feed(input.substr(cut));
    if (LayoutText(parts.Finish()) != LayoutText(whole))
        Broken("a cut changes the layout");

    // Read in parts on threads, parts begun every few bytes where the input allows.
    std::uint64_t partBytes = 1 + (size > 2 ? data[2] % 64 : 0);
    if (LayoutText(ScanDumpInParts(input, 3, partBytes)) != LayoutText(whole))
        Broken("reading in parts changes the layout");

    Checked checked(size);
    ClientReader reader(checked, 64);
    for (std::size_t at = 0; at < size; at += 5)
        reader.Feed(input.substr(at, 5));
    reader.Finish();
    return 0;
}
