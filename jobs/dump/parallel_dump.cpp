#include "parallel_dump.h"

#include "database_connection.h"
#include "descriptors.h"
#include "dump_assembly.h"
#include "dump_shares.h"
#include "files.h"
#include "frame_table.h"
#include "ordered_work.h"
#include "piped_process.h"
#include "spool_copies.h"
#include "zstd_pack.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <mysql.h>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tidewell {

namespace {

using Clock = std::chrono::steady_clock;

// The dump program writes this line right after its START TRANSACTION WITH CONSISTENT SNAPSHOT.
constexpr std::string_view kSnapshotLine = "-- Setting savepoint";
constexpr std::size_t kChunk = 1 << 20;
constexpr int kPipeBytes = 1 << 20;
constexpr auto kFillPause = std::chrono::milliseconds(2);
// Copies to places in the output beyond this many at once gain nothing on the file systems tried.
constexpr int kCopyThreads = 4;

std::mutex errorLines;
void Tell(std::string_view line) {
    std::lock_guard lock(errorLines);
    std::cerr << "tidewell-feed: " << line << "\n" << std::flush;
}

// The login may come through a pipe ("/dev/fd/N"), which is read to its end once.
bool ReadLogin(const std::string& path, std::string& text) {
    UniqueFd fd = OpenForReading(path);
    if (!fd.IsOpen())
        return false;
    char buffer[4096];
    for (;;) {
        long got = ReadSome(fd.Get(), buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// The dump command taken apart: the login for the control connection, the rest for every program.
struct DumpCommand {
    std::string program;
    std::string loginText; // the login option file's text, read once
    std::string host, user, database;
    unsigned port = 0;
    std::vector<std::string> options; // without the login file
};

std::optional<DumpCommand> ReadCommand(const std::vector<std::string>& dump, std::string& error) {
    DumpCommand command;
    if (dump.size() < 3 || dump[dump.size() - 2] != "--") {
        error = "the dump command must end with -- and the database";
        return std::nullopt;
    }
    command.program = dump.front();
    command.database = dump.back();
    for (std::size_t i = 1; i + 2 < dump.size(); ++i) {
        std::string_view option = dump[i];
        auto value = [&](std::string_view name) -> std::optional<std::string> {
            if (option.starts_with(name))
                return std::string(option.substr(name.size()));
            return std::nullopt;
        };
        if (auto file = value("--defaults-extra-file=")) {
            if (!ReadLogin(*file, command.loginText)) {
                error = "the login could not be read: " + std::string(std::strerror(errno));
                return std::nullopt;
            }
            continue;
        }
        if (auto host = value("--host="))
            command.host = *host;
        else if (auto user = value("--user="))
            command.user = *user;
        else if (auto port = value("--port="))
            command.port = static_cast<unsigned>(std::atoi(port->c_str()));
        command.options.emplace_back(option);
    }
    return command;
}

// A program started with its option text (the login, and a share's own options) in a pipe it reads as
// "/dev/fd/3": no file holds the login. The pipe is made before, since a text too long for it must be known
// before anything has started.
std::optional<PipedProcess> StartWithText(std::vector<std::string> argv, const UniqueFd& text,
                                          ChildStream output, ChildStream errors) {
    HandedDescriptor handed{text.Get(), kOptionTextFd};
    return PipedProcess::Start(argv, ChildStream::Null(), output, errors, {std::span(&handed, 1), false});
}

class Control {
public:
    Control() : mysql_(mysql_init(nullptr)) {}
    ~Control() {
        if (mysql_)
            mysql_close(mysql_);
    }
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    bool Connect(const DumpCommand& command) {
        UniqueFd login = PipeHolding(command.loginText);
        std::string path = "/dev/fd/" + std::to_string(login.Get());
        if (!command.loginText.empty() && login.IsOpen())
            mysql_options(mysql_, MYSQL_READ_DEFAULT_FILE, path.c_str());
        mysql_options(mysql_, MYSQL_READ_DEFAULT_GROUP, "client");
        unsigned timeout = 10;
        mysql_options(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
        bool ok = mysql_real_connect(mysql_, command.host.empty() ? nullptr : command.host.c_str(),
                                     command.user.empty() ? nullptr : command.user.c_str(), nullptr, nullptr,
                                     command.port, nullptr, 0) != nullptr;
        if (ok)
            mysql_set_character_set(mysql_, "utf8mb4");
        return ok;
    }
    bool Run(const std::string& statement) {
        return mysql_real_query(mysql_, statement.data(), statement.size()) == 0;
    }
    // Every row's columns as text (NULL as none).
    std::optional<std::vector<std::vector<std::optional<std::string>>>> Rows(const std::string& query) {
        if (!Run(query))
            return std::nullopt;
        MYSQL_RES* result = mysql_store_result(mysql_);
        if (!result)
            return std::nullopt;
        std::vector<std::vector<std::optional<std::string>>> rows;
        unsigned columns = mysql_num_fields(result);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            unsigned long* lengths = mysql_fetch_lengths(result);
            auto& out = rows.emplace_back();
            for (unsigned c = 0; c < columns; ++c)
                out.push_back(row[c] ? std::optional<std::string>(std::string(row[c], lengths[c]))
                                     : std::nullopt);
        }
        mysql_free_result(result);
        return rows;
    }
    std::string Literal(std::string_view text) const {
        std::string out(text.size() * 2 + 1, '\0');
        out.resize(mysql_real_escape_string(mysql_, out.data(), text.data(), text.size()));
        return "'" + out + "'";
    }
    std::string Error() const { return mysql_error(mysql_); }
    bool HasBackupStages() const {
        std::string_view info = mysql_get_server_info(mysql_);
        return info.find("MariaDB") != std::string_view::npos && mysql_get_server_version(mysql_) >= 100401;
    }

private:
    MYSQL* mysql_;
};

std::optional<std::vector<DumpObject>> ReadObjects(Control& control, const std::string& database) {
    std::string schema = control.Literal(database);
    // A table is transactional as its engine says, as the single dump's choice of --single-transaction.
    auto rows = control.Rows(
        "SELECT t.TABLE_NAME, t.TABLE_TYPE, COALESCE(t.DATA_LENGTH, 0), COALESCE(e.TRANSACTIONS, 'NO') "
        "FROM information_schema.TABLES t LEFT JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
        "WHERE t.TABLE_SCHEMA = " +
        schema);
    // The first column of the primary key, when it is an integer. Asked as a join of the two views, this took
    // the server tens of milliseconds before any program could start; as a subquery, about one.
    auto keys =
        control.Rows("SELECT s.TABLE_NAME, s.COLUMN_NAME FROM information_schema.STATISTICS s "
                     "WHERE s.TABLE_SCHEMA = " +
                     schema +
                     " AND s.INDEX_NAME = 'PRIMARY' AND s.SEQ_IN_INDEX = 1 AND "
                     "(s.TABLE_NAME, s.COLUMN_NAME) IN (SELECT c.TABLE_NAME, c.COLUMN_NAME FROM "
                     "information_schema.COLUMNS c WHERE c.TABLE_SCHEMA = " +
                     schema + " AND c.DATA_TYPE IN ('tinyint', 'smallint', 'mediumint', 'int', 'bigint'))");
    if (!rows || !keys)
        return std::nullopt;
    std::map<std::string, std::string> keyOf;
    for (auto& row : *keys)
        keyOf[row[0].value_or("")] = row[1].value_or("");
    std::vector<DumpObject> objects;
    for (auto& row : *rows) {
        DumpObject object;
        object.name = row[0].value_or("");
        object.view = row[1].value_or("") != "BASE TABLE";
        object.bytes = std::strtoull(row[2].value_or("0").c_str(), nullptr, 10);
        object.transactional = object.view || row[3].value_or("NO") == "YES";
        if (!object.view && keyOf.contains(object.name))
            object.splitKey = keyOf[object.name];
        objects.push_back(std::move(object));
    }
    return objects;
}

// The bounds of every table's integer key, by which tables are cut into ranges: two reads at the ends of
// its primary key each, many tables in one statement.
void ReadKeyBounds(Control& control, const std::string& database, std::vector<DumpObject>& objects) {
    constexpr std::size_t kTablesAtOnce = 200;
    std::vector<DumpObject*> keyed;
    for (DumpObject& object : objects) {
        if (!object.view && !object.splitKey.empty())
            keyed.push_back(&object);
    }
    for (std::size_t from = 0; from < keyed.size(); from += kTablesAtOnce) {
        std::string query;
        std::size_t to = std::min(keyed.size(), from + kTablesAtOnce);
        for (std::size_t i = from; i < to; ++i) {
            std::string key = QuoteIdentifier(keyed[i]->splitKey);
            query += (i == from ? "" : " UNION ALL ") + std::string("SELECT ") + std::to_string(i) +
                     ", MIN(" + key + "), MAX(" + key + ") FROM " + QuoteIdentifier(database) + "." +
                     QuoteIdentifier(keyed[i]->name);
        }
        auto rows = control.Rows(query);
        if (!rows)
            continue; // a table gone since, or not readable: no ranges, only whole tables
        for (auto& row : *rows) {
            if (row.size() < 3 || !row[0] || !row[1] || !row[2])
                continue;
            std::size_t i = std::strtoull(row[0]->c_str(), nullptr, 10);
            errno = 0;
            long long low = std::strtoll(row[1]->c_str(), nullptr, 10);
            long long high = std::strtoll(row[2]->c_str(), nullptr, 10);
            if (errno == 0 && i < keyed.size()) {
                keyed[i]->keyLow = low;
                keyed[i]->keyHigh = high;
            }
        }
    }
}

// Appends whole pieces of the shares to the output, in the order they are handed in, on a thread of its own
// so that no program waits for a copy. A plain dump's pieces are copied by the PieceCopier, into room taken
// ahead where the output is a file. A packed backup's pieces are cut into frames that several workers pack at
// once (zstd frames simply follow one another), followed at the end by the table of frames, as the compressor
// of a one-program backup writes it.
class Appender {
public:
    Appender(int out, int level, int workers)
        : out_(out), level_(level), workers_(std::max(workers, 1)),
          start_(level > 0 ? std::nullopt : PositionInFile(out)), room_(out, start_),
          copier_(out, level > 0 || !start_ ? 0 : std::min(kCopyThreads, ProcessorCount())) {
        thread_ = std::thread([this] { Loop(); });
    }
    ~Appender() { Close(); }
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    void Add(std::vector<Piece> pieces) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(pieces));
        wake_.notify_all();
    }
    // The programs have written so many bytes more, which the output may take room for.
    void Expect(std::uint64_t bytes) {
        std::lock_guard lock(mutex_);
        bool step = expected_ / OutputRoom::kStep != (expected_ + bytes) / OutputRoom::kStep;
        expected_ += bytes;
        if (step)
            wake_.notify_all();
    }
    // Something could not be written: the dump is lost, and the programs need not go on.
    bool Failed() const { return failed_ || copier_.Failed(); }
    // Waits until everything handed in is written; the error when something could not be.
    std::string Close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            wake_.notify_all();
        }
        if (thread_.joinable())
            thread_.join();
        return error_;
    }

private:
    struct PackedFrame {
        Piece from; // at most a frame's worth of one spool
        std::string frame;
        std::string error;
    };

