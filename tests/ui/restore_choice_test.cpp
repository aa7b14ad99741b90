// The restore page's choice dialog on real files: what it lists, what its ticks choose, and what it says of a
// file that can only be restored whole.
#include "input_simulation.h"
#include "message_box.h"
#include "null_skin.h"
#include "restore_choice_dialog.h"
#include "test_support.h"
#include "text.h"
#include "ui_driver.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::WhenReady;

test::NullSkin noSkin;

// Active() is null while no message box is up, so it is tested before it is used.
bool MessageShown() {
    return CDiyMessageBox::Active() != nullptr && CDiyMessageBox::Active()->IsVisible();
}
// A message box on top makes this false even when the rows are there. The first test relies on
// that: after pressing Enter it waits for this again, and so goes on only once the message has
// gone.
bool Listed() {
    RestoreChoiceDialog* dialog = RestoreChoiceDialog::Active();
    return dialog != nullptr && dialog->IsVisible() && dialog->Listed() && !MessageShown();
}

std::string Fixture() {
    return test::ReadFile(std::string(TIDEWELL_JOBS_DATA) + "/object_kinds.sql");
}

void Click(CDiyButton& button) {
    SimulateMouseClick(button, Point{5, 5});
}

// Whether the tick box of each row in view is drawn filled.
std::vector<bool> DrawnTicks(CheckList& list) {
    // One picture serves all the rows, so they are judged at the same moment.
    Window::Pixels pixels = list.Grab();
    std::vector<bool> filled;
    for (int row = 0; row < list.RowCount(); ++row) {
        Rect box = TickBoxRect(list.Geometry().RowRect(row));
        // Stops at the first box that reaches below the picture. The result can thus be shorter
        // than RowCount(), and callers compare it with a vector of its own size.
        if (box.bottom > pixels.height)
            break;
        // Samples the middle of the box, away from its border, and takes the selection colour
        // there as filled.
        filled.push_back(pixels.At(box.left + kTickBoxSize / 2, box.top + kTickBoxSize / 2) ==
                         list.Look().selection);
    }
    return filled;
}

TEST(RestoreChoice, TheFilesObjectsAreListedTickedAndAPartLeavesTheRoutinesOut) {
    test::TempFolder work;
    std::string dump = Fixture();
    std::string file = work / "kinds.mysql";
    test::WriteFile(file, dump);
    // The expected names are worked out from the same bytes that are written to the file. Routines
    // are left out because the dialog offers them through a button of their own and not as a row.
    DumpLayout layout = ScanDump(dump);
    std::vector<std::u16string> expected;
    for (const BackupObject& object :
         ListBackupObjects(layout, std::string_view(dump).substr(layout.epilogueOffset)))
        if (object.kind != BackupObject::Kind::Routines)
            expected.push_back(FromUtf8(object.name));
    // With fewer objects, ticking one row would hardly differ from ticking them all.
    ASSERT_GE(expected.size(), 3u);

    RestoreChoiceDialog dialog(noSkin, file, {});
    // Filled inside the callbacks and checked after Ask returns, since a failed ASSERT in a lambda
    // would leave only the lambda and the dialog would stay open.
    struct Seen {
        std::vector<std::u16string> names, kinds;
        std::vector<bool> ticks, drawn, drawnAfter;
        bool routinesShown = false, routinesDown = false;
        std::u16string refusal;
    } seen;
    WhenReady(Listed, [&] {
        CheckList& list = dialog.List();
        for (const ListRow& row : list.Rows()) {
            seen.names.push_back(row.cells[1]);
            seen.kinds.push_back(row.cells[2]);
        }
        seen.ticks = list.Ticks();
        seen.drawn = DrawnTicks(list);
        seen.routinesShown = dialog.Button(RestoreChoiceDialog::kRoutinesId).IsVisible();
        seen.routinesDown = dialog.Button(RestoreChoiceDialog::kRoutinesId).IsChecked();
        // Clearing everything first means that the click on row 0 leaves exactly one tick, the
        // pattern that drawnAfter is compared with.
        Click(dialog.Button(RestoreChoiceDialog::kNoneId));
        Rect box = TickBoxRect(list.Geometry().RowRect(0));
        SimulateMouseClick(list, Point{box.left + 5, box.top + 5});
        seen.drawnAfter = DrawnTicks(list);
        // The routines stay down: a part cannot bring them, and the dialog says so and stays.
        WhenReady(MessageShown, [&] {
            seen.refusal = CDiyMessageBox::Active()->Text();
            SimulateKey(*CDiyMessageBox::Active(), Key::Enter);
            WhenReady(Listed, [&] {
                Click(dialog.Button(RestoreChoiceDialog::kRoutinesId));
                Click(dialog.Button(RestoreChoiceDialog::kConfirmId));
            });
        });
        // This runs before the nested waits above: it is the press that brings up the refusal.
        // They then dismiss it, release the routines button and confirm again.
        Click(dialog.Button(RestoreChoiceDialog::kConfirmId));
    });
    // True only comes from the second confirmation, as the first was refused and left the dialog
    // open.
    ASSERT_TRUE(dialog.Ask(nullptr));
    EXPECT_EQ(seen.names, expected);
    EXPECT_NE(std::find(seen.kinds.begin(), seen.kinds.end(), u"视图"), seen.kinds.end());
    EXPECT_EQ(seen.ticks, std::vector<bool>(expected.size(), true));
    ASSERT_GE(seen.drawn.size(), 3u);
    EXPECT_EQ(seen.drawn, std::vector<bool>(seen.drawn.size(), true)) << "the ticks are drawn as they are";
    std::vector<bool> one(seen.drawn.size(), false);
    one[0] = true;
    EXPECT_EQ(seen.drawnAfter, one);
    EXPECT_TRUE(seen.routinesShown);
    EXPECT_TRUE(seen.routinesDown);
    EXPECT_TRUE(seen.refusal.starts_with(u"存储过程、函数和事件只能随全部的表一起恢复"))
        << ToUtf8(seen.refusal);
    // The choice holds the name of row 0 and nothing else, matching the single tick.
    EXPECT_EQ(dialog.Selection().tables, (std::vector<TableNamePattern>{{ToUtf8(expected[0]), true}}));
}

