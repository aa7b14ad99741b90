/*
 * Feeds a backup from a file descriptor to one or more database clients and returns an exit
 * status. RunRestoreFeed scans the layout before any client starts. OneClient then passes the
 * stream on whole, or ParallelFeed runs one thread per client, each sending the prologue and then
 * sections taken from a shared counter. Helpers keeps the pids of the running programs, so that a
 * signal or a failure can end them all. Each ErrorRelay rewrites one client's error lines with a
 * line map that the sending thread extends as it goes.
 */
#include "restore_feed.h"

#include "backup_verify.h"
#include "descriptors.h"
#include "dump_stream.h"
#include "piped_process.h"
#include "signal_watch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <sys/wait.h>
#include <thread>

namespace tidewell {

namespace {

constexpr size_t kChunk = 256 * 1024;
using Segments = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

void Say(std::string_view text) {
    // Put together first and written in one call, since several threads may report at once.
    std::string line = "tidewell-feed: " + std::string(text) + "\n";
    WriteAll(2, line);
}

// The running helpers, so that a termination request or a failure can stop them all.
class Helpers {
public:
    void Add(int pid) {
        std::lock_guard lock(mutex_);
        pids_.push_back(pid);
        // A helper that was just being started when StopAll ran is not in its list yet; it gets
        // its signal here instead of running on.
        if (stopping_)
            ::kill(pid, SIGTERM);
    }
    void StopAll() {
        std::lock_guard lock(mutex_);
        // Stays set for good. The lock also keeps Reap from taking a pid off the list and reaping
        // it while this loop signals.
        stopping_ = true;
        for (int pid : pids_)
            ::kill(pid, SIGTERM);
    }
    // Waits for a helper to end and reaps it. It leaves the list while it is still a zombie, whose pid
    // nobody else can have: once reaped, the pid may soon belong to any other process on the machine, and
    // a later StopAll would signal that one.
    int Reap(PipedProcess& process) {
        // WNOWAIT waits for the end but leaves the child to be collected, which process.Wait()
        // does below. An interrupted wait is repeated.
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(process.Pid()), &info, WEXITED | WNOWAIT) < 0 &&
               errno == EINTR) {
        }
        {
            std::lock_guard lock(mutex_);
            std::erase(pids_, process.Pid());
        }
        return process.Wait();
    }

private:
    std::mutex mutex_;
    std::vector<int> pids_;
    bool stopping_ = false;
};

// One client's error output, passed on with its line numbers turned into the file's.
class ErrorRelay {
public:
    void Start(int fd) {
        // Needs its own thread: a client blocked on a full error pipe would stop reading its input
        // and so hold up the thread that feeds it.
        thread_ = std::thread([this, fd] { Run(fd); });
    }
    void Join() {
        if (thread_.joinable())
            thread_.join();
    }
    void AddSegment(std::uint64_t streamLine, std::uint64_t fileLine) {
        std::lock_guard lock(mutex_);
        // A client's stream line never goes down, so the pairs stay ascending, as the binary
        // search in FileLineError requires.
        segments_.emplace_back(streamLine, fileLine);
    }

private:
    void Run(int fd) {
        std::string pending;
        std::vector<char> buffer(4096);
        while (true) {
            long got = ReadSome(fd, buffer);
            if (got <= 0)
                break;
            pending.append(buffer.data(), static_cast<size_t>(got));
            size_t end;
            // Only whole lines are translated, because a read may end in the middle of a number. A
            // last line without a newline is passed on after the loop.
            while ((end = pending.find('\n')) != std::string::npos) {
                Pass(pending.substr(0, end + 1));
                pending.erase(0, end + 1);
            }
        }
        if (!pending.empty())
            Pass(pending);
    }
    void Pass(const std::string& line) {
        Segments segments;
        {
            // The map is copied so that a slow write to the error output does not keep AddSegment,
            // and with it the feeding, waiting.
            std::lock_guard lock(mutex_);
            segments = segments_;
        }
        WriteAll(2, FileLineError(line, segments));
    }

    std::thread thread_;
    std::mutex mutex_;
    Segments segments_;
};

// A byte range of the data and the file lines it covers. The line count moves the client's stream
// line on once the piece is queued.
struct Piece {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t firstLine = 1;
    std::uint64_t lines = 0;
};

