#pragma once

#include "lable_style.h"
#include "skin_styles.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tidewell {

enum class SkinRecordType : std::uint8_t {
    Image = 1,
    MenuStyle = 2,
    Font = 3,
    ListHead = 4,
    MenuText = 5,
    MenuBar = 6,
    LableStyle = 7,
};

std::string_view SkinRecordTypeName(SkinRecordType type);

// An image record as read: its pixels lie in the store's mapping and are not owned here.
struct SkinImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int skinType = 0;
    int id = 0;
    bool isSource = false;
    std::uint32_t bytesPerPixel = 4;
    std::span<const std::uint8_t> pixels;
};

// One decoded record. Texts, styles and colour tables are copies; only image pixels point into the file.
struct SkinRecord {
    SkinRecordType type = SkinRecordType::Image;
    std::uint32_t payloadLength = 0;
    std::uint64_t fileOffset = 0;
    std::span<const std::uint8_t> bytes; // the whole record in the mapping
    std::variant<SkinImage, MenuStyle, SkinFont, ListHeadStyle, std::u16string, MenuBarStyle, LableStyle>
        content;

    const SkinImage* Image() const { return std::get_if<SkinImage>(&content); }
    const MenuStyle* Menu() const { return std::get_if<MenuStyle>(&content); }
    const SkinFont* Font() const { return std::get_if<SkinFont>(&content); }
    const ListHeadStyle* ListHead() const { return std::get_if<ListHeadStyle>(&content); }
    const std::u16string* MenuText() const { return std::get_if<std::u16string>(&content); }
    const MenuBarStyle* MenuBar() const { return std::get_if<MenuBarStyle>(&content); }
    const LableStyle* Lable() const { return std::get_if<LableStyle>(&content); }
};

// Why a store reads as empty.
enum class StoreProblem {
    None,
    NotMapped,      // no file, or it could not be mapped
    TooShort,       // fewer than 22 bytes
    TooLarge,       // 4 GiB or more
    BadTag,         // does not start with "SKININFO"
    BadTrailer,     // does not end with "SKINEND"
    ZeroNameLength, // nameLength 0
    SizeMismatch,   // the size is not 22 + nameLength + dataSize
    EmptyName,      // storeName starts with a zero byte
    BadRecord,      // a record that does not decode; see the offset and detail
};

struct ReadProblem {
    StoreProblem kind = StoreProblem::None;
    std::uint64_t offset = 0; // of the bad record
    std::string_view detail;  // what was wrong with it
};

std::string DescribeReadProblem(const ReadProblem& problem);

} // namespace tidewell
