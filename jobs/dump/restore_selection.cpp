/*
 * Turns a selection of tables and views into the byte ranges of a dump that a restore leaves out,
 * and lists what a dump holds. A client reader walks the epilogue and reports lines and
 * statements, from which the routines part and the final definition of each view are placed. Those
 * places are relative to the epilogue and are shifted to file offsets before they join the ranges
 * of the sections not chosen. The ranges are then sorted and merged, and can be written as text
 * and read back.
 */
#include "restore_selection.h"
#include "error_output.h"

#include "backup_verify.h"
#include "client_reader.h"
#include "database_connection.h"
#include "descriptors.h"
#include "dump_stream.h"
#include "text.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace tidewell {

namespace {

// Where the epilogue's parts lie, in bytes and lines counted from its start: the events and routines, which
// come first, then one final definition per view, then the closing settings.
struct EpilogueParts {
    struct Part {
        std::string name;
        // end is exclusive and endLine is the line of the byte at end, so end - offset and endLine
        // - firstLine give the size in bytes and in lines.
        std::uint64_t offset = 0, end = 0, firstLine = 1, endLine = 1;
    };
    // Set when the final views cannot be told apart; the other fields are still filled as far as
    // the reading got.
    std::optional<std::string> problem;
    Part routines; // [0, the first view or the closing settings)
    bool hasRoutines = false;
    std::vector<Part> views;
};

// The space at the end belongs to the prefix: what follows it must be the backticked name and
// nothing else.
constexpr std::string_view kFinalView = "-- Final view structure for view ";

// A name in backticks standing alone, as the dump program writes it in its comments.
std::optional<std::string> BacktickedName(std::string_view text) {
    if (text.size() < 2 || text.front() != '`' || text.back() != '`')
        return std::nullopt;
    std::string name;
    // Stops before the closing backtick. A backtick inside the name must be doubled: `a``b` gives
    // a`b, while `a`.`b` is refused at its second backtick, as a dot follows it.
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '`') {
            // The second backtick of a pair must not be the closing one, so `a`` is refused
            // instead of read as a name ending in a backtick.
            if (i + 2 >= text.size() || text[i + 1] != '`')
                return std::nullopt;
            ++i;
        }
        name += text[i];
    }
    return name;
}

class EpilogueReader : private ClientEvents {
public:
    explicit EpilogueReader(std::string_view epilogue) : reader_(*this, 256), size_(epilogue.size()) {
        lines_ = static_cast<std::uint64_t>(std::count(epilogue.begin(), epilogue.end(), '\n'));
        // Feeding waits for the constructor's body: the callbacks use members declared after
        // reader_, which are not yet built when reader_ is.
        reader_.Feed(epilogue);
        reader_.Finish();
    }

    EpilogueParts Finish() {
        // The last view has no later line to close it when its closing statement ends the
        // epilogue, so it is closed at the end of the text.
        if (current_ && ending_)
            Close(size_, lines_ + 1);
        if (current_ && !parts_.problem)
            parts_.problem =
                "the final view " + current_->name + " does not end where the dump program ends it";
        // With neither a final view nor closing settings found, the whole epilogue counts as the
        // routines part.
        if (!routinesEnd_)
            routinesEnd_ = {size_, lines_ + 1};
        parts_.routines = {{}, 0, routinesEnd_->first, 1, routinesEnd_->second};
        return std::move(parts_);
    }

private:
    void LineAtRest(std::uint64_t offset, std::uint64_t line, std::string_view text) override {
        // Closing comes before the line is looked at, so a view's part ends where the next line at
        // rest begins, and a heading on that very line can open the next view.
        if (ending_)
            Close(offset, line);
        if (text.starts_with(kFinalView)) {
            std::optional<std::string> name = BacktickedName(text.substr(kFinalView.size()));
            // A view still open here has not shown its closing setting, so its end is unknown and
            // the new heading cannot be given a part of its own.
            if (!name || current_) {
                parts_.problem = "a final view that cannot be told apart at line " + std::to_string(line);
            } else {
                // The comment's block begins at the "--" line just above it.
                std::pair<std::uint64_t, std::uint64_t> start =
                    previous_ && previous_->text == "--" ? std::pair{previous_->offset, previous_->line}
                                                         : std::pair{offset, line};
                current_ = EpilogueParts::Part{*name, start.first, 0, start.second, 0};
                // Set by the first view alone; later views must not move the end of the routines
                // part.
                if (!routinesEnd_)
                    routinesEnd_ = start;
            }
        } else if (!current_ && !routinesEnd_ &&
                   (text.starts_with("/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */") ||
                    text.starts_with("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */"))) {
            routinesEnd_ = {offset, line};
        }
        // Stored last, so that until here previous_ is still the line above the current one.
        previous_ = Line{offset, line, std::string(text.substr(0, 2))};
    }
    void Statement(const ClientStatement& statement) override {
        if (current_) {
            // The last of the settings the dump program puts around a view's definition.
            if (statement.text.starts_with("/*!50001 SET collation_connection") &&
                statement.text.find("@saved_col_connection") != std::string_view::npos)
                ending_ = true;
        } else if (!routinesEnd_ && statement.text.find("CREATE") != std::string_view::npos) {
            parts_.hasRoutines = true;
        }
    }
    void Command(const ClientCommand&) override {}