// The parallel run over a file whose layout is known.
class ParallelFeed {
public:
    ParallelFeed(const FeedOptions& options, int data, std::uint64_t inputSize, const DumpLayout& layout,
                 Helpers& helpers)
        : options_(options), data_(data), inputSize_(inputSize), layout_(layout), helpers_(helpers) {
        const auto& sections = layout.sections;
        auto next = [&](size_t i) {
            return i + 1 < sections.size() ? sections[i + 1].firstLine : layout.epilogueFirstLine;
        };
        prologue_ = {0, layout.prologueLength, 1, sections.front().firstLine - 1};
        for (size_t i = 0; i < sections.size(); ++i)
            pieces_.push_back({sections[i].offset, sections[i].length, sections[i].firstLine,
                               next(i) - sections[i].firstLine});
        // The line count stays 0 because nothing follows the epilogue in a client's stream.
        epilogue_ = {layout.epilogueOffset, layout.size - layout.epilogueOffset, layout.epilogueFirstLine, 0};
        // A long section begun last would leave the other clients idle. With lengths 9, 5 and 4
        // and two clients, one takes 9 and the other 5 and then 4.
        std::stable_sort(pieces_.begin(), pieces_.end(),
                         [](const Piece& a, const Piece& b) { return a.length > b.length; });
    }

    int Run() {
        // Eight jobs for three sections start three clients.
        size_t count = std::min<size_t>(static_cast<size_t>(options_.jobs), pieces_.size());
        clients_.reserve(count);
        // Created at full size at once: each relay thread keeps a pointer to its element, which
        // therefore must not move.
        relays_ = std::vector<ErrorRelay>(count);
        for (size_t k = 0; k < count; ++k) {
            std::optional<PipedProcess> client = StartWithOwnOptionPipe(
                options_.client, ChildStream::Pipe(), ChildStream::Inherit(), ChildStream::Pipe());
            if (!client) {
                Say("the client could not be started");
                // The clients already started are told to stop, but their threads still run below
                // to close their inputs and reap them.
                Fail(127);
                break;
            }
            helpers_.Add(client->Pid());
            relays_[k].Start(client->Errors());
            clients_.push_back(std::move(*client));
        }
        std::vector<std::thread> threads;
        // Starts only when clients_ is final, since the threads index it and the first client
        // compares its size with ended_.
        for (size_t k = 0; k < clients_.size(); ++k)
            threads.emplace_back([this, k] { Client(k); });
        for (std::thread& t : threads)
            t.join();
        for (ErrorRelay& relay : relays_)
            relay.Join();
        return failed_ ? failStatus_ : 0;
    }

private:
    bool Send(size_t k, const Piece& piece, std::uint64_t& streamLine, bool counted) {
        relays_[k].AddSegment(streamLine, piece.firstLine);
        streamLine += piece.lines;
        std::vector<char> buffer(kChunk);
        std::uint64_t done = 0;
        while (done < piece.length && !failed_) {
            size_t want = static_cast<size_t>(std::min<std::uint64_t>(kChunk, piece.length - done));
            long got = ReadAt(data_, piece.offset + done, std::span<char>(buffer.data(), want));
            // Zero counts as a failure too: the data ends earlier than the layout says.
            if (got <= 0) {
                Say("the backup could not be read");
                Fail(1);
                return false;
            }
            if (!WriteAll(clients_[k].Input(), std::string_view(buffer.data(), static_cast<size_t>(got))))
                return false; // the client has gone; its status tells why
            done += static_cast<std::uint64_t>(got);
            if (counted)
                Progress(static_cast<std::uint64_t>(got));
        }
        // False also when another client's failure ended the loop early.
        return !failed_;
    }

    void Progress(std::uint64_t bytes) {
        // Bytes fed count uncompressed data, while watchers compare the position with the size of
        // the input file, so it is scaled. With 1000 bytes of data from a 200-byte file, 500 fed
        // puts the position at 100. The sending itself reads at explicit offsets.
        std::uint64_t fed = fed_ += bytes;
        long double share = layout_.size == 0 ? 1.0L : static_cast<long double>(fed) / layout_.size;
        SetPosition(options_.input, static_cast<std::uint64_t>(share * inputSize_));
    }

