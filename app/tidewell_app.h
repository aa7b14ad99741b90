#pragma once

#include "instance_channel.h"
#include "restore_record.h"
#include "skin_manager.h"
#include "work_folder.h"

#include <string>
#include <vector>

namespace tidewell {

class CTidewellDlg;

// The skin store step of the run, through the registered skin service: reopens a store left in the work
// folder by an interrupted run, else writes the built-in descriptor as a new store and imports the built-in
// skin into it. False when the program runs without a skin.
bool PrepareSkin(SkinService& skin, const std::string& workFolder);

// The application object: the single-instance guard, the work folder and the run.
class CTidewellApp {
public:
    static constexpr char16_t kAlreadyRunning[] = u"备份工具已经在运行之中, 或未完成退出, 请稍后再试!";

    // The whole life of the program. False on every path, as the run has ended when it returns.
    bool InitInstance();

    // The work folder, ending with "/" once start-up has prepared it.
    const std::string& WorkFolder() const { return workFolder_; }

    SkinManager& Skin() { return skinManager_; }

private:
    void Run();

    SkinManager skinManager_;
    CTidewellDlg* mainWindow_ = nullptr;
    bool closeRequested_ = false;
    SingleInstanceLock instanceLock_;
    InstanceChannel instanceChannel_;
    std::string workFolder_;
    std::vector<RestoreRecord> interrupted_;
};

} // namespace tidewell
