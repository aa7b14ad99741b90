#include "tidewell_app.h"

#include "files.h"
#include "resources.h"
#include "skin_services.h"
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

bool CTidewellApp::PrepareSkin() {
    std::string store = workFolder_ + std::string(SkinManager::kAppStoreFile);
    if (PathExists(store))
        return OpenStores(workFolder_);
    std::optional<std::vector<std::uint8_t>> descriptor = LoadResource("SKIN", 152);
    if (!descriptor)
        return false;
    std::string_view bytes(reinterpret_cast<const char*>(descriptor->data()), descriptor->size());
    if (!WriteFileAtomically(store, bytes, 0600) || !OpenStores(workFolder_))
        return false;
    ImportBuiltInSkin();
    return true;
}

void CTidewellApp::Run() {
    ScopedSkinService registration(skinManager_);
    PrepareSkin();
    {
        CTidewellDlg mainWindow(workFolder_);
        OnTerminationRequest([&mainWindow] { mainWindow.RequestClose(); });
        mainWindow.Run();
        OnTerminationRequest({});
    }
    CloseStores();
    DeleteFolderTree(workFolder_, false);
}

} // namespace tidewell
