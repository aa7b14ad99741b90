// How fast the cutter reads a plain dump: a generated dump of extended INSERTs (numbers, short and long
// strings with escapes, NULLs), fed in pieces of 1 MiB as a restore and verify feed it. Prints MB/s for the
// scanner and, for scale, for a pass that only looks for line ends.
//   dump_scan_bench [MEGABYTES]      (default 512)
#include "dump_layout.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds the whole dump in memory first, so that no generating or disk time falls inside a
// measurement. main then hands the same text to a new DumpScanner in five timed rounds and walks
// it three more times with memchr as the yardstick. The layout of the last round supplies the
// table and row counts and the exit status, so a dump that was not recognised ends the run with 1
// although its speeds are printed.
std::string GeneratedDump(std::size_t bytes) {
    // The fixed seed makes every run of one size build the same bytes, so figures from two runs
    // can be compared.
    std::mt19937_64 random(7);
    std::string dump =
        "/*M!999999\\- enable the sandbox mode */ \n-- MariaDB dump 10.19  Distrib 10.11.19-MariaDB\n"
        "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n"
        "/*!40101 SET NAMES utf8mb4 */;\n"
        "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n";
    // Escaped quotes and backslashes, and a semicolon and brackets inside a string, are where data
    // could be taken for the end of a string, a row or a statement. The draw below takes % 8 and
    // so relies on there being eight entries.
    const char* words[] = {"order",         "customer\\'s", "shipped \\\"fast\\\"",
                           "back\\\\slash", "line\\nbreak", "北京",
                           "a; b",          "(x)"};
    int table = 0;
    // The size is tested between statements, not inside one, so the dump overshoots by about one
    // statement at most. With the default 512, 64 statements of just over 1 MiB fill a table,
    // which gives eight tables.
    while (dump.size() < bytes) {
        std::string name = "t" + std::to_string(table++);
        dump +=
            "\n--\n-- Table structure for table `" + name + "`\n--\n\nDROP TABLE IF EXISTS `" + name +
            "`;\n/*!40101 SET @saved_cs_client     = @@character_set_client */;\n"
            "/*!40101 SET character_set_client = utf8mb4 */;\nCREATE TABLE `" +
            name +
            "` (\n  `id` int(11) NOT NULL,\n  `v` varchar(200) DEFAULT NULL,\n  `n` double DEFAULT NULL,\n"
            "  PRIMARY KEY (`id`)\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n"
            "/*!40101 SET character_set_client = @saved_cs_client */;\n\n--\n-- Dumping data for table `" +
            name + "`\n--\n\nLOCK TABLES `" + name + "` WRITE;\n/*!40000 ALTER TABLE `" + name +
            "` DISABLE KEYS */;\n";
        for (int statement = 0; statement < 64 && dump.size() < bytes; ++statement) {
            dump += "INSERT INTO `" + name + "` VALUES ";
            // About 1 MB per statement, as the dump program writes them with the default net_buffer_length.
            std::size_t start = dump.size();
            // The length is tested before each row, so the rows of a statement come to at least 1
            // MiB and pass it by less than one row.
            for (int row = 0; dump.size() - start < (1 << 20); ++row) {
                if (row > 0)
                    dump += ',';
                dump += '(' + std::to_string(random() % 1000000) + ",'";
                int n = static_cast<int>(random() % 6) + 1;
                for (int w = 0; w < n; ++w)
                    dump += words[random() % 8], dump += ' ';
                std::string filler(static_cast<std::size_t>(random() % 120), 'x');
                dump += filler + "'," +
                        (random() % 5 == 0 ? std::string("NULL") : std::to_string(random() % 99991) + ".25") +
                        ')';
            }
            dump += ";\n";
        }
        dump += "/*!40000 ALTER TABLE `" + name + "` ENABLE KEYS */;\nUNLOCK TABLES;\n";
    }
    dump += "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;\n\n/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n\n"
            "-- Dump completed on 2026-12-25 12:00:00\n";
    return dump;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 512;
    std::string dump = GeneratedDump(megabytes << 20);
    // Millions of bytes, not MiB: the default 512 comes out as about 537.
    const double mb = static_cast<double>(dump.size()) / 1e6;
    constexpr std::size_t kPiece = 1 << 20;

    // Best and median of five rounds: the machine is shared, and the best one is the scanner's own speed.
    std::vector<double> rounds;
    tidewell::DumpLayout layout;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        // The scanner is made, fed and finished inside the timed span, so work put off until
        // Finish counts too.
        tidewell::DumpScanner scanner;
        for (std::size_t at = 0; at < dump.size(); at += kPiece)
            scanner.Feed(std::string_view(dump).substr(at, kPiece));
        layout = scanner.Finish();
        rounds.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    std::sort(rounds.begin(), rounds.end());
    const double best = rounds.front();
    const double median = rounds[rounds.size() / 2];
    double lines = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        std::size_t count = 0;
        // Each hit is stepped over by ++p. The dump ends in a line end, so the last search covers
        // zero bytes, gets null from memchr and ends the loop.
        for (const char* p = dump.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', dump.data() + dump.size() - p))); ++p)
            ++count;
        lines = std::min(lines, Seconds(std::chrono::steady_clock::now() - start));
        // The generated text has line ends, so this does not fire; reading count keeps the loop
        // from being optimised away.
        if (count == 0)
            return 1;
    }
    std::uint64_t rows = 0;
    for (const tidewell::DumpSection& section : layout.sections)
        rows += section.rows;
    std::printf("dump: %.0f MB, %zu tables, %llu rows, recognised: %s %s\n", mb, layout.sections.size(),
                static_cast<unsigned long long>(rows), layout.recognised ? "yes" : "no",
                layout.problem.c_str());
    std::printf("scan: %.0f MB/s (%.2f s), median %.0f MB/s, in pieces of %zu KiB\n", mb / best, best,
                mb / median, kPiece >> 10);
    std::printf("line ends only: %.0f MB/s\n", mb / lines);
    return layout.recognised ? 0 : 1;
}
