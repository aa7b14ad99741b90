/*
 * Joins the tab strip, five pages and the job controller in one modal window. Run puts the window
 * on screen and OnInitDialog builds the strip and the pages; after that a tab change passes the
 * controller's gate and ends in ShowPage, with visiblePage_ recording what is on screen. The
 * controller reports back through the JobHost methods, which hand progress and results to the page
 * of the job. Closing depends on the job too: OnCancel asks the controller first, while
 * RequestClose cancels a running job and leaves the close to JobFinished.
 */
#include "tidewell_dlg.h"

#include "desktop_services.h"
#include "message_box.h"
#include "resources.h"
#include "text.h"
#include "tidewell_version.h"
#include "wait_prompt_bridge.h"

namespace tidewell {

namespace {
// The head of a chain of running windows: Run saves the previous head in outer_ and puts it back
// on return, so one main window can run inside another.
CTidewellDlg* activeMainWindow = nullptr;
} // namespace

// setParam_ is declared ahead of controller_ in the class, so its settings exist by the time the
// controller is built on them. The pages get the controller in the body, once it exists.
CTidewellDlg::CTidewellDlg(SkinService& skin, std::string workFolder)
    : CDiyDialog(skin), setParam_(skin), backup_(skin), restore_(skin), schedules_(skin),
      controller_(*this, setParam_.Settings(), std::move(workFolder)) {
    if (auto icon = LoadResource("ICON", 128))
        icon_ = std::move(*icon);
    backup_.AttachController(controller_);
    restore_.AttachController(controller_);
    remembered_ = RememberedInput::Load(RememberedInput::DefaultPath());
    setParam_.StartWith(remembered_);
    backup_.AttachRemembered(remembered_);
    restore_.AttachRemembered(remembered_);
    schedules_.AttachController(controller_);
}

CTidewellDlg::~CTidewellDlg() {
    if (activeMainWindow == this)
        activeMainWindow = outer_;
}

CTidewellDlg* CTidewellDlg::Active() {
    return activeMainWindow;
}

int CTidewellDlg::Run() {
    Rect work = ScreenWorkArea();
    outer_ = activeMainWindow;
    activeMainWindow = this;
    // Centred in the work area: with 1920 by 1080 pixels from 0, 0 the window starts at (1920 -
    // 480) / 2 = 720 and (1080 - 340) / 2 = 370.
    int result = DoModal(Rect::FromSize(work.left + (work.Width() - kWindowSize.width) / 2,
                                        work.top + (work.Height() - kWindowSize.height) / 2,
                                        kWindowSize.width, kWindowSize.height));
    activeMainWindow = outer_;
    return result;
}

bool CTidewellDlg::OnInitDialog() {
    // The skinned base would take the system menu away; the main window keeps it.
    AddSystemMenuSeparator();
    AddSystemMenuEntry(kAboutCommand, u"关于 Tidewell(&A)...");
    SetWindowIcon(*this, icon_);
    SetCaptionText(kMessageCaption);

    Size client = ClientSize();
    Rect strip{1, 10, client.width - 1, 40};
    tabs_.Create(strip, *this);
    tabs_.Engine().SetSkin(Skin());
    tabs_.Engine().LoadStyle();
    // Listed from the last page to the first, the reverse of Page. The gate and ShowPage read a
    // tab's index as a Page value, so the two orders must be changed together.
    for (std::u16string_view caption : {u"关于我们", u"定时备份", u"数据库恢复", u"数据库备份", u"连接参数"})
        tabs_.AddItem(caption, 0, false, false, true);
    tabs_.SetSelectionGate([this](int, int to) { return controller_.ReadyFor(PageJob(to)); });
    tabs_.SetSelectionChanged([this](int index) { ShowPage(index); });

    Rect pages{0, strip.bottom + 1, client.width, client.height};
    setParam_.CreateSkinned(*this, pages, 0);
    restore_.CreateSkinned(*this, pages, 0);
    restore_.Hide();
    backup_.CreateSkinned(*this, pages, 0);
    backup_.Hide();
    schedules_.CreateSkinned(*this, pages, 0);
    schedules_.Hide();
    about_.CreateSkinned(*this, pages, 0);
    about_.Hide();
    visiblePage_ = kConnectionPage;
    if (!interrupted_.empty())
        Post([this] { AskAboutInterruptedRestores(); });
    return true;
}

void CTidewellDlg::AskAboutInterruptedRestores() {
    // Taken into a local list first: message boxes open while the loop is under way, and a second
    // call would then find nothing to ask twice.
    std::vector<RestoreRecord> records = std::move(interrupted_);
    interrupted_.clear();
    for (const RestoreRecord& record : records) {
        // One restore at a time: once one is putting its database back, the others' copies are in the
        // history.
        bool ask = StateOf(record) == InterruptedState::PutBack && !controller_.Busy();
        if (!ask) {
            if (StateOf(record) != InterruptedState::PutBack)
                ShowMessage(InterruptedMessage(record), kMessageNotice);
            continue;
        }
        if (ShowMessage(InterruptedMessage(record), kMessageQuestion) == kAnswerYes)
            PutBack(record);
    }
}

void CTidewellDlg::PutBack(const RestoreRecord& record) {
    // The killed run's server, which this run may not have been told yet; the password is never kept.
    if (!record.host.empty()) {
        setParam_.HostBox().SetEditText(FromUtf8(record.host));
        setParam_.PortBox().SetEditText(FromUtf8(std::to_string(record.port)));
        setParam_.UserBox().SetEditText(FromUtf8(record.user));
    }
    if (!record.dumpProgram.empty())
        setParam_.ProgramBox().SetEditText(FromUtf8(record.dumpProgram));
    restore_.FileBox().SetEditText(FromUtf8(record.safetyCopy));
    restore_.TargetBox().SetEditText(FromUtf8(record.database));
    // Selecting the tab runs the gate, so the boxes have to be filled by now. If the gate refuses,
    // visiblePage_ stays as it was, and the next test goes by that.
    tabs_.Engine().SelectItem(kRestorePage);
    if (visiblePage_ == kRestorePage)
        restore_.Start();
    else
        ShowMessage(u"安全副本已填入\"数据库恢复\"页, 请检查连接参数后在该页开始恢复。", kMessageNotice);
}

Window& CTidewellDlg::PageAt(int index) {
    switch (index) {
    case kBackupPage:
        return backup_;
    case kRestorePage:
        return restore_;
    case kSchedulePage:
        return schedules_;
    case kAboutPage:
        return about_;
    default:
        return setParam_;
    }
}

void CTidewellDlg::ShowPage(int index) {
    // Without the last test a page selected again would be shown and then hidden by the two calls
    // below.
    if (index < 0 || index > kAboutPage || index == visiblePage_)
        return;
    if (index == kSchedulePage)
        schedules_.Refresh(); // runs and jobs since it was last shown
    PageAt(index).Show();
    PageAt(visiblePage_).Hide();
    visiblePage_ = index;
}

// The input is saved after the controller has agreed to close, so a refused request writes
// nothing.
void CTidewellDlg::OnCancel() {
    if (!controller_.OnCloseRequest())
        return;
    // The next start begins with what was typed now; a file that cannot be written only loses that.
    RememberedInput::From(setParam_.ReadInput(), remembered_.backupFolder)
        .Save(RememberedInput::DefaultPath());
    EndModal(2);
}

void CTidewellDlg::OnTimer(int id) {
    controller_.OnTimer(id);
}

void CTidewellDlg::OnSysCommand(int command) {
    if (command == kAboutCommand) {
        ShowAboutBox(this, u"关于 Tidewell", u"Tidewell，" + std::u16string(kShortVersion) + u" 版", icon_);
        return;
    }
    CDiyDialog::OnSysCommand(command);
}

bool CTidewellDlg::OnKeyDown(const KeyEvent& key) {
    if (int step = TabStepForKey(key); step != 0) {
        tabs_.Engine().MoveSelectionBy(step);
        return true;
    }
    return CDiyDialog::OnKeyDown(key);
}

std::optional<JobKind> CTidewellDlg::PageJob(int page) {
    if (page == kBackupPage)
        return JobKind::Backup;
    if (page == kRestorePage)
        return JobKind::Restore;
    return std::nullopt;
}

int CTidewellDlg::ShowMessage(std::u16string_view text, int type) {
    if (!controller_.Busy())
        return tidewell::ShowMessage(Skin(), text, type, this);
    // While a job runs the jobs' only messages are the busy notices: they lose their point when it ends.
    CDiyMessageBox notice(Skin());
    // The box lives in this call's stack frame; its address is listed just while Show runs, so
    // that JobFinished can dismiss it from inside.
    busyNotices_.push_back(&notice);
    int result = notice.Show(text, type, this);
    std::erase(busyNotices_, &notice);
    return CDiyMessageBox::AnswerFor(type, result);
}

void CTidewellDlg::RunWaitPrompt(std::u16string_view title, const WaitRoutine& routine) {
    RunSkinnedWaitPrompt(Skin(), title, routine, this, false);
}

bool CTidewellDlg::RunLeavableWaitPrompt(std::u16string_view title, const WaitRoutine& routine) {
    return RunSkinnedWaitPrompt(Skin(), title, routine, this, true);
}

void CTidewellDlg::RequestClose() {
    if (!controller_.Busy()) {
        PostClose();
        return;
    }
    // Set before the cancel, so that a JobFinished arriving during Cancel already finds it and
    // posts the close.
    closeAfterJob_ = true;
    controller_.Cancel();
}

void CTidewellDlg::JobFinished(JobKind kind, bool, std::u16string_view message) {
    // The open notices are dismissed before the page gets its message; ShowMessage takes them off
    // the list as Show returns.
    for (CDiyMessageBox* notice : busyNotices_)
        notice->Dismiss();
    // Closing for a termination request: nobody is there to read the message.
    bool tell = !closeAfterJob_;
    if (kind == JobKind::Backup)
        backup_.OnJobFinished(message, tell);
    else if (kind == JobKind::Restore)
        restore_.OnJobFinished(message, tell);
    if (closeAfterJob_)
        PostClose();
}

void CTidewellDlg::JobProgressed(JobKind kind, const ProgressView& progress) {
    if (kind == JobKind::Backup)
        backup_.OnJobProgress(progress);
    else if (kind == JobKind::Restore)
        restore_.OnJobProgress(progress);
}

void CTidewellDlg::WatchJobFolder(int fd) {
    // The old notifier goes before a new one is made, so at most one watches; a negative fd just
    // ends the watching.
    jobFolderNotifier_.reset();
    if (fd >= 0)
        jobFolderNotifier_.emplace(fd, [this] { controller_.OnJobFolderEvent(); });
}

} // namespace tidewell