    void Loop() {
        std::optional<OrderedWork<PackedFrame>> work;
        std::thread writer;
        if (level_ > 0) {
            packers_.resize(static_cast<std::size_t>(workers_));
            work.emplace(static_cast<std::size_t>(workers_) * 2 + 2, workers_,
                         [this](PackedFrame& frame, int worker) { Pack(frame, worker); });
            writer = std::thread([this, &work] { WriteFrames(*work); });
        }
        for (;;) {
            std::vector<Piece> pieces;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return closed_ || !queue_.empty() || room_.Wants(expected_); });
                if (queue_.empty() && !closed_) {
                    std::uint64_t expected = expected_;
                    lock.unlock();
                    room_.Take(expected);
                    continue;
                }
                if (queue_.empty())
                    break;
                pieces = std::move(queue_.front());
                queue_.pop_front();
            }
            for (const Piece& piece : pieces) {
                if (work) {
                    for (std::uint64_t at = 0; at < piece.length; at += kPackFrameBytes) {
                        Piece part{piece.fd, piece.offset + at,
                                   std::min<std::uint64_t>(kPackFrameBytes, piece.length - at)};
                        if (!work->Put({part, {}, {}}))
                            break;
                    }
                    continue;
                }
                copier_.Copy(piece, room_.End());
                room_.Placed(piece.length);
            }
        }
        if (!work) {
            error_ = copier_.Finish();
            // The copies to places leave the position where it was; whoever writes after this dump expects it
            // at the dump's end.
            if (start_)
                SetPosition(out_, room_.End());
            room_.GiveBack();
            return;
        }
        work->Close();
        writer.join();
        if (error_.empty() && !WriteAll(out_, EncodeFrameTable(table_)))
            error_ = WriteError(errno);
    }
    // The spool is mapped rather than read, so that the backup's progress, which counts what this process
    // reads, counts each byte once.
    void Pack(PackedFrame& frame, int worker) {
        static const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        std::uint64_t start = frame.from.offset / page * page;
        std::size_t size = static_cast<std::size_t>(frame.from.offset - start + frame.from.length);
        void* mapped =
            ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, frame.from.fd, static_cast<off_t>(start));
        if (mapped == MAP_FAILED) {
            frame.error = std::string("a share could not be read back: ") + std::strerror(errno);
            return;
        }
        std::unique_ptr<FramePacker>& packer = packers_[static_cast<std::size_t>(worker)];
        if (!packer)
            packer = std::make_unique<FramePacker>(level_);
        std::string_view bytes(static_cast<const char*>(mapped) + (frame.from.offset - start),
                               frame.from.length);
        frame.frame = packer->Pack(bytes, frame.error);
        ::munmap(mapped, size);
    }
    void WriteFrames(OrderedWork<PackedFrame>& work) {
        for (PackedFrame frame; work.Take(frame);) {
            if (frame.error.empty() && !WriteAll(out_, frame.frame))
                frame.error = WriteError(errno);
            if (!frame.error.empty()) {
                error_ = frame.error;
                failed_ = true;
                work.Stop();
                return;
            }
            table_.push_back({static_cast<std::uint32_t>(frame.frame.size()),
                              static_cast<std::uint32_t>(frame.from.length), Crc32(0, frame.frame)});
            Punch(frame.from);
        }
    }
    int out_;
    const int level_;
    const int workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::vector<Piece>> queue_;
    bool closed_ = false;
    std::string error_;
    std::vector<std::unique_ptr<FramePacker>> packers_; // one each worker
    std::vector<FrameEntry> table_;
    // A plain dump into a regular file: where it begins. The room (which also keeps where the next piece
    // goes) and the copier are used on this object's thread only (the room's wish read under the mutex there
    // too).
    std::optional<std::uint64_t> start_;
    OutputRoom room_;
    PieceCopier copier_;
    std::uint64_t expected_ = 0;
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

