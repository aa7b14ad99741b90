#include "restore_feed.h"

#include "descriptors.h"
#include "files.h"
#include "piped_process.h"
#include "restore_selection.h"
#include "row_cuts.h"
#include "signal_watch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tidewell {

namespace {

constexpr size_t kChunk = 256 * 1024;
constexpr int kClientPipeBytes = 1 << 20;
// The scan of a plain file reads its parts on this many threads at most: beyond it the disk or the memory's
// bandwidth bounds it.
constexpr int kScanThreads = 8;
constexpr std::string_view kScanHeader = "tidewell-scan 1\n";
using Segments = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

void Say(std::string_view text) {
    std::string line = "tidewell-feed: " + std::string(text) + "\n";
    WriteAll(2, line);
}

// Bytes of the uncompressed dump to be sent; endLine is the line number of the byte after them.
struct Piece {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t firstLine = 1;
    std::uint64_t endLine = 1;
};

// The piece without the ranges left out (ascending, each one inside a piece or outside it).
std::vector<Piece> LeaveOut(const Piece& piece, std::span<const ByteRange> out) {
    std::vector<Piece> kept;
    std::uint64_t at = piece.offset;
    std::uint64_t line = piece.firstLine;
    std::uint64_t end = piece.offset + piece.length;
    for (const ByteRange& range : out) {
        if (range.offset + range.length <= at || range.offset >= end)
            continue;
        if (range.offset > at)
            kept.push_back({at, range.offset - at, line, range.firstLine});
        at = std::min(end, range.offset + range.length);
        line = range.firstLine + range.lines;
    }
    if (at < end)
        kept.push_back({at, end - at, line, piece.endLine});
    return kept;
}

std::uint64_t Bytes(std::span<const Piece> pieces) {
    std::uint64_t bytes = 0;
    for (const Piece& piece : pieces)
        bytes += piece.length;
    return bytes;
}

// What is never sent counts for nothing in the progress, so that a restore of a part ends at its whole.
std::uint64_t LeftOutBytes(std::span<const ByteRange> ranges) {
    std::uint64_t bytes = 0;
    for (const ByteRange& range : ranges)
        bytes += range.length;
    return bytes;
}

// The running helpers, so that a termination request or a failure can stop them all.
class Helpers {
public:
    void Add(int pid) {
        std::lock_guard lock(mutex_);
        pids_.push_back(pid);
        if (stopping_)
            ::kill(pid, SIGTERM);
    }
    void StopAll() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (int pid : pids_)
            ::kill(pid, SIGTERM);
    }
    // Waits for a helper to end and reaps it. It leaves the list while it is still a zombie, whose pid
    // nobody else can have: once reaped, the pid may soon belong to any other process on the machine, and
    // a later StopAll would signal that one.
    int Reap(PipedProcess& process) {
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
    ErrorRelay() = default;
    ErrorRelay(const ErrorRelay&) = delete;
    ErrorRelay& operator=(const ErrorRelay&) = delete;
    ~ErrorRelay() { Join(); }

    void Start(int fd) {
        thread_ = std::thread([this, fd] { Run(fd); });
    }
    void Join() {
        if (thread_.joinable())
            thread_.join();
    }
    void AddSegment(std::uint64_t streamLine, std::uint64_t fileLine) {
        std::lock_guard lock(mutex_);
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
            std::lock_guard lock(mutex_);
            segments = segments_;
        }
        WriteAll(2, FileLineError(line, segments));
    }

    std::thread thread_;
    std::mutex mutex_;
    Segments segments_;
};

// A client fed through a pipe, with its error lines relayed.
struct FedClient {
    PipedProcess process;
    std::unique_ptr<ErrorRelay> relay;
    std::uint64_t streamLine = 1;
};

