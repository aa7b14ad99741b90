/*
 * Checks a backup without a server and words the result for a terminal. VerifyBackup reads the
 * sidecar, opens the file and sends the uncompressed stream through ScanStream, which feeds a
 * DumpScanner piece by piece so that memory does not have to hold the whole dump. Failures do not
 * throw here: they end up as text in readError, next to whatever was learned before them, and
 * ReportText prints both.
 */
#include "backup_verify.h"

#include "descriptors.h"
#include "files.h"
#include "text.h"

#include <vector>

namespace tidewell {

namespace {

constexpr size_t kReadSize = 1 << 20;

std::string Bytes(std::uint64_t n) {
    return std::to_string(n) + " bytes";
}

} // namespace

DumpLayout ScanStream(DumpStream& stream, const std::function<bool(std::string_view)>& sink,
                      std::string& error) {
    DumpScanner scanner;
    std::vector<char> buffer(kReadSize);
    while (true) {
        long got = stream.Read(buffer);
        if (got < 0) {
            error = stream.Error();
            break;
        }
        if (got == 0)
            break;
        std::string_view piece(buffer.data(), static_cast<size_t>(got));
        scanner.Feed(piece);
        // The scanner has already taken this piece, so after a sink failure the layout covers one
        // piece more than the sink accepted.
        if (sink && !sink(piece)) {
            error = "the uncompressed copy could not be written";
            break;
        }
    }
    // Reached after errors as well; the layout then describes only the part that was read, so
    // callers must look at error before relying on it.
    return scanner.Finish();
}

BackupReport VerifyBackup(const std::string& path) {
    BackupReport report;
    report.file = path;
    report.compressed = IsCompressedBackup(path);
    std::string sidecar;
    // A sidecar that exists but cannot be read counts as not found, and names then keeps its
    // defaults.
    report.sidecarFound = PathExists(path + ".info") && ReadWholeFile(path + ".info", sidecar);
    if (report.sidecarFound) {
        ReadSidecarText(FromUtf8(sidecar), report.names);
        report.contents = ReadBackupContents(sidecar);
    }

    UniqueFd fd = OpenForReading(path);
    std::optional<std::uint64_t> size = fd.IsOpen() ? RegularFileSize(fd.Get()) : std::nullopt;
    if (!size) {
        report.readError = "the file cannot be opened";
        return report;
    }
    report.fileSize = *size;
    // The stream works on the descriptor that fd owns. fd is declared first and is therefore
    // destroyed last, an order to keep.
    std::optional<DumpStream> stream = DumpStream::Open(fd.Get(), report.compressed, report.readError);
    if (!stream)
        return report;
    // The null sink becomes an empty std::function, which ScanStream skips.
    report.layout = ScanStream(*stream, nullptr, report.readError);
    return report;
}

std::string ReportText(const BackupReport& report) {
    const DumpLayout& layout = report.layout;
    std::string text = "File: " + report.file + " (" + Bytes(report.fileSize);
    if (report.compressed)
        text += ", zstd, " + Bytes(layout.size) + " of SQL";
    text += ")\n";
    // The report goes on after a read error, so the figures below may cover only part of the dump.
    if (!report.readError.empty())
        text += "Read error: " + report.readError + "\n";
    text += "Sidecar: " + report.file + ".info: ";
    text += report.sidecarFound ? "character set " + ToUtf8(report.names.characterSet) + ", collation " +
                                      ToUtf8(report.names.collation) + "\n"
                                : "missing\n";
    // A part of a database must never pass for all of it.
    if (report.sidecarFound)
        text += "Contents: " + DescribeContents(report.contents) + "\n";
    text += std::string("Completion line: ") + (layout.completed ? "present" : "missing") + "\n";
    if (layout.recognised) {
        std::size_t views = 0;
        for (const DumpSection& section : layout.sections)
            views += section.kind == DumpSection::Kind::View ? 1 : 0;
        // Sequences are what remains after tables and views: 12 sections with 9 tables and 2 views
        // leave 1. A new section kind would be counted among them.
        text += "Sections: prologue " + Bytes(layout.prologueLength) + ", " +
                std::to_string(layout.Tables()) + " tables, " + std::to_string(views) + " views, " +
                std::to_string(layout.sections.size() - layout.Tables() - views) + " sequences, epilogue " +
                Bytes(layout.size - layout.epilogueOffset) + "\n";
    } else {
        text += "Sections: not recognised (" + layout.problem + "); a restore reads it with one client\n";
    }
    if (!layout.databases.empty()) {
        std::string names;
        for (const std::string& name : layout.databases)
            names += (names.empty() ? "`" : ", `") + name + "`";
        text += "Databases named: " + names +
                (layout.databaseProblem.empty() ? std::string() : " (" + layout.databaseProblem + ")") + "\n";
    }
    // The total starts with the rows that belong to no section: 5 of those and two tables of 10
    // and 20 rows make 35.
    std::uint64_t rows = layout.rowsOutsideSections;
    for (const DumpSection& section : layout.sections) {
        bool table = section.kind == DumpSection::Kind::Table;
        text += std::string(table                                         ? "  table "
                            : section.kind == DumpSection::Kind::Sequence ? "  sequence "
                                                                          : "  view  ") +
                "`" + section.name + "`: ";
        text += table ? std::to_string(section.rows) + " rows, " : std::string();
        text += Bytes(section.length) + "\n";
        rows += section.rows;
    }
    if (layout.rowsOutsideSections > 0)
        text += "  rows of tables without a section: " + std::to_string(layout.rowsOutsideSections) + "\n";
    text += "Total: " + std::to_string(rows) + " rows, " + Bytes(layout.size) + " of SQL\n";
    // A dump that was read to its completion line still gets "no" here when its sidecar is
    // missing.
    text += std::string("Whole: ") + (report.Whole() ? "yes" : "no") + "\n";
    return text;
}

} // namespace tidewell
