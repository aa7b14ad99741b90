/*
 * Lists the stored schedules above the job history and turns the add, change and remove buttons
 * into changes of the store and of what is installed on the machine. Refresh reloads loaded_,
 * shownJobs_ and the history stamp together with both lists, so a row number is an index into
 * these vectors only until the next Refresh. Adding and changing run the same dialog with
 * FormProblem as its check, read the accepted boxes again and pass the result to SaveAndInstall.
 * Adding needs an attached controller for the connection; changing and removing work from the
 * store alone.
 */
#include "schedule_page.h"

#include "backup_choice_dialog.h"
#include "files.h"
#include "message_box.h"
#include "page_support.h"
#include "program_run.h"
#include "schedule_dialog.h"
#include "skin_services.h"
#include "text.h"

namespace tidewell {

namespace {

constexpr int kMargin = 8;
constexpr int kScheduleListTop = 22;
constexpr int kScheduleListHeight = 78; // the head and three rows
constexpr int kButtonHeight = 22;
constexpr Colour kCaptionColour{0, 0, 0};

// The dialog's check: the boxes make a schedule, its folder is there to write into, and no other schedule's
// retention removes its copies or the other way round.
std::optional<std::u16string> FormProblem(const ScheduleForm& form, Schedule schedule,
                                          const std::vector<Schedule>& others) {
    // The schedule came in by value, so reading the boxes fills a private copy and the caller's
    // schedule stays as it was. It must come first: the checks below use the folder just read.
    if (std::optional<std::u16string> problem = ReadForm(form, schedule))
        return problem;
    if (!PathExists(schedule.folder))
        return u"备份文件夹不存在, 请更正!";
    for (const Schedule& other : others)
        if (RetentionOverlaps(schedule, other))
            return u"数据库\"" + FromUtf8(other.database) +
                   u"\"已有备份到该文件夹的定时备份, 两者的保留份数会删除对方的备份, 请选择其他文件夹!";
    return std::nullopt;
}

} // namespace

SchedulePage::SchedulePage(SkinService& skin)
    : skin_(skin), store_(ScheduleStore::DefaultFolder()),
      installer_(SchedulerSetup::FromMachine(ProgramBeside("tidewell-cli"))),
      jobs_(JobHistory::DefaultPath()) {}

void SchedulePage::OnCreate() {
    Size client = ClientSize();
    ListHeadStyle style = PageListStyle(skin_);
    // The list ends at 22 + 78 = 100 and the buttons start at 106. OnPaint repeats this sum for
    // the history caption, so a change here has to be made there too.
    int buttonsTop = kScheduleListTop + kScheduleListHeight + 6;
    schedules_.Create(*this, Rect{kMargin, kScheduleListTop, client.width - kMargin, buttonsTop - 6}, style);
    schedules_.SetColumns(ScheduleColumns());
    schedules_.SetEmptyText(u"尚无定时备份, 请点击\"添加\"");
    // The row passed in is dropped because EditSchedule asks the list for its selected row itself,
    // as it does for the button.
    schedules_.SetActivated([this](int) { EditSchedule(); });
    schedules_.Show();
    AddButton(Rect{kMargin, buttonsTop, kMargin + 70, buttonsTop + kButtonHeight}, u"添加(A)", kAddId);
    AddButton(Rect{kMargin + 80, buttonsTop, kMargin + 150, buttonsTop + kButtonHeight}, u"修改(E)", kEditId);
    AddButton(Rect{kMargin + 160, buttonsTop, kMargin + 230, buttonsTop + kButtonHeight}, u"删除(D)",
              kRemoveId);
    // The history list starts at 106 + 22 + 22 = 150; its caption is painted at 132, in the gap
    // below the buttons.
    int historyTop = buttonsTop + kButtonHeight + 22;
    history_.Create(*this, Rect{kMargin, historyTop, client.width - kMargin, client.height - kMargin}, style);
    history_.SetColumns(HistoryColumns());
    history_.SetEmptyText(u"尚无任务记录");
    history_.SetActivated([this](int row) { ShowJob(row); });
    history_.Show();
    Refresh();
    SetTimer(kHistoryTimerId, kHistoryLookMs);
}

void SchedulePage::OnTimer(int id) {
    // A hidden page is left alone. Its stamp stays old meanwhile, so the first tick after it is
    // shown again finds the difference and reloads.
    if (id == kHistoryTimerId && IsVisible() && FileStampOf(jobs_.Path()) != shownHistory_)
        Refresh();
}

void SchedulePage::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyWnd::OnPaint(canvas, dirty);
    const Font& font = PageLabelFont();
    canvas.DrawText(font, Point{kMargin, 4}, u"定时备份:", kCaptionColour);
    int historyCaption = kScheduleListTop + kScheduleListHeight + 6 + kButtonHeight + 4;
    canvas.DrawText(font, Point{kMargin, historyCaption}, u"最近的任务:", kCaptionColour);
}

