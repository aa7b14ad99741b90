#include "backup_choice_dialog.h"
#include "fake_scheduler.h"
#include "file_dialog.h"
#include "input_simulation.h"
#include "job_history.h"
#include "main_window_driver.h"
#include "message_box.h"
#include "null_skin.h"
#include "schedule_dialog.h"
#include "schedule_store.h"
#include "task_prompt.h"
#include "test_db.h"
#include "test_support.h"
#include "text.h"
#include "tidewell_dlg.h"
#include "ui_driver.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::TempFolder;
using test::WhenReady;

// The wait for this starts before the window runs, so Active may still be null when it is asked.
bool MainWindowShown() {
    return CTidewellDlg::Active() != nullptr && CTidewellDlg::Active()->IsVisible();
}
bool MessageShown() {
    return CDiyMessageBox::Active() != nullptr && CDiyMessageBox::Active()->IsVisible();
}
// The dialog stays visible beneath a message box it has opened. Without the last condition a wait
// for the dialog's return would be met at once, while the message still has the input.
bool DialogShown() {
    return ScheduleDialog::Active() != nullptr && ScheduleDialog::Active()->IsVisible() && !MessageShown();
}

// Types the form's texts into the boxes and presses the day and compression buttons that differ from it.
void Answer(ScheduleDialog& dialog, const ScheduleForm& form, bool confirm = true) {
    // An empty form blanks all five boxes, which does no harm where the dialog is then cancelled.
    dialog.Box(ScheduleDialog::kDatabase).SetEditText(form.database);
    dialog.Box(ScheduleDialog::kFolder).SetEditText(form.folder);
    dialog.Box(ScheduleDialog::kTime).SetEditText(form.time);
    dialog.Box(ScheduleDialog::kEveryHours).SetEditText(form.everyHours);
    dialog.Box(ScheduleDialog::kKeep).SetEditText(form.keep);
    // Bit 0 is day 1, Monday, and belongs to button 0: "1-5" gives binary 11111, so buttons 0 to 4
    // end up down. Text that cannot be read counts as no day at all.
    unsigned days = ParseWeekdays(form.weekdays).value_or(0);
    // A click toggles the button, so one that already matches has to be left alone or it would end
    // up wrong.
    for (int day = 0; day < 7; ++day)
        if (dialog.DayButton(day).IsChecked() != ((days & (1u << day)) != 0))
            SimulateMouseClick(dialog.DayButton(day), Point{5, 5});
    // Only "是" stands for a pressed button; "否" and an empty text both release it.
    if (dialog.CompressButton().IsChecked() != (form.compressed == u"是"))
        SimulateMouseClick(dialog.CompressButton(), Point{5, 5});
    // The confirming or cancelling click comes last, because everything else has to be in place
    // when the dialog reads its fields.
    for (const auto& button : dialog.Buttons())
        if (button->Id() == (confirm ? ScheduleDialog::kConfirmId : ScheduleDialog::kCancelId))
            SimulateMouseClick(*button, Point{5, 5});
}

