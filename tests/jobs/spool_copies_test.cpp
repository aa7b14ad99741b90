/*
 * Checks how ranges of scratch files are gathered into one output, and how disk room for that
 * output is reserved and returned. Spools fills scratch files with repeatable noise and keeps the
 * same texts in memory, so the result can be compared byte by byte. PieceCopier is run against a
 * regular file, where pieces go to computed offsets on several threads, and against a pipe, where
 * they must go in order. OutputRoom is judged by file size and allocated blocks together, since
 * reserved room shows only in the latter.
 */
#include "descriptors.h"
#include "spool_copies.h"
#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tidewell {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// An xorshift generator: the same seed gives the same text, and a misplaced range shows up in a
// comparison. A state of 0 would stay 0 for good and give nothing but 'a'; adding 1 keeps seed 0
// clear of that.
std::string Noise(std::size_t size, std::uint64_t seed) {
    std::string text(size, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : text) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>('a' + x % 26);
    }
    return text;
}

// st_blocks counts units of 512 bytes whatever the file system's block size. Unlike the file size,
// it reveals holes and room reserved beyond the end.
std::uint64_t Allocated(int fd) {
    struct stat facts {};
    return ::fstat(fd, &facts) == 0 ? static_cast<std::uint64_t>(facts.st_blocks) * 512 : 0;
}

// texts[i] is the content of fds[i]. The pieces carry bare descriptors, so this object must
// outlive the copier that reads through them.
struct Spools {
    std::vector<std::string> texts;
    std::vector<UniqueFd> fds;
    explicit Spools(const TempFolder& temp) {
        // Pieces larger than one thread's part of a copy, and small ones.
        for (std::size_t size : {std::size_t(19) << 20, std::size_t(3) << 20, std::size_t(70001)}) {
            texts.push_back(Noise(size, static_cast<unsigned>(size)));
            fds.push_back(CreateScratchFile(temp.Path()));
            EXPECT_TRUE(WriteAll(fds.back().Get(), texts.back()));
        }
    }
    // Pieces of every spool out of their order, and what they give one after another.
    std::vector<Piece> Pieces(std::string& joined) const {
        std::vector<Piece> pieces;
        auto add = [&](std::size_t spool, std::uint64_t offset, std::uint64_t length) {
            pieces.push_back({fds[spool].Get(), offset, length});
            joined += texts[spool].substr(offset, length);
        };
        // The cut at byte 1000 falls inside a disk block, so two separate pieces share that block
        // and it can be freed only when both are done.
        add(1, 1000, texts[1].size() - 1000);
        // From offset 5, a length of size - 10 stops 5 bytes before the end. The limit on
        // allocated blocks checked later leaves room for such a remainder.
        add(0, 5, texts[0].size() - 10);
        add(2, 0, texts[2].size());
        add(1, 0, 1000);
        add(0, 0, 5);
        return pieces;
    }
};