// What the programs' threads share with the one that leads them.
struct Run {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DumpShare> shares;
    std::vector<bool> snapshot, ended;
    std::vector<int> status;
    bool cancelled = false;
    bool stopping = false; // the programs are being ended
    std::string failure;   // the first failure of our own
    int failedStatus = 0;

    std::optional<Appender> appender;
    std::optional<DumpAssembly> assembly; // made once the shares are final
    void Fail(std::string why) {
        std::lock_guard lock(mutex);
        if (failure.empty())
            failure = std::move(why);
        changed.notify_all();
    }
    // Called with the mutex held.
    void Part(std::size_t share, int fd, const SharePart& part) {
        std::string why = assembly->Part(share, fd, part);
        if (!why.empty() && failure.empty())
            failure = std::move(why);
    }
};

std::vector<std::string> ShareArguments(const DumpCommand& command, const DumpShare& share) {
    std::vector<std::string> argv{command.program, "--defaults-extra-file=" + std::string(kOptionTextPath)};
    argv.insert(argv.end(), command.options.begin(), command.options.end());
    // The control connection's lock keeps the non-transactional tables still; a program's own LOCK TABLES
    // would end its snapshot.
    argv.insert(argv.end(), {"--single-transaction", "--skip-lock-tables", "--verbose"});
    if (!share.databaseObjects)
        argv.insert(argv.end(), {"--skip-routines", "--skip-events"});
    if (!share.rangeTables.empty() && share.rangeIndex > 0)
        argv.insert(argv.end(),
                    {"--no-create-info", "--skip-triggers", "--skip-add-locks", "--skip-disable-keys"});
    argv.insert(argv.end(), {"--", command.database});
    return argv;
}