// The page with the connection page's test server, the machine's scheduler replaced by stand-ins.
TEST(SchedulePage, AddsChangesAndRemovesSchedulesAndShowsTheirLastResult) {
    // The macro has to come before the first use of the optional, which is empty where no server
    // is set up.
    std::optional<test::TestServer> server = test::TestServer::FromEnvironment();
    TIDEWELL_REQUIRE_SERVER(server);
    test::FakeScheduler scheduler;
    scheduler.ServeThisProcess();
    TempFolder work;
    // Both folder names hold a space and the second also Chinese characters, so quoting and
    // encoding are tried along the way.
    std::string folder = work / "back ups";
    std::string otherFolder = work / "另一个 folder";
    // Only the second folder exists at first. The missing first one is what gets the otherwise
    // good form refused below.
    std::filesystem::create_directories(otherFolder);
    static test::NullSkin noSkin;
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    std::vector<std::u16string> messages;
    // The callbacks fill this while the window runs. The numbers and flags start at values the
    // checks refuse, so a step that never ran is noticed.
    struct Seen {
        std::vector<std::u16string> tabs;
        int page = -1;
        std::vector<std::u16string> added, changed, failed;
        std::u16string browsed;
        std::string scheduleId;
        bool failedMarked = false, historyMarked = false;
        std::string crontabAdded, crontabChanged, crontabRemoved;
        int rowsAfterRemove = -1, cancelledRows = -1;
    } seen;
    // Run below does not return until the window closes, so the whole course of the test is queued
    // here first and runs inside it.
    WhenReady(MainWindowShown, [&] {
        for (int i = 0; i < dlg.Tabs().Engine().ItemCount(); ++i)
            seen.tabs.push_back(dlg.Tabs().Engine().Item(i)->text);
        // Adding a schedule tests the connection entered on this page, so the boxes are filled
        // before the tab is changed.
        CSetParam& connection = dlg.ConnectionPage();
        connection.HostBox().SetEditText(FromUtf8(server->host));
        connection.PortBox().SetEditText(FromUtf8(std::to_string(server->port)));
        connection.UserBox().SetEditText(FromUtf8(server->user));
        connection.PasswordBox().SetEditText(FromUtf8(server->password));
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kSchedulePage);
        seen.page = dlg.VisiblePage();
        SchedulePage& page = dlg.Schedules();

        // Added: a bad time and a missing folder are told and the dialog stays, then the schedule is kept
        // and installed.
        ScheduleForm good{u"shop 备份", FromUtf8(folder), u"03:15", u"1-5", u"", u"2", u"是"};
        // The folder is missing for this form too, yet the message expected first is about the
        // time: one problem is told at a time, the time before the folder.
        ScheduleForm badTime = good;
        badTime.time = u"25:00";
        // The text has to be read before Enter closes the box, as Active is the only way to it.
        auto takeMessage = [&] {
            messages.push_back(CDiyMessageBox::Active()->Text());
            SimulateKey(*CDiyMessageBox::Active(), Key::Enter);
        };
        // The nesting follows the course of events: the bad time is refused, the good form is
        // refused for its missing folder, the folder is made, and the same form is accepted. A
        // wait for a message is set up before the Answer that causes it.
        WhenReady(DialogShown, [&] {
            // The confirmation opens the message box before Answer returns.
            WhenReady(MessageShown, [&] {
                takeMessage();
                // DialogShown holds again only once the message box has gone, so the second answer
                // cannot reach a dialog that is still blocked.
                WhenReady(DialogShown, [&] {
                    WhenReady(MessageShown, [&] {
                        takeMessage();
                        std::filesystem::create_directories(folder);
                        WhenReady(DialogShown, [&] { Answer(*ScheduleDialog::Active(), good); });
                    });
                    Answer(*ScheduleDialog::Active(), good);
                });
            });
            Answer(*ScheduleDialog::Active(), badTime);
        });
        // By the time this returns the callbacks above have run and the dialog is closed, so the
        // new row can be read right away.
        page.AddSchedule();
        seen.added = page.ScheduleList().Rows().at(0).cells;
        seen.crontabAdded = scheduler.Crontab();

        // A failed run shows in both lists, as soon as the shown page has looked again: no tab change needed.
        JobRecord failed;
        failed.start = "2026-12-24T08:20:53+00:00";
        failed.kind = "backup";
        failed.origin = "schedule";
        // The id ties the run to the schedule's row. It is made when the schedule is added, so it
        // is read from the page and kept for the expected message text.
        failed.schedule = page.Schedules().at(0).id;
        seen.scheduleId = failed.schedule;
        failed.database = "shop 备份";
        failed.error = "mysqldump: Got error: 1045";
        failed.server = "127.0.0.1:3306";
        failed.user = "backup";
        failed.file = "/srv/shop.mysql";
        // The message shows these 2400 ms as 2 seconds.
        failed.durationMs = 2400;
        // The record goes straight to the history on disk, past the page, so a row can appear only
        // when the page looks there itself.
        JobHistory(JobHistory::DefaultPath()).Append(failed);
        // The page needs events to look again, so they are processed here instead of sleeping. The
        // limit of 20 seconds keeps a page that never looks from hanging the test.
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             page.HistoryList().Rows().empty() && std::chrono::steady_clock::now() < deadline;)
            Application::ProcessEvents(50);
        // Only the history list was waited for, so the schedule list has to be brought up to date
        // in the same look.
        seen.failed = page.ScheduleList().Rows().at(0).cells;
        seen.failedMarked = page.ScheduleList().Rows().at(0).marked;
        seen.historyMarked = page.HistoryList().Rows().at(0).marked;
        // A double click on a job shows all of it.
        WhenReady(MessageShown, [&] { takeMessage(); });
        // The point is taken from the list's own geometry, 4 pixels below the top of row 0, so it
        // hits that row wherever the rows begin.
        ListGeometry jobs = page.HistoryList().Geometry();
        SimulateDoubleClick(page.HistoryList(), Point{10, jobs.RowRect(0).top + 4});

        // Changed through a double click on the row, the folder chosen in the folder dialog; a cancelled
        // dialog changes nothing.
        WhenReady(DialogShown, [&] {
            ScheduleDialog& dialog = *ScheduleDialog::Active();
            // The click on the browse button stays in the folder dialog until that is answered, so
            // the answer is queued first. After the loop the box already holds the chosen folder.
            WhenReady(IsFileDialogOpen, [&] { AnswerOpenFileDialog(otherFolder); });
            for (const auto& button : dialog.Buttons())
                if (button->Id() == ScheduleDialog::kBrowseId)
                    SimulateMouseClick(*button, Point{5, 5});
            seen.browsed = dialog.Box(ScheduleDialog::kFolder).GetEditText();
            // Everything but the database changes. The blank number of copies comes out as "全部",
            // and the blank compression text releases the button that the first form had pressed.
            Answer(dialog, {u"shop 备份", seen.browsed, u"00:40", u"6,7", u"6", u"", u""});
        });
        ListGeometry rows = page.ScheduleList().Geometry();
        // The double click returns after the dialog it opened is closed, so the next lines see the
        // changed schedule.
        SimulateDoubleClick(page.ScheduleList(), Point{10, rows.RowRect(0).top + 4});
        seen.changed = page.ScheduleList().Rows().at(0).cells;
        seen.crontabChanged = scheduler.Crontab();
        // A second schedule of that database into that folder would prune the first one's copies: told, and
        // the dialog stays until it is cancelled.
        WhenReady(DialogShown, [&] {
            WhenReady(MessageShown, [&] {
                takeMessage();
                // The empty form with confirm false presses the cancel button, the only way out
                // here that adds nothing.
                WhenReady(DialogShown, [&] { Answer(*ScheduleDialog::Active(), {}, false); });
            });
            // Time, days and number of copies all differ from the first schedule; the same
            // database and folder are enough for the refusal.
            Answer(*ScheduleDialog::Active(),
                   {u"shop 备份", FromUtf8(otherFolder), u"01:00", u"1-7", u"", u"3", u""});
        });
        page.AddSchedule();
        seen.cancelledRows = page.ScheduleList().RowCount();

        // Removed after the question.
        page.ScheduleList().Select(0);
        // Enter takes the question's default answer, which removes the schedule, as the row count
        // afterwards shows.
        WhenReady(MessageShown, [&] {
            messages.push_back(CDiyMessageBox::Active()->Text());
            SimulateKey(*CDiyMessageBox::Active(), Key::Enter);
        });
        page.RemoveSchedule();
        seen.rowsAfterRemove = page.ScheduleList().RowCount();
        seen.crontabRemoved = scheduler.Crontab();
        // Closing is left to a later turn of the loop, since this callback is still running inside
        // it.
        Application::RunLater(20, [&] { SimulateKey(dlg, Key::Escape); });
    });
    dlg.Run();

    EXPECT_EQ(seen.tabs, (std::vector<std::u16string>{u"连接参数", u"数据库备份", u"数据库恢复", u"定时备份",
                                                      u"关于我们"}));
    EXPECT_EQ(seen.page, CTidewellDlg::kSchedulePage);
    EXPECT_EQ(seen.added, (std::vector<std::u16string>{u"shop 备份", u"周一至周五 03:15", FromUtf8(folder),
                                                       u"2", u"是", u"尚未运行"}));
    // A crontab line puts the minute before the hour, so 03:15 becomes "15 3", and the range 1-5
    // is written out day by day.
    EXPECT_NE(seen.crontabAdded.find("15 3 * * 1,2,3,4,5 "), std::string::npos) << seen.crontabAdded;
    // The quotes keep a name with a space together as one argument of the shell.
    EXPECT_NE(seen.crontabAdded.find("'--database' 'shop 备份'"), std::string::npos) << seen.crontabAdded;
    EXPECT_NE(seen.crontabAdded.find(" '--compress'"), std::string::npos) << seen.crontabAdded;
    // The password must not be readable in the crontab. This needs a test server whose password is
    // not empty, since an empty text is found at position 0.
    EXPECT_EQ(seen.crontabAdded.find(server->password), std::string::npos);
    // Cell 5 is the last result, which read "尚未运行" before the failed run was recorded.
    EXPECT_EQ(seen.failed.at(5), u"失败 12-24 08:20");
    EXPECT_TRUE(seen.failedMarked);
    EXPECT_TRUE(seen.historyMarked);
    EXPECT_EQ(seen.browsed, FromUtf8(otherFolder));
    EXPECT_EQ(seen.changed,
              (std::vector<std::u16string>{u"shop 备份", u"周六、周日 每6小时 (00:40 起)",
                                           FromUtf8(otherFolder), u"全部", u"否", u"失败 12-24 08:20"}));
    // Every 6 hours from 00:40 gives minute 40 of the hours 0, 6, 12 and 18. Cron counts Sunday as
    // 0, so the days 6,7 become 6,0.
    EXPECT_NE(seen.crontabChanged.find("40 0,6,12,18 * * 6,0 "), std::string::npos) << seen.crontabChanged;
    EXPECT_EQ(seen.crontabChanged.find("--compress"), std::string::npos) << seen.crontabChanged;
    EXPECT_EQ(seen.cancelledRows, 1);
    EXPECT_EQ(seen.rowsAfterRemove, 0);
    // Removing the only schedule leaves the crontab quite empty, with no heading or blank line
    // behind.
    EXPECT_EQ(seen.crontabRemoved, "");
    EXPECT_TRUE(ScheduleStore(ScheduleStore::DefaultFolder()).Load().empty());
    // The texts stand in the order they were told: bad time, missing folder, the job's details,
    // the clash of two schedules and the question before removing.
    EXPECT_EQ(messages,
              (std::vector<std::u16string>{u"备份时间无效, 请更正!", u"备份文件夹不存在, 请更正!",
                                           u"开始时间: 2026-12-24T08:20:53+00:00\r\n类型: 备份 (定时备份 " +
                                               FromUtf8(seen.scheduleId) +
                                               u")\r\n服务器: backup@127.0.0.1:3306\r\n数据库: shop "
                                               u"备份\r\n文件: /srv/shop.mysql\r\n用时: 2 秒\r\n结果: "
                                               u"失败\r\nmysqldump: Got error: 1045",
                                           u"数据库\"shop 备份\"已有备份到该文件夹的定时备份, "
                                           u"两者的保留份数会删除对方的备份, 请选择其他文件夹!",
                                           u"确定要删除数据库\"shop 备份\"的定时备份吗?"}));
}

