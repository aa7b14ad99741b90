#pragma once

#include "dump_shares.h"
#include "spool_copies.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// Puts the parts of several dump programs' outputs together into one dump, handing each group of pieces to
// `add` in the order they go into it: the first share's prologue first; a whole table's, view's or
// sequence's section as soon as it is complete; a split table's section once (its structure and data block
// from the first range, without its WHERE comment, every range's rows, then the end of its data and its
// triggers); the first share's tail last. A split table's section is opened before it is complete once one
// program alone still runs and only that program's rows of it are missing: of the tables it still owes
// rows, the one it dumps first. Each of its ranges' rows then goes in as it comes, and what comes meanwhile
// follows the section. Not thread-safe.
class DumpAssembly {
public:
    using Add = std::function<void(std::vector<Piece>)>;
    // shares: as the programs dump them, the rowless tables left out already.
    DumpAssembly(std::vector<DumpShare> shares, Add add);

    // A finished part of a share's output, kept in the spool `fd`. Empty, or why the dump cannot be whole.
    std::string Part(std::size_t share, int fd, const SharePart& part);
    // The share's program has ended, its output whole.
    void Ended(std::size_t share);
    // Once every program has ended whole: hands in the tail. Empty, or why the dump is not whole.
    std::string Finish();

private:
    // The first range's section of a split table, then the other ranges' rows, by range; only the ranges
    // that dump the table give a part of it.
    struct Split {
        std::vector<bool> expected;
        std::vector<std::optional<SharePart>> parts;
        std::vector<int> fds;
        std::vector<std::size_t> shareOf; // the share that dumps each range
        std::uint64_t firstCame = 0;      // when the first range's part came, in the order parts come
        bool Complete() const;
        std::vector<Piece> Opening() const;
        std::vector<Piece> OpeningAndRowsSoFar() const;
        Piece Rows(std::size_t range) const;
        Piece Closing() const;
    };
    void Append(std::vector<Piece> pieces);
    void OpenWhatOneProgramCompletes();
    // False when some range gave a table's part and another did not. (A table dropped before the programs
    // listed theirs is given by none.)
    bool SplitsWhole() const;

    std::vector<DumpShare> shares_;
    Add add_;
    std::vector<bool> ended_;
    bool prologueIn_ = false;
    std::vector<std::vector<Piece>> beforePrologue_;
    std::optional<Piece> tail_;
    std::map<std::string, Split> splits_;
    std::optional<std::string> open_;      // the split table whose section is open in the dump
    std::vector<std::vector<Piece>> held_; // what follows that section
    std::uint64_t partsCome_ = 0;
};

} // namespace tidewell