    // Needs current_ to be set. The callers test ending_, which is set only while a view is open
    // and is cleared here together with it.
    void Close(std::uint64_t offset, std::uint64_t line) {
        current_->end = offset;
        current_->endLine = line;
        parts_.views.push_back(std::move(*current_));
        current_.reset();
        ending_ = false;
    }

    struct Line {
        std::uint64_t offset = 0, line = 1;
        std::string text; // its first two characters
    };
    ClientReader reader_;
    std::uint64_t size_ = 0;
    std::uint64_t lines_ = 0;
    EpilogueParts parts_;
    std::optional<EpilogueParts::Part> current_;
    bool ending_ = false;
    std::optional<Line> previous_;
    // Offset and line where the routines part ends; once set, CREATE statements no longer count as
    // routines.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> routinesEnd_;
};

EpilogueParts ReadEpilogue(std::string_view epilogue) {
    return EpilogueReader(epilogue).Finish();
}

ByteRange InFile(const DumpLayout& layout, const EpilogueParts::Part& part) {
    return {layout.epilogueOffset + part.offset, part.end - part.offset,
            layout.epilogueFirstLine + part.firstLine - 1, part.endLine - part.firstLine};
}

std::u16string Quoted(std::string_view name) {
    return u"\"" + FromUtf8(name) + u"\"";
}

} // namespace

// Does not look at parts.problem: the objects are listed even when ChooseObjects would refuse to
// pick among them.
std::vector<BackupObject> ListBackupObjects(const DumpLayout& layout, std::string_view epilogue) {
    std::vector<BackupObject> objects;
    if (!layout.recognised)
        return objects;
    EpilogueParts parts = ReadEpilogue(epilogue);
    std::map<std::string, std::uint64_t> viewBytes;
    for (const EpilogueParts::Part& view : parts.views)
        viewBytes[view.name] += view.end - view.offset;
    for (const DumpSection& section : layout.sections) {
        BackupObject::Kind kind = section.kind == DumpSection::Kind::Table      ? BackupObject::Kind::Table
                                  : section.kind == DumpSection::Kind::Sequence ? BackupObject::Kind::Sequence
                                                                                : BackupObject::Kind::View;
        std::uint64_t bytes = section.length;
        // A view lies in the file twice, as a placeholder section and as a final definition: 300
        // and 900 bytes are shown as 1200. One without a final definition adds 0.
        if (kind == BackupObject::Kind::View)
            bytes += viewBytes[section.name];
        objects.push_back({kind, section.name, section.rows, bytes});
    }
    // The routines part starts at offset 0, so its end is also its size.
    if (parts.hasRoutines)
        objects.push_back({BackupObject::Kind::Routines, {}, 0, parts.routines.end});
    return objects;
}