// The user who stops waiting for the connection test of 添加 knows why nothing follows: no message, no
// dialog.
TEST(SchedulePage, LeavingTheConnectionTestOfAnAddShowsNothing) {
    // The connection test has to be still waiting when Escape arrives, so it is pointed at a port
    // that gives no answer.
    test::SilentListener silent;
    TempFolder work;
    test::WriteFile(work / "mysqldump", "");
    struct Seen {
        bool promptShown = false, dialogShown = false;
        std::vector<std::u16string> messages;
        int rows = -1;
    } seen;
    test::RunMainWindow(work.Path(), [&](CTidewellDlg& dlg) {
        CSetParam& connection = dlg.ConnectionPage();
        connection.HostBox().SetEditText(u"127.0.0.1");
        connection.PortBox().SetEditText(FromUtf8(std::to_string(silent.Port())));
        connection.ProgramBox().SetEditText(FromUtf8(work / "mysqldump"));
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kSchedulePage);
        // AddSchedule below stays in the waiting prompt, so the Escape that leaves it is queued
        // beforehand.
        WhenReady([] { return CTaskPromptWnd::Active() != nullptr && CTaskPromptWnd::Active()->IsVisible(); },
                  [&] {
                      seen.promptShown = true;
                      SimulateKey(*CTaskPromptWnd::Active(), Key::Escape);
                      // Whatever shows up next is taken down, so that a fault cannot keep the test waiting.
                      WhenReady([] { return MessageShown() || DialogShown(); },
                                [&] {
                                    // The two conditions cannot hold together, since DialogShown
                                    // is false while a message is up, so one of the branches fits.
                                    if (MessageShown()) {
                                        seen.messages.push_back(CDiyMessageBox::Active()->Text());
                                        SimulateKey(*CDiyMessageBox::Active(), Key::Enter);
                                    } else {
                                        seen.dialogShown = true;
                                        Answer(*ScheduleDialog::Active(), {}, false);
                                    }
                                });
                  });
        dlg.Schedules().AddSchedule();
        seen.rows = dlg.Schedules().ScheduleList().RowCount();
    });
    // Without this check the test would also pass if no connection test had started, as then
    // nothing would show up either.
    EXPECT_TRUE(seen.promptShown);
    EXPECT_EQ(seen.messages, std::vector<std::u16string>{});
    EXPECT_FALSE(seen.dialogShown);
    EXPECT_EQ(seen.rows, 0);
}