std::optional<FedClient> StartFedClient(const FeedOptions& options, Helpers& helpers) {
    std::optional<PipedProcess> process = StartWithOwnOptionPipe(options.client, ChildStream::Pipe(),
                                                                 ChildStream::Inherit(), ChildStream::Pipe());
    if (!process)
        return std::nullopt;
    helpers.Add(process->Pid());
    FedClient client{std::move(*process), std::make_unique<ErrorRelay>(), 1};
    client.relay->Start(client.process.Errors());
    // The client reads its next statement while the server runs the one before: with room for a whole
    // statement of the dump (1 MiB at most as the backups write them) it finds that statement there at once,
    // rather than waiting for this process to refill a small pipe many times over. Best effort: a system
    // that allows less keeps the pipe it gave.
    (void)::fcntl(client.process.Input(), F_SETPIPE_SZ, kClientPipeBytes);
    return client;
}

// Progress for those who watch the input: the share of the dump handed over, as a position in the file.
class FedBytes {
public:
    FedBytes(int input, std::uint64_t inputSize, std::uint64_t total)
        : input_(input), inputSize_(inputSize), total_(total) {}
    void Add(std::uint64_t bytes) {
        std::uint64_t fed = fed_ += bytes;
        long double share = total_ == 0 ? 1.0L : std::min(1.0L, static_cast<long double>(fed) / total_);
        SetPosition(input_, static_cast<std::uint64_t>(share * inputSize_));
    }

private:
    int input_;
    std::uint64_t inputSize_;
    std::uint64_t total_;
    std::atomic<std::uint64_t> fed_{0};
};

// The parallel run over a file whose layout is known, in three phases: structures on one client, data on
// many, the epilogue on one.
class ParallelFeed {
public:
    ParallelFeed(const FeedOptions& options, const StoredScan& scan, std::uint64_t inputSize,
                 Helpers& helpers)
        : options_(options), scan_(scan), helpers_(helpers),
          fed_(options.input, inputSize, scan.layout.size - LeftOutBytes(scan.layout.ownDatabaseStatements)) {
        const DumpLayout& layout = scan.layout;
        const auto& sections = layout.sections;
        std::span<const ByteRange> own = layout.ownDatabaseStatements;
        prologue_ = LeaveOut({0, layout.prologueLength, 1, sections.front().firstLine}, own);
        const RowSizes rowSizes = RowPieceSizes(layout, options.jobs);
        for (size_t i = 0; i < sections.size(); ++i) {
            const DumpSection& s = sections[i];
            std::uint64_t end = s.offset + s.length;
            std::uint64_t next =
                i + 1 < sections.size() ? sections[i + 1].firstLine : layout.epilogueFirstLine;
            for (Piece& piece :
                 LeaveOut({s.offset, s.dataOffset - s.offset, s.firstLine, s.dataFirstLine}, own))
                structure_.push_back(piece);
            if (DealRows(s, next, rowSizes, own))
                continue;
            std::vector<Piece> data =
                LeaveOut({s.dataOffset, end - s.dataOffset, s.dataFirstLine, next}, own);
            if (!data.empty())
                data_.push_back({std::move(data), false});
        }
        std::stable_sort(data_.begin(), data_.end(), [](const DataGroup& a, const DataGroup& b) {
            return Bytes(a.pieces) > Bytes(b.pieces);
        });
        epilogue_ = LeaveOut({layout.epilogueOffset, layout.size - layout.epilogueOffset,
                              layout.epilogueFirstLine, layout.lines + 1},
                             own);
    }

