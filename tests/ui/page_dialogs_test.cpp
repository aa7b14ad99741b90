// The pages' file dialogs as the user meets them: their titles, filters, starting folders and language.
#include "file_dialog.h"
#include "input_simulation.h"
#include "main_window_driver.h"
#include "test_support.h"
#include "text.h"
#include "tidewell_dlg.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace tidewell {
namespace {

using test::TempFolder;
using test::WhenReady;

using test::MainWindowShown;
// Lives for the whole run, so it outlasts each CTidewellDlg that the tests below build on it.
test::NullSkin noSkin;

// Once the main window shows, prepares it, presses the browse button that pick names, takes what the file
// dialog shows and cancels it; then closes the main window.
std::optional<FileDialogView> LookAtBrowseDialog(CTidewellDlg& dlg, const std::function<CDiyButton&()>& pick,
                                                 const std::function<void()>& prepare = {}) {
    // Stays empty if no file dialog ever opens, which is what the callers' ASSERT_TRUE(view)
    // catches before they dereference it.
    std::optional<FileDialogView> view;
    WhenReady(MainWindowShown, [&] {
        if (prepare)
            prepare();
        // This wait is registered before the click below. If the click does not return until the
        // dialog closes, a wait set up after it would come too late.
        WhenReady(IsFileDialogOpen, [&] {
            // The view has to be taken before the cancel, as it describes the dialog that is open
            // now.
            view = OpenFileDialogView();
            CancelOpenFileDialog();
            // The close request is posted for later, so that the cancelled dialog and the click
            // that opened it can finish first. It is what lets dlg.Run() return.
            Application::RunLater(20, [&] { SimulateCloseRequest(dlg); });
        });
        SimulateMouseClick(pick(), Point{5, 5});
    });
    dlg.Run();
    return view;
}

// A button text as the platform's translations give it, with or without its access letter: "保存(&S)".
bool Contains(const std::vector<std::u16string>& texts, std::u16string_view text) {
    // Compares beginnings only: u"保存" matches "保存(&S)", but a text with anything in front of it
    // does not count.
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::u16string& t) { return t.starts_with(text); });
}

TEST(PageDialogs, TheDumpProgramDialogSaysWhatItPicksAndOpensBesideTheBoxsProgram) {
    TempFolder work;
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    // The program's browse button is taken by position, so this test depends on it staying first
    // in Buttons().
    std::optional<FileDialogView> view = LookAtBrowseDialog(
        dlg, [&]() -> CDiyButton& { return *dlg.ConnectionPage().Buttons().front(); },
        [&] { dlg.ConnectionPage().ProgramBox().SetEditText(FromUtf8(work / "mysqldump")); });
    ASSERT_TRUE(view) << "no dialog";
    EXPECT_EQ(view->title, u"选择本地数据库备份程序(mysqldump 或 mariadb-dump)");
    EXPECT_EQ(view->filters, std::vector<std::u16string>{u"文件(mysqldump mariadb-dump)"});
    // No file named mysqldump is created in the folder, so the starting folder must come from the
    // path in the box, not from finding the program.
    EXPECT_EQ(view->folder, work.Path());
    EXPECT_TRUE(Contains(view->buttons, u"取消")) << "the platform's texts are Chinese";
}

TEST(PageDialogs, TheBackupDialogShowsItsFilterOnceAndOpensInTheFolderOfTheBoxsPath) {
    TempFolder work;
    // The folder expected in the last three rows, where the box names no existing absolute folder.
    const std::string home = std::getenv("HOME");
    ::mkdir((work / "备份").c_str(), 0700);
    // Only the folder has to exist: 今天.mysql is never created, yet its name is still offered.
    // Where the dialog falls back to the home folder, the name is dropped too, so missing/x.mysql
    // gives an empty name and not x.mysql.
    const struct {
        std::string box;
        std::string folder;
        std::u16string name;
    } rows[] = {
        {work / "备份/今天.mysql", work / "备份", u"今天.mysql"},
        {"  " + work / "备份/ ", work / "备份", u""}, // a folder, with blanks around it
        {work / "missing/x.mysql", home, u""},
        {"", home, u""},
        {"relative/x.mysql", home, u""}, // never the working folder
    };
    for (const auto& row : rows) {
        // Each row needs a window of its own, because LookAtBrowseDialog closes the one it is
        // given.
        CTidewellDlg dlg(noSkin, work.Path() + "/");
        std::optional<FileDialogView> view = LookAtBrowseDialog(
            dlg, [&]() -> CDiyButton& { return *dlg.BackupPage().BrowseButton(); },
            [&] { dlg.BackupPage().FileBox().SetEditText(FromUtf8(row.box)); });
        ASSERT_TRUE(view) << "no dialog for " << row.box;
        EXPECT_EQ(view->title, u"指定备份文件名");
        // The whole list is compared, so a filter given twice fails as surely as a missing one.
        EXPECT_EQ(view->filters,
                  (std::vector<std::u16string>{u"备份文件(*.mysql)", u"压缩备份文件(*.mysql.zst)"}));
        EXPECT_EQ(view->folder, row.folder) << row.box;
        EXPECT_EQ(view->name, row.name) << row.box;
        EXPECT_TRUE(Contains(view->buttons, u"保存")) << "the platform's texts are Chinese";
    }
}

TEST(PageDialogs, TheRestoreDialogOpensInTheFolderOfTheBoxsFile) {
    TempFolder work;
    test::WriteFile(work / "old.mysql", "-- dump");
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    std::optional<FileDialogView> view = LookAtBrowseDialog(
        dlg, [&]() -> CDiyButton& { return *dlg.RestorePage().BrowseButton(); },
        [&] { dlg.RestorePage().FileBox().SetEditText(FromUtf8(work / "old.mysql")); });
    ASSERT_TRUE(view) << "no dialog";
    EXPECT_EQ(view->filters,
              (std::vector<std::u16string>{u"备份文件(*.mysql)", u"压缩备份文件(*.mysql.zst)"}));
    EXPECT_EQ(view->folder, work.Path());
    EXPECT_EQ(view->name, u"old.mysql");
    EXPECT_TRUE(Contains(view->buttons, u"打开"));
}

} // namespace
} // namespace tidewell