void ReadErrors(Run& run, std::size_t share, int fd) {
    std::string line;
    char buffer[4096];
    for (;;) {
        long got = ReadSome(fd, buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = line.find('\n')) != std::string::npos; line.erase(0, end + 1)) {
            std::string_view text(line.data(), end);
            if (text.starts_with(kSnapshotLine)) {
                std::lock_guard lock(run.mutex);
                run.snapshot[share] = true;
                run.changed.notify_all();
            }
            std::lock_guard lock(errorLines);
            std::cerr << text << "\n";
        }
    }
    if (!line.empty()) {
        std::lock_guard lock(errorLines);
        std::cerr << line << "\n" << std::flush;
    }
}

void ReadOutput(Run& run, std::size_t share, PipedProcess& program, int spool) {
    const DumpShare& plan = run.shares[share];
    ShareReader reader(!plan.rangeTables.empty() && plan.rangeIndex > 0);
    bool roomy = ::fcntl(program.Output(), F_SETPIPE_SZ, kPipeBytes) >= kPipeBytes;
    std::vector<char> buffer(kChunk);
    std::vector<SharePart> parts;
    bool readFailed = false;
    for (;;) {
        long got = ReadSome(program.Output(), buffer);
        if (got < 0)
            readFailed = true;
        if (got <= 0)
            break;
        std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
        // The program writes 4 KiB at a time: a reader woken by every write takes the processor from it, so
        // after a short read the enlarged pipe is left to fill for a moment.
        if (roomy && bytes.size() < kPipeBytes / 4)
            std::this_thread::sleep_for(kFillPause);
        if (!WriteAll(spool, bytes)) {
            run.Fail(std::string("a share could not be kept: ") + std::strerror(errno));
            break;
        }
        run.appender->Expect(bytes.size());
        reader.Feed(bytes, parts);
        if (!parts.empty()) {
            std::lock_guard lock(run.mutex);
            for (const SharePart& part : parts)
                run.Part(share, spool, part);
            parts.clear();
        }
    }
    program.CloseOutput();
    int status = program.Wait();
    bool whole = reader.Finish(parts);
    std::lock_guard lock(run.mutex);
    if (status == 0 && (readFailed || !whole) && run.failure.empty())
        run.failure = "a dump program's output ended before its dump did";
    if (status == 0 && whole) {
        for (const SharePart& part : parts)
            run.Part(share, spool, part);
    }
    run.status[share] = status;
    run.ended[share] = true;
    if (status == 0 && whole)
        run.assembly->Ended(share);
    // A program ended by us says nothing of why the dump failed.
    if (status != 0 && run.failedStatus == 0 && !run.cancelled && !run.stopping)
        run.failedStatus = status;
    run.changed.notify_all();
}