    int Run() {
        // No client may create a table while another holds a table lock, which the data's LOCK TABLES take:
        // every structure is in place, and its client gone, before the first data client starts.
        std::vector<std::vector<Piece>> structure;
        if (!structure_.empty())
            structure.push_back(structure_);
        if (!Phase(structure, 1, true))
            return failStatus_;
        if (!DataPhase())
            return failStatus_;
        // The rest of every table whose rows were cut (its triggers) once all of its rows are in.
        std::vector<std::vector<Piece>> epilogue{afterRows_};
        epilogue.front().insert(epilogue.front().end(), epilogue_.begin(), epilogue_.end());
        Phase(epilogue, 1, false);
        return failed_ ? failStatus_ : 0;
    }

private:
    // A large table's first rows for the structures' client, its other rows in pieces for any client, the
    // rest of its data for after the data phase (see RowCut). False when its data goes whole.
    bool DealRows(const DumpSection& section, std::uint64_t endLine, RowSizes sizes,
                  std::span<const ByteRange> own) {
        std::optional<RowCut> cut = CutRows(section, endLine, sizes);
        if (!cut)
            return false;
        auto piece = [](const ByteRange& r) {
            return Piece{r.offset, r.length, r.firstLine, r.firstLine + r.lines};
        };
        for (const Piece& kept : LeaveOut(piece(cut->lead), own))
            leads_.push_back(kept);
        for (const ByteRange& rows : cut->pieces)
            if (std::vector<Piece> kept = LeaveOut(piece(rows), own); !kept.empty())
                data_.push_back({std::move(kept), true});
        for (const Piece& kept : LeaveOut(piece(cut->rest), own))
            afterRows_.push_back(kept);
        return true;
    }

    // Clients that each take the prologue, then the next group left, until none is. True when every one of
    // them ended well.
    bool Phase(const std::vector<std::vector<Piece>>& groups, size_t clients, bool prologueCounted) {
        if (groups.empty())
            return !failed_;
        std::atomic<size_t> next{0};
        auto nextGroup = [&]() -> const std::vector<Piece>* {
            size_t i = next++;
            return i < groups.size() ? &groups[i] : nullptr;
        };
        std::vector<std::thread> threads;
        for (size_t k = 0; k < std::min(std::max<size_t>(clients, 1), groups.size()) && !failed_; ++k)
            threads.emplace_back([&, k] { Client(nextGroup, prologueCounted && k == 0); });
        for (std::thread& t : threads)
            t.join();
        return !failed_;
    }

    // The data on several clients, the largest group first. The first rows of every table whose rows are
    // cut go first, each into its empty table alone, on a client of their own while the others begin on
    // whole tables; that table's other pieces wait until that client has ended.
    bool DataPhase() {
        std::mutex mutex;
        std::condition_variable changed;
        bool leadsIn = leads_.empty();
        std::vector<bool> taken(data_.size(), false);
        size_t left = data_.size();
        auto nextGroup = [&]() -> const std::vector<Piece>* {
            std::unique_lock lock(mutex);
            for (;;) {
                if (failed_ || left == 0)
                    return nullptr;
                for (size_t i = 0; i < data_.size(); ++i) {
                    if (!taken[i] && (leadsIn || !data_[i].afterLeads)) {
                        taken[i] = true;
                        --left;
                        return &data_[i].pieces;
                    }
                }
                // Only pieces are left, and their tables' first rows are not in yet.
                changed.wait(lock);
            }
        };
        const size_t clients = std::min<size_t>(static_cast<size_t>(options_.jobs), data_.size());
        std::vector<std::thread> threads;
        for (size_t k = 0; k < std::max<size_t>(clients, 1) && !failed_; ++k) {
            threads.emplace_back([&, k] {
                if (k == 0 && !leads_.empty()) {
                    bool once = true;
                    Client(
                        [&]() -> const std::vector<Piece>* {
                            return std::exchange(once, false) ? &leads_ : nullptr;
                        },
                        false);
                    // Also when it failed: the clients that wait must see it.
                    {
                        std::lock_guard lock(mutex);
                        leadsIn = true;
                    }
                    changed.notify_all();
                }
                if (!failed_)
                    Client(nextGroup, false);
            });
        }
        for (std::thread& t : threads)
            t.join();
        return !failed_;
    }

