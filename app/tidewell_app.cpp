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
    Run();
    return false;
}

bool PrepareSkin(const std::string& workFolder) {
    std::string store = workFolder + std::string(SkinManager::kAppStoreFile);
    if (PathExists(store))
        return OpenStores(workFolder);
    std::optional<std::vector<std::uint8_t>> descriptor = LoadResource("SKIN", 152);
    if (!descriptor)
        return false;
    std::string_view bytes(reinterpret_cast<const char*>(descriptor->data()), descriptor->size());
    if (!WriteFileAtomically(store, bytes, 0600) || !OpenStores(workFolder))
        return false;
    ImportBuiltInSkin();
    return true;
}

void CTidewellApp::Run() {
    ScopedSkinService registration(skinManager_);
    PrepareSkin(workFolder_);
    {
        CTidewellDlg window(workFolder_);
        mainWindow_ = &window;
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