// The schedule dialog chooses tables as the backup page does, and the schedule keeps them.
TEST(SchedulePage, TheDialogChoosesTablesFromTheServerAndTheScheduleKeepsThem) {
    std::optional<test::TestServer> server = test::TestServer::FromEnvironment();
    TIDEWELL_REQUIRE_SERVER(server);
    test::AdminSql admin(*server);
    // A name of its own keeps this run apart from others on the same server.
    std::string database = test::UniqueName("ui_schedule_choice");
    admin.Exec("CREATE DATABASE " + QuoteIdentifier(database));
    for (std::string table : {"alpha", "beta", "gamma"})
        admin.Exec("CREATE TABLE " + QuoteIdentifier(database) + "." + table + " (n INT)");
    test::FakeScheduler scheduler;
    scheduler.ServeThisProcess();
    TempFolder work;
    static test::NullSkin noSkin;
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    std::vector<std::u16string> listed;
    std::vector<Schedule> kept;
    WhenReady(MainWindowShown, [&] {
        CSetParam& connection = dlg.ConnectionPage();
        connection.HostBox().SetEditText(FromUtf8(server->host));
        connection.PortBox().SetEditText(FromUtf8(std::to_string(server->port)));
        connection.UserBox().SetEditText(FromUtf8(server->user));
        connection.PasswordBox().SetEditText(FromUtf8(server->password));
        dlg.Tabs().Engine().SelectItem(CTidewellDlg::kSchedulePage);
        ScheduleForm form{FromUtf8(database), FromUtf8(work.Path()), u"03:15", u"1-7", u"", u"", u"否"};
        WhenReady(DialogShown, [&] {
            ScheduleDialog& dialog = *ScheduleDialog::Active();
            // The choice dialog lists the tables of the database in this box, so the name is typed
            // before the button is clicked. Answer later types the same name again, which must not
            // drop the choice.
            dialog.Box(ScheduleDialog::kDatabase).SetEditText(form.database);
            WhenReady(
                [] { return BackupChoiceDialog::Active() && BackupChoiceDialog::Active()->IsVisible(); },
                [&] {
                    BackupChoiceDialog& choice = *BackupChoiceDialog::Active();
                    for (const ListRow& row : choice.List().Rows())
                        listed.push_back(row.cells[1]);
                    // With all ticks cleared first, the one click on row 1 leaves beta as the only
                    // table chosen.
                    SimulateMouseClick(choice.Button(BackupChoiceDialog::kNoneId), Point{5, 5});
                    // The click has to land in the row's tick box, so its place is worked out from
                    // the row's rectangle.
                    Rect box = TickBoxRect(choice.List().Geometry().RowRect(1));
                    SimulateMouseClick(choice.List(), Point{box.left + 5, box.top + 5});
                    SimulateMouseClick(choice.Button(BackupChoiceDialog::kConfirmId), Point{5, 5});
                    // This wait is set up only after the choice is confirmed. DialogShown takes no
                    // notice of the choice dialog, so an earlier wait could be met while that is
                    // still open.
                    WhenReady(DialogShown, [&] { Answer(*ScheduleDialog::Active(), form); });
                });
            SimulateMouseClick(*dialog.ChooseButton(), Point{5, 5});
        });
        dlg.Schedules().AddSchedule();
        // Read back from disk and not from the page, so the table choice is proved to have been
        // saved.
        kept = ScheduleStore(ScheduleStore::DefaultFolder()).Load();
        // The store lies in the default folder, which another test here expects to find empty at
        // its end. The crontab is still searched for "--tables" after this, so it has to keep its
        // line.
        for (const Schedule& schedule : kept)
            ScheduleStore(ScheduleStore::DefaultFolder()).Remove(schedule.id);
        Application::RunLater(20, [&] { SimulateCloseRequest(dlg); });
    });
    dlg.Run();
    // Dropped ahead of the checks, because the ASSERT below leaves the test when it fails and the
    // database would stay on the server.
    admin.Exec("DROP DATABASE " + QuoteIdentifier(database));
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"alpha", u"beta", u"gamma"}));
    ASSERT_EQ(kept.size(), 1u);
    // The true marks a literal table name and not a pattern.
    EXPECT_EQ(kept[0].selection.tables, (std::vector<TableNamePattern>{{"beta", true}}));
    EXPECT_NE(scheduler.Crontab().find("--tables"), std::string::npos) << scheduler.Crontab();
}

