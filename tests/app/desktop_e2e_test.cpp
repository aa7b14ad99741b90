// The real program on a private X display, driven as a user drives it, against the private MariaDB server.
#include "cron_line.h"
#include "desktop.h"
#include "fake_scheduler.h"
#include "files.h"
#include "saved_connections.h"
#include "ssh_server.h"
#include "test_support.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tidewell {
namespace {

using namespace test;

// Every message box carries the main window's caption; the wait prompt adds its title.
constexpr char kCaption[] = "^MySQL - 数据库备份、恢复工具$";
constexpr char kPromptName[] = "^MySQL - 数据库备份、恢复工具 - 检测数据库连接$";
constexpr char kSaveDialogName[] = "^指定备份文件名$";
constexpr char kOpenDialogName[] = "^请选择备份文件$";

// Where things are, measured on a screenshot: the client area starts 7 px right of and 33 px below the
// window's corner, the pages 41 px below the client top; the tabs' centres are in client coordinates.
constexpr Point kClientOffset{7, 33};
constexpr int kPageTop = 41;
enum Tab { kConnectionTab, kBackupTab, kRestoreTab, kScheduleTab, kAboutTab };
constexpr Point kTabCentres[] = {{42, 24}, {132, 24}, {227, 24}, {316, 24}, {399, 24}};
// Page rectangles (left, top, right, bottom).
constexpr Rect kHostBox{130, 23, 250, 45};
constexpr Rect kPortBox{130, 68, 250, 90};
constexpr Rect kUserBox{130, 113, 250, 135};
constexpr Rect kPasswordBox{130, 158, 250, 180};
constexpr Rect kProgramBox{130, 203, 350, 225};
constexpr Rect kBackupDatabaseBox{160, 40, 260, 62};
constexpr Rect kBackupFileBox{160, 112, 340, 134};
constexpr Rect kBackupBrowse{350, 112, 410, 134};
constexpr Rect kRestoreFileBox{160, 40, 340, 62};
constexpr Rect kRestoreBrowse{350, 40, 410, 62};
constexpr Rect kRestoreTargetBox{160, 112, 260, 134};
constexpr Rect kStartButton{160, 184, 320, 206};
constexpr Rect kScheduleList{8, 22, 458, 100};
constexpr Rect kAddScheduleButton{8, 106, 78, 128};
// The schedule dialog's boxes (database, folder, time, every N hours, copies kept), its row of day buttons
// (Monday first, 24 wide, 2 apart) and its confirm button, in its client coordinates.
constexpr char kAddScheduleName[] = "^添加定时备份$";
constexpr char kSavedConnectionsName[] = "^已保存的连接$";
constexpr Rect kSavedButton{400, 1, 465, 21};
// In the saved connections' dialog: the list's first row and the 使用 button.
constexpr Point kFirstSavedRow{100, 40};
constexpr Point kUseSavedButton{95, 214};
constexpr Rect kScheduleBoxes[] = {
    {120, 10, 360, 32}, {120, 38, 294, 60}, {120, 66, 180, 88}, {120, 122, 180, 144}, {120, 150, 180, 172}};
constexpr Rect kSaturdayButton{250, 94, 274, 116};
constexpr Rect kScheduleConfirm{135, 228, 205, 252};
// The backup page's choice button and the choice dialog: 全不选, the confirm button, and the centre of the
// n-th row's tick box (the list at 10, 40 with its 20-pixel head and 18-pixel rows), in its client
// coordinates.
constexpr Rect kChooseButton{286, 40, 356, 62};
constexpr char kChoiceName[] = "^选择要备份的内容$";
constexpr Rect kChoiceNoneButton{385, 10, 460, 32};
constexpr Rect kChoiceConfirm{155, 296, 225, 320};
constexpr Point kChoiceTick(int row) {
    return Point{20, 70 + 18 * row};
}
// The restore page's choice button; its dialog is laid out as the backup page's.
constexpr Rect kRestoreChooseButton{350, 76, 410, 98};
constexpr char kRestoreChoiceName[] = "^选择要恢复的内容$";
constexpr Size kScreen{1280, 800}; // the virtual display's
// The running page's cancel button: 80 by 22, centred, 80 pixels below the page's middle.
constexpr Rect kCancelButton{193, 209, 273, 231};

constexpr int kWaitMs = kDesktopWaitMs;

struct Server {
    std::string host, port, socket, user, password;
};

std::optional<Server> ServerFromEnvironment() {
    Server s;
    for (auto [name, value] :
         {std::pair{"HOST", &s.host}, std::pair{"PORT", &s.port}, std::pair{"SOCKET", &s.socket},
          std::pair{"USER", &s.user}, std::pair{"PASSWORD", &s.password}}) {
        const char* v = std::getenv((std::string("TIDEWELL_TEST_DB_") + name).c_str());
        if (!v || !*v)
            return std::nullopt;
        *value = v;
    }
    return s;
}

// Runs a shell command with its standard error joined to its output.
CommandOutput Shell(const std::string& command) {
    return RunCommand(command + " 2>&1");
}

Point Centre(const Rect& r) {
    return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class DesktopEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = ServerFromEnvironment();
        if (!server_)
            GTEST_SKIP() << "no test server: TIDEWELL_TEST_DB_* are not set (run scripts/test)";
        if (!DesktopToolsInstalled())
            GTEST_SKIP() << "xdotool, xwininfo or ImageMagick's import is not installed";
        if (!desktop_.IsReady())
            GTEST_SKIP() << "Xvfb is not available";
        desktop_.ServeChildPrograms();
        if (const char* folder = std::getenv("TIDEWELL_SCREENSHOTS"))
            screenshots_ = folder;

        WriteFile(temp_ / "client.cnf", "[client]\nsocket=" + server_->socket + "\nuser=" + server_->user +
                                            "\npassword=" + server_->password +
                                            "\ndefault-character-set=utf8mb4\n");
        std::string suffix = std::to_string(::getpid());
        source_ = "tw_e2e_source_" + suffix;
        copy_ = "tw_e2e_copy_" + suffix;
        databasesMade_ = true;
        Sql("DROP DATABASE IF EXISTS " + source_ + "; DROP DATABASE IF EXISTS " + copy_ +
            ";\n"
            "CREATE DATABASE " +
            source_ +
            " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;\n"
            "CREATE TABLE " +
            source_ +
            ".notes (id INT PRIMARY KEY, body TEXT) ENGINE=InnoDB;\n"
            "INSERT INTO " +
            source_ +
            ".notes VALUES (1, '数据库备份与恢复'), (2, '你好，世界 🌊'), (3, '潮汐 tide''s \"quoted\"');\n"
            // A table in another character set, as older Chinese databases have.
            "CREATE TABLE " +
            source_ +
            ".places (name VARCHAR(40) CHARACTER SET gbk PRIMARY KEY) ENGINE=InnoDB;\n"
            "INSERT INTO " +
            source_ + ".places VALUES ('北京'), ('上海'), ('广州');\n");
    }

    void TearDown() override {
        if (HasFailure() && desktop_.IsReady()) {
            std::string shot =
                ::testing::TempDir() + "tidewell-e2e-failure-" + std::to_string(::getpid()) + ".png";
            if (desktop_.SaveScreenshot(shot))
                std::printf("screenshot of the failure: %s\n", shot.c_str());
        }
        if (app_ && app_->IsRunning()) {
            ::kill(app_->Pid(), SIGKILL);
            app_->Wait();
        }
        if (databasesMade_)
            Shell("mariadb --defaults-file=" + ShellQuote(temp_ / "client.cnf") + " -e " +
                  ShellQuote("DROP DATABASE IF EXISTS " + source_ + "; DROP DATABASE IF EXISTS " + copy_));
    }

