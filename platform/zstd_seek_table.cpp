/*
 * Turns a list of frame sizes into the bytes of a seek table and back, with the 32-bit numbers
 * stored low byte first whatever the machine's own order. Encoding writes the header as well,
 * while decoding expects the content that follows it.
 */
#include "zstd_seek_table.h"

namespace tidewell {

namespace {

constexpr std::uint32_t kFooterMagic = 0x8F92EAB1;
constexpr std::size_t kFooterBytes = 9; // frame count, descriptor, magic
constexpr std::size_t kEntryBytes = 8;

void Append32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

} // namespace

std::uint32_t LittleEndian32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::string EncodeSeekTable(std::span<const SeekEntry> entries) {
    std::string out;
    Append32(out, kSeekTableMagic);
    // The length leaves out the 8 header bytes: two entries give 2 * 8 + 9 = 25.
    Append32(out, static_cast<std::uint32_t>(entries.size() * kEntryBytes + kFooterBytes));
    for (const SeekEntry& entry : entries) {
        Append32(out, entry.compressed);
        Append32(out, entry.uncompressed);
    }
    Append32(out, static_cast<std::uint32_t>(entries.size()));
    out.push_back('\0'); // no per-frame checksums: each frame carries its own
    Append32(out, kFooterMagic);
    return out;
}

std::optional<std::vector<SeekEntry>> DecodeSeekTable(std::string_view content) {
    if (content.size() < kFooterBytes)
        return std::nullopt;
    const char* footer = content.data() + content.size() - kFooterBytes;
    std::uint32_t count = LittleEndian32(footer);
    // The 64-bit product cannot wrap, so the count must match the real size before it sets the
    // vector's length. Nine bytes with count 0 give an empty table, not nullopt.
    if (LittleEndian32(footer + 5) != kFooterMagic || footer[4] != '\0' ||
        content.size() != std::uint64_t(count) * kEntryBytes + kFooterBytes)
        return std::nullopt;
    std::vector<SeekEntry> entries(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* entry = content.data() + i * kEntryBytes;
        entries[i] = {LittleEndian32(entry), LittleEndian32(entry + 4)};
    }
    return entries;
}

} // namespace tidewell
