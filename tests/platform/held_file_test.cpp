#include "held_file.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tidewell {
namespace {

using test::ReadFile;
using test::TempFolder;

// Nobody may take the file of a process that still runs; once that process is gone without cleaning up, one
// claimant takes it, reads it whole and removes it.
TEST(HeldFile, OnlyTheFileOfAProcessThatIsGoneCanBeClaimed) {
    TempFolder temp;
    std::string path = temp / "a.record";
    {
        std::optional<HeldFile> held = HeldFile::Publish(path, "database=shop\n");
        ASSERT_TRUE(held);
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(ReadFile(path), "database=shop\n");
        EXPECT_FALSE(AbandonedFile::Claim(path)) << "its own process holds it";
        EXPECT_FALSE(HeldFile::Publish(path, "other")) << "a name that is taken";
        std::optional<HeldFile> moved = std::move(held);
        EXPECT_FALSE(AbandonedFile::Claim(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "removed when its holder goes";
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path())) << "nothing else left behind";

    // A process killed while it held its file.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::optional<HeldFile> held = HeldFile::Publish(path, "database=crm\n");
        ::_exit(held ? 0 : 1); // no destructor runs, as after a SIGKILL
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::optional<AbandonedFile> first = AbandonedFile::Claim(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Contents(), "database=crm\n");
    EXPECT_FALSE(AbandonedFile::Claim(path)) << "one claimant at a time";
    first->Remove();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(AbandonedFile::Claim(path));

    // A link is never followed to a file elsewhere.
    std::string elsewhere = temp / "elsewhere";
    test::WriteFile(elsewhere, "database=x\n");
    ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
    EXPECT_FALSE(AbandonedFile::Claim(path));
    EXPECT_TRUE(std::filesystem::exists(elsewhere));
}

} // namespace
} // namespace tidewell
