/*
 * Drives the real main window with simulated keys and clicks, and checks which page it lets the
 * user reach, what its message boxes say, what it draws and how backup and restore jobs run in it.
 * Selecting a tab, clicking a button or calling Run may block in a nested message loop, so a test
 * registers its callback with WhenReady or RunLater before the call that blocks. The callbacks
 * store readings in locals of the test, and the expectations on them mostly follow once Run has
 * returned. A test has to end by closing the window, since Run does not return before that. The
 * tests that run jobs need a database server described by the environment and create uniquely
 * named databases on it.
 */
#include "backup_choice_dialog.h"
#include "diy_button.h"
#include "input_simulation.h"
#include "main_window_driver.h"
#include "message_box.h"
#include "null_skin.h"
#include "page_support.h"
#include "task_prompt.h"
#include "test_db.h"
#include "test_support.h"
#include "text.h"
#include "tidewell_dlg.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace tidewell {
namespace {

using test::TempFolder;
using test::WhenReady;

// One skin is shared by the windows built in this file. It lives at namespace scope and so
// outlasts each window that is constructed with it.
test::NullSkin noSkin;

using test::MainWindowShown;
// Tests for null first, because no box is active between messages. Visibility is asked for as
// well, so a callback waiting on this does not send keys to a box that exists but is not yet on
// screen.
bool MessageShown() {
    return CDiyMessageBox::Active() != nullptr && CDiyMessageBox::Active()->IsVisible();
}

// Answers the next message box with Enter (yes) or Escape (no) and keeps its text.
void AnswerNextMessage(std::vector<std::u16string>& seen, Key key = Key::Enter) {
    // Has to be called before the action that raises the message, because that action blocks until
    // the box is answered. One call answers one message, so two expected messages need two calls.
    // The callback runs after this function has returned: the key is therefore captured by value,
    // while the vector is held by reference and must outlive the answer.
    WhenReady(MessageShown, [&seen, key] {
        // The text is read before the key is sent, since the key ends the box and Active would
        // then no longer give it.
        seen.push_back(CDiyMessageBox::Active()->Text());
        SimulateKey(*CDiyMessageBox::Active(), key);
    });
}

// The window opens on the connection page, and choosing the backup tab with no usable host must
// bring one message and leave both the selected tab and the visible page where they were. The tab
// index and the page are read separately because a refusal that restored only one of them would
// leave the two out of step.
TEST(MainWindow, StartsOnTheConnectionPageAndTheGateExplainsRefusals) {
    TempFolder work;
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    std::vector<std::u16string> messages;
    // The starting values are the opposite of what is expected, or -1 where an index is expected,
    // so a callback that never runs makes the test fail instead of passing on defaults.
    struct Seen {
        bool connectionVisible = false, othersHidden = false, openAfterEnter = false;
        int selectedAfterRefusal = -1, pageAfterRefusal = -1;
    } seen;
    WhenReady(MainWindowShown, [&] {
        seen.connectionVisible = dlg.ConnectionPage().IsVisible();
        seen.othersHidden =
            !dlg.BackupPage().IsVisible() && !dlg.RestorePage().IsVisible() && !dlg.AboutPage().IsVisible();
        // Three blanks rather than an empty text: a host made only of blanks has to count as
        // missing, which the message asking for the target computer's name confirms.
        dlg.ConnectionPage().HostBox().SetEditText(u"   ");
        AnswerNextMessage(messages);
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kBackupPage);
        seen.selectedAfterRefusal = dlg.Tabs().SelectedIndex();
        seen.pageAfterRefusal = dlg.VisiblePage();
        SimulateKey(dlg, Key::Enter); // does nothing in the main window
        // The look at the window is delayed so that a close wrongly started by Enter would have
        // had time to take effect. Only then is Escape sent, which ends Run.
        Application::RunLater(30, [&] {
            seen.openAfterEnter = dlg.IsVisible();
            SimulateKey(dlg, Key::Escape); // closes it when no job runs
        });
    });
    // Closing with Escape makes Run return 2, the same value the termination request test expects
    // after RequestClose.
    EXPECT_EQ(dlg.Run(), 2);
    EXPECT_TRUE(seen.connectionVisible);
    EXPECT_TRUE(seen.othersHidden);
    EXPECT_EQ(messages, std::vector<std::u16string>{u"请输入目标计算机名!"});
    EXPECT_EQ(seen.selectedAfterRefusal, CTidewellDlg::kConnectionPage);
    EXPECT_EQ(seen.pageAfterRefusal, CTidewellDlg::kConnectionPage);
    EXPECT_TRUE(seen.openAfterEnter);
}

// The connection page points at the silent listener, so the connection test behind the backup tab
// stays waiting with its prompt open until the test leaves it. Leaving by Escape and by the close
// button must come to the same: no message, the connection page still selected and the typed host
// kept.
TEST(MainWindow, TheConnectionTestCanBeLeftAndThePageStaysAsItWas) {
    test::SilentListener silent;
    TempFolder work;
    // An empty file is enough here, as it only gives the program box a path that exists.
    test::WriteFile(work / "mysqldump", "");
    enum class Leave { Escape, CloseButton };
    for (Leave leave : {Leave::Escape, Leave::CloseButton}) {
        SCOPED_TRACE(leave == Leave::Escape ? "Escape" : "close button");
        struct Seen {
            bool promptShown = false, promptGone = false, messageShown = false;
            int page = -1, selected = -1;
            std::u16string host;
        } seen;
        // RunMainWindow sends the close request itself after the action, so the action must not
        // close the window. Each pass of the loop gets a new window and a new set of readings.
        test::RunMainWindow(work.Path(), [&](CTidewellDlg& dlg) {
            CSetParam& page = dlg.ConnectionPage();
            page.HostBox().SetEditText(u"127.0.0.1");
            page.PortBox().SetEditText(FromUtf8(std::to_string(silent.Port())));
            page.ProgramBox().SetEditText(FromUtf8(work / "mysqldump"));
            // Registered before the tab is selected, because SelectItem does not return while the
            // prompt is open. The callback therefore runs inside that call and is what lets it
            // return.
            WhenReady(
                [] { return CTaskPromptWnd::Active() != nullptr && CTaskPromptWnd::Active()->IsVisible(); },
                [&] {
                    seen.promptShown = true;
                    if (leave == Leave::Escape)
                        SimulateKey(*CTaskPromptWnd::Active(), Key::Escape);
                    else
                        SimulateCloseRequest(*CTaskPromptWnd::Active());
                });
            // Returns when the prompt has gone, long before the server could be given up on.
            dlg.Tabs().Engine().SelectItem(CTidewellDlg::kBackupPage);
            // These readings are taken as soon as SelectItem returns, with no delay between, so a
            // prompt that lingered or a message that followed it at once would be noticed.
            seen.promptGone = CTaskPromptWnd::Active() == nullptr;
            seen.messageShown = MessageShown();
            seen.page = dlg.VisiblePage();
            seen.selected = dlg.Tabs().SelectedIndex();
            seen.host = page.HostBox().GetEditText();
        });
        EXPECT_TRUE(seen.promptShown);
        EXPECT_TRUE(seen.promptGone);
        EXPECT_FALSE(seen.messageShown) << "the user who stopped waiting needs no message";
        EXPECT_EQ(seen.page, CTidewellDlg::kConnectionPage);
        EXPECT_EQ(seen.selected, CTidewellDlg::kConnectionPage);
        EXPECT_EQ(seen.host, u"127.0.0.1");
    }
}

