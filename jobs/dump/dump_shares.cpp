#include "dump_shares.h"

#include "database_connection.h"
#include "dump_layout.h"
#include "option_files.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace tidewell {

namespace {

// Only the start of a line is ever looked at; a title names one object, well within this.
constexpr std::size_t kLineKept = 4096;

enum class Title { Other, Object, Data, Tail };

Title TitleKind(std::string_view title) {
    switch (ReadDumpComment(title).kind) {
    case DumpComment::Kind::Sequence:
    case DumpComment::Kind::Table:
    case DumpComment::Kind::View:
        return Title::Object;
    case DumpComment::Kind::Data:
        return Title::Data;
    case DumpComment::Kind::Epilogue:
        return Title::Tail;
    default:
        return Title::Other;
    }
}

std::string Key(std::string_view database, std::string_view name) {
    return std::string(database) + "." + std::string(name);
}

std::uint64_t WholeBytes(const std::vector<const DumpObject*>& tables) {
    std::uint64_t bytes = 0;
    for (const DumpObject* table : tables)
        bytes += std::max<std::uint64_t>(table->bytes, 1);
    return bytes;
}

std::vector<DumpShare> PlanSnapshotShares(const std::vector<DumpObject>& objects, int programs) {
    programs = std::max(programs, 1);
    std::vector<const DumpObject*> tables;
    std::vector<const DumpObject*> views;
    std::uint64_t total = 0;
    for (const DumpObject& object : objects) {
        (object.view ? views : tables).push_back(&object);
        if (!object.view)
            total += std::max<std::uint64_t>(object.bytes, 1);
    }
    std::stable_sort(tables.begin(), tables.end(),
                     [](const DumpObject* a, const DumpObject* b) { return a->bytes > b->bytes; });
    std::uint64_t fair = std::max<std::uint64_t>(total / static_cast<std::uint64_t>(programs), 1);

    std::vector<DumpShare> ranges;
    std::vector<const DumpObject*> whole;
    int left = programs;
    std::uint64_t rest = total;
    bool extra = false;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const DumpObject& table = *tables[i];
        rest -= std::max<std::uint64_t>(table.bytes, 1);
        bool othersRemain = i + 1 < tables.size() || !whole.empty();
        // What is left beside a split table is given a program of its own; when it is small (a table
        // holding 90 % beside a few small ones), that is one program more than asked for, which ends early,
        // rather than one range fewer for the table that takes longest.
        bool smallRest = othersRemain && !extra && rest + WholeBytes(whole) <= fair / 2;
        int count = static_cast<int>((table.bytes + fair / 2) / fair);
        count = std::min(count, left - (othersRemain && !smallRest ? 1 : 0));
        bool splittable = !table.splitKey.empty() && table.keyLow && table.keyHigh &&
                          *table.keyHigh > *table.keyLow && table.bytes > fair + fair / 2;
        if (splittable) {
            __int128 span = static_cast<__int128>(*table.keyHigh) - *table.keyLow + 1;
            count = static_cast<int>(std::min<__int128>(count, span));
        }
        if (!splittable || count < 2) {
            whole.push_back(&table);
            continue;
        }
        left -= count;
        extra = extra || smallRest;
        std::string key = QuoteIdentifier(table.splitKey);
        auto bound = [&](int at) {
            __int128 span = static_cast<__int128>(*table.keyHigh) - *table.keyLow + 1;
            return std::to_string(static_cast<std::int64_t>(*table.keyLow + span * at / count));
        };
        for (int r = 0; r < count; ++r) {
            DumpShare share;
            share.rangeTable = table.name;
            share.rangeIndex = r;
            share.rangeCount = count;
            // The first and last ranges are open, so that a row outside the figures read is dumped still.
            if (r == 0)
                share.where = key + " < " + bound(1);
            else if (r == count - 1)
                share.where = key + " >= " + bound(r);
            else
                share.where = key + " >= " + bound(r) + " AND " + key + " < " + bound(r + 1);
            share.bytes = table.bytes / static_cast<std::uint64_t>(count);
            ranges.push_back(std::move(share));
        }
    }

    std::vector<DumpShare> shares;
    int wholeShares = std::min<int>(left, static_cast<int>(whole.size()));
    if (wholeShares == 0 && (ranges.empty() || !whole.empty()))
        wholeShares = 1;
    shares.resize(static_cast<std::size_t>(std::max(wholeShares, 0)));
    for (const DumpObject* table : whole) {
        auto least =
            std::min_element(shares.begin(), shares.end(),
                             [](const DumpShare& a, const DumpShare& b) { return a.bytes < b.bytes; });
        least->tables.push_back(table->name);
        least->bytes += table->bytes;
    }
    if (!shares.empty()) {
        // The database's objects go with the share that has least to do, which comes first.
        auto least =
            std::min_element(shares.begin(), shares.end(),
                             [](const DumpShare& a, const DumpShare& b) { return a.bytes < b.bytes; });
        std::rotate(shares.begin(), least, least + 1);
    }
    // Only ranges: the first range of the first table carries the database's objects.
    for (DumpShare& range : ranges)
        shares.push_back(std::move(range));
    shares.front().databaseObjects = true;
    for (const DumpObject* view : views)
        shares.front().tables.push_back(view->name);
    return shares;
}

} // namespace