// A folder typed without its place lies in the home folder, where the scheduled run starts.
TEST(ScheduleForm, ARelativeFolderLiesInTheHomeFolder) {
    Schedule s;
    s.id = "form2";
    s.database = "shop";
    s.folder = "/srv";
    // The leading "./" and the closing slash both have to disappear, so that two spellings of one
    // folder give the same path.
    for (std::u16string typed : {u"backups/shop", u"./backups/shop/"}) {
        ScheduleForm form = FormOf(s);
        form.folder = typed;
        // ReadForm writes onto an existing schedule and returns the problem to tell, or nullopt
        // when the form was taken.
        Schedule read = s;
        EXPECT_EQ(ReadForm(form, read), std::nullopt) << ToUtf8(typed);
        EXPECT_EQ(read.folder, test::IsolatedHome() + "/backups/shop") << ToUtf8(typed);
    }
}

// An edit keeps the schedule's choice of tables, unless the database changes, whose tables are others.
TEST(ScheduleForm, TheChosenTablesStayWithTheirDatabase) {
    Schedule s;
    s.id = "form3";
    s.database = "shop";
    s.folder = "/srv";
    // Both parts of the selection are set away from a whole backup, so the comparison below
    // notices the loss of either.
    s.selection.tables = {{"orders", true}};
    s.selection.routines = false;
    ScheduleForm form = FormOf(s);
    // Some other field is changed, so this is a real edit with the database left alone.
    form.keep = u"3";
    Schedule read = s;
    ASSERT_EQ(ReadForm(form, read), std::nullopt);
    EXPECT_EQ(read.selection, s.selection);
    form.database = u"shop2";
    // Started afresh from the schedule that still has its choice, as otherwise there might be
    // nothing left to drop.
    read = s;
    ASSERT_EQ(ReadForm(form, read), std::nullopt);
    // The table orders was picked in shop and says nothing about shop2, so the choice falls back
    // to everything.
    EXPECT_TRUE(read.selection.WholeDatabase());
}