// Everything is probed in one run of the window: the drawing of the version and the notice, the
// cursor around the link, the clicks, and the system menu while the window is minimised. The link
// must react exactly inside its rectangle, and the about page must open although no connection has
// been set up.
TEST(MainWindow, AboutPageHandCursorExactlyOverTheLinkAndTheAboutEntryStaysEnabled) {
    TempFolder work;
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    // The probes sit on both sides of the link's edges. The hand appears at 115,214 and at
    // 372,237, the first and last pixels inside, and the arrow one pixel further out: x 114, y
    // 213, x 373 and y 238. The right and bottom edges are thus exclusive, as in the pixel loops
    // below.
    struct Probe {
        Point at;
        CursorShape shape;
    } const probes[] = {
        {{115, 214}, CursorShape::Hand},  {{372, 237}, CursorShape::Hand},  {{114, 214}, CursorShape::Arrow},
        {{115, 213}, CursorShape::Arrow}, {{373, 230}, CursorShape::Arrow}, {{200, 238}, CursorShape::Arrow},
    };
    std::vector<CursorShape> shapes;
    std::vector<std::string> opened;
    bool aboutEnabledAfterMinimise = false;
    int versionPixels = 0;
    // Stays -1 when no pixel of the notice's colour is found, so a missing line fails the check
    // against half the page width.
    int lastLineRight = -1;
    Rect version;
    Size page;
    WhenReady(MainWindowShown, [&] {
        CAboutMe& about = dlg.AboutPage();
        // The version in grey, in the bottom right corner, clear of the notice and the link.
        version = about.VersionRect();
        page = about.ClientSize();
        // The page is grabbed before its tab is selected, so the picture is taken while the
        // connection page is still the one in front. The loops count only pixels of the exact
        // colour, which leaves out softened glyph edges.
        Window::Pixels shown = about.Grab();
        for (int y = version.top; y < version.bottom; ++y)
            for (int x = version.left; x < version.right; ++x)
                versionPixels += shown.At(x, y) == Colour{128, 128, 128, 255};
        // The notice's last line, on what the program offers now, ends inside the page.
        for (int y = 170; y < 186; ++y)
            for (int x = 0; x < page.width; ++x)
                if (shown.At(x, y) == Colour{0, 128, 64, 255})
                    lastLineRight = std::max(lastLineRight, x);
        // The opener is replaced before any click, so the click on the link records the address
        // instead of opening a browser. The address arrives as a view and is stored as a string of
        // its own, which stays valid after the call.
        about.SetUrlOpener([&](std::string_view url) { opened.emplace_back(url); });
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kAboutPage); // the gate lets the about page through
        for (const Probe& p : probes) {
            SimulateMouseMove(about, p.at);
            shapes.push_back(about.CurrentCursorShape());
        }
        // The first click, at 50,50, lies outside the link and must open nothing. The second, at
        // 200,225, lies within x 115 to 372 and y 214 to 237, so exactly one address is expected.
        SimulateMouseClick(about, Point{50, 50});
        SimulateMouseClick(about, Point{200, 225});
        // The menu entries are read between minimise and restore, because the state under test is
        // that of the minimised window. If no entry carries the about command the flag stays false
        // and the test fails.
        dlg.Painter().OnSkinCommand(kSkinMinimize);
        for (const PlainMenuEntry& e : dlg.SystemMenuEntries())
            if (e.command == CTidewellDlg::kAboutCommand)
                aboutEnabledAfterMinimise = e.enabled;
        dlg.Painter().OnSkinCommand(kSkinRestore);
        SimulateCloseRequest(dlg);
    });
    dlg.Run();
    // Stops here if the callback recorded fewer shapes than there are probes, since the loop below
    // pairs the two by index.
    ASSERT_EQ(shapes.size(), std::size(probes));
    for (size_t i = 0; i < shapes.size(); ++i)
        EXPECT_EQ(shapes[i], probes[i].shape) << probes[i].at.x << "," << probes[i].at.y;
    EXPECT_EQ(opened, std::vector<std::string>{CAboutMe::kLinkAddress})
        << "only the click on the link opens it";
    EXPECT_TRUE(aboutEnabledAfterMinimise);
    EXPECT_GT(versionPixels, 20);
    EXPECT_GT(lastLineRight, page.width / 2) << "a line that says what the program has";
    // The page clips a line that runs on; a whole one keeps the margin the notice has on the left.
    EXPECT_LT(lastLineRight, page.width - 10) << lastLineRight << " of " << page.width;
    EXPECT_GT(version.top, CAboutMe::kLinkRect.bottom);
    EXPECT_LE(version.bottom, page.height);
    EXPECT_LE(version.right, page.width);
}

// Reads the system menu twice: before Run it holds four entries, and once the window shows it also
// holds a separator and the about entry. Separators are noted as a dash, so one comparison covers
// texts, order and grouping.
TEST(MainWindow, TheSystemMenuOffersWhatTheFixedWindowAllows) {
    TempFolder work;
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    std::vector<std::u16string> texts;
    for (const PlainMenuEntry& e : dlg.SystemMenuEntries())
        texts.push_back(e.separator ? u"-" : e.text);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"还原(&R)", u"最小化(&N)", u"-", u"关闭(&C)\tAlt+F4"}));
    WhenReady(MainWindowShown, [&] {
        // Cleared because the vector still holds the four entries of the first reading, which has
        // already been checked. Should this callback never run, those four remain and the
        // comparison with six entries fails.
        texts.clear();
        for (const PlainMenuEntry& e : dlg.SystemMenuEntries())
            texts.push_back(e.separator ? u"-" : e.text);
        SimulateCloseRequest(dlg);
    });
    dlg.Run();
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"还原(&R)", u"最小化(&N)", u"-", u"关闭(&C)\tAlt+F4", u"-",
                                                  u"关于 Tidewell(&A)..."}))
        << "the about entry after a separator, and no maximise that would move only the frame";
}

