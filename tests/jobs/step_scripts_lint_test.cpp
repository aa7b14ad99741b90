// The scripts the jobs write themselves, step by step, against the test server, read by shellcheck.
#include "jobs_fixture.h"
#include "process.h"

#include <chrono>
#include <set>
#include <thread>

namespace tidewell::test {
namespace {

class StepScriptsTest : public JobsTest {
protected:
    // Runs the job started last to its end, as RunToEnd does, and keeps every script that appeared in the
    // work folder on the way: each tick may start a step, so the folder is read after each.
    std::set<std::string> RunCollectingScripts() {
        std::set<std::string> scripts;
        auto collect = [&] {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(work, ignored))
                if (entry.path().extension() == ".sh")
                    scripts.insert(ReadFile(entry.path().string()));
        };
        collect();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (host.timerArmed && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            controller->OnTimer(kJobTimerId);
            collect();
        }
        EXPECT_FALSE(host.timerArmed) << "the job did not end";
        return scripts;
    }
    void ExpectShellcheckClean(const std::set<std::string>& scripts) {
        for (const std::string& script : scripts) {
            std::string path = temp / "step.sh";
            WriteFile(path, script);
            CommandOutput checked = RunCommand("shellcheck -s sh " + ShellQuote(path) + " 2>&1");
            EXPECT_EQ(checked.code, 0) << checked.out << script;
        }
    }
    static size_t Count(const std::set<std::string>& scripts, std::string_view part) {
        return static_cast<size_t>(std::count_if(scripts.begin(), scripts.end(), [&](const std::string& s) {
            return s.find(part) != std::string::npos;
        }));
    }
};

// A part restored over a database that exists, failing on its rows: the scan, the safety copy of the chosen
// tables, the restore that leaves the rest out, and the copy put back. Then a whole compressed backup
// restored over it: the scan of a compressed file and a safety copy of the whole database.
TEST_F(StepScriptsTest, EveryScriptOfARestoreIsClean) {
    std::string source = Database("tw_src'q $x");
    Populate(source);
    std::string folder = temp / "odd 'folder' $HOME `id`";
    ASSERT_TRUE(CreateFolderTree(folder));
    std::string good = folder + "/-good.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, good)) << ToUtf8(LastMessage());
    std::string dump = ReadFile(good);
    size_t row = dump.find("(2,NULL,NULL)", dump.find("INSERT INTO `t` VALUES"));
    ASSERT_NE(row, std::string::npos);
    std::string bad = folder + "/-bad.mysql";
    WriteFile(bad, dump.substr(0, row) + "(1,NULL,NULL)" + dump.substr(row + 13));

    std::string target = Database("tw_tgt'q $x");
    Populate(target);
    RestoreOptions part = restoreOptions;
    part.feeder = TIDEWELL_FEED_PATH;
    part.jobs = 2;
    std::string error;
    part.selection.tables = ParseTableList("t", error).value();
    host.answers = {kAnswerYes};
    ASSERT_TRUE(controller->ReadyFor(JobKind::Restore));
    ASSERT_EQ(RestoreJob::Start(*controller, FromUtf8(target), FromUtf8(bad), part), JobStart::Started);
    std::set<std::string> scripts = RunCollectingScripts();
    ASSERT_FALSE(host.finished.empty());
    EXPECT_FALSE(host.finished.back().succeeded);
    EXPECT_EQ(Count(scripts, " --scan"), 1u);
    EXPECT_EQ(Count(scripts, "# Tidewell backup."), 1u) << "the safety copy";
    EXPECT_EQ(Count(scripts, " --leave-out "), 1u);
    EXPECT_EQ(Count(scripts, "# Tidewell restore;"), 2u) << "the restore and the copy put back";
    ExpectShellcheckClean(scripts);

    std::string packed = folder + "/-packed.mysql.zst";
    ASSERT_TRUE(Run(JobKind::Backup, source, packed)) << ToUtf8(LastMessage());
    host.answers = {kAnswerYes};
    ASSERT_TRUE(controller->ReadyFor(JobKind::Restore));
    RestoreOptions whole = restoreOptions;
    whole.feeder = TIDEWELL_FEED_PATH;
    ASSERT_EQ(RestoreJob::Start(*controller, FromUtf8(target), FromUtf8(packed), whole), JobStart::Started);
    scripts = RunCollectingScripts();
    ASSERT_FALSE(host.finished.empty());
    EXPECT_TRUE(host.finished.back().succeeded) << ToUtf8(host.finished.back().message);
    EXPECT_EQ(Count(scripts, " --scan --compressed"), 1u);
    EXPECT_EQ(Count(scripts, "# Tidewell backup."), 1u) << "the safety copy";
    ExpectShellcheckClean(scripts);
}

} // namespace
} // namespace tidewell::test
