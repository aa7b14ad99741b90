#pragma once

#include "backup_selection.h"
#include "server_catalog.h"

#include <string>
#include <vector>

namespace tidewell {

// The backup page's list of a database's tables and views, each ticked or not, all ticked at first, shown
// through a filter (a part of the name, any letter case). Ticking all or none changes only the rows shown.
class TableTicks {
public:
    TableTicks() = default;
    explicit TableTicks(std::vector<CatalogTable> tables);

    const std::vector<CatalogTable>& Tables() const { return tables_; }
    void SetFilter(std::u16string filter);
    const std::u16string& Filter() const { return filter_; }
    // The indexes into Tables() of the rows shown, in order.
    const std::vector<size_t>& Shown() const { return shown_; }
    bool IsTicked(size_t table) const { return ticked_[table]; }
    void Toggle(size_t table);
    void TickShown(bool ticked);
    size_t TickedCount() const;

    // The selection the ticks make, with the other choices of the page: every table ticked leaves the
    // tables open (the whole database, also for one made meanwhile), otherwise the ticked names exactly.
    BackupSelection Selection(BackupSelection others) const;
    // The ticks that a selection made earlier comes to; a table it does not name is unticked.
    void TickFrom(const BackupSelection& selection);

private:
    void Refilter();

    std::vector<CatalogTable> tables_;
    std::vector<bool> ticked_;
    std::u16string filter_;
    std::vector<size_t> shown_;
};

// The numbers of the list's columns: "1.2 MB", "12,345".
std::u16string SizeText(std::uint64_t bytes);
std::u16string CountText(std::uint64_t count);

} // namespace tidewell
