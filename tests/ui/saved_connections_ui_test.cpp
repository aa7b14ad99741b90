// The connection page's saved connections: the book that keeps them with their passwords in the Secret
// Service only, and the dialog that picks, saves and deletes them.
#include "connection_book.h"
#include "input_simulation.h"
#include "main_window_driver.h"
#include "private_keyring.h"
#include "saved_connections_dialog.h"
#include "test_support.h"
#include "text.h"
#include "tidewell_dlg.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::TempFolder;

// Has characters outside ASCII, so a password damaged in conversion between UTF-8 and UTF-16 would
// not compare equal.
constexpr char kPassword[] = "geheim-密码-42";

// Only the host varies. The port 3307 and the user backup stay fixed, and they return in the
// keyring lookups and the list row below.
ConnectionInput Input(std::u16string host) {
    ConnectionInput input{std::move(host), u"3307", u"backup", FromUtf8(kPassword), u"/usr/bin/mariadb-dump"};
    input.remote.tls = {TlsMode::VerifyCa, "/etc/ca.pem", "", ""};
    input.remote.ssh = {"jump", 22, "ops", ""};
    return input;
}

TEST(ConnectionBook, KeepsThePasswordInTheKeyringOnlyAndForgetsItWithTheConnection) {
    // Must be running before SecretStore::Available() is asked, and stay alive until the last
    // lookup.
    test::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.Running());
    TempFolder folder;
    std::string path = folder / "tidewell/connections.conf";
    ConnectionBook book(path, SecretStore::Available());
    ASSERT_TRUE(book.KeyringAvailable());

    // Save returns nothing on success and a value when it refuses, as for the empty name at the
    // end of this test.
    EXPECT_EQ(book.Save(u"生产", Input(u"db1"), true), std::nullopt);
    EXPECT_EQ(test::FilesHolding({folder.Path()}, kPassword), std::vector<std::string>{});
    // A second book on the same path has to get its answer from the file and the keyring, not from
    // anything the first one holds in memory.
    std::optional<ConnectionInput> picked = ConnectionBook(path, true).Pick(u"生产");
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->password, FromUtf8(kPassword));
    EXPECT_EQ(picked->host, u"db1");
    EXPECT_EQ(picked->remote, Input(u"db1").remote);

    // Moved to another host: the entry filed under the old one goes; saved without the choice: none stays.
    EXPECT_EQ(book.Save(u"生产", Input(u"db2"), true), std::nullopt);
    // An entry is filed under name, host, port and user, so a new host means a new entry. The old
    // one would stay behind if saving did not remove it.
    EXPECT_EQ(SecretStore::Lookup({"生产", "db1", "3307", "backup"}), std::nullopt);
    EXPECT_EQ(SecretStore::Lookup({"生产", "db2", "3307", "backup"}), kPassword);
    EXPECT_EQ(book.Save(u"生产", Input(u"db2"), false), std::nullopt);
    EXPECT_EQ(SecretStore::Lookup({"生产", "db2", "3307", "backup"}), std::nullopt);
    // The connection itself is still there; it just comes back with an empty password.
    EXPECT_EQ(book.Pick(u"生产")->password, u"");

    // Puts an entry back for Remove to delete. Without this the lookup after it would pass anyway,
    // because the save before had already cleared the entry.
    EXPECT_EQ(book.Save(u"生产", Input(u"db2"), true), std::nullopt);
    EXPECT_TRUE(book.Remove(u"生产"));
    EXPECT_EQ(SecretStore::Lookup({"生产", "db2", "3307", "backup"}), std::nullopt);
    EXPECT_TRUE(ConnectionBook(path, true).All().empty());
    EXPECT_NE(book.Save(u"", Input(u"db"), false), std::nullopt) << "a name is needed";
}

bool DialogShown() {
    return SavedConnectionsDialog::Active() != nullptr && SavedConnectionsDialog::Active()->IsVisible();
}

// Searches by id, so the button may move within the page without breaking the tests.
CDiyButton& SavedButton(CSetParam& page) {
    for (const auto& button : page.Buttons())
        if (button->Id() == CSetParam::kSavedId)
            return *button;
    return *page.Buttons().front();
}

