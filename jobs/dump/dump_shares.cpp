#include "dump_shares.h"

#include "database_connection.h"
#include "dump_layout.h"
#include "option_files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <set>

namespace tidewell {

namespace {

// The time a section takes to be copied into the backup against the time its rows take to be dumped.
constexpr long double kCopyPerDumped = 0.07L;

enum class Title { Other, Object, Data, Tail };

Title TitleKind(const DumpComment& title) {
    switch (title.kind) {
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

std::uint64_t LargestShare(const std::vector<DumpShare>& shares) {
    std::uint64_t largest = 0;
    for (const DumpShare& share : shares)
        largest = std::max(largest, share.bytes);
    return largest;
}

std::vector<DumpShare>::iterator LeastLoaded(std::vector<DumpShare>& shares) {
    return std::min_element(shares.begin(), shares.end(),
                            [](const DumpShare& a, const DumpShare& b) { return a.bytes < b.bytes; });
}

// Whole tables, largest first, each to the share that has least.
std::vector<DumpShare> WholeShares(const std::vector<const DumpObject*>& tables, int count) {
    std::vector<DumpShare> shares(static_cast<std::size_t>(
        std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), tables.size())));
    for (const DumpObject* table : tables) {
        auto least = LeastLoaded(shares);
        least->tables.push_back(table->name);
        least->bytes += table->bytes;
    }
    return shares;
}

// The database's objects go with the whole tables' share that has least to do, which comes first.
void PutLeastFirst(std::vector<DumpShare>& shares) {
    if (shares.empty())
        return;
    auto least = LeastLoaded(shares);
    std::rotate(shares.begin(), least, least + 1);
}

std::vector<DumpShare> PlanTableShares(const std::vector<DumpObject>& objects, int programs) {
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
            share.rangeTables = {table.name};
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

    int wholeShares = std::min<int>(left, static_cast<int>(whole.size()));
    if (wholeShares == 0 && (ranges.empty() || !whole.empty()))
        wholeShares = 1;
    std::vector<DumpShare> shares = WholeShares(whole, wholeShares);
    if (shares.empty() && wholeShares > 0)
        shares.resize(1); // an empty database: one program, for its objects
    PutLeastFirst(shares);
    // Only ranges: the first range of the first table carries the database's objects.
    for (DumpShare& range : ranges)
        shares.push_back(std::move(range));
    shares.front().databaseObjects = true;
    for (const DumpObject* view : views)
        shares.front().tables.push_back(view->name);
    return shares;
}

// A name a dump title carries on one line, so that every program's sections of it are found by it.
bool NamedOnOneLine(std::string_view name) {
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The bytes of the tables below `at` on their key, each table's rows taken as spread evenly between its
// key's bounds.
long double BytesBelow(const std::vector<const DumpObject*>& tables, __int128 at) {
    long double bytes = 0;
    for (const DumpObject* table : tables) {
        __int128 low = *table->keyLow, span = static_cast<__int128>(*table->keyHigh) - low + 1;
        __int128 in = std::clamp<__int128>(at - low, 0, span);
        bytes += static_cast<long double>(std::max<std::uint64_t>(table->bytes, 1)) *
                 static_cast<long double>(in) / static_cast<long double>(span);
    }
    return bytes;
}

// The largest group of tables whose integer keys have one name, cut together into ranges of that key, and
// the other tables whole beside them; none when no such group of two tables or more can be cut.
std::optional<std::vector<DumpShare>> PlanKeyShares(const std::vector<DumpObject>& objects, int programs) {
    std::map<std::string, std::vector<const DumpObject*>> byKey;
    for (const DumpObject& object : objects) {
        if (!object.view && !object.splitKey.empty() && object.keyLow && object.keyHigh &&
            *object.keyHigh >= *object.keyLow && NamedOnOneLine(object.name))
            byKey[object.splitKey].push_back(&object);
    }
    const std::vector<const DumpObject*>* group = nullptr;
    std::uint64_t groupBytes = 0;
    for (const auto& [key, tables] : byKey) {
        std::uint64_t bytes = WholeBytes(tables);
        if (tables.size() >= 2 && bytes > groupBytes) {
            group = &tables;
            groupBytes = bytes;
        }
    }
    if (!group)
        return std::nullopt;
    std::set<const DumpObject*> grouped(group->begin(), group->end());
    std::vector<const DumpObject*> rest;
    for (const DumpObject& object : objects) {
        if (!object.view && !grouped.contains(&object))
            rest.push_back(&object);
    }
    std::stable_sort(rest.begin(), rest.end(),
                     [](const DumpObject* a, const DumpObject* b) { return a->bytes > b->bytes; });

    // As many ranges as leave the largest share smallest; the other tables share the other programs.
    int ranges = 0;
    std::uint64_t best = 0;
    for (int count = 2; count <= programs; ++count) {
        if (!rest.empty() && count == programs)
            break;
        std::uint64_t largest = std::max(groupBytes / static_cast<std::uint64_t>(count),
                                         LargestShare(WholeShares(rest, programs - count)));
        if (ranges == 0 || largest < best) {
            ranges = count;
            best = largest;
        }
    }
    if (ranges == 0)
        return std::nullopt;
    __int128 low = *group->front()->keyLow, high = *group->front()->keyHigh;
    for (const DumpObject* table : *group) {
        low = std::min<__int128>(low, *table->keyLow);
        high = std::max<__int128>(high, *table->keyHigh);
    }
    // Bound r: the smallest key below which lie the first r ranges' weights of the group's bytes.
    auto cut = [&](const std::vector<long double>& weights) {
        long double sum = std::accumulate(weights.begin(), weights.end(), 0.0L);
        std::vector<std::int64_t> bounds;
        long double below = 0;
        for (int r = 1; r < ranges; ++r) {
            below += weights[static_cast<std::size_t>(r - 1)];
            long double wanted = static_cast<long double>(groupBytes) * below / sum;
            __int128 from = low, to = high + 1;
            while (from < to) {
                __int128 middle = from + (to - from) / 2;
                if (BytesBelow(*group, middle) >= wanted)
                    to = middle;
                else
                    from = middle + 1;
            }
            if (from > low && from <= high && (bounds.empty() || from > bounds.back()))
                bounds.push_back(static_cast<std::int64_t>(from));
        }
        return bounds;
    };
    std::vector<long double> weights(static_cast<std::size_t>(ranges), 1.0L);
    std::vector<std::int64_t> bounds = cut(weights);
    // A range that holds one table's rows alone completes that table's section only when it ends, and the
    // whole section is then copied into the backup after every program has ended: such a range is given
    // less, so that it ends while the others still run and the copy costs no time of its own.
    if (bounds.size() + 1 == static_cast<std::size_t>(ranges)) {
        for (int r = 0; r < ranges; ++r) {
            __int128 from = r > 0 ? bounds[static_cast<std::size_t>(r - 1)] : low;
            __int128 to = r + 1 < ranges ? bounds[static_cast<std::size_t>(r)] : high + 1;
            const DumpObject* only = nullptr;
            int holding = 0;
            for (const DumpObject* table : *group) {
                if (*table->keyLow < to && *table->keyHigh >= from) {
                    only = table;
                    ++holding;
                }
            }
            if (holding == 1) {
                long double fair = static_cast<long double>(groupBytes) / ranges;
                weights[static_cast<std::size_t>(r)] =
                    std::max(0.5L, 1.0L - kCopyPerDumped * static_cast<long double>(only->bytes) / fair);
            }
        }
        bounds = cut(weights);
    }
    if (bounds.empty())
        return std::nullopt;

    std::vector<DumpShare> shares = WholeShares(rest, programs - ranges);
    PutLeastFirst(shares);
    std::string key = QuoteIdentifier(group->front()->splitKey);
    std::vector<std::string> names;
    for (const DumpObject* table : *group)
        names.push_back(table->name);
    int count = static_cast<int>(bounds.size()) + 1;
    for (int r = 0; r < count; ++r) {
        DumpShare share;
        share.rangeTables = names;
        share.rangeIndex = r;
        share.rangeCount = count;
        std::string from = r > 0 ? std::to_string(bounds[static_cast<std::size_t>(r - 1)]) : "";
        std::string to = r + 1 < count ? std::to_string(bounds[static_cast<std::size_t>(r)]) : "";
        if (r > 0)
            share.keyFrom = bounds[static_cast<std::size_t>(r - 1)];
        if (r + 1 < count)
            share.keyTo = bounds[static_cast<std::size_t>(r)];
        // The first and last ranges are open, so that a row outside the figures read is dumped still.
        if (r == 0)
            share.where = key + " < " + to;
        else if (r == count - 1)
            share.where = key + " >= " + from;
        else
            share.where = key + " >= " + from + " AND " + key + " < " + to;
        share.bytes = static_cast<std::uint64_t>(
            BytesBelow(*group, r + 1 < count ? bounds[static_cast<std::size_t>(r)] : high + 1) -
            BytesBelow(*group, r > 0 ? bounds[static_cast<std::size_t>(r - 1)] : low));
        shares.push_back(std::move(share));
    }
    DumpShare& first = shares.front();
    first.databaseObjects = true;
    for (const DumpObject& object : objects) {
        if (object.view)
            first.tables.push_back(object.name);
    }
    return shares;
}

std::vector<DumpShare> PlanSnapshotShares(const std::vector<DumpObject>& objects, int programs) {
    std::vector<DumpShare> byTable = PlanTableShares(objects, programs);
    if (programs < 2)
        return byTable;
    // Cutting several tables by one key costs every program a pass over each of them: only for a clear gain.
    std::optional<std::vector<DumpShare>> byKey = PlanKeyShares(objects, programs);
    if (byKey && LargestShare(*byKey) * 10 < LargestShare(byTable) * 9)
        return std::move(*byKey);
    return byTable;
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

void LeaveOutRowlessTables(std::vector<DumpShare>& shares, const std::vector<DumpObject>& exact) {
    for (DumpShare& share : shares) {
        if (share.rangeIndex == 0 || share.rangeTables.size() < 2)
            continue;
        std::vector<std::string> kept;
        for (const std::string& name : share.rangeTables) {
            auto table = std::find_if(exact.begin(), exact.end(),
                                      [&](const DumpObject& object) { return object.name == name; });
            bool rowless = table != exact.end() && table->keyLow && table->keyHigh &&
                           ((share.keyTo && *table->keyLow >= *share.keyTo) ||
                            (share.keyFrom && *table->keyHigh < *share.keyFrom));
            if (!rowless)
                kept.push_back(name);
        }
        // A range with no row at all still runs its program, which then passes over one table only.
        if (kept.empty())
            kept.push_back(share.rangeTables.front());
        share.rangeTables = std::move(kept);
    }
}

std::string ShareOptionText(const DumpShare& share, const std::vector<DumpObject>& objects,
                            std::string_view database) {
    std::string text = "[mysqldump]\n";
    for (const DumpObject& object : objects) {
        auto in = [&](const std::vector<std::string>& names) {
            return std::find(names.begin(), names.end(), object.name) != names.end();
        };
        bool kept = share.rangeTables.empty()
                        ? in(share.tables)
                        : in(share.rangeTables) || (share.databaseObjects && object.view);
        if (!kept)
            text += "ignore-table=" + QuotedOptionValue(Key(database, object.name)) + "\n";
    }
    if (!share.where.empty())
        text += "where=" + QuotedOptionValue(share.where) + "\n";
    return text;
}

void ShareReader::Feed(std::string_view bytes, std::vector<SharePart>& done) {
    size_ += bytes.size();
    done_ = &done;
    reader_.Feed(bytes);
    done_ = nullptr;
}

void ShareReader::LineAtRest(std::uint64_t offset, std::uint64_t, std::string_view text) {
    // The last line of an output that does not end with a line end ends with the output.
    Line(offset, text, std::min(offset + text.size() + 1, size_), *done_);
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
            DumpComment title = ReadDumpComment(title_);
            switch (TitleKind(title)) {
            case Title::Object:
                if (!inTail_) {
                    Boundary(blockOffset_, done);
                    name_ = title.name;
                }
                break;
            case Title::Data:
                // A later range's output is only data blocks, each a part of its own.
                if (rangeRows_ && !inTail_) {
                    Boundary(blockOffset_, done);
                    name_ = title.name;
                }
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
    blank_ = line.empty() ? std::optional<std::uint64_t>(offset) : std::nullopt;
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
        done.push_back({SharePart::Kind::Prologue, {0, at}, std::nullopt, 0, false, {}});
    } else if (rangeRows_) {
        // Without the empty line the program writes after a table's rows.
        std::uint64_t end = blank_ && *blank_ + 1 == at && *blank_ >= rowsBegin_ ? *blank_ : at;
        std::uint64_t begin = std::min(rowsBegin_, end);
        done.push_back({SharePart::Kind::Section, {begin, end - begin}, std::nullopt, 0, data_, name_});
    } else {
        done.push_back({SharePart::Kind::Section, {*open_, at - *open_}, where_, rowsEnd_, data_, name_});
    }
    open_ = at;
    name_.clear();
    blank_.reset();
    where_.reset();
    rows_ = false;
    data_ = false;
    rowsEnd_ = 0;
}

bool ShareReader::Finish(std::vector<SharePart>& done) {
    done_ = &done;
    reader_.Finish();
    done_ = nullptr;
    if (!open_ || !inTail_ || !closed_)
        return false;
    done.push_back({SharePart::Kind::Tail, {*open_, size_ - *open_}, std::nullopt, 0, false, {}});
    return true;
}

} // namespace tidewell