    void Client(const std::function<const std::vector<Piece>*()>& nextGroup, bool prologueCounted) {
        std::optional<FedClient> client = StartFedClient(options_, helpers_);
        if (!client) {
            Say("the client could not be started");
            Fail(127);
            return;
        }
        DumpRangeReader reader(options_.input, options_.compressed, scan_.frames);
        bool ok = Send(*client, reader, prologue_, prologueCounted);
        while (ok) {
            const std::vector<Piece>* group = nextGroup();
            if (!group)
                break;
            ok = Send(*client, reader, *group, true);
        }
        client->process.CloseInput();
        int status = helpers_.Reap(client->process);
        client->relay->Join();
        if (status != 0 || (!ok && !failed_)) {
            if (!failed_ && status == 0)
                Say("a client stopped reading");
            Fail(status);
        }
    }

    bool Send(FedClient& client, DumpRangeReader& reader, std::span<const Piece> pieces, bool counted) {
        for (const Piece& piece : pieces) {
            if (failed_)
                return false;
            client.relay->AddSegment(client.streamLine, piece.firstLine);
            client.streamLine += piece.endLine - piece.firstLine;
            bool clientGone = false;
            bool read = reader.Read(piece.offset, piece.length, [&](std::string_view bytes) {
                if (failed_)
                    return false;
                if (!WriteAll(client.process.Input(), bytes)) {
                    clientGone = true; // its status tells why
                    return false;
                }
                if (counted)
                    fed_.Add(bytes.size());
                return true;
            });
            if (!read) {
                if (!clientGone && !failed_) {
                    Say("the backup could not be read: " + reader.Error());
                    Fail(1);
                }
                return false;
            }
        }
        return !failed_;
    }

    void Fail(int status) {
        {
            std::lock_guard lock(mutex_);
            if (!failed_) {
                failed_ = true;
                failStatus_ = status == 0 ? 1 : status;
            }
        }
        helpers_.StopAll();
    }

    const FeedOptions& options_;
    const StoredScan& scan_;
    Helpers& helpers_;
    FedBytes fed_;
    std::vector<Piece> prologue_;
    std::vector<Piece> structure_;
    struct DataGroup {
        std::vector<Piece> pieces;
        bool afterLeads = false; // rows of a cut table after its first ones
    };
    std::vector<DataGroup> data_;
    std::vector<Piece> leads_;
    std::vector<Piece> afterRows_;
    std::vector<Piece> epilogue_;
    std::mutex mutex_;
    std::atomic<bool> failed_{false};
    int failStatus_ = 0;
};

// The whole file to one client, as the plain command line does, without the statements left out. A plain
// file with nothing to leave out is the client's own standard input.
int OneClient(const FeedOptions& options, const StoredScan* scan, Helpers& helpers) {
    std::span<const ByteRange> own;
    if (scan)
        own = scan->layout.ownDatabaseStatements;
    if (!options.compressed && own.empty()) {
        std::optional<PipedProcess> client =
            StartWithOwnOptionPipe(options.client, ChildStream::From(options.input), ChildStream::Inherit());
        if (!client) {
            Say("the client could not be started");
            return 127;
        }
        helpers.Add(client->Pid());
        return helpers.Reap(*client);
    }
    std::string error;
    std::optional<DumpStream> stream = DumpStream::Open(options.input, options.compressed, error);
    if (!stream) {
        Say(error);
        return 1;
    }
    std::optional<FedClient> client = StartFedClient(options, helpers);
    if (!client) {
        Say("the client could not be started");
        return 127;
    }
    std::vector<Piece> kept;
    if (!own.empty()) {
        kept = LeaveOut({0, scan->layout.size, 1, scan->layout.lines + 1}, own);
        for (const Piece& piece : kept) {
            client->relay->AddSegment(client->streamLine, piece.firstLine);
            client->streamLine += piece.endLine - piece.firstLine;
        }
    }
    // Hands on what lies outside the ranges left out.
    std::vector<char> buffer(kChunk);
    std::uint64_t at = 0;
    bool readFailed = false;
    bool sent = true;
    while (sent) {
        long got = stream->Read(buffer);
        if (got < 0)
            readFailed = true;
        if (got <= 0)
            break;
        std::uint64_t start = at;
        std::uint64_t end = at + static_cast<std::uint64_t>(got);
        at = end;
        auto write = [&](std::uint64_t from, std::uint64_t to) {
            if (from < to && sent)
                sent = WriteAll(client->process.Input(), std::string_view(buffer.data() + (from - start),
                                                                          static_cast<size_t>(to - from)));
        };
        if (own.empty()) {
            write(start, end);
            continue;
        }
        for (const Piece& piece : kept)
            write(std::max(start, piece.offset), std::min(end, piece.offset + piece.length));
    }
    if (readFailed) {
        Say("the backup could not be read: " + stream->Error());
        helpers.StopAll();
    }
    client->process.CloseInput();
    int status = helpers.Reap(client->process);
    client->relay->Join();
    int streamStatus = stream->Finish();
    if (readFailed)
        return 1;
    if (status != 0)
        return status;
    if (!sent) {
        Say("the client stopped reading");
        return 1;
    }
    return streamStatus == 0 ? 0 : 1;
}

