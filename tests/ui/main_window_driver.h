#pragma once

#include "input_simulation.h"
#include "null_skin.h"
#include "tidewell_dlg.h"
#include "ui_driver.h"

#include <functional>
#include <string>

namespace tidewell::test {

inline bool MainWindowShown() {
    return CTidewellDlg::Active() != nullptr && CTidewellDlg::Active()->IsVisible();
}

// A run of the main window: once it shows, the action runs and the window is asked to close, as its close
// button asks. What the connection boxes held at start comes back.
inline ConnectionInput RunMainWindow(const std::string& workFolder,
                                     const std::function<void(CTidewellDlg&)>& action) {
    static NullSkin noSkin;
    CTidewellDlg dlg(noSkin, workFolder + "/");
    ConnectionInput atStart;
    WhenReady(MainWindowShown, [&] {
        atStart = dlg.ReadConnectionInput();
        if (action)
            action(dlg);
        SimulateCloseRequest(dlg);
    });
    dlg.Run();
    return atStart;
}

} // namespace tidewell::test
