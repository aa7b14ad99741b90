#include "row_cuts.h"

#include <algorithm>

namespace tidewell {

namespace {

constexpr std::uint64_t kSmallestPiece = 512 * 1024;
constexpr std::uint64_t kPiecesPerClient = 8;

ByteRange Between(const LinePoint& from, const LinePoint& to) {
    return {from.offset, to.offset - from.offset, from.line, to.line - from.line};
}

} // namespace

RowSizes RowPieceSizes(const DumpLayout& layout, int clients) {
    std::uint64_t data = 0;
    for (const DumpSection& section : layout.sections)
        data += section.offset + section.length - section.dataOffset;
    std::uint64_t count = static_cast<std::uint64_t>(std::max(clients, 1));
    return {std::max(kSmallestPiece, data / (count * kPiecesPerClient)), data / count};
}

std::optional<RowCut> CutRows(const DumpSection& section, std::uint64_t endLine, RowSizes sizes) {
    const std::vector<LinePoint>& cuts = section.rowCuts;
    if (cuts.size() < 3 || cuts.back().offset - cuts[1].offset <= std::max(sizes.piece, sizes.share))
        return std::nullopt;
    const std::uint64_t pieceBytes = sizes.piece;
    RowCut cut;
    cut.lead = Between(cuts[0], cuts[1]);
    LinePoint start = cuts[1];
    const LinePoint& end = cuts.back();
    for (size_t i = 2; i + 1 < cuts.size(); ++i) {
        // The table's last rows go in pieces half as large each time, which are dealt last (the largest
        // groups go first): every client then ends within about one statement's time of the others, rather
        // than of one piece's. The last piece is no smaller than half of the one before.
        const std::uint64_t left = end.offset - start.offset;
        const std::uint64_t want =
            left > 2 * pieceBytes ? pieceBytes : std::max(std::min(kSmallestPiece, pieceBytes), left / 2);
        if (cuts[i].offset - start.offset >= want && end.offset - cuts[i].offset >= want / 2) {
            cut.pieces.push_back(Between(start, cuts[i]));
            start = cuts[i];
        }
    }
    cut.pieces.push_back(Between(start, end));
    LinePoint sectionEnd{section.offset + section.length, endLine};
    cut.rest = Between(end, sectionEnd);
    return cut;
}

} // namespace tidewell