// A dump program and client that take their time, so that a job is still running when the user tries to
// leave its page or close the window.
std::string SlowPrograms(const TempFolder& folder) {
    // Both scripts go into one folder because the page is given only the path returned here, that
    // of the dump program; the client for the restore stands beside it.
    std::string bin = folder / "slow-bin";
    ::mkdir(bin.c_str(), 0700);
    // The script sleeps 2 seconds and then hands over with exec, so the real program takes the
    // shell's place under the same process id and its exit status and signals are its own. The
    // quoted argument list passes each argument on unchanged, blanks included. Both scripts are
    // made executable below, as they are run directly.
    test::WriteFile(bin + "/mysqldump", "#!/bin/sh\nsleep 2\nexec /usr/bin/mysqldump \"$@\"\n");
    test::WriteFile(bin + "/mysql", "#!/bin/sh\nsleep 2\nexec /usr/bin/mysql \"$@\"\n");
    ::chmod((bin + "/mysqldump").c_str(), 0700);
    ::chmod((bin + "/mysql").c_str(), 0700);
    return bin + "/mysqldump";
}

// The connection page's boxes for the test server and the given dump program.
void FillConnectionPage(CTidewellDlg& dlg, const test::TestServer& server, const std::string& program) {
    // Only fills the boxes. The connection is tried later, when a page that needs it is selected,
    // so a test calls this before it selects the backup tab.
    CSetParam& page = dlg.ConnectionPage();
    page.HostBox().SetEditText(FromUtf8(server.host));
    page.PortBox().SetEditText(FromUtf8(std::to_string(server.port)));
    page.UserBox().SetEditText(FromUtf8(server.user));
    page.PasswordBox().SetEditText(FromUtf8(server.password));
    page.ProgramBox().SetEditText(FromUtf8(program));
}

// A backup and then a restore go through one window, with attempts to leave while each runs.
// During the backup, changing the tab and closing the window are both refused; during the restore,
// changing the tab is. The slow programs keep each job running long enough for these attempts, and
// the checksums at the end compare the restored table with its source.
TEST(MainWindow, RunningJobsKeepTheirPageAndTheWindowOpen) {
    auto server = test::TestServer::FromEnvironment();
    TIDEWELL_REQUIRE_SERVER(server);
    test::AdminSql admin(*server);
    std::string source = test::UniqueName("ui_source");
    std::string target = test::UniqueName("ui_target");
    admin.Exec("CREATE DATABASE `" + source + "` DEFAULT CHARACTER SET utf8mb4");
    admin.Exec("CREATE TABLE `" + source +
               "`.t (id INT PRIMARY KEY, note VARCHAR(40)) DEFAULT CHARSET=utf8mb4");
    // The emoji takes four bytes in UTF-8, hence utf8mb4 for the table. If the dump or the restore
    // went through a narrower character set, the checksums of source and target would differ.
    admin.Exec("INSERT INTO `" + source + "`.t VALUES (1, '备份 🎉'), (2, '恢复')");

    TempFolder work;
    std::string program = SlowPrograms(work);
    // Typed without a folder: the backup goes into the home folder, not the program's working folder, and
    // the restore finds it there.
    std::string typed = test::UniqueName("备份") + ".mysql";
    std::string backupFile = test::IsolatedHome() + "/" + typed;
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    std::vector<std::u16string> messages;
    struct Seen {
        int pageDuringBackup = -1, pageDuringRestore = -1;
        bool backupRunning = false, restoreRunning = false, openWhileRunning = false;
        std::u16string boxAfterStart;
    } seen;

    // Defined first but run last, after the backup's completion has been answered. It refers to
    // the test's locals, which live until Run has returned. The target database is never created
    // by the test, so the restore has to create it.
    auto restorePhase = [&] {
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kRestorePage);
        dlg.RestorePage().FileBox().SetEditText(FromUtf8("./" + typed));
        dlg.RestorePage().TargetBox().SetEditText(FromUtf8(target));
        SimulateMouseClick(*dlg.RestorePage().StartButton(), Point{5, 5});
        seen.restoreRunning = dlg.RestorePage().IsRunning();
        // The busy box opens inside the SelectItem call below, so its answer is arranged first.
        // When SelectItem returns, the box is gone and the next message can only be the
        // completion.
        AnswerNextMessage(messages); // busy
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kConnectionPage);
        seen.pageDuringRestore = dlg.VisiblePage();
        WhenReady(
            MessageShown,
            [&] {
                messages.push_back(CDiyMessageBox::Active()->Text()); // completed
                SimulateKey(*CDiyMessageBox::Active(), Key::Enter);
                // The key for the main window is sent a little later, so that the completion box
                // can close and the code that opened it can finish before the window is asked to
                // go.
                Application::RunLater(20, [&] { SimulateKey(dlg, Key::Escape); });
            },
            30000);
    };

    WhenReady(MainWindowShown, [&] {
        FillConnectionPage(dlg, *server, program);
        dlg.Tabs().Engine().SelectItem(
            CTidewellDlg::kBackupPage); // runs the connection test behind the prompt
        ASSERT_EQ(dlg.VisiblePage(), CTidewellDlg::kBackupPage);
        // The blanks around the name have to be dropped by the page; taken literally, the name
        // would not match the database created above.
        dlg.BackupPage().DatabaseBox().SetEditText(u"  " + FromUtf8(source) + u" ");
        dlg.BackupPage().FileBox().SetEditText(FromUtf8(typed));
        SimulateMouseClick(*dlg.BackupPage().StartButton(), Point{5, 5});
        seen.backupRunning = dlg.BackupPage().IsRunning();
        // Read right after the start: by then the box must show the full path in the home folder
        // in place of the bare name that was typed.
        seen.boxAfterStart = dlg.BackupPage().FileBox().GetEditText();
        AnswerNextMessage(messages); // busy, for the tab
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kRestorePage);
        seen.pageDuringBackup = dlg.VisiblePage();
        // A second answer is needed because the close request brings a busy message of its own.
        // The first one was used up when SelectItem returned, so the two cannot be mixed up.
        AnswerNextMessage(messages); // busy, for the close request
        SimulateCloseRequest(dlg);
        // By this time both busy boxes have been answered, so the window is checked as still open
        // and the next message awaited is the completion. The restore starts only after that box
        // has closed.
        Application::RunLater(50, [&] {
            seen.openWhileRunning = dlg.IsVisible();
            WhenReady(
                MessageShown,
                [&] {
                    messages.push_back(CDiyMessageBox::Active()->Text()); // completed
                    SimulateKey(*CDiyMessageBox::Active(), Key::Enter);
                    Application::RunLater(20, restorePhase);
                },
                30000);
        });
    });
    dlg.Run();

    EXPECT_TRUE(seen.backupRunning);
    EXPECT_EQ(seen.boxAfterStart, FromUtf8(backupFile));
    EXPECT_TRUE(std::filesystem::exists(backupFile));
    // The backup lies in the home folder, outside the temporary work folder, so the test removes
    // it and its companion file by name.
    std::filesystem::remove(backupFile);
    std::filesystem::remove(backupFile + ".info");
    EXPECT_EQ(seen.pageDuringBackup, CTidewellDlg::kBackupPage);
    EXPECT_TRUE(seen.openWhileRunning);
    EXPECT_TRUE(seen.restoreRunning);
    EXPECT_EQ(seen.pageDuringRestore, CTidewellDlg::kRestorePage);
    // A completion names the file, its size and the time taken below its sentence.
    for (std::u16string& message : messages) {
        // Size and time differ from run to run, so the file and size labels are checked here and
        // the message is then cut at its first line break. The busy messages have no such sentence
        // and stay whole for the comparison below.
        if (message.find(u"已经完成!") != std::u16string::npos) {
            EXPECT_NE(message.find(u"\r\n文件: " + FromUtf8(backupFile) + u"\r\n大小: "),
                      std::u16string::npos);
            message = message.substr(0, message.find(u"\r\n"));
        }
    }
    EXPECT_EQ(messages, (std::vector<std::u16string>{
                            u"正在进行数据备份，请稍候再试!", u"正在进行数据备份，请稍候再试!",
                            u"数据备份已经完成!", u"正在进行数据恢复，请稍候再试!", u"数据恢复已经完成!"}));
    EXPECT_EQ(admin.Checksum(source, "t"), admin.Checksum(target, "t"));
    EXPECT_FALSE(dlg.BackupPage().IsRunning());
}

