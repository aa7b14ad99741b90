#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// The table of frames that ends a packed backup, in the zstd seekable format: a skippable frame, which every
// zstd reader passes over, holding each frame's compressed and uncompressed size. A reader that finds it
// knows the file ended where its writer ended it, even when a cut falls between two frames.
struct SeekEntry {
    std::uint32_t compressed = 0;
    std::uint32_t uncompressed = 0;
    bool operator==(const SeekEntry&) const = default;
};

inline constexpr std::uint32_t kSkippableMagicFirst = 0x184D2A50; // up to 0x184D2A5F
inline constexpr std::uint32_t kSeekTableMagic = 0x184D2A5E;
inline constexpr std::size_t kSkippableHeaderBytes = 8;

inline bool IsSkippableMagic(std::uint32_t magic) {
    return (magic & 0xFFFFFFF0u) == kSkippableMagicFirst;
}

std::uint32_t LittleEndian32(const char* bytes);

// The whole skippable frame: its header, the entries and the footer.
std::string EncodeSeekTable(std::span<const SeekEntry> entries);
// The entries of a seek table's frame content (what follows the skippable header); none when the content is
// not a seek table of this kind (another skippable frame, or one with per-frame checksums, is not).
std::optional<std::vector<SeekEntry>> DecodeSeekTable(std::string_view content);

} // namespace tidewell
