/*
 * Runs the backup and restore pages, which share JobPage's two boxes, buttons and running look and
 * differ in their Layout and their Browse, StartJob and ChooseContents. StartJob checks the
 * inputs, starts the job and, once it has started, calls EnterRunningLook. From then on
 * OnJobProgress repaints what changed until OnJobFinished brings the form back. running_ decides
 * which of the two looks OnPaint draws. A content choice is kept with the database or file it was
 * made for, so it is not applied to another.
 */
#include "job_page.h"

#include "backup_choice_dialog.h"
#include "backup_job.h"
#include "database_connection.h"
#include "diy_button.h"
#include "file_dialog.h"
#include "files.h"
#include "job_connection.h"
#include "job_inputs.h"
#include "message_box.h"
#include "page_support.h"
#include "restore_choice_dialog.h"
#include "restore_job.h"
#include "server_catalog.h"
#include "text.h"
#include "user_folders.h"

#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {

namespace {
constexpr Colour kRunningTextColour{0, 64, 128};
constexpr Colour kStallColour{192, 0, 0};
} // namespace

// Turns a progress report into what is painted, with no window involved, so that ChangedAreas can
// compare two looks before anything is redrawn.
RunningLook RunningLookFor(const ProgressView& progress) {
    ButtonLook normal = LookForState(ButtonState::Normal);
    ButtonLook lit = LookForState(ButtonState::Hover);
    RunningLook look;
    look.bar.fraction = progress.fraction;
    look.bar.label = FromUtf8(std::to_string(progress.percent)) + u"%";
    // The skin's button colours: the light face for the track, the two border shades for the filled part.
    look.bar.border = normal.border;
    look.bar.track = normal.upperBand;
    look.bar.fillUpper = normal.border;
    look.bar.fillLower = lit.border;
    look.bar.text = kRunningTextColour;
    look.amounts = progress.amounts;
    look.table = progress.table;
    look.stall = progress.stall;
    return look;
}

// The two subject lines sit at the top; the rest hangs on half the client height. In a 500 by 300
// client middle is 150: the bar takes x 60 to 440 and y 144 to 162, the three lines start at y
// 170, 188 and 206, and the cancel button covers x 210 to 290 and y 230 to 252. OnPaint and
// OnJobProgress both use this, so painting and invalidating agree.
RunningLayout RunningLayoutFor(Size client) {
    int middle = client.height / 2;
    auto row = [&](int top) { return Rect{0, top, client.width, top + 16}; };
    return RunningLayout{Rect{20, 14, client.width - 20, 30},
                         Rect{20, 34, client.width - 20, 50},
                         Rect{60, middle - 6, client.width - 60, middle + 12},
                         row(middle + 20),
                         row(middle + 38),
                         row(middle + 56),
                         Rect{client.width / 2 - 40, middle + 80, client.width / 2 + 40, middle + 102}};
}

std::u16string RunningSubjectLine(std::u16string_view label, std::u16string_view value, int width) {
    // The label is drawn whole and the value is shortened to what it leaves: in a row 460 wide, a
    // label of 60 leaves 400.
    int room = width - LabelExtent(PageLabelFont(), label).width;
    return std::u16string(label) + ShortenToFit(value, u"...", [room](std::u16string_view shown) {
               return LabelExtent(PageLabelFont(), shown).width <= room;
           });
}

std::vector<Rect> ChangedAreas(const RunningLook& before, const RunningLook& after,
                               const RunningLayout& places) {
    std::vector<Rect> areas;
    if (before.bar != after.bar)
        areas.push_back(places.bar);
    if (before.amounts != after.amounts)
        areas.push_back(places.amounts);
    if (before.table != after.table)
        areas.push_back(places.table);
    if (before.stall != after.stall)
        areas.push_back(places.stall);
    return areas;
}

