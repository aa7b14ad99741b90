#include "application.h"
#include "tidewell_app.h"

int main(int argc, char** argv) {
    tidewell::Application platform(argc, argv);
    tidewell::CTidewellApp app;
    app.InitInstance();
    return 0;
}
