#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tidewell {

// Bytes [offset, offset + length) of a spool: a share's output kept until it is appended to the dump.
struct Piece {
    int fd = -1;
    std::uint64_t offset = 0, length = 0;
};

// What a backup says when its dump could not be written: "the dump could not be written: " and the error.
std::string WriteError(int error);

// Gives a piece's bytes back to the file system once copied, so that the spools hold only what waits.
void Punch(const Piece& piece);

// The position of a regular file; none for anything else (a pipe, a terminal) and for a file opened for
// appending.
std::optional<std::uint64_t> PositionInFile(int fd);

// Copies pieces of the spools into the output, punching each out of its spool once copied. Into a regular
// file each piece goes to its own place, in parts on a few threads at once: a large table's section is
// complete only once its last range has ended, and is then most of what is left to do. Into anything else
// the pieces go in order, on the caller's thread. Copy and Finish are called from one thread.
class PieceCopier {
public:
    // threads: 0 to copy in order at the output's position.
    PieceCopier(int out, int threads);
    ~PieceCopier() { Finish(); }
    PieceCopier(const PieceCopier&) = delete;
    PieceCopier& operator=(const PieceCopier&) = delete;

    // at: the piece's place in the output, when copying to places.
    void Copy(const Piece& piece, std::uint64_t at);
    // Waits for every copy; the first error ("the dump could not be written: ..."), empty when none.
    std::string Finish();
    // A copy has failed; may be asked from any thread.
    bool Failed() const { return failed_; }

private:
    struct Job {
        Piece from;
        std::uint64_t at = 0;
    };
    void Work();
    bool CopyAt(const Piece& piece, std::optional<std::uint64_t> place);

    int out_;
    std::atomic<bool> copyable_{true};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool finished_ = false;
    std::string error_;
    std::vector<std::thread> threads_;
};

// Room taken in the output ahead of the copies, up to what the programs have written so far, so that a copy
// writes into space the file already holds: on a file system in memory, finding and clearing pages is most of
// what a copy costs, and the last sections' copies come after every program has ended. Whatever is taken
// beyond the dump's end is given back when it is done. Taking room is never worth a backup: where the file
// system cannot, or may soon be short of space, no more is taken. Used from one thread.
class OutputRoom {
public:
    static constexpr std::uint64_t kStep = 4 << 20;

    // start: where the dump begins in the output; none for an output that is no regular file.
    OutputRoom(int out, std::optional<std::uint64_t> start)
        : out_(out), usable_(start.has_value()), start_(start.value_or(0)), placed_(start_), taken_(start_) {}
    // expected: the bytes the programs have written, of which the dump is at most as long.
    bool Wants(std::uint64_t expected) const { return usable_ && start_ + expected >= From() + kStep; }
    void Take(std::uint64_t expected);
    // So many more bytes of the dump have their place (and are being copied there).
    void Placed(std::uint64_t bytes) { placed_ += bytes; }
    // Where the next piece goes: the end of what has its place.
    std::uint64_t End() const { return placed_; }
    // Gives back what was taken beyond the end: a truncation to its own length.
    void GiveBack() const;

private:
    std::uint64_t From() const { return std::max(taken_, placed_); }

    int out_;
    bool usable_;
    std::uint64_t start_, placed_, taken_; // offsets in the output
};

} // namespace tidewell