BackupListing ListBackupFile(const std::string& path, const std::atomic<bool>& stop) {
    BackupListing listing;
    bool compressed = IsCompressedBackup(path);
    UniqueFd fd = OpenForReading(path);
    if (!fd.IsOpen()) {
        listing.readError = "the file cannot be opened";
        return listing;
    }
    std::optional<DumpStream> stream = DumpStream::Open(fd.Get(), compressed, listing.readError);
    if (!stream)
        return listing;
    DumpLayout layout = ScanStream(
        *stream, [&](std::string_view) { return !stop.load(); }, listing.readError);
    // Asked before readError, so that a reading ended by the stop flag is reported as stopped.
    if (stop.load()) {
        listing.stopped = true;
        return listing;
    }
    if (!listing.readError.empty())
        return listing;
    listing.recognised = layout.recognised;
    listing.problem = layout.problem;
    if (!layout.recognised)
        return listing;
    // The epilogue says which views have their final definition and whether routines and events follow.
    std::string epilogue;
    DumpRangeReader reader(fd.Get(), compressed, stream->Frames());
    if (!reader.Read(layout.epilogueOffset, layout.size - layout.epilogueOffset, [&](std::string_view piece) {
            epilogue.append(piece);
            return !stop.load();
        })) {
        // The read also ends early when the callback returns false, so the flag tells a stop from
        // a failure.
        listing.stopped = stop.load();
        listing.readError = reader.Error();
        return listing;
    }
    listing.objects = ListBackupObjects(layout, epilogue);
    return listing;
}

// Checks the file first, then the names, then what is left, then what the chosen views use; each
// refusal sets error. An excluded pattern that matches nothing is no error.
std::optional<ChosenObjects> ChooseObjects(const DumpLayout& layout, std::string_view epilogue,
                                           const RestoreSelection& selection, std::u16string& error) {
    if (!layout.recognised) {
        error = u"此备份文件的结构无法识别, 只能整体恢复!" + ErrorLinesText(layout.problem);
        return std::nullopt;
    }
    EpilogueParts parts = ReadEpilogue(epilogue);
    // Points into parts.views, which must not grow or be moved from while this map is in use.
    std::map<std::string, const EpilogueParts::Part*> finalViews;
    for (const EpilogueParts::Part& view : parts.views)
        finalViews[view.name] = &view;
    size_t placeholders = 0;
    for (const DumpSection& section : layout.sections)
        if (section.kind == DumpSection::Kind::View) {
            ++placeholders;
            if (!finalViews.contains(section.name) && !parts.problem)
                parts.problem = "the view " + section.name + " has no final definition";
        }
    // Every placeholder has its final definition by now, so a differing count means a final view
    // without a placeholder or one defined twice: placeholder v1 with final views v1 and v2 gives
    // 1 against 2.
    if (!parts.problem && placeholders != parts.views.size())
        parts.problem = "final views without their placeholder";
    if (parts.problem) {
        error = u"此备份文件中的视图无法单独恢复, 只能整体恢复!" + ErrorLinesText(*parts.problem);
        return std::nullopt;
    }

    // False for an empty list, which suits the exclusions; an empty list of tables means all of
    // them and is tested apart below.
    auto any = [](const std::vector<TableNamePattern>& patterns, const std::string& name) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const TableNamePattern& pattern) { return pattern.Matches(name); });
    };
    // A name asked for that the file does not hold is a mistake, never a silently smaller restore.
    for (const TableNamePattern& pattern : selection.tables)
        if (std::none_of(layout.sections.begin(), layout.sections.end(),
                         [&](const DumpSection& s) { return pattern.Matches(s.name); })) {
            error = pattern.literal ? u"备份文件中没有表 " + Quoted(pattern.text) + u"!"
                                    : u"备份文件中没有与 " + Quoted(pattern.text) + u" 匹配的表!";
            return std::nullopt;
        }

    ChosenObjects chosen;
    std::vector<std::string> notChosen;
    // The file's own database statements are left out whatever is chosen.
    std::vector<ByteRange> out = layout.ownDatabaseStatements;
    for (size_t i = 0; i < layout.sections.size(); ++i) {
        const DumpSection& s = layout.sections[i];
        // An exclusion wins over a choice: with a* chosen and a1 excluded, a1 stays out.
        bool in =
            (selection.tables.empty() || any(selection.tables, s.name)) && !any(selection.excluded, s.name);
        if (in) {
            (s.kind == DumpSection::Kind::View ? chosen.views : chosen.tables).push_back(s.name);
            continue;
        }
        notChosen.push_back(s.name);
        std::uint64_t nextLine =
            i + 1 < layout.sections.size() ? layout.sections[i + 1].firstLine : layout.epilogueFirstLine;
        out.push_back({s.offset, s.length, s.firstLine, nextLine - s.firstLine});
        // Both halves of a view must go, or its final definition would still be sent. The checks
        // above ensure that the name is in the map.
        if (s.kind == DumpSection::Kind::View)
            out.push_back(InFile(layout, *finalViews[s.name]));
    }
    if (chosen.tables.empty() && chosen.views.empty()) {
        error = u"未选择要恢复的表!";
        return std::nullopt;
    }
    // A view that reads an object left out would fail at the end, after every table had been replaced.
    for (const std::string& view : chosen.views) {
        const EpilogueParts::Part& part = *finalViews[view];
        // The part's offsets count from the epilogue's start, so they index it directly, without
        // InFile.
        std::string_view definition = epilogue.substr(part.offset, part.end - part.offset);
        for (const std::string& name : notChosen)
            if (definition.find(QuoteIdentifier(name)) != std::string_view::npos) {
                error = u"视图 " + Quoted(view) + u" 使用了未选择的表或视图 " + Quoted(name) +
                        u", 请一并选择它, 或者不选择这个视图!";
                return std::nullopt;
            }
    }
    // The events and routines are no table: a restore of a part leaves them as the database has them.
    if (parts.routines.end > 0)
        out.push_back(InFile(layout, parts.routines));
    chosen.routinesLeftOut = parts.hasRoutines;
    chosen.leftOut = JoinRanges(std::move(out));
    return chosen;
}

