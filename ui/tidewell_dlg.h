#pragma once

#include "diy_dialog.h"

namespace tidewell {

// The one main window of the program.
class CTidewellDlg : public CDiyDialog {
public:
    CTidewellDlg();
    // Runs the window until it is closed.
    int Run();

    // The close request from outside (the session ending, a termination signal).
    void RequestClose() { PostClose(); }

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
};

} // namespace tidewell