// The scan's frames as text: "frames N", then one "compressed uncompressed" line each.
std::string FramesText(std::span<const FramePoint> frames) {
    std::string text = "frames " + std::to_string(frames.size()) + "\n";
    for (const FramePoint& frame : frames)
        text += std::to_string(frame.compressed) + " " + std::to_string(frame.uncompressed) + "\n";
    return text;
}

bool ReadNumber(std::string_view& text, std::uint64_t& value, char after) {
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end == text.data() + text.size() || *end != after)
        return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
    return true;
}

} // namespace

std::string StoredScanText(const DumpLayout& layout, std::span<const FramePoint> frames) {
    return std::string(kScanHeader) + FramesText(frames) + LayoutText(layout);
}

std::optional<StoredScan> ReadStoredScan(std::string_view text) {
    if (!text.starts_with(kScanHeader))
        return std::nullopt;
    text.remove_prefix(kScanHeader.size());
    constexpr std::string_view kFrames = "frames ";
    if (!text.starts_with(kFrames))
        return std::nullopt;
    text.remove_prefix(kFrames.size());
    std::uint64_t count = 0;
    if (!ReadNumber(text, count, '\n') || count > text.size())
        return std::nullopt;
    StoredScan scan;
    scan.frames.resize(static_cast<size_t>(count));
    for (FramePoint& frame : scan.frames)
        if (!ReadNumber(text, frame.compressed, ' ') || !ReadNumber(text, frame.uncompressed, '\n'))
            return std::nullopt;
    std::optional<DumpLayout> layout = ReadLayoutText(text);
    if (!layout)
        return std::nullopt;
    scan.layout = std::move(*layout);
    return scan;
}

std::optional<StoredScan> ReadStoredScanFile(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text))
        return std::nullopt;
    return ReadStoredScan(text);
}

