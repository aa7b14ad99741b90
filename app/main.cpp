/*
 * Starts the window program, the platform object before the application object, and exits 0
 * whatever InitInstance returns.
 */
#include "application.h"
#include "tidewell_app.h"
#include "tidewell_version.h"

int main(int argc, char** argv) {
    // Answered without a display.
    if (tidewell::PrintVersionIfAsked(argc, argv, "tidewell"))
        return 0;
    tidewell::Application platform(argc, argv);
    tidewell::CTidewellApp app;
    app.InitInstance();
    return 0;
}