// A message box over the choice dialog makes this false, so the callback that works the dialog
// waits until nothing covers it.
bool ChoiceShown() {
    return BackupChoiceDialog::Active() != nullptr && BackupChoiceDialog::Active()->IsVisible() &&
           !MessageShown();
}

// Follows a partial backup from the page to the file. The database is picked from the drop-down
// list, two of four tables are ticked in the choice dialog and routines are left out; afterwards
// both the companion file and the dump itself are searched for what was chosen and what was not.
TEST(MainWindow, TheBackupPageTicksTwoTablesAndBacksUpExactlyThem) {
    auto server = test::TestServer::FromEnvironment();
    TIDEWELL_REQUIRE_SERVER(server);
    test::AdminSql admin(*server);
    std::string source = test::UniqueName("ui_choice");
    std::string db = QuoteIdentifier(source);
    admin.Exec("CREATE DATABASE " + db);
    for (std::string table : {"alpha", "beta", "gamma", "log_1"})
        admin.Exec("CREATE TABLE " + db + "." + table + " (n INT) ENGINE=InnoDB");
    admin.Exec("INSERT INTO " + db + ".beta VALUES (1), (2), (3)");
    admin.Exec("CREATE PROCEDURE " + db + ".p() SELECT 1");
    TempFolder work;
    std::string backupFile = work / "choice.mysql";
    ConnectionSettings found;
    found.DiscoverDumpProgram();
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    struct Seen {
        std::vector<std::u16string> names, engines, shownAfterFilter;
        std::vector<bool> ticksAtFirst, ticksAfterNone, ticksChosen;
        int filledBoxes = -1, emptyBoxes = -1;
        std::u16string completed;
        bool dropShown = false, dropShownAfter = true;
        std::vector<std::u16string> offered, restoreOffered;
        std::u16string boxAfterDrop;
    } seen;
    std::vector<std::u16string> messages;

    // Runs inside the click on the choose button, while the dialog is open, and ends by confirming
    // it, which lets that click return. Its steps build on each other: each reading of the ticks
    // belongs to the action just before it.
    auto choose = [&] {
        BackupChoiceDialog& dialog = *BackupChoiceDialog::Active();
        CheckList& list = dialog.List();
        for (const ListRow& row : list.Rows()) {
            seen.names.push_back(row.cells[1]);
            seen.engines.push_back(row.cells[2]);
        }
        seen.ticksAtFirst = list.Ticks();
        // Typed in capitals while the table is called log_1, so the filter has to ignore case.
        dialog.Filter().SetEditText(u"LOG");
        for (const ListRow& row : list.Rows())
            seen.shownAfterFilter.push_back(row.cells[1]);
        // The filter is emptied before the button that unticks all is pressed, so the four rows
        // are listed again and the row numbers used below are those of the full list.
        dialog.Filter().SetEditText(u"");
        SimulateMouseClick(dialog.Button(BackupChoiceDialog::kNoneId), Point{5, 5});
        seen.ticksAfterNone = list.Ticks();
        // Two tables ticked with the mouse on their boxes: alpha and gamma.
        for (int row : {0, 2})
            SimulateMouseClick(list, Point{TickBoxRect(list.Geometry().RowRect(row)).left + 5,
                                           TickBoxRect(list.Geometry().RowRect(row)).top + 5});
        // Rows 0 and 2 were clicked from an empty state, so the expected ticks are true, false,
        // true, false.
        seen.ticksChosen = list.Ticks();
        // The boxes as drawn: two filled with the selection colour, two empty.
        Window::Pixels pixels = list.Grab();
        // Set to 0 only here, so -1 in the results means the drawing was never looked at. Each row
        // then adds to exactly one of the two counters, judged by the colour in the middle of its
        // box.
        seen.filledBoxes = seen.emptyBoxes = 0;
        for (int row = 0; row < 4; ++row) {
            Rect box = TickBoxRect(list.Geometry().RowRect(row));
            Colour middle = pixels.At(box.left + kTickBoxSize / 2, box.top + kTickBoxSize / 2);
            (middle == list.Look().selection ? seen.filledBoxes : seen.emptyBoxes) += 1;
        }
        // The routines box is still ticked at this point, so one click turns it off. The procedure
        // created above would otherwise appear in the dump.
        SimulateMouseClick(dialog.Button(BackupChoiceDialog::kRoutinesId), Point{5, 5});
        SimulateMouseClick(dialog.Button(BackupChoiceDialog::kConfirmId), Point{5, 5});
    };

    WhenReady(MainWindowShown, [&] {
        FillConnectionPage(dlg, *server, ToUtf8(found.DumpProgramPath()));
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kBackupPage);
        ASSERT_EQ(dlg.VisiblePage(), CTidewellDlg::kBackupPage);
        // The database from the server's list: the box is filled with the name chosen.
        dlg.BackupPage().DatabaseBox().SetEditText(u"typed");
        SimulateMouseClick(*dlg.BackupPage().DatabaseListButton(), Point{5, 5});
        DropList& drop = dlg.BackupPage().DatabaseList();
        seen.dropShown = drop.IsVisible();
        seen.offered = drop.Names();
        auto at = std::find(drop.Names().begin(), drop.Names().end(), FromUtf8(source));
        // If the source is not offered, nothing is chosen and the box keeps the word typed before,
        // which the expectation on it then reports.
        if (at != drop.Names().end()) {
            drop.List().Select(static_cast<int>(at - drop.Names().begin()));
            SimulateKey(drop.List(), Key::Enter);
        }
        seen.dropShownAfter = drop.IsVisible();
        seen.boxAfterDrop = dlg.BackupPage().DatabaseBox().GetEditText();
        // The restore page's target offers them too.
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kRestorePage);
        SimulateMouseClick(*dlg.RestorePage().DatabaseListButton(), Point{5, 5});
        seen.restoreOffered = dlg.RestorePage().DatabaseList().Names();
        // Escape closes the list without choosing, so the restore page's target is left alone
        // before the test goes back to the backup page.
        SimulateKey(dlg.RestorePage().DatabaseList().List(), Key::Escape);
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kBackupPage);
        dlg.BackupPage().FileBox().SetEditText(FromUtf8(backupFile));
        // The choice must be made before the start button is clicked. The click on the choose
        // button returns only when the dialog has been confirmed, so the start below already works
        // with the two tables.
        WhenReady(ChoiceShown, choose);
        SimulateMouseClick(*dlg.BackupPage().ChooseButton(), Point{5, 5});
        SimulateMouseClick(*dlg.BackupPage().StartButton(), Point{5, 5});
        WhenReady(
            MessageShown,
            [&] {
                seen.completed = CDiyMessageBox::Active()->Text();
                SimulateKey(*CDiyMessageBox::Active(), Key::Enter);
                Application::RunLater(20, [&] { SimulateCloseRequest(dlg); });
            },
            30000);
    });
    dlg.Run();

    EXPECT_TRUE(seen.dropShown);
    EXPECT_FALSE(seen.dropShownAfter);
    EXPECT_EQ(seen.boxAfterDrop, FromUtf8(source));
    // Counting to 1 rather than merely finding the name also catches a database listed twice. The
    // server's own schemas must not be offered on either page.
    for (const auto* offered : {&seen.offered, &seen.restoreOffered}) {
        EXPECT_EQ(std::count(offered->begin(), offered->end(), FromUtf8(source)), 1);
        for (std::u16string system : {u"mysql", u"information_schema", u"performance_schema", u"sys"})
            EXPECT_EQ(std::count(offered->begin(), offered->end(), system), 0) << ToUtf8(system);
    }
    EXPECT_EQ(seen.names, (std::vector<std::u16string>{u"alpha", u"beta", u"gamma", u"log_1"}));
    EXPECT_EQ(seen.engines[0], u"InnoDB");
    EXPECT_EQ(seen.ticksAtFirst, std::vector<bool>(4, true));
    EXPECT_EQ(seen.shownAfterFilter, (std::vector<std::u16string>{u"log_1"}));
    EXPECT_EQ(seen.ticksAfterNone, std::vector<bool>(4, false));
    EXPECT_EQ(seen.ticksChosen, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(seen.filledBoxes, 2);
    EXPECT_EQ(seen.emptyBoxes, 2);
    EXPECT_TRUE(seen.completed.starts_with(u"数据备份已经完成!")) << ToUtf8(seen.completed);

    BackupContents contents = ReadBackupContents(test::ReadFile(backupFile + ".info"));
    EXPECT_EQ(contents.known, BackupContents::Known::Part);
    EXPECT_EQ(contents.tables, (std::vector<std::string>{"alpha", "gamma"}));
    EXPECT_FALSE(contents.routines);
    // The dump is searched as well as the companion file, so a list that names the right tables
    // cannot hide a dump with others in it. The names are searched with their backquotes, as
    // identifiers.
    std::string dump = test::ReadFile(backupFile);
    EXPECT_NE(dump.find("CREATE TABLE `gamma`"), std::string::npos);
    for (std::string absent : {"`beta`", "`log_1`", "PROCEDURE"})
        EXPECT_EQ(dump.find(absent), std::string::npos) << absent;
    admin.Exec("DROP DATABASE " + db);
}

