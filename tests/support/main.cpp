// Test main: every test process gets user folders of its own before anything reads them.
#include "test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#ifdef TIDEWELL_GUI_TEST
#include "application.h"
#endif

int main(int argc, char** argv) {
    const std::string& home = tidewell::test::IsolatedHome();
    for (const char* sub : {"/data", "/cache", "/runtime", "/config", "/state"})
        ::mkdir((home + sub).c_str(), 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    // Windows of in-process tests go to the offscreen platform, whatever desktop the run has.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
#ifdef TIDEWELL_GUI_TEST
    tidewell::Application app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