    // Runs SQL through the mariadb client over the server's socket; fails the test when it fails.
    std::string Sql(const std::string& statements) {
        WriteFile(temp_ / "statements.sql", statements);
        CommandOutput r = Shell("mariadb --defaults-file=" + ShellQuote(temp_ / "client.cnf") + " -N -B < " +
                                ShellQuote(temp_ / "statements.sql"));
        EXPECT_EQ(r.code, 0) << r.out;
        return r.out;
    }

    // What must survive a backup and restore: the database's defaults and every table's checksum.
    std::string Fingerprint(const std::string& database) {
        std::string out =
            Sql("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                "information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                database + "';\nCHECKSUM TABLE " + database + ".notes, " + database + ".places;\n");
        // The table names carry the database's name; only what follows it counts.
        for (size_t at; (at = out.find(database + ".")) != std::string::npos;)
            out.erase(at, database.size() + 1);
        return out;
    }

    // A pair of wrappers around the real client programs: the dump waits for the test's word, so that the
    // backup is surely still running while the test tries to leave its page and to close the window. Once
    // the file "half-mode" exists, the dump writes half of its output and then waits to be cancelled.
    std::string HeldDumpProgram() {
        std::string bin = temp_ / "bin";
        ::mkdir(bin.c_str(), 0700);
        std::string full = ShellQuote(temp_ / "full.sql");
        WriteFile(bin + "/mysqldump", "#!/bin/sh\n: > " + ShellQuote(temp_ / "dump-started") +
                                          "\ni=0\nwhile [ ! -e " + ShellQuote(temp_ / "dump-may-go") +
                                          " ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                                          "if [ -e " +
                                          ShellQuote(temp_ / "half-mode") +
                                          " ]; then\n"
                                          "    /usr/bin/mysqldump \"$@\" > " +
                                          full +
                                          "\n"
                                          "    head -c $(( $(stat -c %s " +
                                          full + ") / 2 )) " + full +
                                          "\n"
                                          "    : > " +
                                          ShellQuote(temp_ / "half-written") +
                                          "\n"
                                          "    exec sleep 600\n"
                                          "fi\n"
                                          "exec /usr/bin/mysqldump \"$@\"\n");
        WriteFile(bin + "/mysql", "#!/bin/sh\nexec /usr/bin/mysql \"$@\"\n");
        ::chmod((bin + "/mysqldump").c_str(), 0700);
        ::chmod((bin + "/mysql").c_str(), 0700);
        return bin + "/mysqldump";
    }

    Point Client(Point p) const {
        return Point{frame_.left + kClientOffset.x + p.x, frame_.top + kClientOffset.y + p.y};
    }
    Rect OnScreen(const Rect& pageRect) const {
        Point topLeft = Client(Point{pageRect.left, kPageTop + pageRect.top});
        return Rect::FromSize(topLeft.x, topLeft.y, pageRect.Width(), pageRect.Height());
    }
    Point OnPage(const Rect& r) const {
        Point c = Centre(r);
        return Client(Point{c.x, kPageTop + c.y});
    }
    void ClickTab(Tab tab) const { desktop_.Click(Client(kTabCentres[tab])); }
    // The caption's close button: 36 by 32 pixels, 6 from the window's right edge.
    Point CloseButton() const { return Point{frame_.right - 6 - 18, frame_.top + 16}; }
    void ClickClose() const { desktop_.Click(CloseButton()); }
    void Fill(const Rect& box, const std::string& text) const {
        desktop_.Click(OnPage(box));
        desktop_.Key("ctrl+a");
        desktop_.Type(text);
    }

    // Starts the program and waits for its main window.
    void StartMainWindow() {
        app_ = ChildProcess::Start({ProgramPath("tidewell")});
        ASSERT_TRUE(app_);
        std::optional<std::string> main = desktop_.WaitForWindow(kCaption);
        ASSERT_TRUE(main) << "no main window";
        main_ = *main;
        frame_ = desktop_.WindowRect(main_).value_or(Rect{});
    }
    // The connection page's boxes filled with the test server's login.
    void FillLogin() const {
        Fill(kHostBox, server_->host);
        Fill(kPortBox, server_->port);
        Fill(kUserBox, server_->user);
        Fill(kPasswordBox, server_->password);
    }
    // The backup tab, reached through the connection test behind the wait prompt.
    void OpenBackupPage() const {
        ClickTab(kBackupTab);
        std::optional<std::string> prompt = desktop_.WaitForNewWindow(kPromptName, {main_}, kWaitMs);
        ASSERT_TRUE(prompt) << "no wait prompt while the connection is tested";
        ASSERT_TRUE(desktop_.WaitForWindowToGo(*prompt, kWaitMs));
    }

    std::optional<std::string> NextMessage(std::vector<std::string> known = {}) const {
        known.push_back(main_);
        return desktop_.WaitForNewWindow(kCaption, known, kWaitMs);
    }
    // Answers a box with a key (Enter confirms, Escape says no) and waits for it to close.
    bool Answer(const std::string& box, const std::string& key) const {
        desktop_.KeyTo(box, key);
        return desktop_.WaitForWindowToGo(box, kWaitMs);
    }
    // Opens the file dialog with the browse button, answers it with a path typed into its name box, and waits
    // for the dialog to end and the file box to show the choice; takes a picture of it with the path typed.
    bool ChooseFile(const Rect& browse, const Rect& fileBox, const char* dialogName, const std::string& path,
                    const std::string& picture = {}) const {
        std::string before = SettledPixels(OnScreen(fileBox));
        desktop_.Click(OnPage(browse));
        std::optional<std::string> dialog = desktop_.WaitForNewWindow(dialogName, {}, kWaitMs);
        if (!dialog)
            return false;
        desktop_.Focus(*dialog);
        desktop_.Type(path);
        if (!picture.empty())
            if (std::optional<Rect> area = desktop_.WindowRect(*dialog))
                Picture(picture, *area);
        desktop_.KeyTo(*dialog, "Return");
        return desktop_.WaitForWindowToGo(*dialog, kWaitMs) && ChangesFrom(OnScreen(fileBox), before);
    }

    // The main window's pixels once they have stopped changing (a repaint may still be on its way).
    std::string SettledPixels(const Rect& area) const {
        desktop_.MoveMouse(Point{2, 2});
        std::string last = desktop_.Pixels(area);
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            std::string now = desktop_.Pixels(area);
            if (now == last)
                return now;
            last = std::move(now);
        }
        return last;
    }
    // True once the area shows what it showed before, checking up to the given time.
    bool ShowsAgain(const Rect& area, const std::string& before) const {
        desktop_.MoveMouse(Point{2, 2});
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (desktop_.Pixels(area) != before) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    bool ChangesFrom(const Rect& area, const std::string& before) const {
        desktop_.MoveMouse(Point{2, 2});
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (desktop_.Pixels(area) == before) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // A picture for the README, when TIDEWELL_SCREENSHOTS names a folder.
    void Picture(const std::string& name, const Rect& area) const {
        if (screenshots_.empty())
            return;
        SettledPixels(area);
        desktop_.SaveScreenshot(screenshots_ + "/" + name, area);
    }

    VirtualDesktop desktop_;
    TempFolder temp_;
    std::optional<Server> server_;
    std::optional<ChildProcess> app_;
    std::string main_;
    Rect frame_;
    std::string source_, copy_;
    bool databasesMade_ = false;
    std::string screenshots_;
};

TEST_F(DesktopEndToEnd, BackupAndRestoreThroughTheWindowWithJobsGuardingThePagesAndTheClose) {
    std::string dumpProgram = HeldDumpProgram();
    // The test server's login, saved earlier without its password.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(config && CreateFolderTree(std::string(config) + "/tidewell"));
    WriteFile(std::string(config) + "/tidewell/connections.conf", "name=测试服务器\nhost=" + server_->host +
                                                                      "\nport=" + server_->port +
                                                                      "\nuser=" + server_->user + "\n");
    app_ = ChildProcess::Start({ProgramPath("tidewell")});
    ASSERT_TRUE(app_);
    std::optional<std::string> main = desktop_.WaitForWindow(kCaption);
    ASSERT_TRUE(main) << "no main window";
    main_ = *main;
    std::optional<Rect> frame = desktop_.WindowRect(main_);
    ASSERT_TRUE(frame);
    frame_ = *frame;
    EXPECT_EQ(frame_.Width(), 480);
    EXPECT_EQ(frame_.Height(), 340);
    Picture("connection-page.png", frame_);

    // The connection page: the saved connection picked from its list, the password typed; then the backup
    // tab, where the connection test runs behind the wait prompt.
    desktop_.Click(OnPage(kSavedButton));
    std::optional<std::string> saved = desktop_.WaitForNewWindow(kSavedConnectionsName, {main_}, kWaitMs);
    ASSERT_TRUE(saved) << "no saved connections' dialog";
    std::optional<Rect> savedFrame = desktop_.WindowRect(*saved);
    ASSERT_TRUE(savedFrame);
    auto inSaved = [&](Point p) {
        return Point{savedFrame->left + kClientOffset.x + p.x, savedFrame->top + kClientOffset.y + p.y};
    };
    desktop_.Click(inSaved(kFirstSavedRow));
    Picture("saved-connections.png", *savedFrame);
    desktop_.Click(inSaved(kUseSavedButton));
    ASSERT_TRUE(desktop_.WaitForWindowToGo(*saved, kWaitMs)) << "the saved connections' dialog stayed";
    Fill(kPasswordBox, server_->password);
    Fill(kProgramBox, dumpProgram);
    ClickTab(kBackupTab);
    std::optional<std::string> prompt = desktop_.WaitForNewWindow(kPromptName, {main_}, kWaitMs);
    ASSERT_TRUE(prompt) << "no wait prompt while the connection is tested";
    if (!screenshots_.empty())
        desktop_.SaveScreenshot(screenshots_ + "/wait-prompt.png", frame_);
    ASSERT_TRUE(desktop_.WaitForWindowToGo(*prompt, kWaitMs)) << "the wait prompt stayed";

    // A backup to a file named in the save dialog without its extension, which the dialog adds.
    Fill(kBackupDatabaseBox, source_);
    ASSERT_TRUE(
        ChooseFile(kBackupBrowse, kBackupFileBox, kSaveDialogName, temp_ / "tide-backup", "save-dialog.png"))
        << "no save dialog from the backup page (open boxes: " << desktop_.FindWindows(kCaption).size()
        << ")";
    std::string backupFile = temp_ / "tide-backup.mysql";
    Picture("backup-page.png", frame_);
    // The start button by the keyboard: from the file box Tab reaches the browse and then the start
    // button, and Enter presses it.
    desktop_.Click(OnPage(kBackupFileBox));
    desktop_.Key("Tab");
    desktop_.Key("Tab");
    desktop_.Key("Return");
    ASSERT_TRUE(WaitForPath(temp_ / "dump-started", kWaitMs)) << "the backup did not start";
    std::string running = SettledPixels(frame_);

    // While the dump is held, every other tab and the close button are refused with the busy message.
    std::optional<Rect> busyBox;
    for (int attempt : {int{kConnectionTab}, int{kRestoreTab}, int{kAboutTab}, -1}) {
        SCOPED_TRACE(attempt < 0 ? "close button" : "tab " + std::to_string(attempt));
        if (attempt < 0)
            ClickClose();
        else
            ClickTab(static_cast<Tab>(attempt));
        std::optional<std::string> busy = NextMessage();
        ASSERT_TRUE(busy) << "no busy message";
        std::optional<Rect> box = desktop_.WindowRect(*busy);
        ASSERT_TRUE(box);
        if (busyBox) {
            EXPECT_EQ(box->Height(), busyBox->Height());
        }
        busyBox = box;
        ASSERT_TRUE(Answer(*busy, "Return"));
    }
    // Also the close button: its press was handled, so it must not keep its hover look.
    EXPECT_TRUE(ShowsAgain(frame_, running)) << "a refused tab or close changed the window";
    EXPECT_TRUE(app_->IsRunning());
    EXPECT_FALSE(PathExists(backupFile)) << "the held backup has finished already";

    WriteFile(temp_ / "dump-may-go", "");
    std::optional<std::string> finished = NextMessage();
    ASSERT_TRUE(finished) << "no message at the end of the backup";
    // Four lines: the sentence, the file, its size and the time taken (the file's contents below show that
    // it succeeded).
    EXPECT_GT(desktop_.WindowRect(*finished).value_or(Rect{}).Height(), busyBox->Height());
    Picture("backup-finished.png", frame_);
    ASSERT_TRUE(Answer(*finished, "Return"));
    ASSERT_TRUE(PathExists(backupFile));
    EXPECT_NE(ReadFile(backupFile).find("你好，世界 🌊"), std::string::npos);
    EXPECT_EQ(ReadFile(backupFile + ".info"),
              "Charset=utf8mb4\r\nCollation=utf8mb4_unicode_ci\r\nContents=all");

    // The restore into a new name, through the open dialog.
    ClickTab(kRestoreTab);
    ASSERT_TRUE(ChooseFile(kRestoreBrowse, kRestoreFileBox, kOpenDialogName, backupFile))
        << "no open dialog from the restore page";
    Fill(kRestoreTargetBox, copy_);
    Picture("restore-page.png", frame_);
    desktop_.Click(OnPage(kStartButton));
    std::optional<std::string> restored = NextMessage();
    ASSERT_TRUE(restored) << "no message at the end of the restore";
    EXPECT_GT(desktop_.WindowRect(*restored).value_or(Rect{}).Height(), busyBox->Height());
    ASSERT_TRUE(Answer(*restored, "Return"));
    std::string original = Fingerprint(source_);
    EXPECT_NE(original.find("utf8mb4\tutf8mb4_unicode_ci"), std::string::npos) << original;
    EXPECT_EQ(Fingerprint(copy_), original);

    // Restoring again into that name asks first; no keeps the copy as it is, yes replaces it.
    Sql("INSERT INTO " + copy_ + ".notes VALUES (99, '只在副本里');");
    ASSERT_NE(Fingerprint(copy_), original);
    desktop_.Click(OnPage(kStartButton));
    std::optional<std::string> question = NextMessage();
    ASSERT_TRUE(question) << "no overwrite question";
    EXPECT_GT(desktop_.WindowRect(*question).value_or(Rect{}).Width(), busyBox->Width());
    ASSERT_TRUE(Answer(*question, "Escape"));
    // The start button is still there to ask again: no restore has begun.
    desktop_.Click(OnPage(kStartButton));
    question = NextMessage();
    ASSERT_TRUE(question) << "no overwrite question after a no";
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM " + copy_ + ".notes WHERE id = 99;"), "1\n");
    ASSERT_TRUE(Answer(*question, "Return"));
    restored = NextMessage({*question});
    ASSERT_TRUE(restored) << "no message at the end of the second restore";
    ASSERT_TRUE(Answer(*restored, "Return"));
    EXPECT_EQ(Fingerprint(copy_), original);

    // A second backup over the first, cancelled halfway with the running page's button: it asks first, says
    // that it was cancelled, and the first backup stays byte for byte.
    std::string earlier = ReadFile(backupFile);
    WriteFile(temp_ / "half-mode", "");
    ClickTab(kBackupTab);
    desktop_.Click(OnPage(kStartButton));
    std::optional<std::string> replace = NextMessage();
    ASSERT_TRUE(replace) << "no question before the first backup is replaced";
    ASSERT_TRUE(Answer(*replace, "Return"));
    ASSERT_TRUE(WaitForPath(temp_ / "half-written", kWaitMs)) << "the second backup did not start";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Picture("backup-running.png", frame_);
    desktop_.Click(OnPage(kCancelButton));
    std::optional<std::string> sure = NextMessage();
    ASSERT_TRUE(sure) << "no question before the cancel";
    ASSERT_TRUE(Answer(*sure, "Return"));
    std::optional<std::string> cancelled = NextMessage({*sure});
    ASSERT_TRUE(cancelled) << "no message after the cancel";
    EXPECT_EQ(desktop_.WindowRect(*cancelled).value_or(Rect{}).Height(), busyBox->Height()) << "one line";
    ASSERT_TRUE(Answer(*cancelled, "Return"));
    EXPECT_EQ(ReadFile(backupFile), earlier);
    EXPECT_EQ(ProcessesMentioning(temp_ / "bin"), std::vector<std::string>{});

    // Idle again: the about tab opens, and the close button ends the program and its work folder.
    std::string restorePage = SettledPixels(frame_);
    ClickTab(kAboutTab);
    EXPECT_TRUE(ChangesFrom(frame_, restorePage)) << "the about tab did not open";
    Picture("about-page.png", frame_);
    ClickClose();
    EXPECT_EQ(WaitForExit(*app_, kWaitMs), std::optional<int>(0));
    EXPECT_FALSE(PathExists(TidewellWorkFolder()));
}

// The keyboard changes pages through the same connection test as a click, both ways and around the ends;
// then, with the window against the screen's right edge, a wide question opens at the window's client top
// but moved left so that all of it lies on the screen.
TEST_F(DesktopEndToEnd, TheBackupPageTicksTwoTablesAndBacksUpOnlyThem) {
    Sql("CREATE TABLE " + source_ + ".a_one (n INT) ENGINE=InnoDB;\nCREATE TABLE " + source_ +
        ".b_two (n INT) ENGINE=InnoDB;\n");
    ASSERT_NO_FATAL_FAILURE(StartMainWindow());
    FillLogin();
    ASSERT_NO_FATAL_FAILURE(OpenBackupPage());
    Fill(kBackupDatabaseBox, source_);
    Fill(kBackupFileBox, temp_ / "part.mysql");

    desktop_.Click(OnPage(kChooseButton));
    std::optional<std::string> dialog = desktop_.WaitForNewWindow(kChoiceName, {main_}, kWaitMs);
    ASSERT_TRUE(dialog) << "no choice dialog";
    std::optional<Rect> dialogFrame = desktop_.WindowRect(*dialog);
    ASSERT_TRUE(dialogFrame);
    auto inDialog = [&](Point p) {
        return Point{dialogFrame->left + kClientOffset.x + p.x, dialogFrame->top + kClientOffset.y + p.y};
    };
    // The rows by name: a_one, b_two, notes, places. None ticked, then the last two by their boxes.
    desktop_.Click(inDialog(Centre(kChoiceNoneButton)));
    Rect ticks = Rect::FromSize(inDialog(kChoiceTick(0)).x - 6, inDialog(kChoiceTick(0)).y - 6, 12, 4 * 18);
    std::string unticked = SettledPixels(ticks);
    desktop_.Click(inDialog(kChoiceTick(2)));
    desktop_.Click(inDialog(kChoiceTick(3)));
    EXPECT_TRUE(ChangesFrom(ticks, unticked)) << "the ticks show";
    Picture("backup-choice.png", *dialogFrame);
    desktop_.Click(inDialog(Centre(kChoiceConfirm)));
    ASSERT_TRUE(desktop_.WaitForWindowToGo(*dialog, kWaitMs)) << "the choice dialog stayed";

    desktop_.Click(OnPage(kStartButton));
    std::optional<std::string> done = NextMessage();
    ASSERT_TRUE(done) << "no message after the backup";
    ASSERT_TRUE(Answer(*done, "Return"));
    std::string sidecar = ReadFile(temp_ / "part.mysql.info");
    EXPECT_NE(sidecar.find("\r\nContents=part\r\nTables=`notes`,`places`\r\n"), std::string::npos) << sidecar;
    std::string dump = ReadFile(temp_ / "part.mysql");
    EXPECT_NE(dump.find("CREATE TABLE `places`"), std::string::npos);
    EXPECT_EQ(dump.find("`a_one`"), std::string::npos);
    EXPECT_EQ(dump.find("`b_two`"), std::string::npos);
}

TEST_F(DesktopEndToEnd, TheRestorePageTicksOneTableOfTheFileAndRestoresOnlyIt) {
    ASSERT_NO_FATAL_FAILURE(StartMainWindow());
    FillLogin();
    ASSERT_NO_FATAL_FAILURE(OpenBackupPage());
    std::string backupFile = temp_ / "whole.mysql";
    Fill(kBackupDatabaseBox, source_);
    Fill(kBackupFileBox, backupFile);
    desktop_.Click(OnPage(kStartButton));
    std::optional<std::string> done = NextMessage();
    ASSERT_TRUE(done) << "no message after the backup";
    ASSERT_TRUE(Answer(*done, "Return"));

    ClickTab(kRestoreTab);
    Fill(kRestoreFileBox, backupFile);
    desktop_.Click(OnPage(kRestoreChooseButton));
    std::optional<std::string> dialog =
        desktop_.WaitForNewWindow(kRestoreChoiceName, {main_, *done}, kWaitMs);
    ASSERT_TRUE(dialog) << "no choice dialog on the restore page";
    std::optional<Rect> dialogFrame = desktop_.WindowRect(*dialog);
    ASSERT_TRUE(dialogFrame);
    auto inDialog = [&](Point p) {
        return Point{dialogFrame->left + kClientOffset.x + p.x, dialogFrame->top + kClientOffset.y + p.y};
    };
    // The file's two rows, read on their own thread, in the order the backup wrote them (its dump programs
    // finish in any order). Each step waits until the tick boxes show it: both ticked alike, both unticked,
    // then the second one ticked.
    auto box = [&](int row) {
        Point centre = inDialog(kChoiceTick(row));
        return Rect::FromSize(centre.x - 6, centre.y - 6, 12, 12);
    };
    auto oneColour = [](const std::string& rgb) {
        for (size_t i = 3; i + 2 < rgb.size(); i += 3)
            if (rgb.compare(i, 3, rgb, 0, 3) != 0)
                return false;
        return true;
    };
    auto waitFor = [&](const std::function<bool(const std::string&, const std::string&)>& shown) {
        desktop_.MoveMouse(Point{2, 2});
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < end) {
            std::string first = desktop_.Pixels(box(0)), second = desktop_.Pixels(box(1));
            if (shown(first, second))
                return first;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::string();
    };
    std::string ticked =
        waitFor([&](const std::string& a, const std::string& b) { return !oneColour(a) && a == b; });
    ASSERT_FALSE(ticked.empty()) << "the file's tables were not listed";
    desktop_.Click(inDialog(Centre(kChoiceNoneButton)));
    std::string unticked =
        waitFor([&](const std::string& a, const std::string& b) { return a != ticked && a == b; });
    ASSERT_FALSE(unticked.empty()) << "全不选 did not untick the listed tables";
    desktop_.Click(inDialog(kChoiceTick(1)));
    EXPECT_FALSE(waitFor([&](const std::string& a, const std::string& b) {
                     return a == unticked && b != unticked;
                 }).empty())
        << "the tick shows";
    Picture("restore-choice.png", *dialogFrame);
    desktop_.Click(inDialog(Centre(kChoiceConfirm)));
    ASSERT_TRUE(desktop_.WaitForWindowToGo(*dialog, kWaitMs)) << "the choice dialog stayed";

    Fill(kRestoreTargetBox, copy_);
    desktop_.Click(OnPage(kStartButton));
    std::optional<std::string> restored = NextMessage({*done});
    ASSERT_TRUE(restored) << "no message after the restore";
    ASSERT_TRUE(Answer(*restored, "Return"));
    // Exactly one of the two, with the rows it has in the source.
    std::string restoredTables =
        Sql("SELECT GROUP_CONCAT(TABLE_NAME) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + copy_ +
            "';");
    ASSERT_TRUE(restoredTables == "notes\n" || restoredTables == "places\n") << restoredTables;
    std::string table = restoredTables.substr(0, restoredTables.size() - 1);
    EXPECT_EQ(Sql("CHECKSUM TABLE " + copy_ + "." + table + ";").substr(copy_.size()),
              Sql("CHECKSUM TABLE " + source_ + "." + table + ";").substr(source_.size()));
}

TEST_F(DesktopEndToEnd, TheKeyboardChangesPagesAndABoxOfAWindowAtTheRightEdgeStaysOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(StartMainWindow());
    FillLogin();
    // The pages told apart by their labels, left of every box (whose focus and caret come and go).
    Rect page = OnScreen(Rect{0, 0, 125, 259});
    std::string connectionPage = SettledPixels(page);

    // The first step onto a page that needs the server tests the connection (later ones only when the
    // connection page changed).
    desktop_.Key("ctrl+Tab");
    std::optional<std::string> prompt = desktop_.WaitForNewWindow(kPromptName, {main_}, kWaitMs);
    ASSERT_TRUE(prompt) << "no connection test on the way to the backup page";
    ASSERT_TRUE(desktop_.WaitForWindowToGo(*prompt, kWaitMs));
    // Without a window manager nobody gives the keyboard back to the main window: a click on the page does.
    desktop_.Click(OnPage(Rect{20, 230, 30, 240}));
    std::string backupPage = SettledPixels(page);
    EXPECT_NE(backupPage, connectionPage);
    desktop_.Key("ctrl+Next");
    std::string restorePage = SettledPixels(page);
    EXPECT_NE(restorePage, backupPage) << "Ctrl+PageDown did not reach the restore page";
    desktop_.Key("ctrl+shift+Tab");
    EXPECT_TRUE(ShowsAgain(page, backupPage)) << "Ctrl+Shift+Tab did not go back to the backup page";
    desktop_.Key("ctrl+Prior");
    EXPECT_TRUE(ShowsAgain(page, connectionPage)) << "Ctrl+PageUp did not go back to the connection page";
    desktop_.Key("ctrl+shift+Tab");
    std::string aboutPage = SettledPixels(page);
    EXPECT_NE(aboutPage, connectionPage) << "Ctrl+Shift+Tab did not wrap to the about page";
    desktop_.Key("ctrl+Tab");
    EXPECT_TRUE(ShowsAgain(page, connectionPage)) << "Ctrl+Tab did not wrap to the connection page";
    desktop_.Key("ctrl+Tab");
    ASSERT_TRUE(ShowsAgain(page, backupPage));

    // The backup page, at the screen's right edge, over a file that exists: the question names the path.
    std::string existing = temp_ / "a backup with a rather long name that fills the question.mysql";
    WriteFile(existing, "EARLIER");
    Fill(kBackupDatabaseBox, source_);
    Fill(kBackupFileBox, existing);
    desktop_.Run("xdotool windowmove " + ShellQuote(main_) + " " + std::to_string(kScreen.width - 480) +
                 " 200 2>/dev/null");
    for (int i = 0; i < 50 && desktop_.WindowRect(main_).value_or(Rect{}).left != kScreen.width - 480; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    frame_ = desktop_.WindowRect(main_).value_or(Rect{});
    ASSERT_EQ(frame_.right, kScreen.width);
    desktop_.Click(OnPage(kStartButton));
    std::optional<std::string> question = NextMessage();
    ASSERT_TRUE(question) << "no question before the file is replaced";
    Rect box = desktop_.WindowRect(*question).value_or(Rect{});
    EXPECT_GT(box.Width(), kScreen.width - Client(Point{0, 0}).x) << "the question would not have fitted";
    EXPECT_GE(box.left, 0);
    EXPECT_LE(box.right, kScreen.width) << "the question runs off the screen";
    EXPECT_EQ(box.top, Client(Point{0, 0}).y) << "no longer at the owner's client top";
    ASSERT_TRUE(Answer(*question, "Escape"));
    EXPECT_EQ(ReadFile(existing), "EARLIER");
    ClickClose();
    EXPECT_EQ(WaitForExit(*app_, kWaitMs), std::optional<int>(0));
}

// A schedule added through the page lands on the scheduler (a stand-in crontab here, since the machine's
// own must stay untouched) and in the list; its line, run as cron runs it, makes a backup whose result
// the page then shows beside the schedule and in the history.
TEST_F(DesktopEndToEnd, ASchedulePutOnTheSchedulerFromThePageRunsAndShowsItsResult) {
    FakeScheduler scheduler;
    scheduler.ServeThisProcess();
    // A failed job in the history from before: it shows marked.
    WriteFile(temp_ / "wrong", "not the password\n");
    CommandOutput failed =
        Shell(CommandLine({ProgramPath("tidewell-cli"), "backup", "--host", server_->host, "--port",
                           server_->port, "--user", server_->user, "--password-file", temp_ / "wrong",
                           "--database", source_, "--output", temp_ / "failed.mysql"}));
    ASSERT_EQ(failed.code, 1) << failed.out;

    ASSERT_NO_FATAL_FAILURE(StartMainWindow());
    FillLogin();
    ClickTab(kScheduleTab);
    std::string emptyList = SettledPixels(OnScreen(kScheduleList));

    desktop_.Click(OnPage(kAddScheduleButton));
    std::optional<std::string> dialog = desktop_.WaitForNewWindow(kAddScheduleName, {main_}, kWaitMs);
    ASSERT_TRUE(dialog) << "no schedule dialog after the connection test";
    std::optional<Rect> dialogFrame = desktop_.WindowRect(*dialog);
    ASSERT_TRUE(dialogFrame);
    // Typed through XTEST, which carries plain characters reliably; other tests cover Chinese folder names.
    std::string folder = temp_ / "timed backups";
    ASSERT_TRUE(CreateFolderTree(folder));
    EXPECT_LE(dialogFrame->bottom, frame_.bottom) << "the dialog fits within the main window's height";
    const std::string answers[] = {source_, folder, "03:30", "", "3"};
    auto inDialog = [&](const Rect& r) {
        Point c = Centre(r);
        return Point{dialogFrame->left + kClientOffset.x + c.x, dialogFrame->top + kClientOffset.y + c.y};
    };
    for (size_t i = 0; i < std::size(answers); ++i) {
        desktop_.Click(inDialog(kScheduleBoxes[i]));
        desktop_.Key("ctrl+a");
        if (answers[i].empty())
            desktop_.Key("BackSpace");
        else
            desktop_.Type(answers[i]);
    }
    // Monday to Friday: a new schedule has every day down; Saturday comes up with a click, Sunday with the
    // keyboard (seven Tabs from the time box reach it, Space lets it up).
    desktop_.Click(inDialog(kScheduleBoxes[2]));
    for (int i = 0; i < 7; ++i)
        desktop_.Key("Tab");
    desktop_.Key("space");
    desktop_.Click(inDialog(kSaturdayButton));
    Picture("schedule-dialog.png", *dialogFrame);
    desktop_.Click(inDialog(kScheduleConfirm));
    ASSERT_TRUE(desktop_.WaitForWindowToGo(*dialog, kWaitMs)) << "the dialog refused the schedule";
    EXPECT_TRUE(ChangesFrom(OnScreen(kScheduleList), emptyList)) << "the list did not show the schedule";
    std::string crontab = scheduler.Crontab();
    EXPECT_TRUE(crontab.starts_with("30 3 * * 1,2,3,4,5 ")) << crontab;
    EXPECT_NE(crontab.find(" # tidewell-backup-"), std::string::npos) << crontab;
    EXPECT_EQ(crontab.find(server_->password), std::string::npos);
    Picture("schedule-page.png", frame_);

    // The line as cron runs it: a backup appears in the folder, and the page shows the run.
    std::string before = SettledPixels(OnScreen(kScheduleList));
    CommandOutput ran = Shell(CronShellCommand(crontab.substr(0, crontab.find('\n'))));
    ASSERT_EQ(ran.code, 0) << ran.out;
    std::vector<std::string> backups;
    for (const std::string& name : RegularFilesIn(folder))
        if (name.ends_with(".mysql"))
            backups.push_back(name);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(backups[0].starts_with(source_ + "-")) << backups[0];
    ClickTab(kConnectionTab);
    ClickTab(kScheduleTab);
    EXPECT_TRUE(ChangesFrom(OnScreen(kScheduleList), before)) << "the last result did not show";
    Picture("schedule-history.png", frame_);
    ClickClose();
    EXPECT_EQ(WaitForExit(*app_, kWaitMs), std::optional<int>(0));
}

// The program killed outright while a backup runs: the job goes with it at once (nothing of it runs on, the
// earlier backup stays, no option file is left), and the next start clears what the killed run left and
// runs its own jobs correctly.
TEST_F(DesktopEndToEnd, AKilledProgramTakesItsJobAlongAndTheNextStartClearsUp) {
    std::string dumpProgram = HeldDumpProgram();
    std::string backupFile = temp_ / "kept.mysql";
    WriteFile(backupFile, "EARLIER");
    auto startAndBackUp = [&] {
        ASSERT_NO_FATAL_FAILURE(StartMainWindow());
        FillLogin();
        Fill(kProgramBox, dumpProgram);
        ClickTab(kBackupTab);
        std::optional<std::string> prompt = desktop_.WaitForNewWindow(kPromptName, {main_}, kWaitMs);
        ASSERT_TRUE(prompt);
        ASSERT_TRUE(desktop_.WaitForWindowToGo(*prompt, kWaitMs));
        Fill(kBackupDatabaseBox, source_);
        Fill(kBackupFileBox, backupFile);
        desktop_.Click(OnPage(kStartButton));
        std::optional<std::string> replace = NextMessage();
        ASSERT_TRUE(replace) << "no question before the earlier backup is replaced";
        ASSERT_TRUE(Answer(*replace, "Return"));
    };
    startAndBackUp();
    ASSERT_TRUE(WaitForPath(temp_ / "dump-started", kWaitMs)) << "the backup did not start";
    ASSERT_FALSE(ProcessesMentioning(temp_ / "bin").empty());
    ::kill(app_->Pid(), SIGKILL);
    app_->Wait();
    auto killed = std::chrono::steady_clock::now();
    while (!ProcessesMentioning(temp_ / "bin").empty() &&
           std::chrono::steady_clock::now() - killed < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    double gone = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    EXPECT_LT(gone, 1.0) << "the orphaned job ran on";
    EXPECT_EQ(ProcessesMentioning(temp_ / "bin"), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(backupFile), "EARLIER");
    CommandOutput optionFiles = Shell("find " + ShellQuote(TidewellWorkFolder()) + " " +
                                      ShellQuote(temp_.Path()) + " -name '*.cnf' ! -name client.cnf");
    EXPECT_EQ(optionFiles.out, "") << "a password file was left";
    EXPECT_NE(Shell("ls " + ShellQuote(TidewellWorkFolder())).out.find("job-"), std::string::npos)
        << "the killed run's job folder is what the next start must clear";

    // The next run: the leftover is gone before it does anything, and its own backup completes.
    ::unlink((temp_ / "dump-started").c_str());
    WriteFile(temp_ / "dump-may-go", "");
    startAndBackUp();
    std::optional<std::string> finished = NextMessage();
    ASSERT_TRUE(finished) << "no message at the end of the backup";
    ASSERT_TRUE(Answer(*finished, "Return"));
    EXPECT_NE(ReadFile(backupFile).find("你好，世界 🌊"), std::string::npos);
    EXPECT_EQ(Shell("ls " + ShellQuote(TidewellWorkFolder())).out.find("job-"), std::string::npos);
    ClickClose();
    EXPECT_EQ(WaitForExit(*app_, kWaitMs), std::optional<int>(0));
}

// The program killed outright halfway through a restore that replaced a database: the next start finds the
// restore's record, writes it into the history as interrupted and asks whether to put the database back
// from its safety copy; yes leads through the usual restore (the connection, which needs the password again,
// then the restore page's start), and the database is as it was.
TEST_F(DesktopEndToEnd, ARestoreKilledHalfwayIsToldAtTheNextStartAndPutBack) {
    std::string dumpProgram = HeldDumpProgram();
    WriteFile(temp_ / "dump-may-go", "");
    // The client waits while "restore-hold" exists, once the database has been emptied for it; the sandbox
    // probe (an empty --execute) goes through.
    std::string hold = ShellQuote(temp_ / "restore-hold");
    WriteFile(temp_ / "bin/mysql",
              "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --execute=*) exec /usr/bin/mysql "
              "\"$@\";; esac; done\nif [ -e " +
                  hold + " ]; then\n    : > " + ShellQuote(temp_ / "restore-started") + "\n    while [ -e " +
                  hold + " ]; do sleep 0.05; done\n    exit 1\nfi\nexec /usr/bin/mysql \"$@\"\n");
    WriteFile(temp_ / "restore-hold", "");
    Sql("CREATE DATABASE " + copy_ + " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;\nCREATE TABLE " +
        copy_ + ".notes LIKE " + source_ + ".notes;\nINSERT INTO " + copy_ + ".notes SELECT * FROM " +
        source_ + ".notes;\nCREATE TABLE " + copy_ + ".places LIKE " + source_ + ".places;\nINSERT INTO " +
        copy_ + ".places SELECT * FROM " + source_ + ".places;\n");
    std::string original = Fingerprint(copy_);
    std::string other = temp_ / "other.mysql";
    WriteFile(other, "CREATE TABLE other (n INT);\n-- Dump completed on 2026-01-01  0:00:00\n");

    auto start = [&] {
        app_ = ChildProcess::Start({ProgramPath("tidewell")});
        ASSERT_TRUE(app_);
    };
    // The main window among the windows with the caption, and the other one when expected.
    auto windows = [&](size_t count) {
        std::vector<std::string> found;
        for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
             std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
            found = desktop_.FindWindows(kCaption);
            if (found.size() >= count)
                break;
        }
        std::string box;
        for (const std::string& id : found) {
            Rect r = desktop_.WindowRect(id).value_or(Rect{});
            if (r.Width() == 480 && r.Height() == 340 && main_.empty()) {
                main_ = id;
                frame_ = r;
            } else {
                box = id;
            }
        }
        return box;
    };
    auto connect = [&](Tab tab) {
        ClickTab(tab);
        std::optional<std::string> prompt = desktop_.WaitForNewWindow(kPromptName, {main_}, kWaitMs);
        ASSERT_TRUE(prompt) << "no wait prompt while the connection is tested";
        ASSERT_TRUE(desktop_.WaitForWindowToGo(*prompt, kWaitMs));
    };

    start();
    windows(1);
    ASSERT_FALSE(main_.empty()) << "no main window";
    Fill(kHostBox, server_->host);
    Fill(kPortBox, server_->port);
    Fill(kUserBox, server_->user);
    Fill(kPasswordBox, server_->password);
    Fill(kProgramBox, dumpProgram);
    connect(kRestoreTab);
    Fill(kRestoreFileBox, other);
    Fill(kRestoreTargetBox, copy_);
    desktop_.Click(OnPage(kStartButton));
    std::optional<std::string> replace = NextMessage();
    ASSERT_TRUE(replace) << "no question before the database is replaced";
    ASSERT_TRUE(Answer(*replace, "Return"));
    ASSERT_TRUE(WaitForPath(temp_ / "restore-started", kWaitMs)) << "the restore did not reach its client";
    ::kill(app_->Pid(), SIGKILL);
    app_->Wait();
    ::unlink((temp_ / "restore-hold").c_str());
    EXPECT_NE(Fingerprint(copy_), original) << "emptied for the restore";
    std::string copies = IsolatedHome() + "/state/tidewell/before-restore/";
    std::string copy = Shell("ls " + ShellQuote(copies) + " | grep '^" + copy_ + "-.*\\.mysql$'").out;
    ASSERT_FALSE(copy.empty()) << "no safety copy";
    copy = copies + copy.substr(0, copy.find('\n'));

    // The next start asks.
    main_.clear();
    start();
    std::optional<std::string> question = windows(2);
    ASSERT_FALSE(main_.empty()) << "no main window";
    ASSERT_TRUE(question && !question->empty()) << "no question at the start after the killed restore";
    std::string history = ReadFile(IsolatedHome() + "/state/tidewell/history");
    EXPECT_NE(history.find("\"result\":\"interrupted\""), std::string::npos) << history;
    EXPECT_NE(history.find(copy), std::string::npos) << history;
    EXPECT_EQ(Shell("ls -A " + ShellQuote(IsolatedHome() + "/state/tidewell/running-restores")).out, "");
    ASSERT_TRUE(Answer(*question, "Return"));

    // This run does not know the password: the connection test says so, and the restore page is ready.
    std::optional<std::string> refused = NextMessage({*question});
    ASSERT_TRUE(refused) << "no word of the connection";
    ASSERT_TRUE(Answer(*refused, "Return"));
    std::optional<std::string> ready = NextMessage({*question, *refused});
    ASSERT_TRUE(ready) << "no word of the prepared restore page";
    ASSERT_TRUE(Answer(*ready, "Return"));
    Fill(kPasswordBox, server_->password);
    connect(kRestoreTab);
    desktop_.Click(OnPage(kStartButton));
    replace = NextMessage({*question, *refused, *ready});
    ASSERT_TRUE(replace) << "no question before the half-restored database is replaced";
    ASSERT_TRUE(Answer(*replace, "Return"));
    std::optional<std::string> restored = NextMessage({*question, *refused, *ready, *replace});
    ASSERT_TRUE(restored) << "no message at the end of the put-back";
    ASSERT_TRUE(Answer(*restored, "Return"));
    EXPECT_EQ(Fingerprint(copy_), original) << "put back from the safety copy";
    ClickClose();
    EXPECT_EQ(WaitForExit(*app_, kWaitMs), std::optional<int>(0));
}

// The TLS-only test server's root, through its socket; "" when there is none.
std::string TlsServerSocket() {
    const char* socket = std::getenv("TIDEWELL_TEST_TLS_SOCKET");
    return socket ? socket : "";
}

CommandOutput TlsRootSql(const std::string& statements) {
    return Shell("mariadb --no-defaults --default-character-set=utf8mb4 -N -B -uroot --socket=" +
                 ShellQuote(TlsServerSocket()) + " -e " + ShellQuote(statements));
}

// A saved connection to the TLS-only server on the far side of the test's sshd, picked from the page's
// list: the backup goes through the tunnel (the server is "localhost" there, which no server holds on this
// side), every session of the account that must show a client certificate is encrypted, the file restores
// to the same data, and once the window is closed no tunnel, session or socket is left.
TEST_F(DesktopEndToEnd, ABackupThroughAnSshTunnelWithTlsOnASavedConnection) {
    const char* tlsPort = std::getenv("TIDEWELL_TEST_TLS_PORT");
    const char* certs = std::getenv("TIDEWELL_TEST_TLS_CERTS");
    if (!tlsPort || !certs || TlsServerSocket().empty())
        GTEST_SKIP() << "no TLS test server: TIDEWELL_TEST_TLS_* are not set (run scripts/test)";
    if (!PathExists("/usr/sbin/sshd"))
        GTEST_SKIP() << "no sshd (openssh-server)";
    CommandOutput local = Shell("mariadb --no-defaults -hlocalhost -uroot -e ''");
    ASSERT_NE(local.out.find("2002"), std::string::npos)
        << "a server answers on this machine's default socket: the test could not tell the tunnel from it\n"
        << local.out;
    SshServer sshd;
    ASSERT_TRUE(sshd.Answers()) << sshd.Log();
    ASSERT_TRUE(CreateFolderTree(IsolatedHome() + "/.ssh"));
    WriteFile(IsolatedHome() + "/.ssh/known_hosts", sshd.KnownHostsLine());

    // The data of the fixture's source database, on the TLS server.
    std::string remote = "tw_e2e_remote_" + std::to_string(::getpid());
    struct Dropped {
        std::string names;
        ~Dropped() { TlsRootSql(names); }
    } dropped{"DROP DATABASE IF EXISTS " + remote + "; DROP DATABASE IF EXISTS " + remote + "_back"};
    CommandOutput made = TlsRootSql(
        "CREATE DATABASE " + remote + " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci; CREATE TABLE " +
        remote + ".notes (id INT PRIMARY KEY, body TEXT) ENGINE=InnoDB; INSERT INTO " + remote +
        ".notes VALUES (1, '数据库备份与恢复'), (2, '你好，世界 🌊'), (3, '潮汐 tide''s \"quoted\"'); CREATE "
        "TABLE " +
        remote + ".places (name VARCHAR(40) CHARACTER SET gbk PRIMARY KEY) ENGINE=InnoDB; INSERT INTO " +
        remote + ".places VALUES ('北京'), ('上海'), ('广州')");
    ASSERT_EQ(made.code, 0) << made.out;
    auto fingerprint = [](const std::string& database) {
        std::string out =
            TlsRootSql("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                       "information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                       database + "'; CHECKSUM TABLE " + database + ".notes, " + database + ".places")
                .out;
        for (size_t at; (at = out.find(database + ".")) != std::string::npos;)
            out.erase(at, database.size() + 1);
        return out;
    };

    // Saved beforehand through the program's own store, beside a plain one; without the password.
    SavedConnections book;
    SavedConnection far;
    far.name = "远程服务器";
    far.host = "localhost";
    far.port = tlsPort;
    far.user = "tw_x509";
    far.dumpProgram = "/usr/bin/mysqldump";
    far.remote.tls = TlsSettings{TlsMode::VerifyCa, std::string(certs) + "/ca.pem",
                                 std::string(certs) + "/client.pem", std::string(certs) + "/client-key.pem"};
    far.remote.ssh = SshSettings{"127.0.0.1", sshd.Port(), "root", sshd.Key()};
    ASSERT_TRUE(book.Put(far));
    ASSERT_TRUE(
        book.Put(SavedConnection{"本机", server_->host, server_->port, server_->user, {}, {}, false}));
    ASSERT_TRUE(book.Save(SavedConnections::DefaultPath()));

    ASSERT_NO_FATAL_FAILURE(StartMainWindow());
    std::string defaults = SettledPixels(frame_);
    desktop_.Click(OnPage(kSavedButton));
    std::optional<std::string> saved = desktop_.WaitForNewWindow(kSavedConnectionsName, {main_}, kWaitMs);
    ASSERT_TRUE(saved) << "no saved connections' dialog";
    std::optional<Rect> savedFrame = desktop_.WindowRect(*saved);
    ASSERT_TRUE(savedFrame);
    auto inSaved = [&](Point p) {
        return Point{savedFrame->left + kClientOffset.x + p.x, savedFrame->top + kClientOffset.y + p.y};
    };
    desktop_.Click(inSaved(kFirstSavedRow));
    Picture("saved-connections-remote.png", *savedFrame);
    desktop_.Click(inSaved(kUseSavedButton));
    ASSERT_TRUE(desktop_.WaitForWindowToGo(*saved, kWaitMs)) << "the saved connections' dialog stayed";
    EXPECT_TRUE(ChangesFrom(frame_, defaults)) << "the page did not take the saved connection";
    Fill(kPasswordBox, server_->password);
    Picture("connection-page-remote.png", frame_);
    ClickTab(kBackupTab);
    std::optional<std::string> prompt = desktop_.WaitForNewWindow(kPromptName, {main_}, kWaitMs);
    ASSERT_TRUE(prompt) << "no wait prompt while the connection is tested";
    ASSERT_TRUE(desktop_.WaitForWindowToGo(*prompt, kWaitMs)) << "the wait prompt stayed";

    std::string backupFile = temp_ / "remote.mysql";
    Fill(kBackupDatabaseBox, remote);
    Fill(kBackupFileBox, backupFile);
    desktop_.Click(OnPage(kStartButton));
    std::optional<std::string> finished = NextMessage();
    ASSERT_TRUE(finished) << "no message at the end of the backup";
    ASSERT_TRUE(Answer(*finished, "Return"));
    ASSERT_TRUE(PathExists(backupFile)) << sshd.Log();
    ClickClose();
    EXPECT_EQ(WaitForExit(*app_, kWaitMs), std::optional<int>(0));

    // The file restores to the same data.
    CommandOutput restored = Shell(
        "mariadb --no-defaults --default-character-set=utf8mb4 -uroot --socket=" +
        ShellQuote(TlsServerSocket()) + " -e " +
        ShellQuote("CREATE DATABASE " + remote + "_back CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci") +
        " && mariadb --no-defaults --default-character-set=utf8mb4 -uroot --socket=" +
        ShellQuote(TlsServerSocket()) + " " + remote + "_back < " + ShellQuote(backupFile));
    ASSERT_EQ(restored.code, 0) << restored.out;
    std::string original = fingerprint(remote);
    EXPECT_NE(original.find("utf8mb4\tutf8mb4_unicode_ci"), std::string::npos) << original;
    EXPECT_EQ(fingerprint(remote + "_back"), original);

    // What the server recorded of the account's sessions that used the database: each one encrypted, the
    // dump program's (the one that read the rows) among them.
    auto sessions = [&](const std::string& which) {
        return std::atoi(
            TlsRootSql(
                "SELECT COUNT(DISTINCT thread_id) FROM mysql.general_log WHERE command_type = 'Connect' "
                "AND argument LIKE 'tw\\_x509@%' AND " +
                which + " AND thread_id IN (SELECT thread_id FROM mysql.general_log WHERE argument LIKE '%" +
                remote + "%' AND command_type IN ('Query', 'Init DB'))")
                .out.c_str());
    };
    int dumps =
        std::atoi(TlsRootSql("SELECT COUNT(DISTINCT thread_id) FROM mysql.general_log d WHERE "
                             "command_type = 'Query' AND argument LIKE 'SELECT /*!40001 SQL_NO_CACHE */%' "
                             "AND thread_id IN (SELECT thread_id FROM mysql.general_log WHERE argument "
                             "LIKE '%" +
                             remote + "%')")
                      .out.c_str());
    EXPECT_GE(dumps, 1) << "no dump program's session seen";
    EXPECT_GE(sessions("argument LIKE '%using SSL/TLS%'"), 2);
    EXPECT_EQ(sessions("argument NOT LIKE '%using SSL/TLS%'"), 0);
    EXPECT_EQ(
        sessions("argument LIKE '%using SSL/TLS%' AND thread_id IN (SELECT thread_id FROM mysql.general_log "
                 "WHERE argument LIKE 'SELECT /*!40001 SQL_NO_CACHE */%')"),
        dumps);

    // Through the tunnel: one login for the connection test and one for the job, and a forwarded channel
    // for each connection (the test's, the job's own and the dump program's at least).
    std::string log = sshd.Log();
    size_t logins = 0, channels = 0;
    for (size_t at = log.find("Accepted publickey"); at != std::string::npos;
         at = log.find("Accepted publickey", at + 1))
        ++logins;
    for (size_t at = log.find("server_request_direct_tcpip"); at != std::string::npos;
         at = log.find("server_request_direct_tcpip", at + 1))
        ++channels;
    EXPECT_EQ(logins, 2u) << log;
    EXPECT_GE(channels, 3u) << log;

    // Nothing left: no ssh nor program of the job, no session on the sshd, no socket in the user's folders.
    ASSERT_EQ(ReadFile("/proc/" + std::to_string(sshd.Pid()) + "/comm"), "sshd\n");
    auto sessionsOfSshd = [&] { return Shell("ps -o pid= --ppid " + std::to_string(sshd.Pid())).out; };
    for (int i = 0; i < 100 && (!ProcessesMentioning(IsolatedHome()).empty() || !sessionsOfSshd().empty());
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ProcessesMentioning(IsolatedHome()), std::vector<std::string>{});
    EXPECT_EQ(sessionsOfSshd(), "");
    EXPECT_FALSE(SocketUnder(IsolatedHome()));
}

} // namespace
} // namespace tidewell