TEST(PieceCopier, CopiesPiecesToTheirPlacesOnThreadsOrInOrderIntoAPipeAndFreesTheSpools) {
    TempFolder temp;
    std::string head = "-- the dump so far\n";
    for (bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "to places" : "in order");
        Spools spools(temp);
        std::string joined;
        std::vector<Piece> pieces = spools.Pieces(joined);
        std::string got;
        std::thread reader;
        UniqueFd out;
        UniqueFd pipeEnd;
        if (placed) {
            WriteFile(temp / "out", head);
            // The file is opened without O_APPEND and positioned at its end, so the first piece
            // belongs at offset 19, right after the head.
            out = UniqueFd(::open((temp / "out").c_str(), O_WRONLY | O_CLOEXEC));
            ::lseek(out.Get(), 0, SEEK_END);
        } else {
            int ends[2];
            ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            pipeEnd = UniqueFd(ends[0]);
            out = UniqueFd(ends[1]);
            // The pipe holds far less than the roughly 22 MB sent through it, so it must be
            // drained while the copier writes, or the write would block for good.
            reader = std::thread([&] {
                char buffer[65536];
                for (long n; (n = ReadSome(pipeEnd.Get(), buffer)) > 0;)
                    got.append(buffer, static_cast<std::size_t>(n));
            });
        }
        std::optional<std::uint64_t> start = PositionInFile(out.Get());
        ASSERT_EQ(start.has_value(), placed);
        {
            PieceCopier copier(out.Get(), placed ? 4 : 0);
            std::uint64_t at = start.value_or(0);
            for (const Piece& piece : pieces) {
                copier.Copy(piece, at);
                // A piece's place is the sum of the lengths before it, which lets threads write
                // without waiting for one another.
                at += piece.length;
            }
            EXPECT_EQ(copier.Finish(), "");
            EXPECT_FALSE(copier.Failed());
        }
        if (placed) {
            EXPECT_EQ(ReadFile(temp / "out"), head + joined);
        } else {
            // Closing the last writing end gives the reader its end of file. Joining before that
            // would never return.
            out.Reset();
            reader.join();
            EXPECT_EQ(got, joined);
        }
        // Every byte copied is given back; only what no piece took (none here) would stay.
        for (const UniqueFd& spool : spools.fds)
            EXPECT_LT(Allocated(spool.Get()), 64u << 10);
    }
}

TEST(PieceCopier, SaysWhyAPieceCouldNotBeWritten) {
    TempFolder temp;
    Spools spools(temp);
    WriteFile(temp / "out", "");
    UniqueFd readOnly(::open((temp / "out").c_str(), O_RDONLY | O_CLOEXEC));
    // With and without threads, the write error of a read-only descriptor must reach Finish as the
    // same message.
    for (int threads : {0, 3}) {
        PieceCopier copier(readOnly.Get(), threads);
        std::string joined;
        for (const Piece& piece : spools.Pieces(joined))
            copier.Copy(piece, 0);
        EXPECT_EQ(copier.Finish(), "the dump could not be written: Bad file descriptor") << threads;
        EXPECT_TRUE(copier.Failed());
    }
}

TEST(OutputRoom, TakesRoomAheadOfTheCopiesAndGivesBackWhatLiesBeyondTheEnd) {
    TempFolder temp;
    std::string head(1000, 'h');
    WriteFile(temp / "out", head);
    UniqueFd out(::open((temp / "out").c_str(), O_WRONLY | O_CLOEXEC));
    ::lseek(out.Get(), 0, SEEK_END);
    OutputRoom room(out.Get(), PositionInFile(out.Get()));
    // The programs have written 13 MB, of which the dump will hold 9.
    std::uint64_t expected = 13 << 20;
    // One call to Take need not cover the whole expected size, so it is repeated until no more is
    // wanted.
    while (room.Wants(expected))
        room.Take(expected);
    EXPECT_GE(Allocated(out.Get()), std::uint64_t(12) << 20) << "the room is taken ahead";
    EXPECT_EQ(RegularFileSize(out.Get()), head.size()) << "without growing the file";
    std::string dump = Noise(9 << 20, 9);
    ASSERT_TRUE(WriteAllAt(out.Get(), dump, head.size()));
    // Telling the room how much was really written, 9 MB of the expected 13, lets GiveBack release
    // the rest.
    room.Placed(dump.size());
    room.GiveBack();
    EXPECT_EQ(ReadFile(temp / "out"), head + dump);
    EXPECT_LE(Allocated(out.Get()), head.size() + dump.size() + (64 << 10));

    // A file opened for appending takes no copies to places, nor does a pipe, and neither has room to take.
    UniqueFd appending(::open((temp / "out").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    // On Linux a positioned write to an O_APPEND file goes to the end whatever offset is given, so
    // places could not be honoured.
    EXPECT_FALSE(PositionInFile(appending.Get()));
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
    EXPECT_FALSE(PositionInFile(writeEnd.Get()));
    EXPECT_FALSE(OutputRoom(writeEnd.Get(), PositionInFile(writeEnd.Get())).Wants(expected));
}

} // namespace
} // namespace tidewell