    void Fail(int status) {
        {
            std::lock_guard lock(mutex_);
            // The first failure decides the status; clients that end because StopAll signalled
            // them do not replace it. A status of 0 becomes 1, so a failed run cannot return
            // success.
            if (!failed_) {
                failed_ = true;
                failStatus_ = status == 0 ? 1 : status;
            }
            changed_.notify_all();
        }
        // Called after mutex_ is released, so that this lock and the one in Helpers are never held
        // together.
        helpers_.StopAll();
    }

    // One client's thread: the prologue, then the largest section left, until none is; the epilogue goes to
    // the first client once every other one has ended well.
    void Client(size_t k) {
        std::uint64_t streamLine = 1;
        // Every client is sent the prologue, but it counts towards progress only once.
        bool ok = Send(k, prologue_, streamLine, k == 0);
        while (ok) {
            // The atomic step gives each section to exactly one client. The counter may run past
            // the end, which simply means nothing is left.
            size_t i = next_++;
            if (i >= pieces_.size())
                break;
            ok = Send(k, pieces_[i], streamLine, true);
        }
        if (k == 0 && ok) {
            std::unique_lock lock(mutex_);
            // With four clients this waits until ended_ is 3, so the other clients have finished
            // their sections and not merely received them. A single client goes on at once, and a
            // failure ends the wait as well.
            changed_.wait(lock, [&] { return failed_ || ended_ + 1 == clients_.size(); });
            ok = !failed_;
            // Send may call Fail, which takes this mutex again.
            lock.unlock();
            if (ok)
                ok = Send(k, epilogue_, streamLine, true);
        }
        // The end of its input is what lets the client finish; reaping it before this would wait
        // forever.
        clients_[k].CloseInput();
        int status = helpers_.Reap(clients_[k]);
        // A client that exits with 0 but did not take all its input is a failure too, unless
        // another failure had already cut the sending short.
        if (status != 0 || (!ok && !failed_)) {
            if (!failed_ && status == 0)
                Say("a client stopped reading");
            Fail(status);
        }
        // Counted only after Fail, so the first client cannot find all others ended while a
        // failure is still unrecorded.
        std::lock_guard lock(mutex_);
        ++ended_;
        changed_.notify_all();
    }

    const FeedOptions& options_;
    int data_;
    std::uint64_t inputSize_;
    const DumpLayout& layout_;
    Helpers& helpers_;
    Piece prologue_;
    Piece epilogue_;
    std::vector<Piece> pieces_;
    std::vector<PipedProcess> clients_;
    std::vector<ErrorRelay> relays_;
    std::atomic<size_t> next_{0};
    std::atomic<std::uint64_t> fed_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> failed_{false};
    int failStatus_ = 0;
    size_t ended_ = 0;
};

// The whole stream to one client, as the plain command line does.
int OneClient(const FeedOptions& options, int data, Helpers& helpers) {
    std::optional<PipedProcess> zstd;
    // A negative descriptor means the input is compressed: zstd reads it, and its output pipe
    // becomes the client's input.
    if (data < 0) {
        std::optional<std::string> program = FindProgram("zstd");
        if (program)
            zstd = PipedProcess::Start({*program, "-d", "-c", "-q"}, ChildStream::From(options.input),
                                       ChildStream::Pipe());
        if (!zstd) {
            Say("zstd could not be started");
            return 127;
        }
        helpers.Add(zstd->Pid());
        data = zstd->Output();
    }
    std::optional<PipedProcess> client =
        StartWithOwnOptionPipe(options.client, ChildStream::From(data), ChildStream::Inherit());
    // The client has its own copy of the pipe's read end. If this one stayed open, zstd would
    // block on a full pipe instead of ending when the client dies early.
    if (zstd)
        zstd->CloseOutput();
    if (!client) {
        Say("the client could not be started");
        return 127;
    }
    helpers.Add(client->Pid());
    int status = helpers.Reap(*client);
    int zstdStatus = zstd ? helpers.Reap(*zstd) : 0;
    // The client's status goes first, because zstd also fails when its reader has gone.
    return status != 0 ? status : zstdStatus;
}

} // namespace