void JobPage::OnCreate() {
    auto createBox = [this](CQuilletEditBox& box, const Rect& rect) {
        box.CreateEdit(rect, *this);
        box.UseSmallText();
    };
    // Creation order is Tab order, so the browse button comes right after the box it fills: the
    // first on the restore page, the second on the backup page.
    if (layout_.browseFillsFirstBox) {
        createBox(firstBox_, layout_.firstBox);
        browse_ = AddButton(layout_.browseButton, u"浏览(B)", kBrowseId);
        createBox(secondBox_, layout_.secondBox);
    } else {
        createBox(firstBox_, layout_.firstBox);
        createBox(secondBox_, layout_.secondBox);
        browse_ = AddButton(layout_.browseButton, u"浏览(B)", kBrowseId);
    }
    start_ = AddButton(layout_.startButton, layout_.startText, kStartId);
    cancel_ = AddButton(RunningLayoutFor(ClientSize()).cancelButton, u"取消", kCancelId);
    if (cancel_)
        cancel_->Hide();
    // After the page's own controls, so that Tab goes through them as it always has.
    Rect box = layout_.browseFillsFirstBox ? layout_.secondBox : layout_.firstBox;
    // On both pages the database box ends at x 260, so this button lies at 262 to 282, which keeps
    // it clear of the backup page's choose button at 286.
    databaseListButton_ =
        AddButton(Rect{box.right + 2, box.top, box.right + 22, box.bottom}, u"▼", kDatabaseListId);
    KeepWithControls(databaseListButton_);
}

void JobPage::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyWnd::OnPaint(canvas, dirty);
    // The running look replaces the form entirely, hence the return at its end: the box labels
    // must not show while the boxes are hidden.
    if (running_) {
        Size client = ClientSize();
        DrawWaitingLine(canvas, client, layout_.waitingLine);
        // What the job means for the database's users, above the waiting line.
        if (controller_ && !controller_->RunningNotice().empty())
            DrawWaitingLine(canvas, client, controller_->RunningNotice(), 45);
        RunningLayout places = RunningLayoutFor(client);
        for (auto [rect, label, value] : {std::tuple{places.database, u"数据库: ", &runningDatabase_},
                                          std::tuple{places.file, u"文件: ", &runningFile_}}) {
            if (value->empty() || !rect.Intersects(dirty))
                continue;
            std::u16string line = RunningSubjectLine(label, *value, rect.Width());
            Size extent = LabelExtent(PageLabelFont(), line);
            canvas.SetCharacterExtra(1);
            canvas.DrawText(PageLabelFont(), Point{rect.left + (rect.Width() - extent.width) / 2, rect.top},
                            line, kRunningTextColour);
            canvas.SetCharacterExtra(0);
        }
        if (places.bar.Intersects(dirty))
            PaintProgressBar(canvas, places.bar, look_.bar, PageLabelFont());
        for (auto [rect, text, colour] : {std::tuple{places.amounts, &look_.amounts, kRunningTextColour},
                                          std::tuple{places.table, &look_.table, kRunningTextColour},
                                          std::tuple{places.stall, &look_.stall, kStallColour}}) {
            if (text->empty() || !rect.Intersects(dirty))
                continue;
            Size extent = LabelExtent(PageLabelFont(), *text);
            canvas.SetCharacterExtra(1);
            canvas.DrawText(PageLabelFont(), Point{(client.width - extent.width) / 2, rect.top}, *text,
                            colour);
            canvas.SetCharacterExtra(0);
        }
        return;
    }
    DrawBoxLabel(canvas, layout_.firstBox, layout_.firstLabel);
    DrawBoxLabel(canvas, layout_.secondBox, layout_.secondLabel);
}

void JobPage::OnControlClicked(unsigned id) {
    if (id == kBrowseId)
        Browse();
    else if (id == kStartId)
        StartJob();
    else if (id == kCancelId)
        AskToCancel();
    else if (id == kDatabaseListId)
        DropDatabaseList();
    else
        OnPageControlClicked(id);
}

std::optional<ServerLink> JobPage::ConnectToServer() {
    if (!controller_)
        return std::nullopt;
    return OpenServerLink(*controller_);
}

