/*
 * Turns the parts of several dump programs' outputs, which finish in no fixed order, into one
 * ordered stream of file pieces. Part sorts each finished part by its kind: a whole section goes
 * to Append, while a range of a split table is stored under the table's name until the rest has
 * come. A group of pieces waits in beforePrologue_ until the prologue is in, waits in held_ behind
 * an open split table, and otherwise goes straight to add_. Once a range is stored or a program
 * has ended, the search for a table that can be opened early runs again.
 */
#include "dump_assembly.h"

#include <algorithm>

namespace tidewell {

bool DumpAssembly::Split::Complete() const {
    for (std::size_t r = 0; r < parts.size(); ++r) {
        // A range that no share dumps is no gap: with expected {true, false, true}, ranges 0 and 2
        // alone make the table complete.
        if (expected[r] && !parts[r])
            return false;
    }
    return true;
}

// The table's structure and the start of its data block, from the first range, without its WHERE comment,
// and the first range's rows.
std::vector<Piece> DumpAssembly::Split::Opening() const {
    const SharePart& first = *parts[0];
    std::uint64_t from = first.bytes.offset;
    if (!first.where)
        return {{fds[0], from, first.rowsEnd - from}};
    // With the part at offset 100, the comment at 300 and 40 bytes long, and rowsEnd 900, the
    // pieces are 100 to 300 and 340 to 900.
    std::uint64_t after = first.where->offset + first.where->length;
    return {{fds[0], from, first.where->offset - from}, {fds[0], after, first.rowsEnd - after}};
}

// The opening and every later range's rows that have come.
std::vector<Piece> DumpAssembly::Split::OpeningAndRowsSoFar() const {
    std::vector<Piece> pieces = Opening();
    for (std::size_t r = 1; r < parts.size(); ++r) {
        if (parts[r])
            pieces.push_back(Rows(r));
    }
    return pieces;
}

Piece DumpAssembly::Split::Rows(std::size_t range) const {
    return {fds[range], parts[range]->bytes.offset, parts[range]->bytes.length};
}

// The end of its data and its triggers.
Piece DumpAssembly::Split::Closing() const {
    const SharePart& first = *parts[0];
    // A part of 1000 bytes at offset 100 with rowsEnd 900 leaves 200 bytes, from 900 to 1100.
    return {fds[0], first.rowsEnd, first.bytes.offset + first.bytes.length - first.rowsEnd};
}

DumpAssembly::DumpAssembly(std::vector<DumpShare> shares, Add add)
    : shares_(std::move(shares)), add_(std::move(add)), ended_(shares_.size(), false) {
    for (std::size_t i = 0; i < shares_.size(); ++i) {
        const DumpShare& share = shares_[i];
        for (const std::string& table : share.rangeTables) {
            Split& split = splits_[table];
            auto count = static_cast<std::size_t>(share.rangeCount);
            // Each share of the table comes through here; resizing to the same count again keeps
            // the marks that earlier shares set.
            split.expected.resize(count, false);
            split.parts.resize(count);
            split.fds.resize(count, -1);
            split.shareOf.resize(count, 0);
            split.expected[static_cast<std::size_t>(share.rangeIndex)] = true;
            split.shareOf[static_cast<std::size_t>(share.rangeIndex)] = i;
        }
    }
}

void DumpAssembly::Append(std::vector<Piece> pieces) {
    if (!prologueIn_)
        beforePrologue_.push_back(std::move(pieces));
    else if (open_)
        held_.push_back(std::move(pieces));
    else
        add_(std::move(pieces));
}

std::string DumpAssembly::Part(std::size_t share, int fd, const SharePart& part) {
    const DumpShare& plan = shares_[share];
    auto piece = [&](std::uint64_t from, std::uint64_t to) { return Piece{fd, from, to - from}; };
    std::uint64_t begin = part.bytes.offset, end = part.bytes.offset + part.bytes.length;
    switch (part.kind) {
    case SharePart::Kind::Prologue:
        // Only the first share's settings go into the dump; what another share wrote as its
        // prologue is dropped without a problem.
        if (share == 0) {
            add_({piece(begin, end)});
            prologueIn_ = true;
            for (auto& waiting : beforePrologue_)
                add_(std::move(waiting));
            beforePrologue_.clear();
        }
        return {};
    case SharePart::Kind::Tail:
        if (share == 0)
            tail_ = piece(begin, end);
        return {};
    case SharePart::Kind::Section:
        break;
    }
    bool ranged =
        std::find(plan.rangeTables.begin(), plan.rangeTables.end(), part.table) != plan.rangeTables.end();
    if (plan.rangeIndex > 0 && !ranged)
        return "a range of the key gave rows of a table it was not asked for";
    // A first range's section without data is whole already, so it goes in at once and is not
    // stored in the split.
    if (!ranged || (plan.rangeIndex == 0 && !part.data)) {
        Append({piece(begin, end)});
        return {};
    }
    if (plan.rangeIndex == 0 && part.rowsEnd == 0)
        return "the first range of a table has no end of its data";
    auto range = static_cast<std::size_t>(plan.rangeIndex);
    Split& split = splits_[part.table];
    split.parts[range] = part;
    split.fds[range] = fd;
    if (range == 0)
        split.firstCame = ++partsCome_;
    // The opening and the earlier rows are in the dump by now, so only this range's rows follow,
    // and the closing if nothing is missing any more.
    if (open_ == part.table) {
        std::vector<Piece> pieces{split.Rows(range)};
        if (split.Complete())
            pieces.push_back(split.Closing());
        add_(std::move(pieces));
        if (!split.Complete())
            return {};
        // Closed before the search below, which returns at once while a table is open. The held
        // groups go out first and so keep their order.
        open_.reset();
        for (auto& waiting : held_)
            add_(std::move(waiting));
        held_.clear();
    } else if (split.Complete()) {
        std::vector<Piece> pieces = split.OpeningAndRowsSoFar();
        pieces.push_back(split.Closing());
        Append(std::move(pieces));
    }
    OpenWhatOneProgramCompletes();
    return {};
}

void DumpAssembly::Ended(std::size_t share) {
    ended_[share] = true;
    OpenWhatOneProgramCompletes();
}

void DumpAssembly::OpenWhatOneProgramCompletes() {
    if (open_ || !prologueIn_)
        return;
    std::optional<std::size_t> running;
    for (std::size_t i = 0; i < ended_.size(); ++i) {
        if (ended_[i])
            continue;
        if (running)
            return;
        running = i;
    }
    if (!running)
        return;
    Split* chosen = nullptr;
    for (auto& [table, split] : splits_) {
        if (!split.parts[0] || split.Complete())
            continue;
        bool owedByIt = true;
        // Every expected range must have come or belong to the running share; one range still owed
        // by another share rules the table out.
        for (std::size_t r = 0; r < split.parts.size(); ++r)
            owedByIt = owedByIt && (!split.expected[r] || split.parts[r] || split.shareOf[r] == *running);
        if (owedByIt && (!chosen || split.firstCame < chosen->firstCame)) {
            chosen = &split;
            open_ = table;
        }
    }
    if (!chosen)
        return;
    add_(chosen->OpeningAndRowsSoFar());
}

bool DumpAssembly::SplitsWhole() const {
    return std::all_of(splits_.begin(), splits_.end(), [](const auto& split) {
        const Split& s = split.second;
        return s.Complete() || std::none_of(s.parts.begin(), s.parts.end(),
                                            [](const auto& part) { return part.has_value(); });
    });
}

std::string DumpAssembly::Finish() {
    if (!SplitsWhole() || open_)
        return "a range of the key did not give every table's rows";
    if (!tail_ || !prologueIn_)
        return "the dump program's output had no end";
    add_({*tail_});
    return {};
}

} // namespace tidewell