// The compression box shows the schedule's choice and takes "是", "否" or nothing; anything else is told.
// The dialog over the main window: it fits below the owner's client top, its day and yes/no buttons answer
// Space from the keyboard and look down while chosen, the caption is the product's, and a test program,
// which runs from the build tree, is told that the schedule will point there.
TEST(ScheduleDialog, ChoicesAnswerTheKeyboardAndTheDialogFitsTheMainWindow) {
    static test::NullSkin noSkin;
    TempFolder work;
    CTidewellDlg dlg(noSkin, work.Path() + "/");
    struct Seen {
        Rect main, dialog;
        bool note = false;
        std::u16string caption;
        ScheduleForm form;
        Colour sundayUp, sundayDown;
    } seen;
    WhenReady(MainWindowShown, [&] {
        seen.main = dlg.WindowRect();
        // The form starts with all seven days down and compression off, so each Space below has a
        // state to turn over.
        ScheduleDialog dialog(noSkin, u"添加定时备份",
                              ScheduleForm{u"shop", u"/srv", u"03:15", u"1-7", u"6", u"", u"否"}, {});
        WhenReady(DialogShown, [&] {
            ScheduleDialog& d = *ScheduleDialog::Active();
            seen.dialog = d.WindowRect();
            seen.note = d.ShowsBuildTreeNote();
            seen.caption = d.Painter().CaptionText();
            CDiyButton& sunday = d.DayButton(6);
            // Taken before the first Space, while the button is still down. The same pixel is read
            // again after its release, so the two colours can be told apart.
            seen.sundayDown = sunday.Grab().At(4, 2);
            SimulateKey(sunday, Key::Space); // up
            SimulateKey(d.DayButton(5), Key::Space);
            seen.sundayUp = sunday.Grab().At(4, 2);
            SimulateKey(d.CompressButton(), Key::Space); // yes
            for (const auto& button : d.Buttons())
                if (button->Id() == ScheduleDialog::kConfirmId)
                    SimulateMouseClick(*button, Point{5, 5});
        });
        ASSERT_TRUE(dialog.Ask(&dlg));
        seen.form = dialog.Form();
        Application::RunLater(20, [&] { SimulateKey(dlg, Key::Escape); });
    });
    dlg.Run();
    EXPECT_LE(seen.dialog.bottom, seen.main.bottom) << "hangs below the main window";
    EXPECT_TRUE(seen.note);
    EXPECT_EQ(seen.caption, kMessageCaption);
    EXPECT_EQ(seen.sundayDown, kControlBase.Scaled(118));
    EXPECT_EQ(seen.sundayUp, LookForState(ButtonState::Normal).upperBand);
    // Releasing days 6 and 7 turns "1-7" into "1-5", and Space turns "否" into "是". The other
    // fields come back as they were given.
    EXPECT_EQ(seen.form, (ScheduleForm{u"shop", u"/srv", u"03:15", u"1-5", u"6", u"", u"是"}));
}