int SchedulePage::Tell(std::u16string_view text, int type) {
    return ShowMessage(skin_, text, type, this);
}

void SchedulePage::Refresh() {
    // The stamp is taken before the file is read. A job added between the two steps then leaves an
    // outdated stamp and the next tick reloads; taken afterwards, the stamp would cover a job the
    // lists do not show.
    shownHistory_ = FileStampOf(jobs_.Path());
    loaded_ = store_.Load();
    std::vector<JobRecord> records = jobs_.Read();
    // The rows get the whole history, before the cut below, so a schedule whose last run is older
    // than the latest 200 jobs still shows its result.
    schedules_.SetRows(ScheduleRows(loaded_, records));
    // The newest records are at the end, so the cut is made at the front: of 250 records the first
    // 50 go.
    if (records.size() > kHistoryShown)
        records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(kHistoryShown));
    history_.SetRows(HistoryRows(records));
    // Reversed to match the order of the history list, so that row 0 and shownJobs_[0] are the
    // same, newest job. HistoryRows gets the records unreversed since it puts the newest first
    // itself.
    shownJobs_.assign(records.rbegin(), records.rend());
}

void SchedulePage::ShowJob(int row) {
    if (row >= 0 && row < static_cast<int>(shownJobs_.size()))
        Tell(DescribeJob(shownJobs_[static_cast<size_t>(row)]), kMessageNotice);
}

void SchedulePage::OnControlClicked(unsigned id) {
    if (id == kAddId)
        AddSchedule();
    else if (id == kEditId)
        EditSchedule();
    else if (id == kRemoveId)
        RemoveSchedule();
}

// True only when the schedule is both stored and installed. A null before means a new schedule,
// which decides how a failed install is undone.
bool SchedulePage::SaveAndInstall(const Schedule& schedule, const std::string& password,
                                  const Schedule* before) {
    // Storing comes first because the installer is handed the path of the stored password file.
    // When it fails, nothing has been installed yet.
    if (!store_.Save(schedule, password)) {
        Tell(u"无法创建或读写文件\"" + FromUtf8(store_.SettingsFile(schedule.id)) + u"\", 操作取消!",
             kMessageNotice);
        return false;
    }
    // A value here is the text of the failure; an empty result is success.
    std::optional<std::u16string> failed = installer_.Install(schedule, store_.PasswordFile(schedule.id));
    if (!failed)
        return true;
    Tell(*failed, kMessageNotice);
    if (before) {
        // The old schedule goes back with the password passed in, which EditSchedule read from the
        // store, so the edit has not changed it. The results are not checked: the user has already
        // been told of the failure.
        store_.Save(*before, password);
        installer_.Install(*before, store_.PasswordFile(before->id)); // as it ran before, as far as it goes
    } else {
        // A new schedule has no earlier state, so whatever the install got done is taken back and
        // the stored files go as well.
        installer_.Uninstall(schedule.id);
        store_.Remove(schedule.id);
    }
    return false;
}