TEST(RestoreChoice, EverythingTickedIsTheWholeFileAndAnEarlierChoiceTicksAgain) {
    test::TempFolder work;
    std::string file = work / "kinds.mysql";
    test::WriteFile(file, Fixture());
    RestoreSelection earlier;
    earlier.tables = {{"t", true}};
    std::vector<bool> ticks;
    {
        RestoreChoiceDialog dialog(noSkin, file, earlier);
        WhenReady(Listed, [&] {
            // Read before the All button is pressed, so these are the ticks that the earlier
            // choice alone produced.
            ticks = dialog.List().Ticks();
            Click(dialog.Button(RestoreChoiceDialog::kAllId));
            Click(dialog.Button(RestoreChoiceDialog::kRoutinesId)); // down: it starts up for a part
            Click(dialog.Button(RestoreChoiceDialog::kConfirmId));
        });
        ASSERT_TRUE(dialog.Ask(nullptr));
        EXPECT_TRUE(dialog.Selection().Whole());
    }
    // The earlier choice named one table, "t", so exactly one row may start ticked.
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), true), 1);
}

// A file whose layout is not recognised: nothing to tick, the list says why, and only the whole file is
// restored, whatever was chosen of it before.
TEST(RestoreChoice, AFileNotRecognisedCanOnlyBeRestoredWhole) {
    test::TempFolder work;
    std::string file = work / "odd.mysql";
    // A single statement in front of an otherwise good dump is enough to make the layout
    // unrecognised.
    test::WriteFile(file, "CREATE USER evil;\n" + Fixture());
    RestoreSelection earlier;
    earlier.tables = {{"t", true}};
    RestoreChoiceDialog dialog(noSkin, file, earlier);
    std::u16string said;
    // The start values differ from what is expected, so a callback that never ran cannot pass for
    // an empty list with its text drawn.
    int rows = -1, ink = 0;
    WhenReady(Listed, [&] {
        said = dialog.List().EmptyText();
        rows = dialog.List().RowCount();
        Window::Pixels pixels = dialog.List().Grab();
        for (int y = pixels.height / 3; y < pixels.height * 2 / 3; ++y)
            for (int x = 0; x < pixels.width; ++x)
                ink += pixels.At(x, y).red < 128 ? 1 : 0;
        Click(dialog.Button(RestoreChoiceDialog::kConfirmId));
    });
    ASSERT_TRUE(dialog.Ask(nullptr));
    EXPECT_EQ(said, RestoreChoiceDialog::kWholeOnlyText);
    EXPECT_EQ(rows, 0);
    EXPECT_GT(ink, 0) << "the list shows what it says";
    EXPECT_TRUE(dialog.Selection().Whole());
}

} // namespace
} // namespace tidewell