// Starts the backup three times: over a folder, which is refused outright; over an existing file
// with the answer no, which must leave the file and start nothing; and over the same file with
// yes, which must run and replace it.
TEST(MainWindow, ABackupOverAnExistingFileTypedIntoTheBoxAsksFirst) {
    auto server = test::TestServer::FromEnvironment();
    TIDEWELL_REQUIRE_SERVER(server);
    test::AdminSql admin(*server);
    std::string source = test::UniqueName("ui_replace");
    admin.Exec("CREATE DATABASE `" + source + "`");
    admin.Exec("CREATE TABLE `" + source + "`.t (id INT PRIMARY KEY)");

    TempFolder work;
    const std::u16string existing = FromUtf8(work / "已有.mysql");
    const std::u16string folder = FromUtf8(work / "folder.mysql");
    test::WriteFile(work / "已有.mysql", "earlier backup");
    ::mkdir((work / "folder.mysql").c_str(), 0700);
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    std::vector<std::u16string> messages;
    struct Seen {
        bool runningAfterNo = true, keptAfterNo = false, runningAfterYes = false;
    } seen;
    // A click on start returns only after any box it raised has been answered, so the state of the
    // job can be read on the very next line.
    auto start = [&] { SimulateMouseClick(*dlg.BackupPage().StartButton(), Point{5, 5}); };

    WhenReady(MainWindowShown, [&] {
        CSetParam& page = dlg.ConnectionPage();
        page.HostBox().SetEditText(FromUtf8(server->host));
        page.PortBox().SetEditText(FromUtf8(std::to_string(server->port)));
        page.UserBox().SetEditText(FromUtf8(server->user));
        page.PasswordBox().SetEditText(FromUtf8(server->password));
        page.ProgramBox().SetEditText(u"/usr/bin/mysqldump");
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kBackupPage);
        ASSERT_EQ(dlg.VisiblePage(), CTidewellDlg::kBackupPage);
        dlg.BackupPage().DatabaseBox().SetEditText(FromUtf8(source));

        dlg.BackupPage().FileBox().SetEditText(u" " + folder);
        AnswerNextMessage(messages); // a folder can never be replaced
        start();
        // The blank after this path, like the one before the folder's, has to be dropped: the
        // question expected below quotes the path without it.
        dlg.BackupPage().FileBox().SetEditText(existing + u" ");
        AnswerNextMessage(messages, Key::Escape);
        start();
        seen.runningAfterNo = dlg.BackupPage().IsRunning();
        seen.keptAfterNo = test::ReadFile(work / "已有.mysql") == "earlier backup";
        AnswerNextMessage(messages, Key::Enter);
        start();
        seen.runningAfterYes = dlg.BackupPage().IsRunning();
        WhenReady(
            MessageShown,
            [&] {
                messages.push_back(CDiyMessageBox::Active()->Text()); // completed
                SimulateKey(*CDiyMessageBox::Active(), Key::Enter);
                Application::RunLater(20, [&] { SimulateKey(dlg, Key::Escape); });
            },
            30000);
    });
    dlg.Run();

    const std::u16string question =
        u"备份文件\"" + existing + u"\"已经存在，继续操作将覆盖原有文件，是否继续?";
    // The vector may be empty if the callback failed early, and back must not be called on an
    // empty vector. Only the last message, the completion, has further lines to cut off.
    if (!messages.empty())
        messages.back() = messages.back().substr(0, messages.back().find(u"\r\n")); // the sentence
    EXPECT_EQ(messages, (std::vector<std::u16string>{u"文件已经存在且无法被删除, 操作取消!", question,
                                                     question, u"数据备份已经完成!"}));
    EXPECT_FALSE(seen.runningAfterNo);
    EXPECT_TRUE(seen.keptAfterNo);
    EXPECT_TRUE(seen.runningAfterYes);
    EXPECT_NE(test::ReadFile(work / "已有.mysql").find("CREATE TABLE `t`"), std::string::npos);
    EXPECT_EQ(RememberedInput::Load(RememberedInput::DefaultPath()).backupFolder, FromUtf8(work.Path()))
        << "the next start's dialogs open where this backup went";
}