std::vector<DumpShare> PlanShares(const std::vector<DumpObject>& objects, int programs) {
    std::vector<DumpObject> steady;
    DumpShare held;
    held.holdsLock = true;
    bool snapshotTables = false;
    for (const DumpObject& object : objects) {
        if (object.view || object.transactional) {
            snapshotTables = snapshotTables || !object.view;
            steady.push_back(object);
        } else {
            held.tables.push_back(object.name);
            held.bytes += object.bytes;
        }
    }
    // Nothing a snapshot could share, or no program to spare: one share, as one program's dump.
    if (held.tables.empty())
        return PlanSnapshotShares(objects, programs);
    if (!snapshotTables || programs < 2)
        return PlanSnapshotShares(objects, 1);
    std::vector<DumpShare> shares = PlanSnapshotShares(steady, programs - 1);
    shares.push_back(std::move(held));
    return shares;
}

std::string ShareOptionText(const DumpShare& share, const std::vector<DumpObject>& objects,
                            std::string_view database) {
    std::string text = "[mysqldump]\n";
    for (const DumpObject& object : objects) {
        bool kept =
            share.rangeTable.empty()
                ? std::find(share.tables.begin(), share.tables.end(), object.name) != share.tables.end()
                : object.name == share.rangeTable || (share.databaseObjects && object.view);
        if (!kept)
            text += "ignore-table=" + QuotedOptionValue(Key(database, object.name)) + "\n";
    }
    if (!share.where.empty())
        text += "where=" + QuotedOptionValue(share.where) + "\n";
    return text;
}

void ShareReader::Feed(std::string_view bytes, std::vector<SharePart>& done) {
    while (!bytes.empty()) {
        const char* end = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
        std::size_t piece = end ? static_cast<std::size_t>(end - bytes.data()) : bytes.size();
        if (partialLength_ == 0)
            partialOffset_ = size_;
        if (partial_.size() < kLineKept)
            partial_.append(bytes.substr(0, std::min(piece, kLineKept - partial_.size())));
        partialLength_ += piece;
        size_ += piece;
        if (!end)
            return;
        size_ += 1;
        Line(partialOffset_, partial_, size_, done);
        partial_.clear();
        partialLength_ = 0;
        bytes.remove_prefix(piece + 1);
    }
}

void ShareReader::Line(std::uint64_t offset, std::string_view line, std::uint64_t next,
                       std::vector<SharePart>& done) {
    // Triggers and routines are written between DELIMITER lines; nothing inside them is the dump's own.
    if (line == "DELIMITER ;;") {
        delimited_ = true;
        block_ = 0;
        return;
    }
    if (delimited_) {
        delimited_ = line != "DELIMITER ;";
        return;
    }
    if (block_ == 1) {
        block_ = 0;
        if (line.starts_with("-- ")) {
            title_ = line;
            block_ = 2;
            return;
        }
    } else if (block_ == 2) {
        block_ = 0;
        if (line == "--") {
            switch (TitleKind(title_)) {
            case Title::Object:
                if (!inTail_)
                    Boundary(blockOffset_, done);
                break;
            case Title::Data:
                if (rangeRows_ && !open_)
                    Boundary(blockOffset_, done);
                rows_ = true;
                data_ = true;
                rowsBegin_ = next;
                afterData_ = true;
                break;
            case Title::Tail:
                if (!inTail_) {
                    Boundary(blockOffset_, done);
                    inTail_ = true;
                }
                break;
            case Title::Other:
                break;
            }
            return;
        }
    }
    if (afterData_) {
        afterData_ = false;
        if (line.starts_with("-- WHERE:")) {
            where_ = ShareBytes{offset, next - offset};
            rowsBegin_ = next;
            return;
        }
    }
    if (rangeRows_ && rows_ && line.empty() && rowsBegin_ == offset) {
        rowsBegin_ = next;
        return;
    }
    if (line == "--") {
        block_ = 1;
        blockOffset_ = offset;
        return;
    }
    if (rows_ && rowsEnd_ == 0 && line.starts_with("/*!40000 ALTER TABLE ") &&
        line.ends_with(" ENABLE KEYS */;"))
        rowsEnd_ = offset;
    if (!closed_ && line == "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;") {
        closed_ = true;
        if (!inTail_) {
            Boundary(offset, done);
            inTail_ = true;
        }
    }
}

void ShareReader::Boundary(std::uint64_t at, std::vector<SharePart>& done) {
    if (!open_) {
        done.push_back({SharePart::Kind::Prologue, {0, at}, std::nullopt, 0, false});
    } else if (rangeRows_) {
        std::uint64_t begin = std::min(rowsBegin_, at);
        done.push_back({SharePart::Kind::Section, {begin, at - begin}, std::nullopt, 0, data_});
    } else {
        done.push_back({SharePart::Kind::Section, {*open_, at - *open_}, where_, rowsEnd_, data_});
    }
    open_ = at;
    where_.reset();
    rows_ = false;
    data_ = false;
    rowsEnd_ = 0;
}

bool ShareReader::Finish(std::vector<SharePart>& done) {
    if (partialLength_ > 0) {
        Line(partialOffset_, partial_, size_, done);
        partial_.clear();
        partialLength_ = 0;
    }
    if (!open_ || !inTail_ || !closed_)
        return false;
    done.push_back({SharePart::Kind::Tail, {*open_, size_ - *open_}, std::nullopt, 0, false});
    return true;
}

} // namespace tidewell