// Without a Secret Service: the choice is greyed and cannot be made, and saving keeps no password anywhere;
// a saved connection picked in the list fills the page's boxes.
TEST(SavedConnectionsDialog, WithoutAKeyringSavesAndPicksWithoutAPassword) {
    // Comes before the main window starts, so that the page never finds a Secret Service.
    test::WithoutSessionBus();
    TempFolder work;
    struct Seen {
        // These start as the opposite of what is expected, so a callback that did not run shows up
        // as a failure.
        bool greyed = false, checkedAfterClick = true;
        int rowsAfterSave = -1;
        std::vector<std::u16string> row;
        std::u16string hostAfterUse, passwordAfterUse;
        TlsMode modeAfterUse = TlsMode::Preferred;
    } seen;
    test::RunMainWindow(work.Path() + "/", [&](CTidewellDlg& dlg) {
        CSetParam& page = dlg.ConnectionPage();
        // Puts the password on the page, so that the save below has one it could wrongly keep.
        page.ShowInput(Input(u"db.example.com"));
        test::WhenReady(DialogShown, [&] {
            SavedConnectionsDialog& dialog = *SavedConnectionsDialog::Active();
            seen.greyed = !dialog.RememberButton().IsEnabled();
            // A click on the greyed choice must change nothing; its state is read straight
            // afterwards.
            SimulateMouseClick(dialog.RememberButton(), Point{5, 5});
            seen.checkedAfterClick = dialog.RememberButton().IsChecked();
            dialog.NameBox().SetEditText(u"测试 库");
            dialog.Press(SavedConnectionsDialog::kSaveId);
            seen.rowsAfterSave = dialog.List().RowCount();
            // With no row there is nothing to index; the count then fails the test instead.
            if (seen.rowsAfterSave > 0)
                seen.row = dialog.List().Rows()[0].cells;
            dialog.Press(SavedConnectionsDialog::kCloseId);
        });
        SimulateMouseClick(SavedButton(page), Point{5, 5});

        // Overwrites the boxes, so the values read at the end can only come from the saved
        // connection. The password "typed" must give way to an empty one too.
        page.ShowInput(ConnectionInput{u"elsewhere", u"1", u"u", u"typed", u""});
        test::WhenReady(DialogShown, [&] {
            SavedConnectionsDialog& dialog = *SavedConnectionsDialog::Active();
            dialog.List().Select(0);
            dialog.Press(SavedConnectionsDialog::kUseId);
        });
        // The boxes are read right after this click, which works because it returns only when the
        // dialog has closed and the page is filled.
        SimulateMouseClick(SavedButton(page), Point{5, 5});
        seen.hostAfterUse = page.HostBox().GetEditText();
        seen.passwordAfterUse = page.PasswordBox().GetEditText();
        seen.modeAfterUse = page.ChosenTlsMode();
    });
    EXPECT_TRUE(seen.greyed);
    EXPECT_FALSE(seen.checkedAfterClick);
    EXPECT_EQ(seen.rowsAfterSave, 1);
    // The second cell is built from user, host and port; the third names the TLS mode and the
    // tunnel's host, without its user or port.
    EXPECT_EQ(seen.row, (std::vector<std::u16string>{u"测试 库", u"backup@db.example.com:3307",
                                                     u"verify-ca, SSH jump"}));
    EXPECT_EQ(seen.hostAfterUse, u"db.example.com");
    EXPECT_EQ(seen.passwordAfterUse, u"") << "nothing remembered it";
    EXPECT_EQ(seen.modeAfterUse, TlsMode::VerifyCa);
    // Loaded afresh from disk, to check what was stored and not what the dialog showed.
    SavedConnections saved = SavedConnections::Load(SavedConnections::DefaultPath());
    ASSERT_NE(saved.Find("测试 库"), nullptr);
    EXPECT_FALSE(saved.Find("测试 库")->rememberPassword);
    // Both places the run could write to are searched for the password's bytes.
    EXPECT_EQ(test::FilesHolding({test::IsolatedHome(), work.Path()}, kPassword), std::vector<std::string>{});
}

} // namespace
} // namespace tidewell
