// A dump read in parts on several threads. Each part's reader records what it finds; the parts are then taken
// in file order by the one scanner, which takes a part's record only where the part's reader provably read as
// the whole file's reader would have, and reads the part itself otherwise. So the layout is the one a single
// pass gives, whatever the file holds.
#include "dump_layout.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace tidewell {

namespace {

// A part begins at an INSERT line right after a statement's end: where the dump program's data lies, and
// where the whole file's reader most often stands at rest under the standard delimiter.
constexpr std::string_view kPartMark = ";\nINSERT INTO `";
constexpr std::size_t kMarkLead = 2; // the part begins after ";\n"
constexpr std::size_t kSearchWindow = 256 * 1024;
constexpr std::size_t kInLineRead = 1 << 20;

struct LineEvent {
    std::uint64_t offset;
    std::uint64_t line;
    std::string_view text; // in the part's bytes
};
struct StatementEvent {
    ClientStatement statement; // without its text, which lies at textAt in the record's texts
    std::size_t textAt;
    std::size_t textLength;
};
struct CommandEvent {
    std::size_t index; // in the record's commands
};

// Reads until the buffer is full or the file ends: the bytes given, or -1.
long ReadFully(const DumpScanner::PartsRead& parts, std::uint64_t offset, std::span<char> into) {
    std::size_t got = 0;
    while (got < into.size()) {
        long n = parts.read(offset + got, into.subspan(got));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

// The first part start in [from, to), or none; -1 when a read failed.
std::optional<std::uint64_t> PartStartIn(const DumpScanner::PartsRead& parts, std::uint64_t from,
                                         std::uint64_t to, bool& failed) {
    // The mark begins two bytes before the part.
    std::uint64_t at = from - kMarkLead;
    const std::uint64_t last = std::min(to, parts.size) - kMarkLead; // marks beginning before this
    std::vector<char> window;
    while (at < last) {
        std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>({kSearchWindow, last - at, parts.size - at}) + kPartMark.size() - 1);
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, parts.size - at));
        window.resize(want);
        long got = ReadFully(parts, at, std::span<char>(window.data(), want));
        if (got < 0) {
            failed = true;
            return std::nullopt;
        }
        std::string_view text(window.data(), static_cast<std::size_t>(got));
        std::size_t found = text.find(kPartMark);
        if (found != std::string_view::npos)
            return at + found < last ? std::optional<std::uint64_t>(at + found + kMarkLead) : std::nullopt;
        if (static_cast<std::size_t>(got) < kPartMark.size())
            return std::nullopt;
        at += static_cast<std::uint64_t>(got) - (kPartMark.size() - 1);
    }
    return std::nullopt;
}

// Runs work(i) for i in [0, count) on up to threads threads, the calling one among them.
template <typename Work> void OnThreads(int threads, std::size_t count, const Work& work) {
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::jthread> helpers;
    for (int t = 1; t < threads && static_cast<std::size_t>(t) < count; ++t)
        helpers.emplace_back(run);
    run();
}

} // namespace

struct DumpScanner::PartEvents final : ClientEvents {
    // Statements' texts and commands are kept apart, so that a part of many small statements costs no
    // allocation for each of them.
    std::vector<std::variant<LineEvent, StatementEvent, CommandEvent>> events;
    std::string texts;
    std::vector<ClientCommand> commands;

    void LineAtRest(std::uint64_t offset, std::uint64_t line, std::string_view text) override {
        events.emplace_back(LineEvent{offset, line, text});
    }
    void Statement(const ClientStatement& statement) override {
        StatementEvent event{statement, texts.size(), statement.text.size()};
        event.statement.text = {};
        events.emplace_back(event);
        texts.append(statement.text);
    }
    void Command(const ClientCommand& command) override {
        events.emplace_back(CommandEvent{commands.size()});
        commands.push_back(command);
    }
};

void DumpScanner::Replay(const PartEvents& part, std::uint64_t lineBase) {
    for (const auto& event : part.events) {
        if (const auto* line = std::get_if<LineEvent>(&event)) {
            LineAtRest(line->offset, line->line + lineBase, line->text);
        } else if (const auto* statement = std::get_if<StatementEvent>(&event)) {
            ClientStatement moved = statement->statement;
            moved.text = std::string_view(part.texts).substr(statement->textAt, statement->textLength);
            moved.firstLine += lineBase;
            moved.lastLine += lineBase;
            Statement(moved);
        } else {
            ClientCommand moved = part.commands[std::get<CommandEvent>(event).index];
            moved.line += lineBase;
            Command(moved);
        }
    }
}

// One part as a thread read it: its bytes and, when it was read whole, its reader with that reader's record.
struct DumpScanner::ReadPart {
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
    std::vector<char> bytes; // as far as they were read
    bool failed = false;
    bool done = false;
    PartEvents record;
    std::optional<ClientReader> reader; // reads into record
};

