#include "tidewell_app.h"

#include "files.h"
#include "system_message.h"
#include "termination.h"
#include "tidewell_dlg.h"

namespace tidewell {

namespace {
CTidewellApp* currentApp = nullptr;
} // namespace

CTidewellApp* CTidewellApp::Current() {
    return currentApp;
}

bool CTidewellApp::InitInstance() {
    currentApp = this;
    if (!instanceLock_.TryAcquire()) {
        // Nothing else is touched: the first instance owns the work folder.
        ShowSystemMessage(u"Tidewell", kAlreadyRunning);
        return false;
    }
    workFolder_.clear();
    std::string folder = WorkFolderPath();
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    if (!PathExists(folder))
        CreateFolderTree(folder);
    workFolder_ = folder + "/";
    Run();
    return false;
}

void CTidewellApp::Run() {
    {
        CTidewellDlg mainWindow(workFolder_);
        OnTerminationRequest([&mainWindow] { mainWindow.RequestClose(); });
        mainWindow.Run();
        OnTerminationRequest({});
    }
    DeleteFolderTree(workFolder_, false);
}

} // namespace tidewell
