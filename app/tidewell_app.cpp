#include "tidewell_app.h"

#include "builtin_skin.h"
#include "files.h"
#include "job_folder.h"
#include "message_box.h"
#include "skin_calls.h"
#include "system_message.h"
#include "termination.h"
#include "tidewell_dlg.h"

namespace tidewell {

bool CTidewellApp::InitInstance() {
    if (!instanceLock_.TryAcquire()) {
        // Nothing else is touched: the first instance owns the work folder. Its window comes forward, so
        // that the user sees what is running, and the message says why no second one opens.
        InstanceChannel::AskToRaise();
        ShowSystemMessage(kMessageCaption, kAlreadyRunning);
        return false;
    }
    instanceChannel_.Listen([this] {
        if (mainWindow_)
            mainWindow_->BringForward();
    });
    // From here on a termination request closes the program the orderly way, also when it comes while the
    // work folder or the skin is still being prepared: it is kept and reaches the main window once it runs.
    OnTerminationRequest([this] {
        closeRequested_ = true;
        if (mainWindow_)
            mainWindow_->RequestClose();
    });
    workFolder_.clear();
    std::string folder = WorkFolderPath();
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    if (!PathExists(folder))
        CreateFolderTree(folder);
    workFolder_ = folder + "/";
    // A run that was killed may have left a job behind: it must not go on, and its option file holds a
    // password.
    EndLeftoverJobs(workFolder_);
    // A restore killed with its program left its database half done: the window tells of it.
    interrupted_ = TakeInterruptedRestores();
    Run();
    return false;
}

bool PrepareSkin(SkinService& skin, const std::string& workFolder) {
    return OpenOrBuildSkin(skin, workFolder) != SkinStart::Unopened;
}

void CTidewellApp::Run() {
    ScopedSkinService registration(skinManager_);
    PrepareSkin(skinManager_, workFolder_);
    {
        CTidewellDlg window(skinManager_, workFolder_);
        mainWindow_ = &window;
        window.TellInterruptedRestores(std::move(interrupted_));
        if (closeRequested_)
            window.RequestClose();
        window.Run();
        mainWindow_ = nullptr;
    }
    OnTerminationRequest({});
    CloseStores();
    DeleteFolderTree(workFolder_, false);
}

} // namespace tidewell
