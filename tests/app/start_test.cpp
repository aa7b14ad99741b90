/*
 * Runs the real tidewell program on a virtual desktop and checks how it starts and ends: a second
 * start gives way to the first, and the work folder is created, reused and removed. Starting a
 * process returns before its window or folder exists, so the tests wait for one of these before
 * they act. Each test ends the program with SIGTERM and expects exit code 0 within the desktop
 * wait.
 */
#include "desktop.h"
#include "files.h"
#include "test_support.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace tidewell {
namespace {

using namespace test;

// A pattern anchored at both ends. The second start's message box matches it too, so the search
// for that box has to exclude the main window by its id.
constexpr char kCaption[] = "^MySQL - 数据库备份、恢复工具$";

// Checks the condition every 50 ms for as long as a desktop wait lasts.
bool WaitUntil(const std::function<bool()>& condition) {
    // Counts checks and not elapsed time, so whatever the condition itself takes, such as grabbing
    // pixels, comes on top of the wait.
    for (int i = 0; i < kDesktopWaitMs / 50; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class StartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests can use the desktop
        // without asking again.
        if (!desktop_.IsReady())
            GTEST_SKIP() << "Xvfb is not available";
        desktop_.ServeChildPrograms();
    }
    VirtualDesktop desktop_;
};

TEST_F(StartTest, SecondStartIsRefusedBringsTheFirstForwardAndLeavesItsWorkFolderAlone) {
    auto first = ChildProcess::Start({ProgramPath("tidewell")});
    ASSERT_TRUE(first);
    ASSERT_TRUE(WaitForPath(TidewellWorkFolder(), kDesktopWaitMs));
    std::optional<std::string> main = desktop_.WaitForWindow(kCaption);
    ASSERT_TRUE(main);
    // A second start that cleared or rebuilt the folder would lose this file; it is read back at
    // the end.
    WriteFile(TidewellWorkFolder() + "/marker", "first");
    std::optional<Rect> frame = desktop_.WindowRect(*main);
    ASSERT_TRUE(frame);
    // The labels of the connection page: nothing there changes with focus or activation.
    const Rect labels = Rect::FromSize(frame->left + 12, frame->top + 90, 110, 150);
    // Parks the pointer in the corner, away from the labels, so that it cannot alter the pixels
    // compared later.
    desktop_.MoveMouse(Point{1, 1});
    const std::string shown = desktop_.Pixels(labels);

    // Another program's window covers the first one's.
    auto cover = ChildProcess::Start({"/usr/bin/xmessage", "-geometry", "1280x800+0+0", "covering"});
    ASSERT_TRUE(cover);
    ASSERT_TRUE(desktop_.WaitForWindow("^xmessage$"));
    // A window can exist before it is painted, so this waits for the pixels to change. It also
    // gives the later comparison its meaning: without a real cover, the labels would match even if
    // the first window never moved.
    ASSERT_TRUE(WaitUntil([&] { return desktop_.Pixels(labels) != shown; })) << "the cover did not cover";

    auto second = ChildProcess::Start({ProgramPath("tidewell")});
    ASSERT_TRUE(second);
    // The platform's plain message box, with the main window's caption.
    std::optional<std::string> box = desktop_.WaitForNewWindow(kCaption, {*main});
    ASSERT_TRUE(box) << "no message box from the second start";
    // The second process stays until its box is answered, so the key has to come before the wait
    // for its exit.
    desktop_.KeyTo(*box, "Return");
    std::optional<int> secondExit = WaitForExit(*second, kDesktopWaitMs);
    ASSERT_TRUE(secondExit) << "the second start did not end after its message was answered";
    EXPECT_EQ(*secondExit, 0);
    // The cover is still running here, so the labels can show again only if the first window was
    // raised above it.
    EXPECT_TRUE(WaitUntil([&] { return desktop_.Pixels(labels) == shown; }))
        << "the running window did not come forward";

    EXPECT_TRUE(first->IsRunning());
    EXPECT_EQ(ReadFile(TidewellWorkFolder() + "/marker"), "first");

    ::kill(cover->Pid(), SIGTERM);
    // Collects the ended process; its status is not checked, since a signal ended it.
    cover->Wait();
    ::kill(first->Pid(), SIGTERM);
    // Comparing with an optional holding 0 fails both on another exit code and when the program
    // has not ended in time.
    EXPECT_EQ(WaitForExit(*first, kDesktopWaitMs), std::optional<int>(0));
}

TEST_F(StartTest, NormalExitRemovesTheWholeWorkFolder) {
    auto app = ChildProcess::Start({ProgramPath("tidewell")});
    ASSERT_TRUE(app);
    ASSERT_TRUE(WaitForPath(TidewellWorkFolder(), kDesktopWaitMs));
    ASSERT_TRUE(desktop_.WaitForWindow("^MySQL - "));
    // Adds nested folders and a read-only file that the program did not make itself, so removing
    // only its own files, or only one level, would not be enough.
    ASSERT_TRUE(CreateFolderTree(TidewellWorkFolder() + "/nested/deeper"));
    WriteFile(TidewellWorkFolder() + "/nested/deeper/read-only.txt", "x");
    ASSERT_EQ(::chmod((TidewellWorkFolder() + "/nested/deeper/read-only.txt").c_str(), 0400), 0);

    ::kill(app->Pid(), SIGTERM); // the session ending closes the main window as its close button does
    EXPECT_EQ(WaitForExit(*app, kDesktopWaitMs), std::optional<int>(0));
    EXPECT_FALSE(PathExists(TidewellWorkFolder()));
}

TEST_F(StartTest, WorkFolderIsCreatedWithItsMissingParentsAndKeptPrivate) {
    // XDG_DATA_HOME must already be set, since a std::string cannot be built from a null pointer.
    // The longer path is set before the start so that the program inherits it.
    std::string deep = std::string(std::getenv("XDG_DATA_HOME")) + "/not/yet/there";
    ::setenv("XDG_DATA_HOME", deep.c_str(), 1);
    auto app = ChildProcess::Start({ProgramPath("tidewell")});
    ASSERT_TRUE(app);
    ASSERT_TRUE(WaitForPath(deep + "/Norvane Tidewell", kDesktopWaitMs));
    struct stat s {};
    ASSERT_EQ(::stat((deep + "/Norvane Tidewell").c_str(), &s), 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits; 0700 gives
    // access to the owner alone.
    EXPECT_EQ(s.st_mode & 0777, 0700u);
    ::kill(app->Pid(), SIGTERM);
    EXPECT_EQ(WaitForExit(*app, kDesktopWaitMs), std::optional<int>(0));
}

TEST_F(StartTest, AStoreLeftByAnInterruptedRunIsReopenedNotRebuilt) {
    // A bare store (the descriptor alone, no records) where an interrupted run left its skin.
    ASSERT_TRUE(CreateFolderTree(TidewellWorkFolder()));
    std::string descriptor = ReadFile(SourceDir() + "/resources/skin/152-descriptor.skin");
    // Makes sure the file is still the bare 24-byte descriptor, without which the comparison below
    // would prove little.
    ASSERT_EQ(descriptor.size(), 24u);
    WriteFile(TidewellWorkFolder() + "/AppSkin.skin", descriptor);
    auto app = ChildProcess::Start({ProgramPath("tidewell")});
    ASSERT_TRUE(app);
    ASSERT_TRUE(desktop_.WaitForWindow("^MySQL - "));
    // Has to be read while the program runs, because a normal exit removes the folder.
    EXPECT_EQ(ReadFile(TidewellWorkFolder() + "/AppSkin.skin"), descriptor) << "the store was rebuilt";
    // The test itself wrote only AppSkin.skin, so this second file comes from the program.
    EXPECT_TRUE(PathExists(TidewellWorkFolder() + "/SkinCache.skin")) << "the stores were not opened";
    ::kill(app->Pid(), SIGTERM);
    EXPECT_EQ(WaitForExit(*app, kDesktopWaitMs), std::optional<int>(0));
    EXPECT_FALSE(PathExists(TidewellWorkFolder()));
}

TEST_F(StartTest, AFreshStartBuildsTheSkinStore) {
    auto app = ChildProcess::Start({ProgramPath("tidewell")});
    ASSERT_TRUE(app);
    ASSERT_TRUE(desktop_.WaitForWindow("^MySQL - "));
    // The bound only has to tell a filled store from a bare descriptor of 24 bytes; it is not the
    // exact size.
    EXPECT_GT(ReadFile(TidewellWorkFolder() + "/AppSkin.skin").size(), 100000u);
    ::kill(app->Pid(), SIGTERM);
    EXPECT_EQ(WaitForExit(*app, kDesktopWaitMs), std::optional<int>(0));
}

} // namespace
} // namespace tidewell