void SchedulePage::AddSchedule() {
    if (!controller_)
        return;
    // The schedule runs with the connection page's settings, tested first as the backup page tests them.
    if (!controller_->CheckConnection())
        return;
    const ConnectionSettings& settings = controller_->Settings();
    std::string password = ToUtf8(settings.Password());
    // Checked before the dialog opens, so nobody fills in the boxes for a password that cannot be
    // used.
    if (!UsableSchedulePassword(password)) {
        Tell(u"密码中不能含有换行符, 无法用于定时备份!", kMessageNotice);
        return;
    }
    Schedule schedule;
    // The id is set before anything is stored, since the store's file names and the installer both
    // go by it.
    schedule.id = NewScheduleId();
    schedule.host = ToUtf8(settings.Host());
    schedule.port = settings.Port();
    schedule.user = ToUtf8(settings.User());
    schedule.dumpProgram = ToUtf8(settings.DumpProgramPath());
    schedule.remote = settings.Remote();
    schedule.database.clear();
    ScheduleForm form = FormOf(schedule);
    form.database.clear();
    // The check holds its own copies of the schedule and the list, so a Refresh while the dialog
    // is open does not alter what it compares with.
    ScheduleDialog dialog(skin_, u"添加定时备份", form, [schedule, others = loaded_](const ScheduleForm& f) {
        return FormProblem(f, schedule, others);
    });
    dialog.SetSelection({}, {}, TableChooser());
    if (!dialog.Ask(this))
        return;
    // The dialog's check filled only its own copy, so the boxes are read once more into the
    // schedule that will be stored.
    ReadForm(dialog.Form(), schedule);
    schedule.selection = dialog.SelectionFor(dialog.Form().database);
    SaveAndInstall(schedule, password, nullptr);
    // Also after a failure, so the list shows what the store really holds.
    Refresh();
}

void SchedulePage::EditSchedule() {
    int row = schedules_.Selected();
    if (row < 0 || row >= static_cast<int>(loaded_.size())) {
        Tell(u"请先选择一个定时备份!", kMessageNotice);
        return;
    }
    // A copy, because it has to outlive any reload of loaded_ and serves later as the state to go
    // back to.
    Schedule before = loaded_[static_cast<size_t>(row)];
    // The stored password is used again, not the one now on the connection page: a change here
    // leaves the schedule's account alone. Without it the schedule could not be saved again, so
    // the edit stops.
    std::optional<std::string> password = store_.Password(before.id);
    if (!password) {
        Tell(u"无法创建或读写文件\"" + FromUtf8(store_.PasswordFile(before.id)) + u"\", 操作取消!",
             kMessageNotice);
        return;
    }
    ScheduleDialog dialog(
        skin_, u"修改定时备份", FormOf(before),
        [before, others = loaded_](const ScheduleForm& f) { return FormProblem(f, before, others); });
    dialog.SetSelection(FromUtf8(before.database), before.selection, TableChooser());
    if (!dialog.Ask(this))
        return;
    Schedule changed = before;
    ReadForm(dialog.Form(), changed);
    changed.selection = dialog.SelectionFor(dialog.Form().database);
    // Confirming without a change skips both the saving and the new install.
    if (changed != before)
        SaveAndInstall(changed, *password, &before);
    Refresh();
}

// Without a controller the result is an empty function. Otherwise it captures the page, so it must
// not be called after the page is gone.
ScheduleDialog::Chooser SchedulePage::TableChooser() {
    if (!controller_)
        return {};
    return [this](Window* owner, const std::u16string& database, const BackupSelection& current) {
        return ChooseBackupContents(skin_, *controller_, owner, database, current);
    };
}

void SchedulePage::RemoveSchedule() {
    int row = schedules_.Selected();
    if (row < 0 || row >= static_cast<int>(loaded_.size())) {
        Tell(u"请先选择一个定时备份!", kMessageNotice);
        return;
    }
    const Schedule& schedule = loaded_[static_cast<size_t>(row)];
    if (Tell(u"确定要删除数据库\"" + FromUtf8(schedule.database) + u"\"的定时备份吗?", kMessageQuestion) !=
        kAnswerYes)
        return;
    // Uninstalled before the stored files go. If this fails the schedule stays listed and can be
    // removed later; the other order could leave an installed run without its settings.
    if (std::optional<std::u16string> failed = installer_.Uninstall(schedule.id)) {
        Tell(*failed, kMessageNotice);
        return;
    }
    store_.Remove(schedule.id);
    Refresh();
}

} // namespace tidewell