std::string FileLineError(std::string_view line, const Segments& segments) {
    constexpr std::string_view kAt = " at line ";
    size_t at = line.find(kAt);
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

int RunRestoreScan(const ScanOptions& options) {
    std::atomic<int> signalled{0};
    TerminationWatch watch([&](int signal) { signalled = signal; });
    std::string error;
    std::optional<DumpStream> stream = DumpStream::Open(options.input, options.compressed, error);
    if (!stream) {
        Say(error);
        return 1;
    }
    DumpScanner scanner;
    bool readFailed = false;
    std::optional<std::uint64_t> size = options.compressed ? std::nullopt : RegularFileSize(options.input);
    if (size) {
        // A plain file is read in parts on several threads, each part by pread; the position of the standard
        // input follows the bytes taken, for the progress.
        DumpScanner::PartsRead parts;
        parts.size = *size;
        parts.threads = std::min(ProcessorCount(), kScanThreads);
        // The reads run on several threads, each with its own errno: the first failure is kept for the
        // message.
        std::atomic<int> readError{0};
        parts.read = [&](std::uint64_t offset, std::span<char> into) -> long {
            for (;;) {
                ssize_t got = ::pread(options.input, into.data(), into.size(), static_cast<off_t>(offset));
                if (got >= 0)
                    return got;
                if (errno != EINTR) {
                    int none = 0;
                    readError.compare_exchange_strong(none, errno);
                    return -1;
                }
            }
        };
        parts.stop = [&] { return signalled != 0; };
        parts.progressed = [&](std::uint64_t at) {
            ::lseek(options.input, static_cast<off_t>(at), SEEK_SET);
        };
        if (scanner.FeedParts(parts).readFailed) {
            Say(std::string("the backup could not be read: ") + std::strerror(readError.load()));
            return 1;
        }
    } else {
        std::vector<char> buffer(1 << 20);
        while (!signalled) {
            long got = stream->Read(buffer);
            if (got < 0)
                readFailed = true;
            if (got <= 0)
                break;
            scanner.Feed(std::string_view(buffer.data(), static_cast<size_t>(got)));
        }
    }
    if (signalled)
        return 128 + signalled;
    if (readFailed || stream->Finish() != 0) {
        Say("the backup could not be read: " + stream->Error());
        return 1;
    }
    DumpLayout layout = scanner.Finish();
    if (!WriteFileAtomically(options.layoutFile, StoredScanText(layout, stream->Frames()), 0600)) {
        Say("the scan could not be written to " + options.layoutFile);
        return 1;
    }
    if (!layout.databaseProblem.empty()) {
        Say("the backup must not be restored: " + layout.databaseProblem);
        return 1;
    }
    return signalled ? 128 + signalled : 0;
}

bool FeedsSeveralClients(const StoredScan* scan, int jobs, bool compressed) {
    return scan && jobs > 1 && scan->layout.recognised && scan->layout.sections.size() >= 2 &&
           (!compressed || Seekable(scan->frames, scan->layout.size));
}

int RunRestoreFeed(const FeedOptions& options) {
    IgnoreBrokenPipes();
    Helpers helpers;
    std::atomic<int> signalled{0};
    TerminationWatch watch([&](int signal) {
        signalled = signal;
        helpers.StopAll();
    });
    auto result = [&](int status) { return signalled ? 128 + signalled : status; };

    std::optional<std::uint64_t> inputSize = RegularFileSize(options.input);
    if (!inputSize) {
        Say("the backup is not a regular file");
        return 2;
    }
    std::optional<StoredScan> scan;
    if (!options.layoutFile.empty()) {
        scan = ReadStoredScanFile(options.layoutFile);
        if (!scan) {
            Say("the scan of the backup could not be read from " + options.layoutFile);
            return 1;
        }
        // The scan decided what may be sent; a file cut since must not be sent by it. (The layout ends where
        // the client would stop reading, which may be before the file's end.)
        if (!options.compressed && scan->layout.size > *inputSize) {
            Say("the backup has changed since it was scanned");
            return 1;
        }
        if (!scan->layout.databaseProblem.empty()) {
            Say("the backup must not be restored: " + scan->layout.databaseProblem);
            return 1;
        }
        // A restore of a part leaves out what was not chosen just as it leaves out the statements that name
        // the file's own database: every path below sends only what lies outside those ranges.
        if (!options.leaveOutFile.empty()) {
            std::string text;
            std::optional<std::vector<ByteRange>> leftOut;
            if (ReadWholeFile(options.leaveOutFile, text))
                leftOut = ReadLeftOutText(text);
            if (!leftOut) {
                Say("the ranges to leave out could not be read from " + options.leaveOutFile);
                return 1;
            }
            std::vector<ByteRange>& own = scan->layout.ownDatabaseStatements;
            own.insert(own.end(), leftOut->begin(), leftOut->end());
            own = JoinRanges(std::move(own));
        }
    } else if (!options.leaveOutFile.empty()) {
        Say("--leave-out needs the scan");
        return 2;
    }
    if (!FeedsSeveralClients(scan ? &*scan : nullptr, options.jobs, options.compressed))
        return result(OneClient(options, scan ? &*scan : nullptr, helpers));
    ParallelFeed feed(options, *scan, *inputSize, helpers);
    return result(feed.Run());
}

} // namespace tidewell
