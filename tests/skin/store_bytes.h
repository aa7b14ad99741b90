/*
 * Builds skin store files as byte strings from the inside out: a payload function packs one
 * record's fields, Record puts tag, type and size in front, and Store sets the joined records
 * between header and closing mark. Numbers are little-endian, and lengths are worked out from the
 * text or table passed in. Blocks of ready-made bytes go in unchecked, so the caller must supply
 * the right number of them.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell::test {

// Skin store files put together byte by byte from the format itself, without the store's own writer, so that
// reader and writer cannot share a mistake.

inline std::string U16(unsigned value) {
    return {char(value & 0xFF), char((value >> 8) & 0xFF)};
}
inline std::string U32(std::uint32_t value) {
    return U16(value & 0xFFFF) + U16(value >> 16);
}
// Keeps the low eight bits of each value, so -20 is written as 0xEC.
inline std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out += char(b);
    return out;
}
inline std::string Wide(std::u16string_view text) {
    std::string out;
    for (char16_t c : text)
        out += U16(c);
    return out;
}

// The size counts the payload alone; the whole record is 9 bytes longer.
inline std::string Record(int type, const std::string& payload) {
    return "DATA" + std::string(1, char(type)) + U32(static_cast<std::uint32_t>(payload.size())) + payload;
}

inline std::string ImagePayload(int skinType, int id, int isSource, unsigned width, unsigned height,
                                std::uint8_t fill = 0x5A) {
    // Four bytes a pixel: 3x2 gives 24, and a payload of 15 + 24 = 39 bytes.
    const std::uint32_t count = width * height * 4;
    return "PNG" + std::string(1, char(skinType)) + U16(id) + std::string(1, char(isSource)) + U16(width) +
           U16(height) + U32(count) + std::string(count, char(fill));
}

inline std::string FontPayload(int id, int red, int green, int blue, int size, const std::string& face) {
    return "FONT" + Bytes({id, red, green, blue, size, int(face.size())}) + face;
}

inline std::string ListHeadPayload(std::string colours6, int size, const std::string& face) {
    return "LISTHEAD" + colours6 + Bytes({size, int(face.size())}) + face;
}

// The font length is in bytes, two for each UTF-16 unit, so "Arial" gives 10.
inline std::string MenuStylePayload(const std::string& bytes32, std::u16string_view font) {
    return "MENU" + bytes32 + Bytes({int(font.size() * 2)}) + Wide(font);
}

inline std::string MenuTextPayload(std::u16string_view text) {
    return "MENUTEXT" + U16(unsigned(text.size() * 2)) + Wide(text);
}

inline std::string MenuBarPayload(const std::string& bytes11, std::u16string_view font) {
    return "MENUBAR" + bytes11 + Bytes({int(font.size() * 2)}) + Wide(font);
}

inline std::string LablePayload(const std::string& bytes46, std::u16string_view font,
                                const std::string& table) {
    return "LABLE" + bytes46 + Bytes({int(font.size() * 2)}) + U16(unsigned(table.size())) + Wide(font) +
           table;
}

inline std::string Store(const std::vector<std::string>& records, const std::string& name = "tt",
                         int version = 1, int headerFlag = 1) {
    std::string data;
    for (const std::string& record : records)
        data += record;
    // The data size covers the records only, not the name that stands between it and them.
    return "SKININFO" + Bytes({version, headerFlag, int(name.size())}) +
           U32(static_cast<std::uint32_t>(data.size())) + name + data + "SKINEND";
}

} // namespace tidewell::test