// Two boxes are stacked here: the busy notice raised by the refused tab, and the completion that
// arrives while it is still open. The end of the job must take the notice down without an answer,
// so that the blocked tab selection returns.
TEST(MainWindow, ABusyNoticeGoesWhenTheJobEnds) {
    auto server = test::TestServer::FromEnvironment();
    TIDEWELL_REQUIRE_SERVER(server);
    test::AdminSql admin(*server);
    std::string source = test::UniqueName("ui_busy");
    admin.Exec("CREATE DATABASE `" + source + "`");
    admin.Exec("CREATE TABLE `" + source + "`.t (id INT PRIMARY KEY)");
    TempFolder work;
    std::string program = SlowPrograms(work);
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    CDiyMessageBox* busy = nullptr;
    std::u16string busyText, completedText;
    bool busyShownWithTheCompletion = true, boxLeftOpen = true;
    WhenReady(MainWindowShown, [&] {
        FillConnectionPage(dlg, *server, program);
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kBackupPage);
        ASSERT_EQ(dlg.VisiblePage(), CTidewellDlg::kBackupPage);
        dlg.BackupPage().DatabaseBox().SetEditText(FromUtf8(source));
        dlg.BackupPage().FileBox().SetEditText(FromUtf8(work / "busy.mysql"));
        SimulateMouseClick(*dlg.BackupPage().StartButton(), Point{5, 5});
        ASSERT_TRUE(dlg.BackupPage().IsRunning());
        // The busy notice is left unanswered; the completion comes while it is open.
        WhenReady(MessageShown, [&] {
            busy = CDiyMessageBox::Active();
            busyText = busy->Text();
            // The busy notice alone already satisfies MessageShown, so the wait also asks for a
            // box other than the one remembered. That second box is the completion.
            WhenReady([&] { return MessageShown() && CDiyMessageBox::Active() != busy; },
                      [&] {
                          completedText = CDiyMessageBox::Active()->Text();
                          // Read before Enter is sent, while the completion is still open; later
                          // the notice would be gone in any case and the reading would prove
                          // nothing.
                          busyShownWithTheCompletion = busy->IsVisible();
                          SimulateKey(*CDiyMessageBox::Active(), Key::Enter);
                      },
                      30000);
        });
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kRestorePage); // returns once the notice has gone
        Application::RunLater(20, [&] {
            boxLeftOpen = MessageShown();
            SimulateKey(dlg, Key::Escape);
        });
    });
    dlg.Run();
    EXPECT_EQ(busyText, u"正在进行数据备份，请稍候再试!");
    EXPECT_EQ(completedText.substr(0, completedText.find(u"\r\n")), u"数据备份已经完成!");
    EXPECT_FALSE(busyShownWithTheCompletion) << "the busy notice went when the job ended";
    EXPECT_FALSE(boxLeftOpen);
    // The tab selection was refused, so the backup page is still the visible one although the
    // notice was never answered.
    EXPECT_EQ(dlg.VisiblePage(), CTidewellDlg::kBackupPage);
}

// The cancel question, left unanswered while the job ends by itself, goes with the job: the completion is
// told over the idle page alone, and the job, already ended, is not cancelled by anything.
TEST(MainWindow, ACancelQuestionLeftOpenGoesWhenTheJobEnds) {
    auto server = test::TestServer::FromEnvironment();
    TIDEWELL_REQUIRE_SERVER(server);
    test::AdminSql admin(*server);
    std::string source = test::UniqueName("ui_cancel_q");
    admin.Exec("CREATE DATABASE `" + source + "`");
    admin.Exec("CREATE TABLE `" + source + "`.t (id INT PRIMARY KEY)");
    TempFolder work;
    std::string program = SlowPrograms(work);
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    CDiyMessageBox* question = nullptr;
    std::u16string questionText, completedText;
    bool questionShownWithTheCompletion = true, boxLeftOpen = true;
    WhenReady(MainWindowShown, [&] {
        FillConnectionPage(dlg, *server, program);
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kBackupPage);
        dlg.BackupPage().DatabaseBox().SetEditText(FromUtf8(source));
        dlg.BackupPage().FileBox().SetEditText(FromUtf8(work / "asked.mysql"));
        SimulateMouseClick(*dlg.BackupPage().StartButton(), Point{5, 5});
        ASSERT_TRUE(dlg.BackupPage().IsRunning());
        // The outer callback only remembers the question and sends it no key. The inner one waits
        // for a different box, because the question itself would satisfy MessageShown.
        WhenReady(MessageShown, [&] {
            question = CDiyMessageBox::Active();
            questionText = question->Text();
            WhenReady([&] { return MessageShown() && CDiyMessageBox::Active() != question; },
                      [&] {
                          completedText = CDiyMessageBox::Active()->Text();
                          questionShownWithTheCompletion = question->IsVisible();
                          SimulateKey(*CDiyMessageBox::Active(), Key::Enter);
                      },
                      30000);
        });
        SimulateMouseClick(*dlg.BackupPage().CancelButton(), Point{5, 5}); // returns once the question went
        Application::RunLater(20, [&] {
            boxLeftOpen = MessageShown();
            SimulateKey(dlg, Key::Escape);
        });
    });
    dlg.Run();
    EXPECT_EQ(questionText, u"确定要取消正在进行的备份吗?");
    EXPECT_EQ(completedText.substr(0, completedText.find(u"\r\n")), u"数据备份已经完成!");
    EXPECT_FALSE(questionShownWithTheCompletion) << "the question went when the job ended";
    EXPECT_FALSE(boxLeftOpen);
    EXPECT_FALSE(dlg.BackupPage().IsRunning());
    // mysqldump writes this line when it finishes, so finding it shows that the job ran to its end
    // and was not cut short by the open question.
    EXPECT_NE(test::ReadFile(work / "asked.mysql").find("Dump completed"), std::string::npos);
}

// Only what a reading changes is repainted: the bar when its fill or figure moves, a line when its text does.
TEST(RunningPage, ARepaintCoversOnlyWhatChanged) {
    RunningLayout places = RunningLayoutFor(Size{466, 259});
    EXPECT_LT(places.bar.bottom, places.amounts.top);
    EXPECT_LT(places.stall.bottom, places.cancelButton.top);
    EXPECT_LE(places.cancelButton.bottom, 259);
    ProgressView view{0.25, 25, u"已写入 1.0 MB", u"当前表: t (1/2)", u""};
    // This look stays fixed while the view changes, so the differences add up. The last comparison
    // lists the bar, the amounts and the stall line, although the amounts were changed one step
    // earlier. The current table's line never changes and must not appear.
    RunningLook before = RunningLookFor(view);
    EXPECT_TRUE(ChangedAreas(before, RunningLookFor(view), places).empty());
    view.amounts = u"已写入 2.0 MB";
    EXPECT_EQ(ChangedAreas(before, RunningLookFor(view), places), std::vector<Rect>{places.amounts});
    view.fraction = 0.5;
    view.percent = 50;
    view.stall = u"已经 60 秒没有进展";
    EXPECT_EQ(ChangedAreas(before, RunningLookFor(view), places),
              (std::vector<Rect>{places.bar, places.amounts, places.stall}));
}

