// Started by startup_bench: shows one window, prints "painted" once its first paint is done, and ends.
//   startup_probe bare       a bare window of the platform layer, painted white
//   startup_probe fresh      Tidewell's main window on a fresh work folder (the skin is imported)
//   startup_probe leftover   Tidewell's main window on a work folder whose skin store is left over
#include "application.h"
#include "builtin_skin.h"
#include "files.h"
#include "skin_manager.h"
#include "tidewell_app.h"
#include "tidewell_dlg.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace tidewell;

namespace {

class BareWindow : public Window {
protected:
    void OnPaint(Canvas& canvas, const Rect& dirty) override {
        canvas.FillRect(dirty, Colour{255, 255, 255});
        if (!reported_) {
            reported_ = true;
            std::printf("painted\n");
            std::fflush(stdout);
            Application::RunLater(0, [] { std::_Exit(0); });
        }
    }
    bool reported_ = false;
};

void ReportWhenPainted(CTidewellDlg& dlg) {
    Application::RunLater(1, [&dlg] {
        if (!dlg.IsVisible()) {
            ReportWhenPainted(dlg);
            return;
        }
        dlg.Grab(); // the whole window painted, frame, tabs and page
        std::printf("painted\n");
        std::fflush(stdout);
        dlg.EndModal(0);
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 2)
        return 2;
    std::string mode = argv[1];
    Application platform(argc, argv);
    if (mode == "bare") {
        BareWindow window;
        WindowOptions options;
        options.rect = Rect::FromSize(100, 100, 480, 340);
        window.Create(options);
        window.Show();
        Application::ProcessEvents(10000);
        return 1;
    }
    if (argc != 3)
        return 2;
    std::string folder = std::string(argv[2]) + "/";
    SkinManager skin;
    PrepareSkin(skin, folder);
    {
        CTidewellDlg dlg(skin, folder);
        ReportWhenPainted(dlg);
        dlg.Run();
    }
    skin.CloseStores();
    return 0;
}
