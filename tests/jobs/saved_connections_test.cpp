/*
 * Exercises saved connections as a round trip through disk and through text, along with the rules
 * for names. Put fills the list, Save and Load or Encode and Decode carry it across, and All or
 * Find shows what survived. Text that was damaged, or that holds line breaks inside a value, must
 * not create or alter other records.
 */
#include "saved_connections.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tidewell {
namespace {

using test::TempFolder;

SavedConnection Named(std::string name, std::string host = {}) {
    SavedConnection c;
    c.name = std::move(name);
    c.host = std::move(host);
    return c;
}

SavedConnection Remote() {
    SavedConnection c = Named("生产 库", "db.example.com");
    c.port = "3307";
    c.user = "backup";
    c.dumpProgram = "/usr/bin/mariadb-dump";
    // Each TLS and SSH field gets its own value, so a field lost or swapped in the file breaks the
    // comparison with a fresh Remote().
    c.remote.tls = {TlsMode::VerifyIdentity, "/etc/ca.pem", "/home/a/c.pem", "/home/a/k.pem"};
    c.remote.ssh = {"jump.example.com", 2222, "ops", "/home/a/.ssh/id_ed25519"};
    c.rememberPassword = true;
    return c;
}

TEST(SavedConnections, KeepEverySettingButThePasswordInA0600File) {
    TempFolder folder;
    std::string path = folder / "config/tidewell/connections.conf";
    EXPECT_TRUE(SavedConnections::Load(path).All().empty()); // a first start: nothing saved

    SavedConnections saved;
    ASSERT_TRUE(saved.Put(Named("local", "localhost")));
    ASSERT_TRUE(saved.Put(Remote()));
    ASSERT_TRUE(saved.Save(path));

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that stat also returns in st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    SavedConnections read = SavedConnections::Load(path);
    ASSERT_EQ(read.All().size(), 2u);
    EXPECT_EQ(read.All()[0].name, "local");
    EXPECT_EQ(read.All()[1], Remote());
    EXPECT_EQ(read.All()[0].remote, RemoteSettings{}); // a plain connection stays plain
}

TEST(SavedConnections, PutReplacesInPlaceAndRemoveForgets) {
    SavedConnections saved;
    saved.Put(Named("a", "h1"));
    saved.Put(Named("b", "h2"));
    saved.Put(Named("a", "h3"));
    ASSERT_EQ(saved.All().size(), 2u);
    // The second Put of "a" keeps its position: index 0 now holds h3 instead of h1, and "b" stays
    // behind it.
    EXPECT_EQ(saved.All()[0].host, "h3");
    EXPECT_TRUE(saved.Remove("a"));
    EXPECT_FALSE(saved.Remove("a"));
    EXPECT_EQ(saved.Find("a"), nullptr);
    ASSERT_NE(saved.Find("b"), nullptr);

    for (const char* bad : {"", " a", "a ", "a\nb", "a\tb", "\x7f"})
        EXPECT_FALSE(saved.Put(Named(bad, "h"))) << bad;
    // The length limit is inclusive: 64 characters pass, 65 are refused.
    EXPECT_FALSE(saved.Put(Named(std::string(65, 'x'))));
    EXPECT_TRUE(saved.Put(Named(std::string(64, 'x'))));
}

TEST(SavedConnections, ADamagedFileLosesOnlyWhatItDamaged) {
    // Lines before the first name, an unknown key, a record with a bad name, a repeated name, a bad TLS mode.
    SavedConnections read = SavedConnections::Decode("host=orphan\n"
                                                     "name=one\nhost=h1\nfuture-key=x\nnot a line\n"
                                                     "name= bad\nhost=h2\n"
                                                     "name=one\nhost=h3\n"
                                                     "name=two\nssl-mode=sometimes\nssh=-oProxyCommand=x\n");
    // "one" and "two" remain. The refused name " bad" takes h2 with it, and the repeated "one"
    // does not replace h1 with h3.
    ASSERT_EQ(read.All().size(), 2u);
    EXPECT_EQ(read.All()[0].host, "h1");
    // What cannot be read never weakens the connection: the strictest mode, a tunnel that cannot open.
    EXPECT_EQ(read.All()[1].remote.tls.mode, TlsMode::VerifyIdentity);
    // The tunnel must stay enabled, since dropping it would mean connecting directly. A host
    // starting with a dash would be read by ssh as an option, so "-" stands in its place.
    EXPECT_TRUE(read.All()[1].remote.ssh.Enabled());
    EXPECT_EQ(read.All()[1].remote.ssh.host, "-");
}

TEST(SavedConnections, AValueCannotStartAnotherRecord) {
    SavedConnections saved;
    // Written raw, this host would decode as a second record named "evil", so Encode has to escape
    // the line breaks and Decode has to restore them.
    saved.Put(Named("a", "h\nname=evil\nhost=x"));
    SavedConnections read = SavedConnections::Decode(saved.Encode());
    ASSERT_EQ(read.All().size(), 1u);
    EXPECT_EQ(read.All()[0].host, "h\nname=evil\nhost=x");
}

} // namespace
} // namespace tidewell