// The database and the file at the top of the running page: a long path is cut from its end with "...", as
// the caption is, and the line fits the row.
TEST(RunningPage, NamesTheDatabaseAndTheFileShortenedToFit) {
    RunningLayout places = RunningLayoutFor(Size{466, 259});
    // At least 40 pixels must stay free between the file's row and the bar, for the two lines that
    // may stand there.
    EXPECT_LT(places.file.bottom, places.bar.top - 40) << "above the waiting line and the notice";
    int width = places.file.Width();
    EXPECT_EQ(RunningSubjectLine(u"数据库: ", u"shop", width), u"数据库: shop");
    // The path is 104 characters long, 13 before the run of 80 and 11 after it, too long for the
    // row. The beginning has to survive and the file name at the end gives way to the dots.
    std::u16string path = u"/srv/backups/" + std::u16string(80, u'x') + u"/shop.mysql";
    std::u16string line = RunningSubjectLine(u"文件: ", path, width);
    EXPECT_TRUE(line.starts_with(u"文件: /srv/backups/xx")) << ToUtf8(line);
    EXPECT_TRUE(line.ends_with(u"...")) << ToUtf8(line);
    EXPECT_LE(LabelExtent(PageLabelFont(), line).width, width);
    // The lower bound keeps the cut from being too generous: the shortened line plus two more
    // letters must come within 20 pixels of the row's width or pass it.
    EXPECT_GT(LabelExtent(PageLabelFont(), line + u"xx").width, width - 20) << "cut no more than needed";
}

// A backup of a real database whose dump program waits half a minute before it starts, so that it is
// surely running while the test acts; the backup file holds an earlier backup.
class HeldBackup : public testing::Test {
protected:
    // In the dump script the trap notes a TERM and exits with 143, the shell's usual 128 plus
    // signal 15. The empty trap-set file is written after the trap, so its existence tells that a
    // TERM will be noted. The sleep runs in the background with wait, because a shell runs a trap
    // only after a foreground command ends, which could take the full 30 seconds, whereas wait is
    // interrupted at once.
    void SetUp() override {
        server = test::TestServer::FromEnvironment();
        TIDEWELL_REQUIRE_SERVER(server);
        admin.emplace(*server);
        source = test::UniqueName("ui_held");
        admin->Exec("CREATE DATABASE `" + source + "`");
        admin->Exec("CREATE TABLE `" + source + "`.t (id INT)");
        ::mkdir(bin.c_str(), 0700);
        // The note tells that the program was asked to end (TERM), which a kill cannot be caught to say.
        test::WriteFile(bin + "/mysqldump", "#!/bin/sh\ntrap 'echo TERM > \"" + termNote +
                                                "\"; exit 143' TERM\n: > \"" + trapSet +
                                                "\"\nsleep 30 & wait $!\nexec /usr/bin/mysqldump \"$@\"\n");
        test::WriteFile(bin + "/mysql", "#!/bin/sh\nexec /usr/bin/mysql \"$@\"\n");
        ::chmod((bin + "/mysqldump").c_str(), 0700);
        ::chmod((bin + "/mysql").c_str(), 0700);
        // This text marks the earlier backup. The tests compare the file with it after a cancel,
        // to see that the old backup is still there.
        test::WriteFile(backupFile, "EARLIER");
    }
    void TearDown() override {
        // Without a server SetUp ends before admin is filled, and TearDown still runs, so there
        // may be no connection to drop the database with.
        if (admin)
            admin->Exec("DROP DATABASE IF EXISTS `" + source + "`");
    }
    // Fills the connection page, opens the backup page and starts the backup.
    void StartBackup(CTidewellDlg& dlg) {
        CSetParam& page = dlg.ConnectionPage();
        page.HostBox().SetEditText(FromUtf8(server->host));
        page.PortBox().SetEditText(FromUtf8(std::to_string(server->port)));
        page.UserBox().SetEditText(FromUtf8(server->user));
        page.PasswordBox().SetEditText(FromUtf8(server->password));
        page.ProgramBox().SetEditText(FromUtf8(bin + "/mysqldump"));
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kBackupPage);
        dlg.BackupPage().DatabaseBox().SetEditText(FromUtf8(source));
        dlg.BackupPage().FileBox().SetEditText(FromUtf8(backupFile));
        // The callback holds this local by reference, so the question must be answered before the
        // function returns. That is so because SetUp has put a file at the path, which makes the
        // question come, and the click on start waits until it is answered.
        std::vector<std::u16string> asked;
        AnswerNextMessage(asked); // yes, the earlier backup may be replaced
        SimulateMouseClick(*dlg.BackupPage().StartButton(), Point{5, 5});
    }

    std::optional<test::TestServer> server;
    std::optional<test::AdminSql> admin;
    std::string source;
    TempFolder work;
    // The paths from here on are built from work in their initialisers, and members are
    // initialised in the order of declaration, so work must stay above them.
    std::string bin = work / "held-bin";
    std::string backupFile = work / "earlier.mysql";
    std::string termNote = work / "term-note";
    std::string trapSet = work / "trap-set";
};

// A termination request (logout, kill) while a job runs cancels the job, then closes the window without a
// message that nobody would read.
TEST_F(HeldBackup, ATerminationRequestCancelsTheJobAndThenCloses) {
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    std::vector<std::u16string> messages;
    bool running = false;
    // Once the dump program runs and has set its trap, the window is asked to close.
    std::function<void()> closeWhenTrapped = [&] {
        if (std::filesystem::exists(trapSet))
            dlg.RequestClose();
        else
            Application::RunLater(20, closeWhenTrapped);
    };
    WhenReady(MainWindowShown, [&] {
        StartBackup(dlg);
        running = dlg.Controller().Busy() == JobKind::Backup;
        // No message is expected. This callback catches one if it comes, which makes the list
        // non-empty and fails the test, and answers it so that the window does not hang on it.
        WhenReady(MessageShown, [&] {
            messages.push_back(CDiyMessageBox::Active()->Text());
            SimulateKey(*CDiyMessageBox::Active(), Key::Enter);
        });
        Application::RunLater(20, closeWhenTrapped);
    });
    EXPECT_EQ(dlg.Run(), 2);
    // Asked to end by the cancel's TERM; the kill after the grace period could not have left the note.
    EXPECT_EQ(test::ReadFile(termNote), "TERM\n");
    EXPECT_TRUE(running);
    EXPECT_EQ(dlg.Controller().Busy(), std::nullopt);
    EXPECT_EQ(messages, std::vector<std::u16string>{});
    EXPECT_EQ(test::ReadFile(backupFile), "EARLIER");
    // Looks for processes that still mention the scripts' folder, so a dump program left running
    // after the window has closed would show up here.
    EXPECT_EQ(test::ProcessesMentioning(bin), std::vector<std::string>{});
}