DumpScanner::PartsFed DumpScanner::FeedParts(const PartsRead& parts) {
    PartsFed fed;
    const int threads = std::max(1, parts.threads);
    const std::uint64_t partBytes = std::max<std::uint64_t>(parts.partBytes, 1);
    auto stopped = [&] { return parts.stop && parts.stop(); };

    // Where the parts begin: the first mark in each stretch of partBytes after the first.
    std::vector<std::uint64_t> nominal;
    for (std::uint64_t at = std::max<std::uint64_t>(partBytes, kMarkLead); threads > 1 && at < parts.size;
         at += partBytes)
        nominal.push_back(at);
    std::vector<std::optional<std::uint64_t>> found(nominal.size());
    std::atomic<bool> searchFailed{false};
    OnThreads(threads, nominal.size(), [&](std::size_t i) {
        bool failed = false;
        std::uint64_t to = i + 1 < nominal.size() ? nominal[i + 1] : parts.size;
        found[i] = PartStartIn(parts, nominal[i], to, failed);
        if (failed)
            searchFailed = true;
    });
    if (searchFailed) {
        fed.readFailed = true;
        return fed;
    }
    std::vector<std::uint64_t> starts{0};
    for (const std::optional<std::uint64_t>& start : found)
        if (start && *start > starts.back() && *start < parts.size)
            starts.push_back(*start);

    std::vector<std::unique_ptr<ReadPart>> work;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        auto part = std::make_unique<ReadPart>();
        part->offset = starts[i];
        part->end = i + 1 < starts.size() ? starts[i + 1] : parts.size;
        work.push_back(std::move(part));
    }
    // The threads read ahead of the parts taken in order by at most this many parts, which bounds the memory.
    const std::size_t window = static_cast<std::size_t>(threads) * 2;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 1, taken = 1;
    bool ending = false;
    auto readPart = [&](std::size_t i) {
        ReadPart& part = *work[i];
        part.bytes.resize(static_cast<std::size_t>(part.end - part.offset));
        long got = ReadFully(parts, part.offset, part.bytes);
        if (got < 0) {
            part.failed = true;
        } else {
            part.bytes.resize(static_cast<std::size_t>(got));
            // A part cut short is read in line only: the dump ends in it.
            if (part.bytes.size() == part.end - part.offset) {
                part.reader.emplace(part.record, ClientReader::PartStart{part.offset});
                part.reader->Feed(std::string_view(part.bytes.data(), part.bytes.size()));
            }
        }
    };
    auto helper = [&] {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return ending || next >= work.size() || next < taken + window; });
                if (ending || next >= work.size())
                    return;
                i = next++;
            }
            readPart(i);
            {
                std::lock_guard lock(mutex);
                work[i]->done = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::jthread> helpers;
    for (int t = 0; t < threads && work.size() > 1; ++t)
        helpers.emplace_back(helper);
    auto endHelpers = [&] {
        {
            std::lock_guard lock(mutex);
            ending = true;
        }
        changed.notify_all();
        helpers.clear();
    };

    // The first part, with the prologue, in line while the others are read.
    std::vector<char> piece(kInLineRead);
    for (std::uint64_t at = 0; at < work[0]->end;) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), work[0]->end - at));
        long got = ReadFully(parts, at, std::span<char>(piece.data(), want));
        if (got < 0) {
            endHelpers();
            fed.readFailed = true;
            return fed;
        }
        Feed(std::string_view(piece.data(), static_cast<std::size_t>(got)));
        at += static_cast<std::uint64_t>(got);
        if (parts.progressed)
            parts.progressed(at);
        if (static_cast<std::size_t>(got) < want || stopped()) {
            endHelpers();
            return fed;
        }
    }
    for (std::size_t i = 1; i < work.size(); ++i) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return work[i]->done; });
        }
        ReadPart& part = *work[i];
        if (part.failed) {
            endHelpers();
            fed.readFailed = true;
            return fed;
        }
        ++fed.parts;
        std::string_view bytes(part.bytes.data(), part.bytes.size());
        if (part.reader && part.reader->PartReadAlike() && reader_.AtPartStart(part.offset)) {
            Replay(part.record, reader_.Line() - 1);
            reader_.GoOnAfter(*part.reader);
            ++fed.taken;
        } else {
            Feed(bytes);
        }
        bool cut = bytes.size() < part.end - part.offset;
        if (parts.progressed)
            parts.progressed(part.offset + bytes.size());
        work[i].reset();
        {
            std::lock_guard lock(mutex);
            ++taken;
        }
        changed.notify_all();
        if (cut || stopped())
            break;
    }
    endHelpers();
    return fed;
}

DumpLayout ScanDumpInParts(std::string_view dump, int threads, std::uint64_t partBytes) {
    DumpScanner scanner;
    DumpScanner::PartsRead parts;
    parts.size = dump.size();
    parts.threads = threads;
    parts.partBytes = partBytes;
    parts.read = [&](std::uint64_t offset, std::span<char> into) -> long {
        std::size_t n = std::min<std::size_t>(into.size(), dump.size() - offset);
        std::copy_n(dump.data() + offset, n, into.data());
        return static_cast<long>(n);
    };
    scanner.FeedParts(parts);
    return scanner.Finish();
}

} // namespace tidewell
