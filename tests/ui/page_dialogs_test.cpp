// The pages' file dialogs as the user meets them: their titles, filters, starting folders and language.
#include "file_dialog.h"
#include "input_simulation.h"
#include "test_support.h"
#include "tidewell_dlg.h"
#include "ui_driver.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace tidewell {
namespace {

using test::TempFolder;
using test::WhenReady;

bool MainWindowShown() {
    return CTidewellDlg::Active() != nullptr && CTidewellDlg::Active()->IsVisible();
}

// Once the main window shows, prepares it, presses the browse button that pick names, takes what the file
// dialog shows and cancels it; then closes the main window.
std::optional<FileDialogView> LookAtBrowseDialog(CTidewellDlg& dlg, const std::function<CDiyButton&()>& pick,
                                                 const std::function<void()>& prepare = {}) {
    std::optional<FileDialogView> view;
    WhenReady(MainWindowShown, [&] {
        if (prepare)
            prepare();
        WhenReady(IsFileDialogOpen, [&] {
            view = OpenFileDialogView();
            CancelOpenFileDialog();
            Application::RunLater(20, [&] { SimulateCloseRequest(dlg); });
        });
        SimulateMouseClick(pick(), Point{5, 5});
    });
    dlg.Run();
    return view;
}

TEST(PageDialogs, TheDumpProgramDialogSaysWhatItPicks) {
    TempFolder work;
    CTidewellDlg dlg(work.Path() + "/");
    std::optional<FileDialogView> view =
        LookAtBrowseDialog(dlg, [&]() -> CDiyButton& { return *dlg.ConnectionPage().Buttons().front(); });
    ASSERT_TRUE(view) << "no dialog";
    EXPECT_EQ(view->title, u"选择本地数据库备份程序(mysqldump 或 mariadb-dump)");
}

} // namespace
} // namespace tidewell