void JobPage::DropDatabaseList() {
    std::optional<ServerLink> link = ConnectToServer();
    if (!link)
        return;
    DatabaseConnection* connection = link->connection.get();
    std::optional<std::vector<std::string>> names = ListDatabases(*connection);
    // No list means the query failed; an empty one means the server answered but showed no
    // database, so the two get different messages.
    if (!names) {
        Tell(u"无法读取服务器上的数据库: " + FromUtf8(connection->StatementError()));
        return;
    }
    if (names->empty()) {
        Tell(u"服务器上没有可见的数据库!");
        return;
    }
    std::vector<std::u16string> shown;
    for (const std::string& name : *names)
        shown.push_back(FromUtf8(name));
    CQuilletEditBox& box = DatabaseNameBox();
    Rect boxRect = layout_.browseFillsFirstBox ? layout_.secondBox : layout_.firstBox;
    Point topLeft = ClientToScreen(Point{boxRect.left, boxRect.top});
    databaseList_.Open(Rect::FromSize(topLeft.x, topLeft.y, boxRect.Width(), boxRect.Height()),
                       std::move(shown), PageListStyle(skin_),
                       [&box](const std::u16string& name) { box.SetEditText(name); });
}

void JobPage::AskToCancel() {
    if (!running_ || !controller_ || !controller_->Busy())
        return;
    // The question loses its point when the job ends before it is answered: OnJobFinished closes it.
    CDiyMessageBox question(skin_);
    // The pointer goes to a local object, so it must be cleared as soon as Show returns; otherwise
    // OnJobFinished would dismiss a box that no longer exists.
    cancelQuestion_ = &question;
    int answer = CDiyMessageBox::AnswerFor(kMessageQuestion,
                                           question.Show(layout_.cancelQuestion, kMessageQuestion, this));
    cancelQuestion_ = nullptr;
    // running_ is tested again because the job may have ended while the question was open.
    if (answer == kAnswerYes && running_)
        controller_->Cancel();
}

void JobPage::OnJobProgress(const ProgressView& progress) {
    RunningLook look = RunningLookFor(progress);
    // Compared before look_ is overwritten, or no difference would be found. While the form is
    // shown the new look is just stored.
    if (running_)
        for (const Rect& area : ChangedAreas(look_, look, RunningLayoutFor(ClientSize())))
            InvalidateClient(area);
    look_ = std::move(look);
}

// The cancel button is not in this list; EnterRunningLook and OnJobFinished switch it themselves.
// Buttons that could not be created are null and are skipped.
void JobPage::ShowControls(bool show) {
    std::vector<Window*> controls{browse_, start_};
    controls.insert(controls.end(), extraControls_.begin(), extraControls_.end());
    for (Window* w : controls)
        if (w)
            show ? w->Show() : w->Hide();
    firstBox_.Field().SetVisible(show);
    secondBox_.Field().SetVisible(show);
    Invalidate();
}

// Call it only after a job has started, since OnJobFinished is what undoes it. look_ is reset to
// an empty report so that the last job's bar and texts do not appear first.
void JobPage::EnterRunningLook(std::u16string_view database, std::u16string_view file) {
    running_ = true;
    runningDatabase_ = std::u16string(database);
    runningFile_ = std::u16string(file);
    look_ = RunningLookFor(ProgressView{});
    ShowControls(false);
    if (cancel_)
        cancel_->Show();
}

void JobPage::Tell(std::u16string_view text) {
    ShowMessage(skin_, text, kMessageNotice, this);
}

bool JobPage::Ask(std::u16string_view question) {
    return ShowMessage(skin_, question, kMessageQuestion, this) != kAnswerNo;
}

std::string JobPage::RememberedFolder() const {
    return remembered_ ? ToUtf8(remembered_->backupFolder) : std::string();
}

// Without a database just the file is checked. The result is the whole path, which is also written
// back to the box when it differs from the typed text, so the user sees which file is meant.
// Nothing is returned once the user has been told what is wrong.
std::optional<std::u16string> JobPage::CheckedInputs(JobKind kind,
                                                     std::optional<std::u16string_view> database,
                                                     const std::u16string& typedFile) {
    std::string remembered = RememberedFolder();
    // A relative path needs an absolute base: a remembered /data serves, while an empty or
    // relative remembered folder gives way to the home folder.
    std::string whole =
        WholePath(ToUtf8(typedFile), remembered.starts_with('/') ? remembered : UserHomeFolder());
    std::u16string wrong =
        database ? JobInputError(kind, ToUtf8(*database), whole) : JobFileError(kind, whole);
    if (!wrong.empty()) {
        Tell(wrong);
        return std::nullopt;
    }
    std::u16string file = FromUtf8(whole);
    if (file != typedFile)
        (layout_.browseFillsFirstBox ? firstBox_ : secondBox_).SetEditText(file);
    return file;
}

