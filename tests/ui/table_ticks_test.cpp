/*
 * Checks, without a window, how the filter and the ticks of a table list become a backup selection
 * and return from one, and how sizes and counts are written.
 */
#include "table_ticks.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

// Only the names matter to these tests; the other columns get the same filler for every table.
std::vector<CatalogTable> Tables(std::initializer_list<const char*> names) {
    std::vector<CatalogTable> tables;
    for (const char* name : names)
        tables.push_back(CatalogTable{name, false, "InnoDB", 0, 0, ""});
    return tables;
}

TEST(TableTicks, FilterTicksAndTheSelectionTheyMake) {
    TableTicks ticks(Tables({"Orders", "order_items", "users", "中文表"}));
    EXPECT_EQ(ticks.TickedCount(), 4u);
    EXPECT_TRUE(ticks.Selection({}).WholeDatabase()) << "all ticked: the whole database";

    // The filter ignores outer spaces and letter case, so it finds Orders and order_items.
    ticks.SetFilter(u" ORDER ");
    EXPECT_EQ(ticks.Shown(), (std::vector<size_t>{0, 1}));
    ticks.TickShown(false);
    ticks.SetFilter(u"中文");
    EXPECT_EQ(ticks.Shown(), (std::vector<size_t>{3}));
    ticks.SetFilter(u"");
    EXPECT_EQ(ticks.Shown().size(), 4u);
    EXPECT_EQ(ticks.TickedCount(), 2u) << "none only of the rows shown";

    // Rows 0 and 1 were cleared above; this ticks Orders again, so only order_items stays out.
    ticks.Toggle(0);
    BackupSelection others;
    others.parts = DumpParts::DataOnly;
    // Selection keeps the parts it is given but sets the tables from the ticks, so this exclusion
    // has to vanish.
    others.excluded = {{"x", true}};
    BackupSelection selection = ticks.Selection(others);
    EXPECT_EQ(selection.tables,
              (std::vector<TableNamePattern>{{"Orders", true}, {"users", true}, {"中文表", true}}));
    EXPECT_TRUE(selection.excluded.empty());
    EXPECT_EQ(selection.parts, DumpParts::DataOnly);

    // An earlier choice comes back as the same ticks; a pattern or an exclusion as what it matches.
    TableTicks again(Tables({"Orders", "order_items", "users", "中文表"}));
    again.TickFrom(selection);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(again.IsTicked(i), ticks.IsTicked(i)) << i;
    BackupSelection patterns;
    patterns.tables = {{"order*", false}, {"users", true}};
    // The pattern order* minds the case and takes order_items, not Orders. The exclusion beats the
    // naming of users, so one tick remains.
    patterns.excluded = {{"users", true}};
    again.TickFrom(patterns);
    EXPECT_EQ(again.TickedCount(), 1u);
    EXPECT_TRUE(again.IsTicked(1));
}

TEST(TableTicks, NumbersForTheColumns) {
    EXPECT_EQ(SizeText(0), u"0 B");
    // One unit is 1024 of the one below: 16384 / 1024 = 16.0.
    EXPECT_EQ(SizeText(16384), u"16.0 KB");
    EXPECT_EQ(SizeText(5u << 20), u"5.0 MB");
    EXPECT_EQ(CountText(0), u"0");
    EXPECT_EQ(CountText(999), u"999");
    EXPECT_EQ(CountText(1234567), u"1,234,567");
}

} // namespace
} // namespace tidewell
