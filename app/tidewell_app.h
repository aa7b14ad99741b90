#pragma once

#include "work_folder.h"

#include <string>

namespace tidewell {

// The application object: the single-instance guard, the work folder and the run.
class CTidewellApp {
public:
    static constexpr char16_t kAlreadyRunning[] = u"备份工具已经在运行之中, 或未完成退出, 请稍后再试!";

    // The whole life of the program. False on every path, as the run has ended when it returns.
    bool InitInstance();

    // The work folder, ending with "/" once start-up has prepared it.
    const std::string& WorkFolder() const { return workFolder_; }

    static CTidewellApp* Current();

private:
    void Run();

    SingleInstanceLock instanceLock_;
    std::string workFolder_;
};

} // namespace tidewell
