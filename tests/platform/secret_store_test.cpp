/*
 * Takes one password through SecretStore's whole life, from not found through stored, replaced and
 * looked up to cleared, in a keyring started for the test. The keyring has to be running before
 * the first call. A second test takes the session bus away and expects refusals.
 */
#include "private_keyring.h"
#include "secret_store.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

const SecretKey kKey{"生产", "db.example.com", "3306", "backup"};

TEST(SecretStore, FilesAPasswordUnderTheConnectionsNameHostPortAndUser) {
    test::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.Running());
    ASSERT_TRUE(SecretStore::Available());
    EXPECT_EQ(SecretStore::Lookup(kKey), std::nullopt);

    ASSERT_TRUE(SecretStore::Store(kKey, "p'w\"d 密码"));
    EXPECT_EQ(SecretStore::Lookup(kKey), "p'w\"d 密码");
    // Storing under the same key replaces the entry, so the lookup finds just the newer password.
    ASSERT_TRUE(SecretStore::Store(kKey, "second"));
    EXPECT_EQ(SecretStore::Lookup(kKey), "second");

    // Each attribute tells connections apart.
    for (SecretKey other : {SecretKey{"other", "db.example.com", "3306", "backup"},
                            SecretKey{"生产", "db2.example.com", "3306", "backup"},
                            SecretKey{"生产", "db.example.com", "3307", "backup"},
                            SecretKey{"生产", "db.example.com", "3306", "root"}})
        EXPECT_EQ(SecretStore::Lookup(other), std::nullopt) << other.connection << other.host << other.port;

    // The desktop's password manager sees the entry with the attributes that name it.
    test::CommandOutput search = test::RunCommand("secret-tool search --all connection 生产 2>&1");
    // The command joins error output to standard output, so the attributes are found on whichever
    // stream the tool prints them.
    EXPECT_NE(search.out.find("attribute.host = db.example.com"), std::string::npos) << search.out;
    EXPECT_NE(search.out.find("attribute.user = backup"), std::string::npos) << search.out;

    EXPECT_TRUE(SecretStore::Clear(kKey));
    EXPECT_EQ(SecretStore::Lookup(kKey), std::nullopt);
    EXPECT_TRUE(SecretStore::Clear(kKey)); // nothing left to clear is no failure
}

TEST(SecretStore, NothingAnswersWithoutAService) {
    test::WithoutSessionBus();
    EXPECT_FALSE(SecretStore::Available());
    EXPECT_FALSE(SecretStore::Store(kKey, "pw"));
    // This is the same answer as for an entry that does not exist; Available is what tells the two
    // apart.
    EXPECT_EQ(SecretStore::Lookup(kKey), std::nullopt);
}

} // namespace
} // namespace tidewell