void JobPage::RememberFolderOf(const std::u16string& file) {
    size_t slash = file.find_last_of(u'/');
    // For /data/shop.mysql the last slash is at 5, so /data is kept; for /shop.mysql it is at 0,
    // and nothing is remembered.
    if (remembered_ && slash != std::u16string::npos && slash > 0 && file.front() == u'/')
        remembered_->backupFolder = file.substr(0, slash);
}

void JobPage::OnJobFinished(std::u16string_view message, bool tell) {
    // Nothing is left to cancel while the message is read.
    if (cancel_)
        cancel_->Hide();
    if (cancelQuestion_)
        cancelQuestion_->Dismiss();
    if (tell)
        Tell(message);
    // Reset after Tell has returned: while the message is read the page keeps its running look and
    // offers no start button.
    running_ = false;
    ShowControls(true);
}

// The final false makes the second box the file box that browsing fills; the restore page passes
// true and has them the other way round.
CBackup::CBackup(SkinService& skin)
    : JobPage(skin, Layout{Rect{160, 40, 260, 62}, Rect{160, 112, 340, 134}, Rect{350, 112, 410, 134},
                           Rect{160, 184, 320, 206}, u"需要备份数据库:", u"请指定备份文件:",
                           u"开始备份数据库", u"正在进行数据备份, 完成后会有消息提示, 请耐心等候...",
                           u"确定要取消正在进行的备份吗?", false}) {}

namespace {
constexpr char16_t kCannotReplaceMessage[] = u"文件已经存在且无法被删除, 操作取消!";
// Both pages choose plain and compressed backups.
FileDialogOptions BackupFileDialog(std::u16string_view title, bool confirmOverwrite) {
    FileDialogOptions options;
    options.title = std::u16string(title);
    options.filterName = u"备份文件(*.mysql)";
    options.filterPattern = u"*.mysql";
    options.defaultSuffix = u"mysql";
    options.secondFilterName = u"压缩备份文件(*.mysql.zst)";
    options.secondFilterPattern = u"*.mysql.zst";
    options.secondDefaultSuffix = u"mysql.zst";
    options.confirmOverwrite = confirmOverwrite;
    return options;
}

// An existing file may be chosen when the backup can later be moved over it: it must be a file, in a folder
// we may write. Nothing is deleted now; the backup replaces it only when it succeeds.
bool CanBeReplaced(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return true;
    if (!S_ISREG(status.st_mode))
        return false;
    // The slash is kept: /data/shop.mysql gives /data/ and /shop.mysql gives /. A bare name gives
    // an empty string, as npos plus 1 wraps to 0, and the current folder is tested instead.
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    // Moving a file over another needs write and search permission on the folder; the old file's
    // own mode is not asked.
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}
} // namespace

void CBackup::Browse() {
    FileDialogOptions options = BackupFileDialog(u"指定备份文件名", true);
    options.startPath = ToUtf8(TrimmedText(FileBox()));
    options.fallbackFolder = RememberedFolder();
    std::optional<std::string> chosen = ChooseSaveFile(this, options);
    if (!chosen)
        return;
    if (!CanBeReplaced(*chosen)) {
        Tell(kCannotReplaceMessage);
        return;
    }
    // The dialog has asked already; the start asks only for a path typed or changed afterwards.
    confirmedFile_ = FromUtf8(*chosen);
    FileBox().SetEditText(confirmedFile_);
}

// Passes at once when the dialog has confirmed this very path or nothing exists there. A file that
// cannot be replaced is refused with a message, and for the rest the user decides.
bool CBackup::MayReplace(const std::u16string& file) {
    std::string path = ToUtf8(file);
    if (file == confirmedFile_ || !PathExists(path))
        return true;
    if (!CanBeReplaced(path)) {
        Tell(kCannotReplaceMessage);
        return false;
    }
    std::u16string question = u"备份文件\"" + file + u"\"已经存在，继续操作将覆盖原有文件，是否继续?";
    return Ask(question);
}

