/*
 * Builds the file names of a database's dumps and later reads those names back to decide which old
 * ones to delete. No list is kept: the pruning goes by the encoded database name, the stamp and
 * the suffix in the file name. SafetyCopyName, EncodedName, IsStamp and the constants therefore
 * have to change together; copies named in a former way would no longer match and would stay on
 * disk.
 */
#include "safety_copies.h"

#include "file_creation.h"
#include "files.h"
#include "user_folders.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <vector>

namespace tidewell {

namespace {

constexpr std::string_view kSuffix = ".mysql";
// "YYYYMMDD-HHMMSS-mmm"
constexpr std::size_t kStampLength = 19;

// Encodes '-' too, so the first '-' in a copy's name is the one before the stamp: "my-db" gives
// "my%2Ddb". Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable.
std::string EncodedName(std::string_view database) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (char c : database) {
        auto byte = static_cast<unsigned char>(c);
        bool plain = byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                     (c >= '0' && c <= '9') || c == '_';
        if (plain) {
            name += c;
        } else {
            name += '%';
            name += kHex[byte >> 4];
            name += kHex[byte & 15];
        }
    }
    return name;
}

bool IsStamp(std::string_view text) {
    if (text.size() != kStampLength)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The dashes stand at 8 and 15, as in "20300102-030405-678". Impossible times such as
        // month 13 pass here; ParseCompactStamp is asked about them later.
        bool dash = i == 8 || i == 15;
        if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9'))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> PrepareSafetyCopyFolder() {
    std::string folder = UserStateFolder() + "/tidewell/before-restore";
    // chmod also runs on a folder that was there before, so a wider mode it had is narrowed to the
    // owner.
    if (!CreateFolderTree(folder) || ::chmod(folder.c_str(), 0700) != 0)
        return std::nullopt;
    return folder + "/";
}

std::string SafetyCopyName(std::string_view database, std::chrono::system_clock::time_point when) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return EncodedName(database) + "-" + stamp + std::string(kSuffix);
}

void KeepNewestSafetyCopies(const std::string& folder, std::string_view database, std::size_t keep,
                            std::string_view spared) {
    std::string prefix = EncodedName(database) + "-";
    // A copy stamped later than now (a clock once set ahead) or with no real time is not counted: it would
    // stay the newest for ever and have the copy just made removed in its place.
    std::string latest = CompactStamp(LocalTimeOf(UnixSecondsNow() + 60));
    std::vector<std::string> copies;
    for (const std::string& name : FolderEntries(folder)) {
        std::string_view view = name;
        if (view.size() != prefix.size() + kStampLength + kSuffix.size() || !view.starts_with(prefix) ||
            !view.ends_with(kSuffix) || !IsStamp(view.substr(prefix.size(), kStampLength)))
            continue;
        // Skips the dash and leaves out the milliseconds: "20300102-030405-678" becomes
        // "20300102030405".
        std::string digits = name.substr(prefix.size(), 8) + name.substr(prefix.size() + 9, 6);
        if (ParseCompactStamp(digits) && digits <= latest)
            copies.push_back(name);
    }
    if (copies.size() <= keep)
        return;
    // The stamp sorts as the time does.
    std::sort(copies.begin(), copies.end());
    std::string base = folder.ends_with('/') ? folder : folder + "/";
    // With 5 copies and keep 3 the loop reaches 0 and 1, the two oldest. A spared copy among them
    // is passed over and no newer one goes in its place, so one more than keep can remain.
    for (std::size_t i = 0; i + keep < copies.size(); ++i) {
        if (!spared.empty() && SameFile(base + copies[i], spared))
            continue;
        DeleteFileForce(base + copies[i]);
        DeleteFileForce(base + copies[i] + ".info");
    }
}

} // namespace tidewell
