#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// The table of frames that ends a packed backup: a skippable frame, which every zstd reader passes over,
// holding each frame's compressed and uncompressed size and a CRC-32 of its compressed bytes. A frame's own
// checksum covers its data; the table covers the rest, so that a reader that finds it matching knows that
// not one byte of the file changed and that the file ends where its writer ended it, even when a cut falls
// between two frames.
struct FrameEntry {
    std::uint32_t compressed = 0;
    std::uint32_t uncompressed = 0;
    std::uint32_t crc = 0;
    bool operator==(const FrameEntry&) const = default;
};

inline constexpr std::uint32_t kFrameTableMagic = 0x184D2A5B;
inline constexpr std::size_t kSkippableHeaderBytes = 8;

inline bool IsSkippableMagic(std::uint32_t magic) {
    return (magic & 0xFFFFFFF0u) == 0x184D2A50;
}

std::uint32_t LittleEndian32(const char* bytes);
// Goes on from the CRC of the bytes before (0 for none).
std::uint32_t Crc32(std::uint32_t crc, std::string_view bytes);

// The whole skippable frame.
std::string EncodeFrameTable(std::span<const FrameEntry> entries);
// The last bytes of a table frame: the number of frames, the CRC of the entries and a tag.
inline constexpr std::size_t kFrameTableFooterBytes = 12;
// The size of the whole table frame, its header included, that ends with this footer; none when the footer
// is not a table's.
std::optional<std::uint64_t> FrameTableSize(std::string_view footer);
// The entries of a table frame's content (what follows the skippable frame's header); none when the
// content is not a whole table.
std::optional<std::vector<FrameEntry>> DecodeFrameTable(std::string_view content);

} // namespace tidewell