// Each text is tried on a plain and on a compressed schedule, so a value merely left as it was
// cannot pass for one read from the box.
TEST(ScheduleForm, CompressedBoxTakesYesNoOrNothing) {
    Schedule plain;
    plain.id = "form1";
    plain.database = "shop";
    plain.folder = "/srv";
    Schedule compressed = plain;
    compressed.compressed = true;
    EXPECT_EQ(FormOf(plain).compressed, u"否");
    EXPECT_EQ(FormOf(compressed).compressed, u"是");
    // The flag compressed counts only where problem is empty. For a refused text the schedule's
    // earlier value is expected instead.
    struct Row {
        const char16_t* box;
        bool compressed;
        std::optional<std::u16string> problem;
    };
    // Spaces around the answer are ignored, and an empty box means no compression.
    const Row rows[] = {{u"是", true, std::nullopt},
                        {u" 是 ", true, std::nullopt},
                        {u"否", false, std::nullopt},
                        {u"", false, std::nullopt},
                        {u"yes", true, u"压缩备份请填\"是\"或\"否\"!"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.box));
        for (const Schedule& start : {plain, compressed}) {
            ScheduleForm form = FormOf(start);
            form.compressed = row.box;
            Schedule read = start;
            EXPECT_EQ(ReadForm(form, read), row.problem);
            // A refused form leaves the schedule as it was.
            EXPECT_EQ(read.compressed, row.problem ? start.compressed : row.compressed);
        }
    }
}

} // namespace
} // namespace tidewell
