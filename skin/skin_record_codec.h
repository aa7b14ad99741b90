#pragma once

#include "skin_record.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// The skin store file: an 8-byte tag "SKININFO", version, headerFlag, nameLength N (1 … 255), a 32-bit
// little-endian dataSize, the store name (N bytes), the records (dataSize bytes, back to back) and the
// trailer "SKINEND". A record is "DATA", its type byte, a 32-bit payloadLength and the payload. Every file
// is exactly 22 + N + dataSize bytes long.
inline constexpr std::string_view kStoreTag = "SKININFO";
inline constexpr std::string_view kStoreTrailer = "SKINEND";
inline constexpr std::string_view kRecordTag = "DATA";
inline constexpr std::size_t kStoreOverhead = 22;
inline constexpr std::size_t kHeaderSize = 15;
inline constexpr std::size_t kRecordHeaderSize = 9;
// Files of 4 GiB or more never read: dataSize is a 32-bit field.
inline constexpr std::uint64_t kMaxStoreSize = 0xFFFFFFFFu;

struct StoreHeader {
    std::uint8_t version = 0;
    std::uint8_t headerFlag = 0;
    std::uint8_t nameLength = 0;
    std::uint32_t dataSize = 0;
    std::string storeName; // up to its first zero byte
};

// Reads and checks the header and trailer against the file's bytes. Fields are filled as far as they could be
// read, also when the result is not None.
StoreProblem ReadStoreHeader(std::span<const std::uint8_t> file, StoreHeader& header);

// The bytes of an empty store. None for a name that the header cannot hold or read back (empty, longer than
// 255 bytes, or with a zero byte).
std::optional<std::vector<std::uint8_t>> EncodeEmptyStore(std::string_view storeName, std::uint8_t version,
                                                          bool headerFlag);

// Decodes the record at the start of available (the bytes left of dataSize). False with a short reason when
// it does not decode.
bool DecodeSkinRecord(std::span<const std::uint8_t> available, std::uint64_t fileOffset, SkinRecord& record,
                      std::string_view& why);

// Whole records, ready to append. Each is none when the record could not be stored or would not read back:
// a value outside its byte, an empty or too long text, an empty image or a size beyond the 16-bit fields.
std::optional<std::vector<std::uint8_t>> EncodeImageRecord(std::span<const std::uint8_t> pixels,
                                                           std::uint32_t width, std::uint32_t height,
                                                           int skinType, int id, bool isSource);
std::optional<std::vector<std::uint8_t>> EncodeFontRecord(const SkinFont& font);
std::optional<std::vector<std::uint8_t>> EncodeListHeadRecord(const ListHeadStyle& style);
std::optional<std::vector<std::uint8_t>> EncodeMenuStyleRecord(const MenuStyle& style);
std::optional<std::vector<std::uint8_t>> EncodeMenuTextRecord(std::u16string_view text);
std::optional<std::vector<std::uint8_t>> EncodeMenuBarRecord(const MenuBarStyle& style);
std::optional<std::vector<std::uint8_t>> EncodeLableStyleRecord(const LableStyle& style);

} // namespace tidewell
