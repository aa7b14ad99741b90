// What one run remembers for the next: the connection boxes without the password, and the backup folder.
#include "file_dialog.h"
#include "files.h"
#include "main_window_driver.h"
#include "remembered_input.h"
#include "test_support.h"
#include "text.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tidewell {
namespace {

using test::TempFolder;
using test::WhenReady;

// Gives the permission bits alone, without the file type. A path that cannot be read gives 0, so a
// missing file fails the comparisons with 0600 and 0700.
unsigned ModeOf(const std::string& path) {
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 ? (s.st_mode & 0777) : 0;
}

TEST(RememberedInput, ReadsBackWhatItWroteAndSkipsWhatItDoesNotKnow) {
    // Values that would break a plain line format. The host holds two backslashes, then a
    // backslash followed by the letter n, then a real line feed, so the encoding must keep the
    // last two apart. The user contains the separator itself, and the folder ends in a carriage
    // return.
    RememberedInput odd{u"db\\\\主机\\n\n", u"3307", u"a=b", u"/opt/my sql/bin/mysqldump", u"/备份\r"};
    const std::string encoded = odd.Encode();
    RememberedInput back = RememberedInput::Decode(encoded);
    EXPECT_EQ(back.host, odd.host);
    EXPECT_EQ(back.user, odd.user);
    EXPECT_EQ(back.dumpProgram, odd.dumpProgram);
    EXPECT_EQ(back.backupFolder, odd.backupFolder);
    EXPECT_EQ(encoded.find('\r'), std::string::npos);
    // The line feed inside the host must not appear raw, or the count would be 6.
    EXPECT_EQ(std::count(encoded.begin(), encoded.end(), '\n'), 5) << "one line per field";

    // Only two of the six lines are usable. "host" has no equals sign and leaves the field empty;
    // "user=root=x" is split at its first equals sign, giving "root=x", and is read although no
    // line feed ends it.
    RememberedInput damaged =
        RememberedInput::Decode("garbage\n\x01\xff\npassword=secret\nport=3310\nhost\nuser=root=x");
    EXPECT_EQ(damaged.port, u"3310");
    EXPECT_EQ(damaged.user, u"root=x");
    EXPECT_TRUE(damaged.host.empty());
    EXPECT_EQ(damaged.Encode().find("secret"), std::string::npos) << "a password has no place in it";
}

TEST(RememberedInput, TheNextStartShowsWhatWasTypedButNeverThePassword) {
    TempFolder work;
    // The program has to exist, since a remembered one is offered only while its file is there;
    // the third run below removes it.
    test::WriteFile(work / "mysqldump", "#!/bin/sh\n");
    const std::string file = RememberedInput::DefaultPath();
    // A file left from before would replace the defaults that the first run is checked against.
    ASSERT_FALSE(PathExists(file));

    // The returned input is what the page showed before the callback typed anything, so the first
    // result holds the defaults and the typed values turn up in the second.
    ConnectionInput first = test::RunMainWindow(work.Path(), [&](CTidewellDlg& dlg) {
        CSetParam& page = dlg.ConnectionPage();
        page.HostBox().SetEditText(u"db.example");
        page.PortBox().SetEditText(u"3307");
        page.UserBox().SetEditText(u"备份员");
        page.PasswordBox().SetEditText(u"never-stored");
        page.ProgramBox().SetEditText(FromUtf8(work / "mysqldump"));
    });
    EXPECT_EQ(first.host, u"Localhost");
    EXPECT_EQ(first.port, u"3306");
    EXPECT_EQ(first.user, u"root");
    EXPECT_TRUE(first.password.empty());

    ASSERT_TRUE(PathExists(file));
    EXPECT_EQ(ModeOf(file), 0600u);
    // The part of the path before the last slash is the folder that holds the file; it must be
    // closed to other users as well.
    EXPECT_EQ(ModeOf(file.substr(0, file.find_last_of('/'))), 0700u);
    EXPECT_EQ(test::ReadFile(file).find("never-stored"), std::string::npos);

    ConnectionInput second = test::RunMainWindow(work.Path(), {});
    EXPECT_EQ(second.host, u"db.example");
    EXPECT_EQ(second.port, u"3307");
    EXPECT_EQ(second.user, u"备份员");
    EXPECT_TRUE(second.password.empty());
    EXPECT_EQ(second.dumpProgram, FromUtf8(work / "mysqldump"));

    // A remembered program that has gone since is not offered again.
    ASSERT_EQ(std::remove((work / "mysqldump").c_str()), 0);
    // Losing the program must not cost the other boxes their values, so the host is checked again.
    ConnectionInput third = test::RunMainWindow(work.Path(), {});
    EXPECT_NE(third.dumpProgram, FromUtf8(work / "mysqldump"));
    EXPECT_EQ(third.host, u"db.example");
}

TEST(RememberedInput, TheSecureConnectionAndTheSshTunnelAreRememberedAsTheOtherBoxesAre) {
    TempFolder work;
    ConnectionInput first = test::RunMainWindow(work.Path(), [&](CTidewellDlg& dlg) {
        CSetParam& page = dlg.ConnectionPage();
        EXPECT_EQ(page.ChosenTlsMode(), TlsMode::Preferred) << "the client library's own default";
        // 安全连接(S) steps through the choices: preferred, required, verify-ca.
        page.StepTlsMode();
        page.StepTlsMode();
        page.CaBox().SetEditText(u"/etc/db/ca.pem");
        page.SshBox().SetEditText(u"backup@jump.example:2222");
        page.SshKeyBox().SetEditText(u"/home/me/.ssh/id_ed25519");
        page.PasswordBox().SetEditText(u"never-stored");
    });
    // Still the defaults, as this was taken before the callback changed the page.
    EXPECT_EQ(first.remote, RemoteSettings{});

    ConnectionInput second = test::RunMainWindow(work.Path(), {});
    EXPECT_EQ(second.remote.tls, (TlsSettings{TlsMode::VerifyCa, "/etc/db/ca.pem", {}, {}}));
    EXPECT_EQ(second.remote.ssh, (SshSettings{"jump.example", 2222, "backup", "/home/me/.ssh/id_ed25519"}));
    EXPECT_EQ(test::ReadFile(RememberedInput::DefaultPath()).find("never-stored"), std::string::npos);
}

TEST(RememberedInput, TheFileDialogsOpenInTheRememberedBackupFolderWhenTheBoxNamesNone) {
    TempFolder work;
    RememberedInput remembered;
    remembered.backupFolder = FromUtf8(work.Path());
    // Has to be written before the main window starts, because that is when the remembered values
    // are read.
    ASSERT_TRUE(remembered.Save(RememberedInput::DefaultPath()));
    std::vector<std::string> folders;
    test::RunMainWindow(work.Path(), [&](CTidewellDlg& dlg) {
        // Both boxes are left as they start, so the folder can only come from the saved input.
        // Each click gets its own wait, registered before it.
        for (CDiyButton* browse : {dlg.RestorePage().BrowseButton(), dlg.BackupPage().BrowseButton()}) {
            WhenReady(IsFileDialogOpen, [&] {
                folders.push_back(OpenFileDialogView()->folder);
                CancelOpenFileDialog();
            });
            SimulateMouseClick(*browse, Point{5, 5});
        }
    });
    // Two entries also prove that both buttons opened a dialog.
    EXPECT_EQ(folders, (std::vector<std::string>{work.Path(), work.Path()}));
}

} // namespace
} // namespace tidewell