// Takes the lock that keeps every commit out: BACKUP STAGE where the server has it, which lets other work
// on, else the global read lock, which queues every writer behind a long write and so is tried for a short
// while at a time. The text is what lifts it again; none when it could not be taken.
std::optional<std::string> BlockCommits(Control& control) {
    if (control.HasBackupStages()) {
        if (control.Run("SET SESSION lock_wait_timeout = 60") && control.Run("BACKUP STAGE START") &&
            control.Run("BACKUP STAGE BLOCK_COMMIT"))
            return std::string("BACKUP STAGE END");
        return std::nullopt;
    }
    if (!control.Run("SET SESSION lock_wait_timeout = 2"))
        return std::nullopt;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (control.Run("FLUSH TABLES WITH READ LOCK"))
            return std::string("UNLOCK TABLES");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
}

// The tables cut together by one key are left out of the later ranges that hold none of their rows, by
// their bounds read again now that no commit can change them; a share whose new list does not fit its pipe
// keeps the old one.
void LeaveOutRowless(Control& control, const std::string& database, const std::vector<DumpObject>& objects,
                     std::vector<DumpShare>& shares, std::vector<UniqueFd>& texts, const std::string& login) {
    std::vector<DumpObject> exact;
    for (const DumpShare& share : shares) {
        if (share.rangeIndex != 0 || share.rangeTables.size() < 2)
            continue;
        for (const DumpObject& object : objects) {
            if (std::find(share.rangeTables.begin(), share.rangeTables.end(), object.name) !=
                share.rangeTables.end()) {
                exact.push_back(object);
                exact.back().keyLow.reset();
                exact.back().keyHigh.reset();
            }
        }
    }
    // Each table's bounds are two index reads; more tables than this would hold the commits too long, and
    // then every range passes over all of them, as is always correct.
    constexpr std::size_t kTablesReadUnderLock = 400;
    if (exact.empty() || exact.size() > kTablesReadUnderLock)
        return;
    ReadKeyBounds(control, database, exact);
    std::vector<DumpShare> before = shares;
    LeaveOutRowlessTables(shares, exact);
    for (std::size_t i = 0; i < shares.size(); ++i) {
        if (shares[i].rangeTables == before[i].rangeTables)
            continue;
        UniqueFd text = PipeHolding(login + "\n" + ShareOptionText(shares[i], objects, database));
        if (text.IsOpen())
            texts[i] = std::move(text);
        else
            shares[i] = before[i];
    }
}