// The running page of a real backup: the bar in the skin's colours, the cancel button that asks first, and
// a cancel that keeps the earlier backup.
TEST_F(HeldBackup, TheRunningPageShowsProgressAndCancelsOnlyWhenTheUserSaysYes) {
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    std::vector<std::u16string> messages;
    struct Seen {
        bool cancelShown = false, cancelHiddenBefore = false, runningAfterNo = false,
             cancelHiddenAfter = false;
        int subjectInk = 0;
        Colour border, filled, empty;
    } seen;
    RunningLayout places;
    WhenReady(MainWindowShown, [&] {
        CBackup& backup = dlg.BackupPage();
        seen.cancelHiddenBefore = !backup.CancelButton()->IsVisible();
        StartBackup(dlg);
        seen.cancelShown = backup.CancelButton()->IsVisible();
        places = RunningLayoutFor(backup.ClientSize());
        // The held program writes nothing while it sleeps, so a made-up reading of one half is
        // handed to the page directly. That gives the bar a known fill to sample.
        backup.OnJobProgress(ProgressView{0.5, 50, u"已写入 1.0 MB / 约 2.0 MB", u"当前表: t (1/1)", u""});
        Window::Pixels pixels = backup.Grab();
        for (const Rect& row : {places.database, places.file})
            for (int y = row.top; y < row.bottom; ++y)
                for (int x = row.left; x < row.right; ++x)
                    seen.subjectInk += pixels.At(x, y) == Colour{0, 64, 128};
        int middle = places.bar.top + places.bar.Height() / 2 + 2;
        seen.border = pixels.At(places.bar.left, middle);
        // With the bar half full, one eighth from the left is in the filled part and one eighth
        // from the right in the empty part. In a bar 400 pixels wide these would be the columns 50
        // and 350, both well away from the change at 200.
        seen.filled = pixels.At(places.bar.left + places.bar.Width() / 8, middle);
        seen.empty = pixels.At(places.bar.right - places.bar.Width() / 8, middle);
        // No: the job runs on.
        WhenReady(MessageShown, [&] {
            messages.push_back(CDiyMessageBox::Active()->Text());
            SimulateKey(*CDiyMessageBox::Active(), Key::Escape);
            // The delay gives a cancel started by mistake time to end the job before its state is
            // read.
            Application::RunLater(300, [&] {
                seen.runningAfterNo = dlg.Controller().Busy() == JobKind::Backup && backup.IsRunning();
                // Yes: cancelled, and told so.
                AnswerNextMessage(messages);
                SimulateMouseClick(*backup.CancelButton(), Point{5, 5});
                // The text is compared as well, so that another box, such as the question, cannot
                // be taken for the notice that the backup was cancelled.
                WhenReady(
                    [&] { return MessageShown() && CDiyMessageBox::Active()->Text() == u"数据备份已取消!"; },
                    [&] {
                        messages.push_back(CDiyMessageBox::Active()->Text());
                        // Read while the notice is still open: the cancel button must already be
                        // gone when the user is told.
                        seen.cancelHiddenAfter = !backup.CancelButton()->IsVisible();
                        SimulateKey(*CDiyMessageBox::Active(), Key::Enter);
                        Application::RunLater(50, [&] { SimulateKey(dlg, Key::Escape); });
                    },
                    60000, [&] { SimulateKey(dlg, Key::Escape); });
            });
        });
        SimulateMouseClick(*backup.CancelButton(), Point{5, 5});
    });
    dlg.Run();
    EXPECT_TRUE(seen.cancelHiddenBefore);
    EXPECT_TRUE(seen.cancelShown);
    EXPECT_GT(seen.subjectInk, 100) << "the database and the file named at the top";
    // The bar takes its colours from the buttons: the frame is the normal border, the fill the
    // border of a button under the mouse, and the empty part the normal upper band.
    ButtonLook normal = LookForState(ButtonState::Normal);
    ButtonLook lit = LookForState(ButtonState::Hover);
    EXPECT_EQ(seen.border, normal.border);
    EXPECT_EQ(seen.filled, lit.border);
    EXPECT_EQ(seen.empty, normal.upperBand);
    EXPECT_TRUE(seen.runningAfterNo);
    EXPECT_TRUE(seen.cancelHiddenAfter);
    EXPECT_EQ(messages, (std::vector<std::u16string>{u"确定要取消正在进行的备份吗?",
                                                     u"确定要取消正在进行的备份吗?", u"数据备份已取消!"}));
    EXPECT_EQ(test::ReadFile(backupFile), "EARLIER");
    EXPECT_EQ(test::ProcessesMentioning(bin), std::vector<std::string>{});
}

} // namespace
// A backup that locks the tables says so above the waiting line while it runs; one that reads a snapshot
// does not.
TEST_F(HeldBackup, TheRunningPageSaysWhenWritersWait) {
    struct Row {
        const char* engine;
        bool notice;
    };
    for (Row row : {Row{"InnoDB", false}, Row{"MyISAM", true}}) {
        // The table is altered between two windows, when no backup is running on it: Run of the
        // pass before has returned and its job was cancelled.
        admin->Exec("ALTER TABLE `" + source + "`.t ENGINE=" + row.engine);
        CTidewellDlg dlg(noSkin, work.Path() + "/");
        std::u16string notice;
        int inkAbove = -1;
        WhenReady(MainWindowShown, [&] {
            StartBackup(dlg);
            CBackup& backup = dlg.BackupPage();
            notice = dlg.Controller().RunningNotice();
            Size client = backup.ClientSize();
            Window::Pixels pixels = backup.Grab();
            // The band between the top of the page and the waiting line (25 above the middle).
            inkAbove = 0;
            // On a page 259 pixels high the middle is 129, so rows 69 to 92 are searched. The
            // waiting line at 104 lies below that band and does not add to the count.
            for (int y = client.height / 2 - 60; y < client.height / 2 - 36; ++y)
                for (int x = 0; x < client.width; ++x)
                    inkAbove += pixels.At(x, y) == Colour{0, 64, 128};
            // The dump program would sleep for 30 seconds, so the test does not wait for it:
            // RequestClose cancels the job and then closes the window, and the earlier backup must
            // still be in place.
            Application::RunLater(50, [&] { dlg.RequestClose(); });
        });
        dlg.Run();
        EXPECT_EQ(notice, row.notice ? u"数据库中有非事务表, 备份期间写入将被阻塞" : u"") << row.engine;
        EXPECT_EQ(inkAbove > 20, row.notice) << row.engine << ": " << inkAbove << " pixels of text";
        EXPECT_EQ(test::ReadFile(backupFile), "EARLIER");
    }
}

} // namespace tidewell
