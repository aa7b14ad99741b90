// Whether the restore page's choice dialog leaves the window free while it reads a large backup: a generated
// dump (plain, then packed as a compressed backup) is listed by the dialog offscreen while a 10 ms timer on
// the user-interface thread records the longest gap between its ticks. Prints the file sizes, the time the
// listing took and that longest gap; a gap near 10 ms means the window never waited for the file.
//   QT_QPA_PLATFORM=offscreen restore_choice_bench [MEGABYTES]      (default 1024)
#include "application.h"
#include "descriptors.h"
#include "input_simulation.h"
#include "null_skin.h"
#include "restore_choice_dialog.h"
#include "zstd_pack.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// One table, its rows in statements of about 1 MB, as the dump program writes them.
void WriteDump(const std::string& path, std::size_t bytes) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    std::string head =
        "/*M!999999\\- enable the sandbox mode */ \n-- MariaDB dump 10.19  Distrib 10.11.19-MariaDB\n"
        "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n/*!40101 SET NAMES utf8mb4 */;\n"
        "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n"
        "\n--\n-- Table structure for table `t`\n--\n\nDROP TABLE IF EXISTS `t`;\n"
        "/*!40101 SET @saved_cs_client     = @@character_set_client */;\n"
        "/*!40101 SET character_set_client = utf8mb4 */;\nCREATE TABLE `t` (\n  `id` int(11) NOT NULL,\n"
        "  `v` varchar(200) DEFAULT NULL,\n  PRIMARY KEY (`id`)\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n"
        "/*!40101 SET character_set_client = @saved_cs_client */;\n\n--\n-- Dumping data for table "
        "`t`\n--\n\n"
        "LOCK TABLES `t` WRITE;\n/*!40000 ALTER TABLE `t` DISABLE KEYS */;\n";
    std::fputs(head.c_str(), out);
    std::size_t written = head.size();
    for (long id = 0; written < bytes;) {
        std::string statement = "INSERT INTO `t` VALUES ";
        for (int row = 0; statement.size() < (1 << 20); ++row, ++id)
            statement +=
                (row ? ",(" : "(") + std::to_string(id) + ",'row " + std::to_string(id * 7919) + "')";
        statement += ";\n";
        std::fputs(statement.c_str(), out);
        written += statement.size();
    }
    std::fputs("/*!40000 ALTER TABLE `t` ENABLE KEYS */;\nUNLOCK TABLES;\n"
               "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;\n\n/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n\n"
               "-- Dump completed on 2026-12-25 12:00:00\n",
               out);
    std::fclose(out);
}

long long FileSize(const std::string& path) {
    tidewell::UniqueFd fd = tidewell::OpenForReading(path);
    return static_cast<long long>(tidewell::RegularFileSize(fd.Get()).value_or(0));
}

void Measure(tidewell::SkinService& skin, const std::string& file) {
    tidewell::RestoreChoiceDialog dialog(skin, file, {});
    Clock::time_point start = Clock::now(), last = start, listed{};
    Clock::duration longest{};
    std::function<void()> tick = [&] {
        Clock::time_point now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        if (dialog.Listed()) {
            listed = now;
            tidewell::SimulateMouseClick(dialog.Button(tidewell::RestoreChoiceDialog::kCancelId),
                                         tidewell::Point{5, 5});
            return;
        }
        tidewell::Application::RunLater(10, tick);
    };
    tidewell::Application::RunLater(0, [&] {
        last = Clock::now();
        tick();
    });
    dialog.Ask(nullptr);
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf(
        "%-16s %8.1f MB  listed in %8.0f ms  longest gap on the window's thread %6.1f ms  (%zu objects)\n",
        file.substr(file.find_last_of('/') + 1).c_str(), static_cast<double>(FileSize(file)) / 1e6,
        ms(listed - start), ms(longest), dialog.Ticks().Tables().size());
}

} // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 1024;
    char folder[] = "/tmp/restore_choice_bench.XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    std::string plain = std::string(folder) + "/big.mysql";
    std::string packed = plain + ".zst";
    WriteDump(plain, megabytes << 20);
    {
        tidewell::UniqueFd in = tidewell::OpenForReading(plain);
        tidewell::UniqueFd out(::open(packed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!tidewell::PackStream(in.Get(), out.Get(), 1, 4).empty())
            return 1;
    }
    tidewell::Application application(argc, argv);
    tidewell::test::NullSkin skin;
    Measure(skin, plain);
    Measure(skin, packed);
    ::unlink(plain.c_str());
    ::unlink(packed.c_str());
    ::rmdir(folder);
    return 0;
}