void CBackup::StartJob() {
    std::u16string database = TrimmedText(DatabaseBox());
    std::optional<std::u16string> checked = CheckedInputs(JobKind::Backup, database, TrimmedText(FileBox()));
    if (!checked)
        return;
    std::u16string file = std::move(*checked);
    if (!MayReplace(file))
        return;
    // The consent counts for one start, so a second backup to the same file asks again.
    confirmedFile_.clear();
    BackupOptions options;
    options.selection = SelectionFor(database);
    // The folder is remembered and the look changed just when the job has started; otherwise the
    // form stays as it is for another try.
    if (Controller() && BackupJob::Start(*Controller(), database, file, options) == JobStart::Started) {
        RememberFolderOf(file);
        EnterRunningLook(database, file);
    }
}

void CBackup::OnCreate() {
    JobPage::OnCreate();
    choose_ = AddButton(Rect{286, 40, 356, 62}, u"选择(S)", kChooseId);
    KeepWithControls(choose_);
}

void CBackup::OnPageControlClicked(unsigned id) {
    if (id == kChooseId)
        ChooseContents();
}

// A choice made for shop applies while shop is in the box; with crm there the default selection is
// used, and typing shop again brings the choice back.
BackupSelection CBackup::SelectionFor(std::u16string_view database) const {
    return database == chosenDatabase_ ? selection_ : BackupSelection{};
}

void CBackup::ChooseContents() {
    std::u16string database = TrimmedText(DatabaseBox());
    if (database.empty()) {
        Tell(u"请输入要备份的数据库名!");
        return;
    }
    if (!Controller())
        return;
    // The dialog opens with the choice that a start would use now, and cancelling it leaves the
    // stored one alone.
    if (std::optional<BackupSelection> chosen =
            ChooseBackupContents(PageSkin(), *Controller(), this, database, SelectionFor(database))) {
        selection_ = std::move(*chosen);
        chosenDatabase_ = database;
    }
}

CRestore::CRestore(SkinService& skin)
    : JobPage(skin, Layout{Rect{160, 40, 340, 62}, Rect{160, 112, 260, 134}, Rect{350, 40, 410, 62},
                           Rect{160, 184, 320, 206}, u"请选择备份文件:", u"恢复后的名称:", u"开始恢复数据库",
                           u"正在进行数据恢复, 完成后会有消息提示, 请耐心等候...",
                           u"确定要取消正在进行的恢复吗?", true}) {}

void CRestore::Browse() {
    FileDialogOptions options = BackupFileDialog(u"请选择备份文件", false);
    options.startPath = ToUtf8(TrimmedText(FileBox()));
    options.fallbackFolder = RememberedFolder();
    std::optional<std::string> chosen = ChooseOpenFile(this, options);
    if (!chosen)
        return;
    if (PathExists(*chosen))
        FileBox().SetEditText(FromUtf8(*chosen));
    else
        Tell(u"目标文件不存在!");
}

void CRestore::StartJob() {
    std::u16string target = TrimmedText(TargetBox());
    std::optional<std::u16string> file = CheckedInputs(JobKind::Restore, target, TrimmedText(FileBox()));
    if (!file)
        return;
    RestoreOptions options;
    // CheckedInputs gives the same whole path that ChooseContents stored, so the comparison holds
    // even if the user typed a relative name.
    options.selection = SelectionFor(*file);
    if (Controller() && RestoreJob::Start(*Controller(), target, *file, options) == JobStart::Started)
        EnterRunningLook(target, *file);
}

void CRestore::OnCreate() {
    JobPage::OnCreate();
    choose_ = AddButton(Rect{350, 76, 410, 98}, u"选择(S)", kChooseId);
    KeepWithControls(choose_);
}

void CRestore::OnPageControlClicked(unsigned id) {
    if (id == kChooseId)
        ChooseContents();
}

RestoreSelection CRestore::SelectionFor(std::u16string_view file) const {
    return file == chosenFile_ ? selection_ : RestoreSelection{};
}

void CRestore::ChooseContents() {
    // The target name is not needed to look into the file, so no database is passed and an empty
    // target box is no obstacle.
    std::optional<std::u16string> file =
        CheckedInputs(JobKind::Restore, std::nullopt, TrimmedText(FileBox()));
    if (!file)
        return;
    RestoreChoiceDialog dialog(PageSkin(), ToUtf8(*file), SelectionFor(*file));
    if (!dialog.Ask(this))
        return;
    selection_ = dialog.Selection();
    chosenFile_ = *file;
}

} // namespace tidewell
