/*
 * Keeps one tick per table of a database and converts the ticks to a backup selection and back.
 * ticked_ runs parallel to tables_, while shown_ holds the indexes into both that pass the filter,
 * so a tick survives while its row is filtered out. The two functions at the end format sizes and
 * counts for display.
 */
#include "table_ticks.h"

#include "text.h"

#include <algorithm>
#include <cstdio>

namespace tidewell {

// The ticks are counted from tables_, not from the parameter, which has been moved from by then.
// This works because tables_ is declared before ticked_.
TableTicks::TableTicks(std::vector<CatalogTable> tables)
    : tables_(std::move(tables)), ticked_(tables_.size(), true) {
    Refilter();
}

void TableTicks::SetFilter(std::u16string filter) {
    filter_ = std::move(filter);
    Refilter();
}

void TableTicks::Refilter() {
    shown_.clear();
    // Both sides are lowered, so " Ord " finds "orders". Only ASCII letters are folded; others
    // have to match as typed.
    std::u16string wanted = AsciiLower(TrimWhite(filter_));
    for (size_t i = 0; i < tables_.size(); ++i)
        if (wanted.empty() || AsciiLower(FromUtf8(tables_[i].name)).find(wanted) != std::u16string::npos)
            shown_.push_back(i);
}

void TableTicks::Toggle(size_t table) {
    if (table < ticked_.size())
        ticked_[table] = !ticked_[table];
}

void TableTicks::TickShown(bool ticked) {
    for (size_t i : shown_)
        ticked_[i] = ticked;
}

size_t TableTicks::TickedCount() const {
    return static_cast<size_t>(std::count(ticked_.begin(), ticked_.end(), true));
}

BackupSelection TableTicks::Selection(BackupSelection others) const {
    others.tables.clear();
    others.excluded.clear();
    // An empty table list stands for the whole database, so full ticks add no names.
    if (TickedCount() == tables_.size())
        return others;
    for (size_t i = 0; i < tables_.size(); ++i)
        if (ticked_[i])
            others.tables.push_back(TableNamePattern{tables_[i].name, true});
    return others;
}

void TableTicks::TickFrom(const BackupSelection& selection) {
    for (size_t i = 0; i < tables_.size(); ++i) {
        const std::string& name = tables_[i].name;
        auto matches = [&](const TableNamePattern& p) { return p.Matches(name); };
        // An empty list takes in every table, and an exclusion wins over a match: with no tables
        // named and "b" excluded, "a" is ticked and "b" is not.
        bool in = selection.tables.empty() ||
                  std::any_of(selection.tables.begin(), selection.tables.end(), matches);
        ticked_[i] = in && std::none_of(selection.excluded.begin(), selection.excluded.end(), matches);
    }
}

std::u16string SizeText(std::uint64_t bytes) {
    const char* units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    // Stops at the last unit: 1536 becomes "1.5 KB", while 5000 TB stays "5000.0 TB".
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return FromUtf8(text);
}

std::u16string CountText(std::uint64_t count) {
    std::string digits = std::to_string(count);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: in "12345" before the 3, at
        // i = 2. The test for i > 0 keeps "123" from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return FromUtf8(grouped);
}

} // namespace tidewell