std::string FileLineError(std::string_view line, const Segments& segments) {
    constexpr std::string_view kAt = " at line ";
    size_t at = line.find(kAt);
    // Lines of another form pass unchanged, as do those without digits after the words or with
    // nothing behind the digits.
    if (!line.starts_with("ERROR ") || at == std::string_view::npos || segments.empty())
        return std::string(line);
    size_t digits = at + kAt.size();
    size_t end = line.find_first_not_of("0123456789", digits);
    if (end == digits || end == std::string_view::npos)
        return std::string(line);
    std::uint64_t streamLine = std::stoull(std::string(line.substr(digits, end - digits)));
    auto segment = std::upper_bound(segments.begin(), segments.end(), streamLine,
                                    [](std::uint64_t l, const auto& s) { return l < s.first; });
    if (segment == segments.begin())
        return std::string(line);
    --segment;
    std::uint64_t fileLine = segment->second + (streamLine - segment->first);
    return std::string(line.substr(0, digits)) + std::to_string(fileLine) + std::string(line.substr(end));
}

int RunRestoreFeed(const FeedOptions& options) {
    // A client that ends early must show up as a failed write, which Send handles, and not end the
    // feeder by a signal.
    IgnoreBrokenPipes();
    // Declared before the watch, whose callback uses it, and so destroyed after it.
    Helpers helpers;
    std::atomic<int> signalled{0};
    TerminationWatch watch([&](int signal) {
        signalled = signal;
        helpers.StopAll();
    });
    // A termination signal overrides any other result: SIGTERM, number 15, gives 143.
    auto result = [&](int status) { return signalled ? 128 + signalled : status; };

    std::optional<std::uint64_t> inputSize = RegularFileSize(options.input);
    if (!inputSize) {
        Say("the backup is not a regular file");
        return 2;
    }
    if (options.jobs <= 1)
        return result(OneClient(options, options.compressed ? -1 : options.input, helpers));

    // The layout decides before anything reaches the server; a compressed file is uncompressed once, into
    // an unnamed file that the clients then read in pieces.
    UniqueFd scratch;
    int data = options.input;
    DumpLayout layout;
    std::string error;
    if (options.compressed) {
        scratch = CreateScratchFile(options.scratchFolder);
        if (!scratch.IsOpen()) {
            Say("no room for the uncompressed copy in " + options.scratchFolder);
            return 1;
        }
        std::optional<DumpStream> stream = DumpStream::Open(options.input, true, error);
        if (!stream) {
            Say(error);
            return 127;
        }
        // A full disk ends the copy, and the job, before anything reaches the server; the unnamed copy goes
        // with the descriptor.
        int copy = scratch.Get();
        int writeError = 0;
        // The layout is taken from the uncompressed bytes while they are copied, so its offsets
        // apply to the scratch file.
        layout = ScanStream(
            *stream,
            [copy, &writeError](std::string_view piece) {
                bool written = WriteAll(copy, piece);
                // Kept at once, as later calls may change errno. Returning false ends the scan.
                if (!written)
                    writeError = errno;
                return written;
            },
            error);
        if (writeError != 0)
            error = "the uncompressed copy could not be written in " + options.scratchFolder + ": " +
                    std::strerror(writeError);
        data = copy;
    } else {
        DumpScanner scanner;
        std::vector<char> buffer(1 << 20);
        for (std::uint64_t at = 0;;) {
            long got = ReadAt(data, at, buffer);
            if (got < 0)
                error = "the backup could not be read";
            if (got <= 0)
                break;
            scanner.Feed(std::string_view(buffer.data(), static_cast<size_t>(got)));
            at += static_cast<std::uint64_t>(got);
        }
        layout = scanner.Finish();
    }
    // No client has been started yet, so giving up here leaves the database as it was. After a
    // signal nothing is said.
    if (!error.empty() || signalled) {
        if (!signalled)
            Say(error);
        return result(1);
    }
    // Unpacking has moved the position through the input, and a watcher would take that for
    // restored data.
    SetPosition(options.input, 0);
    // Quietly: the file restores as it always did, and verify tells why it was not cut.
    if (!layout.recognised || layout.sections.size() < 2) {
        // The client reads from the descriptor's current position, which for a scratch copy is the
        // end of what was written.
        SetPosition(data, 0);
        return result(OneClient(options, data, helpers));
    }
    // Keeps references to the options, the layout and the helpers, which all live until this
    // function returns.
    ParallelFeed feed(options, data, *inputSize, layout, helpers);
    return result(feed.Run());
}

} // namespace tidewell
