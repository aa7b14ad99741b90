/*
 * Checks the file helpers on real files in a temporary folder of each test: what they find,
 * create, delete and replace. Calls that must be refused are followed by a look at what they left
 * behind, since a half-made folder tree would be a failure too. The service unit test rewrites its
 * unit files step by step and expects a different answer after each, so its steps depend on their
 * order. The WholePath test works on text alone and touches no disk.
 */
#include "files.h"
#include "test_support.h"

#include <array>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {
namespace {

using test::TempFolder;
using test::WriteFile;

// stat follows links, so a link to a folder counts as a folder; a missing path gives false.
bool IsFolder(const std::string& p) {
    struct stat s {};
    return ::stat(p.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

TEST(PathExists, FilesAndFoldersButNotEmptyOrMissing) {
    TempFolder t;
    WriteFile(t / "f", "x");
    EXPECT_TRUE(PathExists(t.Path()));
    EXPECT_TRUE(PathExists(t / "f"));
    EXPECT_FALSE(PathExists(t / "missing"));
    EXPECT_FALSE(PathExists(""));
    // The view holds six characters, with a zero after /tmp. Cut off at the zero it would name
    // /tmp, which exists, so the whole length has to be looked at.
    EXPECT_FALSE(PathExists(std::string_view("/tmp\0x", 6)));
}

TEST(DeleteFileForce, DeletesAReadOnlyFile) {
    TempFolder t;
    WriteFile(t / "ro", "x");
    ::chmod((t / "ro").c_str(), 0400);
    DeleteFileForce(t / "ro");
    EXPECT_FALSE(PathExists(t / "ro"));
    // A missing file is no error here, unlike a missing root for DeleteFolderTree.
    DeleteFileForce(t / "never-there"); // nothing to do, nothing reported
}

TEST(CreateFolderTree, CreatesEveryMissingComponent) {
    TempFolder t;
    EXPECT_TRUE(CreateFolderTree(t / "A/B"));
    EXPECT_TRUE(IsFolder(t / "A/B"));
    EXPECT_TRUE(CreateFolderTree("  " + (t / "C/D/") + " ")) << "trimmed, trailing slash accepted";
    EXPECT_TRUE(IsFolder(t / "C/D"));
    EXPECT_TRUE(CreateFolderTree(t / "A/B")) << "existing folders are fine";
}

TEST(CreateFolderTree, RefusesBadPathsAndCreatesNothing) {
    TempFolder t;
    // If the relative path were accepted by mistake, its folder would appear in the temporary
    // folder, where the checks below look for it. The change of folder holds for the whole
    // process.
    ASSERT_EQ(::chdir(t.Path().c_str()), 0);
    // The last two checks need the path to be judged as a whole before the first folder is made:
    // X//Y must not leave X behind, and the path with a zero in it must not be cut down to N.
    const std::array<std::string, 5> bad{"relative/A", t / "X//Y", "", "   ",
                                         std::string(t / "N") + '\0' + "Z"};
    for (const std::string& path : bad)
        EXPECT_FALSE(CreateFolderTree(path)) << path;
    EXPECT_FALSE(PathExists(t / "relative"));
    EXPECT_FALSE(PathExists(t / "X"));
    EXPECT_FALSE(PathExists(t / "N"));
}

TEST(CreateFolderTree, FailsWhenAComponentIsAFile) {
    TempFolder t;
    WriteFile(t / "file", "x");
    EXPECT_FALSE(CreateFolderTree(t / "file/sub"));
}

TEST(DeleteFolderTree, RemovesReadOnlyFilesAndNestedFolders) {
    TempFolder t;
    std::string root = t / "root";
    ASSERT_TRUE(CreateFolderTree(root + "/a/b/c"));
    WriteFile(root + "/top.txt", "1");
    WriteFile(root + "/a/b/deep.txt", "2");
    ::chmod((root + "/a/b/deep.txt").c_str(), 0400);
    ::chmod((root + "/top.txt").c_str(), 0400);
    ::chmod((root + "/a/b/c").c_str(), 0500); // a read-only folder as well
    // The trailing slash is accepted, and false means that the root goes as well.
    EXPECT_TRUE(DeleteFolderTree(root + "/", false));
    EXPECT_FALSE(PathExists(root));
}

TEST(DeleteFolderTree, KeepRootEmptiesOnly) {
    TempFolder t;
    ASSERT_TRUE(CreateFolderTree(t / "r/s"));
    WriteFile(t / "r/f", "1");
    EXPECT_TRUE(DeleteFolderTree(t / "r", true));
    EXPECT_TRUE(IsFolder(t / "r"));
    EXPECT_FALSE(PathExists(t / "r/s"));
    EXPECT_FALSE(PathExists(t / "r/f"));
    // A root that does not exist is reported as a failure, although there is nothing to delete.
    EXPECT_FALSE(DeleteFolderTree(t / "missing", false));
}

TEST(DeleteFolderTree, RemovesLinksWithoutFollowingThem) {
    TempFolder t;
    ASSERT_TRUE(CreateFolderTree(t / "outside"));
    WriteFile(t / "outside/keep.txt", "precious");
    ASSERT_TRUE(CreateFolderTree(t / "work"));
    // Following this link would delete keep.txt outside the tree. The link itself still has to go,
    // or work could not be removed.
    ASSERT_EQ(::symlink((t / "outside").c_str(), (t / "work/link").c_str()), 0);
    EXPECT_TRUE(DeleteFolderTree(t / "work", false));
    EXPECT_FALSE(PathExists(t / "work"));
    EXPECT_TRUE(PathExists(t / "outside/keep.txt"));
}

TEST(ReadMachineRegistryText, ReadsTheProgramOfTheServiceUnit) {
    TempFolder t;
    ASSERT_TRUE(CreateFolderTree(t / "etc"));
    ASSERT_TRUE(CreateFolderTree(t / "lib"));
    const std::array<std::string_view, 2> names{"mysql.service", "mariadb.service"};
    // The views in folders point into these two strings, so they need names and must live as long
    // as the search.
    std::string etc = t / "etc", lib = t / "lib";
    const std::array<std::string_view, 2> folders{etc, lib};
    ServiceUnitSearch search{folders, names};
    std::string text = "unchanged";

    // No unit file exists yet; the output text has to stay as it was.
    EXPECT_EQ(ReadMachineRegistryText(search, "ExecStart", text), kRegistryNoKey);
    EXPECT_EQ(text, "unchanged");

    // ExecStartPre begins with the name looked for but is a different key, so the unit is found
    // without a value.
    WriteFile(lib + "/mariadb.service", "[Service]\nExecStartPre=/bin/true\nType=notify\n");
    EXPECT_EQ(ReadMachineRegistryText(search, "ExecStart", text), kRegistryNoValue);

    // The key is there with nothing after the equals sign, which is told apart from a missing key.
    WriteFile(lib + "/mariadb.service", "[Service]\nExecStart=\n");
    EXPECT_EQ(ReadMachineRegistryText(search, "ExecStart", text), kRegistryEmpty);

    WriteFile(lib + "/mariadb.service",
              "[Service]\nExecStartPre=/x\nExecStart=-/usr/sbin/mariadbd $MYSQLD_OPTS --x\n");
    EXPECT_EQ(ReadMachineRegistryText(search, "ExecStart", text), kRegistryFound);
    // The leading dash is dropped and the arguments are cut off, leaving only the program's path.
    EXPECT_EQ(text, "/usr/sbin/mariadbd");

    // A unit name listed earlier wins, whichever folder holds it.
    WriteFile(lib + "/mysql.service", "ExecStart=/opt/mysql/bin/mysqld\n");
    // The mariadb unit is still in place, so the order of the names decides. This unit has no
    // section header and is read all the same.
    EXPECT_EQ(ReadMachineRegistryText(search, "ExecStart", text), kRegistryFound);
    EXPECT_EQ(text, "/opt/mysql/bin/mysqld");
}

TEST(WholePath, ARelativePathLiesInTheBase) {
    struct Row {
        std::string typed, base, whole;
    } const rows[] = {
        {"shop.mysql", "/home/u", "/home/u/shop.mysql"},
        {"backups/shop.mysql", "/home/u/", "/home/u/backups/shop.mysql"},
        {"./shop.mysql", "/home/u", "/home/u/shop.mysql"},
        {".//./shop.mysql", "/home/u", "/home/u/shop.mysql"},
        {"../shop.mysql", "/home/u", "/home/u/../shop.mysql"},
        {".shop.mysql", "/home/u", "/home/u/.shop.mysql"},
        {"shop.mysql", "/", "/shop.mysql"},
        {".", "/home/u", "/home/u"},
        {"/srv/shop.mysql", "/home/u", "/srv/shop.mysql"},
        {"", "/home/u", ""},
    };
    // Leading ./ parts and the slashes after them are dropped, so .//./shop.mysql becomes
    // shop.mysql, while ../ stays unresolved and the dot of .shop.mysql belongs to the name. A
    // base that ends in a slash gets no second one, a lone dot gives the base itself, and an empty
    // entry stays empty instead of becoming the base.
    for (const Row& row : rows)
        EXPECT_EQ(WholePath(row.typed, row.base), row.whole) << row.typed << " in " << row.base;
}

TEST(WriteFileAtomically, ReplacesContentsAndSetsTheMode) {
    TempFolder t;
    WriteFile(t / "f", "old");
    ASSERT_TRUE(WriteFileAtomically(t / "f", "new", 0600));
    EXPECT_EQ(test::ReadFile(t / "f"), "new");
    struct stat s {};
    ASSERT_EQ(::stat((t / "f").c_str(), &s), 0);
    // The mask removes the file type bits, which st_mode holds next to the permissions.
    EXPECT_EQ(s.st_mode & 0777, 0600u);
    // Missing parent folders are not created; the call fails instead.
    EXPECT_FALSE(WriteFileAtomically(t / "no/such/folder", "x"));
}

} // namespace
} // namespace tidewell