// One program as the command says: its own consistency option (--lock-tables where a table is not
// transactional) stands, else it takes a snapshot.
int RunSingle(const DumpCommand& command, int out, int packLevel, int workers) {
    UniqueFd login = PipeHolding(command.loginText);
    std::vector<std::string> argv{command.program, "--defaults-extra-file=" + std::string(kOptionTextPath)};
    argv.insert(argv.end(), command.options.begin(), command.options.end());
    auto given = [&](std::string_view option) {
        return std::find(command.options.begin(), command.options.end(), option) != command.options.end();
    };
    if (!given("--lock-tables") && !given("--single-transaction"))
        argv.push_back("--single-transaction");
    if (!given("--verbose"))
        argv.push_back("--verbose");
    argv.insert(argv.end(), {"--", command.database});
    std::optional<PipedProcess> program =
        login.IsOpen()
            ? StartWithText(argv, login, packLevel > 0 ? ChildStream::Pipe() : ChildStream::From(out),
                            ChildStream::Inherit())
            : std::nullopt;
    if (!program) {
        Tell("the dump program could not be started");
        return 1;
    }
    if (packLevel <= 0)
        return program->Wait();
    std::string packed = PackStream(program->Output(), out, packLevel, workers);
    program->CloseOutput();
    int status = program->Wait();
    if (status == 0 && !packed.empty()) {
        Tell(packed);
        return 1;
    }
    return status;
}

} // namespace

