/*
 * Writes and reads the table of frames: little-endian 32-bit numbers inside a skippable zstd
 * frame, first the entries, then a footer. EncodeFrameTable, FrameTableSize and DecodeFrameTable
 * share this layout, so a change to one needs the same change in the others.
 */
#include "frame_table.h"

#include <zlib.h>

namespace tidewell {

namespace {

constexpr std::size_t kEntryBytes = 12;
// The number of frames, the CRC of the entries, and a tag that names the layout.
constexpr std::size_t kFooterBytes = kFrameTableFooterBytes;
constexpr std::uint32_t kTag = 0x31465754; // "TWF1"

void Append32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

} // namespace

std::uint32_t LittleEndian32(const char* bytes) {
    // Starts from the last byte, so 5B 2A 4D 18 gives 0x184D2A5B. The cast keeps bytes from 0x80
    // up from being sign-extended.
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::uint32_t Crc32(std::uint32_t crc, std::string_view bytes) {
    // zlib takes at most 4 GiB at once.
    while (!bytes.empty()) {
        // Steps of 1 GiB, each going on from the CRC so far: 3 GiB take three calls.
        std::size_t step = std::min<std::size_t>(bytes.size(), 1u << 30);
        crc = static_cast<std::uint32_t>(
            crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(step)));
        bytes.remove_prefix(step);
    }
    return crc;
}

std::string EncodeFrameTable(std::span<const FrameEntry> entries) {
    std::string content;
    for (const FrameEntry& entry : entries) {
        Append32(content, entry.compressed);
        Append32(content, entry.uncompressed);
        Append32(content, entry.crc);
    }
    // Taken before the footer is appended, so it covers the entries alone, as DecodeFrameTable
    // expects.
    std::uint32_t crc = Crc32(0, content);
    Append32(content, static_cast<std::uint32_t>(entries.size()));
    Append32(content, crc);
    Append32(content, kTag);
    std::string frame;
    Append32(frame, kFrameTableMagic);
    Append32(frame, static_cast<std::uint32_t>(content.size()));
    return frame + content;
}

std::optional<std::uint64_t> FrameTableSize(std::string_view footer) {
    if (footer.size() != kFooterBytes || LittleEndian32(footer.data() + 8) != kTag)
        return std::nullopt;
    // Three frames give 8 + 3 * 12 + 12 = 56 bytes.
    return kSkippableHeaderBytes + std::uint64_t(LittleEndian32(footer.data())) * kEntryBytes + kFooterBytes;
}

std::optional<std::vector<FrameEntry>> DecodeFrameTable(std::string_view content) {
    if (content.size() < kFooterBytes)
        return std::nullopt;
    const char* footer = content.data() + content.size() - kFooterBytes;
    std::uint32_t count = LittleEndian32(footer);
    std::string_view listed = content.substr(0, content.size() - kFooterBytes);
    // The count must fit the real length before it sizes the vector, so a false count cannot claim
    // memory. Content of 36 bytes must say 2; a bare footer with count 0 gives an empty list, not
    // none.
    if (LittleEndian32(footer + 8) != kTag || listed.size() != std::uint64_t(count) * kEntryBytes ||
        LittleEndian32(footer + 4) != Crc32(0, listed))
        return std::nullopt;
    std::vector<FrameEntry> entries(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* entry = listed.data() + i * kEntryBytes;
        entries[i] = {LittleEndian32(entry), LittleEndian32(entry + 4), LittleEndian32(entry + 8)};
    }
    return entries;
}

} // namespace tidewell