std::vector<ByteRange> JoinRanges(std::vector<ByteRange> ranges) {
    // An empty range leaves out nothing, and would otherwise stand as an entry of its own.
    std::erase_if(ranges, [](const ByteRange& r) { return r.length == 0; });
    std::sort(ranges.begin(), ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
    std::vector<ByteRange> joined;
    for (const ByteRange& range : ranges) {
        // Ranges that merely touch are joined too, so neighbouring sections left out become one
        // range.
        if (!joined.empty() && range.offset <= joined.back().offset + joined.back().length) {
            ByteRange& last = joined.back();
            std::uint64_t end = std::max(last.offset + last.length, range.offset + range.length);
            std::uint64_t endLine = std::max(last.firstLine + last.lines, range.firstLine + range.lines);
            last.length = end - last.offset;
            last.lines = endLine - last.firstLine;
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

std::string LeftOutText(std::span<const ByteRange> ranges) {
    std::string text;
    for (const ByteRange& r : ranges)
        text += std::to_string(r.offset) + " " + std::to_string(r.length) + " " +
                std::to_string(r.firstLine) + " " + std::to_string(r.lines) + "\n";
    return text;
}

// Accepts exactly the form LeftOutText writes, including the newline after the last line. Empty
// text is valid and gives no ranges.
std::optional<std::vector<ByteRange>> ReadLeftOutText(std::string_view text) {
    std::vector<ByteRange> ranges;
    while (!text.empty()) {
        ByteRange range;
        std::uint64_t* fields[] = {&range.offset, &range.length, &range.firstLine, &range.lines};
        for (size_t i = 0; i < 4; ++i) {
            auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), *fields[i]);
            // The end of the text is tested before *end is read. A missing digit, a number too
            // large for 64 bits or a wrong separator refuses the whole text, not just its line.
            if (failure != std::errc() || end == text.data() + text.size() || *end != (i == 3 ? '\n' : ' '))
                return std::nullopt;
            text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
        }
        ranges.push_back(range);
    }
    // Joining again gives ascending, disjoint ranges even when the text lists them in another
    // order.
    return JoinRanges(std::move(ranges));
}

} // namespace tidewell