int RunParallelDump(const ParallelDumpOptions& options) {
    // Signals wait for the thread that ends the programs; every thread started from here inherits the mask.
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    std::optional<DumpCommand> command = ReadCommand(options.dump, error);
    if (!command) {
        Tell(error);
        return 2;
    }
    UniqueFd ownOutput;
    int out = 1;
    struct stat facts {};
    if (options.output == "-" && ::fstat(1, &facts) == 0 && S_ISREG(facts.st_mode) &&
        (::fcntl(1, F_GETFL) & O_APPEND) != 0) {
        // A shell's ">>": copies within the file system take no appending descriptor, so the file is opened
        // again without, at its end.
        ownOutput = UniqueFd(::open("/proc/self/fd/1", O_WRONLY | O_CLOEXEC));
        if (ownOutput.IsOpen() && ::lseek(ownOutput.Get(), 0, SEEK_END) >= 0)
            out = ownOutput.Get();
    } else if (options.output != "-") {
        ownOutput = UniqueFd(::open(options.output.c_str(), O_WRONLY | O_CLOEXEC));
        if (!ownOutput.IsOpen()) {
            Tell("the dump file could not be opened: " + std::string(std::strerror(errno)));
            return 1;
        }
        out = ownOutput.Get();
    }

    Control control;
    if (!control.Connect(*command)) {
        Tell("no connection to the server: " + control.Error());
        return 1;
    }
    std::optional<std::vector<DumpObject>> objects = ReadObjects(control, command->database);
    if (!objects) {
        Tell("the tables could not be read: " + control.Error());
        return 1;
    }
    ReadKeyBounds(control, command->database, *objects);
    Run run;
    run.shares = PlanShares(*objects, options.jobs);
    if (run.shares.size() < 2)
        return RunSingle(*command, out, options.packLevel, std::min(2, ProcessorCount()));
    std::size_t count = run.shares.size();
    std::vector<UniqueFd> texts;
    for (const DumpShare& share : run.shares) {
        texts.push_back(
            PipeHolding(command->loginText + "\n" + ShareOptionText(share, *objects, command->database)));
        // So many tables that the others' names do not fit a pipe: one program needs no such list.
        if (!texts.back().IsOpen()) {
            Tell("the shares' lists of tables are too long: one dump program");
            return RunSingle(*command, out, options.packLevel, std::min(2, ProcessorCount()));
        }
    }
    run.snapshot.assign(count, false);
    run.ended.assign(count, false);
    run.status.assign(count, -1);

    std::vector<UniqueFd> spools;
    for (std::size_t i = 0; i < count; ++i) {
        spools.push_back(CreateScratchFile(options.spoolFolder));
        if (!spools.back().IsOpen()) {
            Tell("no room for a share beside the dump: " + std::string(std::strerror(errno)));
            return 1;
        }
    }

    std::atomic<bool> over{false};
    std::thread signals([&] {
        int got = 0;
        sigset_t wanted = stops;
        sigaddset(&wanted, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &wanted, nullptr);
        while (sigwait(&wanted, &got) == 0 && got == SIGUSR1 && !over) {
        }
        if (over)
            return;
        std::lock_guard lock(run.mutex);
        run.cancelled = true;
        run.changed.notify_all();
    });
    auto stopSignals = [&] {
        over = true;
        pthread_kill(signals.native_handle(), SIGUSR1);
        signals.join();
    };
    sigset_t user;
    sigemptyset(&user);
    sigaddset(&user, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &user, nullptr);

    std::optional<std::string> unlock = BlockCommits(control);
    if (!unlock) {
        Tell("commits could not be held for the snapshots: " + control.Error());
        stopSignals();
        return 1;
    }
    Clock::time_point blocked = Clock::now();
    LeaveOutRowless(control, command->database, *objects, run.shares, texts, command->loginText);
    // A share's largest sections, a split table's ranges above all, are only complete when its program ends,
    // and are packed after it: then the programs' processors are free, so the packers may use more.
    run.appender.emplace(out, options.packLevel,
                         std::max(static_cast<int>(count), std::min(8, ProcessorCount())));
    run.assembly.emplace(run.shares,
                         [&run](std::vector<Piece> pieces) { run.appender->Add(std::move(pieces)); });

    std::vector<std::unique_ptr<PipedProcess>> programs;
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<PipedProcess> started = StartWithText(ShareArguments(*command, run.shares[i]), texts[i],
                                                            ChildStream::Pipe(), ChildStream::Pipe());
        texts[i].Reset();
        if (!started) {
            run.Fail("a dump program could not be started");
            break;
        }
        programs.push_back(std::make_unique<PipedProcess>(std::move(*started)));
        PipedProcess& program = *programs.back();
        int errors = program.Errors();
        readers.emplace_back([&run, i, errors] { ReadErrors(run, i, errors); });
        readers.emplace_back([&run, i, &program, fd = spools[i].Get()] { ReadOutput(run, i, program, fd); });
    }

    auto stopAll = [&] {
        {
            std::lock_guard lock(run.mutex);
            run.stopping = true;
        }
        for (auto& program : programs)
            program->Signal(SIGTERM);
    };
    bool released = false;
    auto release = [&] {
        if (released)
            return;
        released = true;
        if (!control.Run(*unlock))
            run.Fail("the commits could not be let go again: " + control.Error());
        std::lock_guard lock(errorLines);
        std::cerr << "-- Commits held for the snapshots: "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - blocked).count()
                  << " ms\n";
    };
    {
        Clock::time_point deadline = blocked + std::chrono::seconds(options.snapshotSeconds);
        std::unique_lock lock(run.mutex);
        for (;;) {
            bool allSnapshots = programs.size() == count;
            bool mayRelease = allSnapshots;
            bool allEnded = true;
            for (std::size_t i = 0; i < programs.size(); ++i) {
                allSnapshots = allSnapshots && run.snapshot[i];
                // The non-transactional tables' program holds the lock until it has ended.
                mayRelease = mayRelease && run.snapshot[i] && (!run.shares[i].holdsLock || run.ended[i]);
                allEnded = allEnded && run.ended[i];
            }
            if (run.cancelled || !run.failure.empty() || run.failedStatus != 0 || run.appender->Failed())
                break;
            if (!released && mayRelease) {
                lock.unlock();
                release();
                lock.lock();
                continue;
            }
            if (allEnded)
                break;
            if (!allSnapshots && Clock::now() >= deadline) {
                run.failure = "a dump program did not open its snapshot within " +
                              std::to_string(options.snapshotSeconds) + " s";
                break;
            }
            run.changed.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    bool ok;
    {
        std::lock_guard lock(run.mutex);
        ok = !run.cancelled && run.failure.empty() && run.failedStatus == 0 && !run.appender->Failed();
    }
    if (!ok)
        stopAll();
    for (std::thread& reader : readers)
        reader.join();
    // A failure ends the control connection's lock with the connection itself.
    if (ok)
        release();
    std::string written;
    {
        std::lock_guard lock(run.mutex);
        ok = ok && run.failure.empty() && run.failedStatus == 0;
        if (ok)
            run.failure = run.assembly->Finish();
    }
    written = run.appender->Close();
    stopSignals();
    std::lock_guard lock(run.mutex);
    if (run.cancelled)
        return 143;
    if (run.failedStatus != 0)
        return run.failedStatus;
    if (!run.failure.empty() || !written.empty()) {
        Tell(run.failure.empty() ? written : run.failure);
        return 1;
    }
    return 0;
}

} // namespace tidewell
