/*
 * Turns the records of a skin store into typed values and back, and checks the header and trailer
 * that frame the whole store. When reading, ReadStoreHeader judges the file's frame and
 * DecodeSkinRecord judges one record's frame, then hands the payload to the decoder for its type.
 * When writing, an Encode function refuses values its decoder would reject, lays out the payload
 * with a Writer and lets Record put the tag, type and length in front. The two directions share no
 * state, only the byte layout: the offsets a decoder reads must match the order in which its
 * encoder writes.
 */
#include "skin_record_codec.h"

#include "text.h"

#include <cstring>
#include <limits>

namespace tidewell {

namespace {

// Reads little-endian fields at offsets of one payload; every read is checked against its end, so a length
// that lies can only make a read fail.
class Reader {
public:
    // Keeps a view and not a copy, so spans handed out by Bytes live exactly as long as the memory
    // given here.
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Size() const { return bytes_.size(); }
    bool Has(std::size_t offset, std::size_t count) const {
        // Subtracts instead of adding offset and count, so a huge count cannot wrap round. With 10
        // bytes, offset 4 and count 0xFFFFFFFF, the test compares the count with 6 and fails. The
        // first comparison keeps the subtraction from going below zero.
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    bool Tag(std::size_t offset, std::string_view tag) const {
        return Has(offset, tag.size()) && std::memcmp(bytes_.data() + offset, tag.data(), tag.size()) == 0;
    }
    std::optional<std::uint8_t> U8(std::size_t offset) const {
        if (!Has(offset, 1))
            return std::nullopt;
        return bytes_[offset];
    }
    std::optional<std::uint16_t> U16(std::size_t offset) const {
        // The low byte comes first: bytes 34 12 in hex give 0x1234.
        if (!Has(offset, 2))
            return std::nullopt;
        return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
    }
    std::optional<std::uint32_t> U32(std::size_t offset) const {
        if (!Has(offset, 4))
            return std::nullopt;
        std::uint32_t value = 0;
        // Goes from the highest byte down, shifting what it has so far: bytes 01 02 00 00 give
        // 0x0201, which is 513. Built this way, the result does not depend on the machine's byte
        // order or on alignment.
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | bytes_[offset + i];
        return value;
    }
    std::optional<std::span<const std::uint8_t>> Bytes(std::size_t offset, std::size_t count) const {
        if (!Has(offset, count))
            return std::nullopt;
        return bytes_.subspan(offset, count);
    }
    std::optional<StyleColour> Colour(std::size_t offset) const {
        if (!Has(offset, 3))
            return std::nullopt;
        return StyleColour{bytes_[offset], bytes_[offset + 1], bytes_[offset + 2]};
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// Narrow ("ANSI") text is UTF-8 here; it ends at its first zero byte.
std::u16string NarrowText(std::span<const std::uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Without a zero byte find gives npos and substr keeps the whole text. With a zero byte in
    // front the result is empty, which the font and list head decoders refuse.
    return FromUtf8(text.substr(0, text.find('\0')));
}

// UTF-16 little-endian text of an even byte count.
std::optional<std::u16string> WideText(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::u16string text(bytes.size() / 2, u'\0');
    // Units are put together from bytes rather than read through a char16_t pointer, because a
    // text may start at an odd offset, as the menu style name does at 37.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return text;
}

// Appends little-endian fields to a growing buffer, the counterpart of Reader. It knows no
// offsets: a field's place follows purely from the order of the calls, so moving a call in an
// encoder changes the format.
class Writer {
public:
    // The characters go in without a length or a closing zero; the decoders rely on the fixed tag
    // length for the offsets that follow.
    void Tag(std::string_view tag) { bytes_.insert(bytes_.end(), tag.begin(), tag.end()); }
    void U8(std::uint8_t value) { bytes_.push_back(value); }
    void U16(std::uint16_t value) {
        U8(value & 0xFF);
        U8(value >> 8);
    }
    void U32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            U8((value >> (8 * i)) & 0xFF);
    }
    // Keeps the low eight bits and reports nothing: 300 becomes 44 and -1 becomes 255. Encoders
    // that must not alter a value test it with InByte or PositiveByte beforehand.
    void Low(int value) { U8(static_cast<std::uint8_t>(value & 0xFF)); }
    void Colour(const StyleColour& c) {
        Low(c.red);
        Low(c.green);
        Low(c.blue);
    }
    void Bytes(std::span<const std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    void Wide(std::u16string_view text) {
        for (char16_t c : text)
            U16(c);
    }
    // Moves the buffer out, so it has to be the last call on a writer.
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Lets a decoder give its reason and leave in one statement. The reason is kept as a view, so it
// must be a string literal or something else that outlives the caller's use of it.
bool Fail(std::string_view& why, std::string_view reason) {
    why = reason;
    return false;
}

// Tests that a value survives being stored in one byte unchanged.
bool InByte(int value) {
    return value >= 0 && value <= 255;
}
bool InByte(const StyleColour& c) {
    return InByte(c.red) && InByte(c.green) && InByte(c.blue);
}
// For sizes and extents, where the decoders treat a stored 0 as a broken record.
bool PositiveByte(int value) {
    return value >= 1 && value <= 255;
}

// A font name that a one-byte byte count can hold and that reads back non-empty.
bool StorableWideName(std::u16string_view name) {
    // The limit is on bytes, so 127 UTF-16 units (254 bytes) fit and 128 (256 bytes) do not. A
    // character outside the basic plane uses up two units.
    return !name.empty() && name.size() * 2 <= 255;
}

// Gives the name as UTF-8, or nothing if it would not read back the same. The limit counts bytes
// and not characters: 100 characters of three bytes each make 300 and are refused. A zero byte
// inside is refused because NarrowText would cut the name there.
std::optional<std::string> StorableNarrowName(std::u16string_view name) {
    std::string bytes = ToUtf8(name);
    if (bytes.empty() || bytes.size() > 255 || bytes.find('\0') != std::string::npos)
        return std::nullopt;
    return bytes;
}

// A view of the caller's text without a copy; the text must stay alive until the writer has
// appended it.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Puts the 9-byte record header in front of a finished payload: four bytes of tag, one of type,
// four of payload length. A 31-byte payload thus becomes a 40-byte record. The limit leaves room
// for the header, so that the length of the whole record also fits in 32 bits.
std::optional<std::vector<std::uint8_t>> Record(SkinRecordType type, std::vector<std::uint8_t> payload) {
    if (payload.size() > std::numeric_limits<std::uint32_t>::max() - kRecordHeaderSize)
        return std::nullopt;
    Writer w;
    w.Tag(kRecordTag);
    w.U8(static_cast<std::uint8_t>(type));
    w.U32(static_cast<std::uint32_t>(payload.size()));
    w.Bytes(payload);
    return w.Take();
}

// Fixed fields fill bytes 0 to 14 and the pixels start at 15. As in the other decoders, the size
// test must come first: it is what makes dereferencing the optional reads below it valid.
bool DecodeImage(const Reader& p, SkinImage& image, std::string_view& why) {
    if (p.Size() <= 15)
        return Fail(why, "image payload shorter than 16 bytes");
    if (!p.Tag(0, "PNG"))
        return Fail(why, "image payload tag is not PNG");
    image.skinType = *p.U8(3);
    image.id = *p.U16(4);
    const std::uint8_t isSource = *p.U8(6);
    if (isSource > 1)
        return Fail(why, "image isSource is not 0 or 1");
    image.isSource = isSource == 1;
    image.width = *p.U16(7);
    image.height = *p.U16(9);
    const std::uint32_t byteCount = *p.U32(11);
    // The byte count is checked against both the payload and the dimensions. A 2 x 2 picture needs
    // a count of 16 in a payload of 31 bytes.
    if (byteCount != p.Size() - 15)
        return Fail(why, "image byteCount is not payloadLength - 15");
    if (image.width == 0 || image.height == 0)
        return Fail(why, "image width or height is 0");
    // Multiplied in 64 bits, because two 16-bit sides times 4 can exceed 32 bits and a wrapped
    // product could match a small byte count.
    if (std::uint64_t(byteCount) != std::uint64_t(image.width) * image.height * 4)
        return Fail(why, "image byteCount is not width x height x 4");
    // Borrowed from the bytes being decoded, not copied; the image is usable while that memory
    // stays mapped.
    image.pixels = *p.Bytes(15, byteCount);
    return true;
}

// The tag takes bytes 0 to 3, the one-byte fields 4 to 35, the name's byte count is at 36 and the
// name starts at 37. The least size of 38 leaves room for a name that is not empty, though a
// single byte is then refused as odd.
bool DecodeMenuStyle(const Reader& p, MenuStyle& style, std::string_view& why) {
    if (p.Size() < 38)
        return Fail(why, "menu style payload shorter than 38 bytes");
    if (!p.Tag(0, "MENU"))
        return Fail(why, "menu style payload tag is not MENU");
    const std::uint8_t nameBytes = *p.U8(36);
    // An exact match, so neither a cut-off name nor bytes after it are accepted. A name of five
    // units has nameBytes 10 and needs a payload of 47.
    if (p.Size() != 37u + nameBytes)
        return Fail(why, "menu style payloadLength is not 37 + nameBytes");
    std::optional<std::u16string> name = WideText(*p.Bytes(37, nameBytes));
    if (!name || name->empty())
        return Fail(why, "menu style font name is empty or of an odd byte count");
    style.fontName = std::move(*name);
    // MenuStyleFields sets the file order for reading and for writing alike. It has to give 32
    // pointers, since the name's byte count is expected at offset 36; adding or reordering a field
    // changes the format.
    auto fields = MenuStyleFields(style);
    for (std::size_t i = 0; i < fields.size(); ++i)
        *fields[i] = *p.U8(4 + i);
    if (style.fontSize <= 0)
        return Fail(why, "menu style fontSize is 0");
    return true;
}

// Five one-byte values follow the tag, then the name length at 9 and the narrow name from 10,
// which must end exactly with the payload.
bool DecodeFont(const Reader& p, SkinFont& font, std::string_view& why) {
    if (p.Size() <= 10)
        return Fail(why, "font payload shorter than 11 bytes");
    if (!p.Tag(0, "FONT"))
        return Fail(why, "font payload tag is not FONT");
    font.id = *p.U8(4);
    font.red = *p.U8(5);
    font.green = *p.U8(6);
    font.blue = *p.U8(7);
    font.size = *p.U8(8);
    const std::uint8_t nameLength = *p.U8(9);
    if (p.Size() != 10u + nameLength)
        return Fail(why, "font payloadLength is not 10 + nameLength");
    font.faceName = NarrowText(*p.Bytes(10, nameLength));
    // Tested on the decoded name and not on nameLength, because a name that begins with a zero
    // byte has a length but no text.
    if (font.faceName.empty())
        return Fail(why, "font face name is empty");
    if (font.size == 0)
        return Fail(why, "font size is 0");
    return true;
}

// Two colours of three bytes lie at 8 and 11, the size at 14, the name length at 15 and the narrow
// name from 16 to the end of the payload.
bool DecodeListHead(const Reader& p, ListHeadStyle& style, std::string_view& why) {
    if (p.Size() <= 16)
        return Fail(why, "list head payload shorter than 17 bytes");
    if (!p.Tag(0, "LISTHEAD"))
        return Fail(why, "list head payload tag is not LISTHEAD");
    style.colourA = *p.Colour(8);
    style.colourB = *p.Colour(11);
    style.size = *p.U8(14);
    const std::uint8_t nameLength = *p.U8(15);
    if (p.Size() != 16u + nameLength)
        return Fail(why, "list head payloadLength is not 16 + nameLength");
    style.faceName = NarrowText(*p.Bytes(16, nameLength));
    if (style.faceName.empty())
        return Fail(why, "list head face name is empty");
    if (style.size == 0)
        return Fail(why, "list head size is 0");
    return true;
}

// The tag takes eight bytes, the text's byte count two, and the text starts at 10. Bytes after the
// text are tolerated: a payload of 20 with textBytes 4 gives two units and ignores the last six
// bytes.
bool DecodeMenuText(const Reader& p, std::u16string& text, std::string_view& why) {
    if (p.Size() <= 10)
        return Fail(why, "menu text payload shorter than 11 bytes");
    if (!p.Tag(0, "MENUTEXT"))
        return Fail(why, "menu text payload tag is not MENUTEXT");
    const std::uint16_t textBytes = *p.U16(8);
    if (textBytes == 0)
        return Fail(why, "menu text textBytes is 0");
    // textBytes is not tied to payloadLength by the format; reading past the payload is refused here.
    std::optional<std::span<const std::uint8_t>> bytes = p.Bytes(10, textBytes);
    if (!bytes)
        return Fail(why, "menu text runs past its payload");
    std::optional<std::u16string> decoded = WideText(*bytes);
    if (!decoded)
        return Fail(why, "menu text has an odd byte count");
    text = std::move(*decoded);
    return true;
}

// The one-byte fields lie at 7 to 17, so MenuBarFields has to give 11 pointers; the name's byte
// count is at 18 and the name starts at 19.
bool DecodeMenuBar(const Reader& p, MenuBarStyle& style, std::string_view& why) {
    if (p.Size() <= 19)
        return Fail(why, "menu bar payload shorter than 20 bytes");
    if (!p.Tag(0, "MENUBAR"))
        return Fail(why, "menu bar payload tag is not MENUBAR");
    auto fields = MenuBarFields(style);
    for (std::size_t i = 0; i < fields.size(); ++i)
        *fields[i] = *p.U8(7 + i);
    const std::uint8_t nameBytes = *p.U8(18);
    if (p.Size() != 19u + nameBytes)
        return Fail(why, "menu bar payloadLength is not 19 + nameBytes");
    std::optional<std::u16string> name = WideText(*p.Bytes(19, nameBytes));
    if (!name || name->empty())
        return Fail(why, "menu bar font name is empty or of an odd byte count");
    style.fontName = std::move(*name);
    if (style.extent == 0 || style.fontSize == 0)
        return Fail(why, "menu bar extent or fontSize is 0");
    return true;
}

// The 46 one-byte fields lie at 5 to 50, the name's byte count at 51, the table's two-byte count
// at 52, then come the name from 54 and the colour table. With nameBytes 10 and tableBytes 6 the
// payload is 70 bytes and the colours start at 64 and 67.
bool DecodeLableStyle(const Reader& p, LableStyle& style, std::string_view& why) {
    if (p.Size() < 54)
        return Fail(why, "tab strip style payload shorter than 54 bytes");
    const std::uint8_t nameBytes = *p.U8(51);
    const std::uint16_t tableBytes = *p.U16(52);
    // Guarantees that the name can be read below and, with the exact size test further down, that
    // the colour table has at least one entry.
    if (p.Size() <= 54u + nameBytes)
        return Fail(why, "tab strip style payload has no colour table");
    if (!p.Tag(0, "LABLE"))
        return Fail(why, "tab strip style payload tag is not LABLE");
    std::optional<std::u16string> name = WideText(*p.Bytes(54, nameBytes));
    if (!name || name->empty())
        return Fail(why, "tab strip style font name is empty or of an odd byte count");
    if (p.Size() != 54u + nameBytes + tableBytes || tableBytes % 3 != 0)
        return Fail(why, "tab strip style colour table does not fill the payload in 3-byte entries");
    style.fontName = std::move(*name);
    style.colourTable.clear();
    for (std::size_t at = 54u + nameBytes; at < p.Size(); at += 3)
        style.colourTable.push_back(*p.Colour(at));
    auto fields = LableStyleFields(style);
    // Each byte goes through LableStyleByteValue together with its field index, so how a byte is
    // interpreted can depend on the field. The index must therefore follow the order of
    // LableStyleFields.
    for (std::size_t i = 0; i < fields.size(); ++i)
        *fields[i] = LableStyleByteValue(i, *p.U8(5 + i));
    // The key colour is derived and not taken from the record. It is cleared first and chosen
    // last, once the fields and the table are in place.
    style.keyColour = {};
    ChooseKeyColour(style);
    return true;
}

} // namespace

std::string_view SkinRecordTypeName(SkinRecordType type) {
    switch (type) {
    case SkinRecordType::Image:
        return "Image";
    case SkinRecordType::MenuStyle:
        return "MenuStyle";
    case SkinRecordType::Font:
        return "Font";
    case SkinRecordType::ListHead:
        return "ListHead";
    case SkinRecordType::MenuText:
        return "MenuText";
    case SkinRecordType::MenuBar:
        return "MenuBar";
    case SkinRecordType::LableStyle:
        return "LableStyle";
    }
    // The enum has a fixed underlying type and can hold values outside its list, which end up
    // here.
    return "unknown";
}

// Offset and detail are used for BadRecord alone; the other kinds are judged on the file as a
// whole.
std::string DescribeReadProblem(const ReadProblem& problem) {
    switch (problem.kind) {
    case StoreProblem::None:
        return "the store reads completely";
    case StoreProblem::NotMapped:
        return "no file is open or it could not be mapped";
    case StoreProblem::TooShort:
        return "the file is shorter than 22 bytes";
    case StoreProblem::TooLarge:
        return "the file is 4 GiB or larger";
    case StoreProblem::BadTag:
        return "the file does not start with SKININFO";
    case StoreProblem::BadTrailer:
        return "the file does not end with SKINEND";
    case StoreProblem::ZeroNameLength:
        return "the store name length is 0";
    case StoreProblem::SizeMismatch:
        return "the file size is not 22 + name length + dataSize";
    case StoreProblem::EmptyName:
        return "the store name is empty";
    case StoreProblem::BadRecord:
        return "the record at offset " + std::to_string(problem.offset) +
               " does not decode: " + std::string(problem.detail);
    }
    return "unknown problem";
}

// Checks the frame of a store: 15 bytes of header, the name, dataSize bytes of records and a
// 7-byte trailer. The size tests come first because the reads after them are dereferenced
// unchecked. The header is filled before the tags are tested, so a BadTag result still carries the
// values found, while TooShort and TooLarge leave it at its defaults.
StoreProblem ReadStoreHeader(std::span<const std::uint8_t> file, StoreHeader& header) {
    header = {};
    const Reader r(file);
    if (file.size() < kStoreOverhead)
        return StoreProblem::TooShort;
    if (file.size() > kMaxStoreSize)
        return StoreProblem::TooLarge;
    header.version = *r.U8(8);
    header.headerFlag = *r.U8(9);
    header.nameLength = *r.U8(10);
    header.dataSize = *r.U32(11);
    // The name as far as it lies before the trailer, for whoever reports a broken file.
    const std::size_t nameRoom = std::min<std::size_t>(header.nameLength, file.size() - kStoreOverhead);
    // The length was cut to the bytes between header and trailer, so this read cannot fail: a
    // 30-byte file that claims a name of 20 yields 8 bytes.
    std::span<const std::uint8_t> name = *r.Bytes(kHeaderSize, nameRoom);
    std::string_view nameText(reinterpret_cast<const char*>(name.data()), name.size());
    // A name ends at its first zero byte, so a nameLength above 0 can still give an empty name,
    // reported below as EmptyName.
    header.storeName = std::string(nameText.substr(0, nameText.find('\0')));

    if (!r.Tag(0, kStoreTag))
        return StoreProblem::BadTag;
    if (!r.Tag(file.size() - kStoreTrailer.size(), kStoreTrailer))
        return StoreProblem::BadTrailer;
    if (header.nameLength == 0)
        return StoreProblem::ZeroNameLength;
    // Checked before the name is taken as read, so that a name length can never reach past the file.
    if (std::uint64_t(header.dataSize) + header.nameLength + kStoreOverhead != file.size())
        return StoreProblem::SizeMismatch;
    if (header.storeName.empty())
        return StoreProblem::EmptyName;
    return StoreProblem::None;
}

// Builds a store without records, which ReadStoreHeader accepts: the name "TempCache" gives 22 + 9
// = 31 bytes with a dataSize of 0. Names that are empty, longer than 255 bytes or hold a zero byte
// give nothing, since the one-byte length or the reader could not return them unchanged.
std::optional<std::vector<std::uint8_t>> EncodeEmptyStore(std::string_view storeName, std::uint8_t version,
                                                          bool headerFlag) {
    if (storeName.empty() || storeName.size() > 255 || storeName.find('\0') != std::string_view::npos)
        return std::nullopt;
    Writer w;
    w.Tag(kStoreTag);
    w.U8(version);
    w.U8(headerFlag ? 1 : 0);
    w.U8(static_cast<std::uint8_t>(storeName.size()));
    w.U32(0);
    w.Bytes(AsBytes(storeName));
    w.Tag(kStoreTrailer);
    return w.Take();
}

// Decodes the one record at the start of available, which may hold further records behind it. If
// the record's own frame is bad, record stays untouched; if the payload is bad, it already has its
// type, position and a partly filled content. Use it only after true; why is set only on false.
bool DecodeSkinRecord(std::span<const std::uint8_t> available, std::uint64_t fileOffset, SkinRecord& record,
                      std::string_view& why) {
    const Reader r(available);
    if (available.size() <= kRecordHeaderSize)
        return Fail(why, "fewer than 10 bytes are left for it");
    if (!r.Tag(0, kRecordTag))
        return Fail(why, "its tag is not DATA");
    const std::uint8_t type = *r.U8(4);
    if (type < 1 || type > 7)
        return Fail(why, "its type is not 1 to 7");
    const std::uint32_t payloadLength = *r.U32(5);
    std::optional<std::span<const std::uint8_t>> payload = r.Bytes(kRecordHeaderSize, payloadLength);
    if (!payload)
        return Fail(why, "its payload runs past dataSize");

    record.type = static_cast<SkinRecordType>(type);
    record.payloadLength = payloadLength;
    record.fileOffset = fileOffset;
    // Header and payload together, so its size is the distance to the next record: a payload of 31
    // gives 40 bytes. The payload read above has shown that this many bytes are there.
    record.bytes = available.first(kRecordHeaderSize + payloadLength);
    const Reader p(*payload);
    switch (record.type) {
    case SkinRecordType::Image:
        // The emplace calls put a fresh value in place of the old content, so a record object can
        // be reused without fields of the previous record showing through.
        return DecodeImage(p, record.content.emplace<SkinImage>(), why);
    case SkinRecordType::MenuStyle:
        return DecodeMenuStyle(p, record.content.emplace<MenuStyle>(), why);
    case SkinRecordType::Font:
        return DecodeFont(p, record.content.emplace<SkinFont>(), why);
    case SkinRecordType::ListHead:
        return DecodeListHead(p, record.content.emplace<ListHeadStyle>(), why);
    case SkinRecordType::MenuText:
        return DecodeMenuText(p, record.content.emplace<std::u16string>(), why);
    case SkinRecordType::MenuBar:
        return DecodeMenuBar(p, record.content.emplace<MenuBarStyle>(), why);
    case SkinRecordType::LableStyle:
        return DecodeLableStyle(p, record.content.emplace<LableStyle>(), why);
    }
    // The range test above and the switch cover the same seven types. A type added to the test but
    // not to the switch would end here.
    return Fail(why, "its type is not 1 to 7");
}

// Accepts exactly the pictures DecodeImage takes back: four bytes per pixel, sides of 1 to 65535,
// a one-byte skin type and a two-byte id. The size limit subtracts the 15 bytes of image fields
// and the record header, so an oversized picture is refused before its pixels are copied.
std::optional<std::vector<std::uint8_t>> EncodeImageRecord(std::span<const std::uint8_t> pixels,
                                                           std::uint32_t width, std::uint32_t height,
                                                           int skinType, int id, bool isSource) {
    if (pixels.empty() || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF ||
        pixels.size() != std::size_t(width) * height * 4 || !InByte(skinType) || id < 0 || id > 0xFFFF ||
        pixels.size() > std::numeric_limits<std::uint32_t>::max() - 15 - kRecordHeaderSize)
        return std::nullopt;
    Writer w;
    w.Tag("PNG");
    w.U8(static_cast<std::uint8_t>(skinType));
    w.U16(static_cast<std::uint16_t>(id));
    w.U8(isSource ? 1 : 0);
    w.U16(static_cast<std::uint16_t>(width));
    w.U16(static_cast<std::uint16_t>(height));
    w.U32(static_cast<std::uint32_t>(pixels.size()));
    w.Bytes(pixels);
    return Record(SkinRecordType::Image, w.Take());
}

// The length byte is that of the UTF-8 form, not of the UTF-16 face name, so the converted name is
// what gets tested and written.
std::optional<std::vector<std::uint8_t>> EncodeFontRecord(const SkinFont& font) {
    std::optional<std::string> face = StorableNarrowName(font.faceName);
    if (!face || !InByte(font.id) || !InByte(font.red) || !InByte(font.green) || !InByte(font.blue) ||
        !PositiveByte(font.size))
        return std::nullopt;
    Writer w;
    w.Tag("FONT");
    w.Low(font.id);
    w.Low(font.red);
    w.Low(font.green);
    w.Low(font.blue);
    w.Low(font.size);
    w.U8(static_cast<std::uint8_t>(face->size()));
    w.Bytes(AsBytes(*face));
    return Record(SkinRecordType::Font, w.Take());
}

// Colours and size are refused when out of range instead of being cut to a byte; a colour part of
// 256 would otherwise read back as 0.
std::optional<std::vector<std::uint8_t>> EncodeListHeadRecord(const ListHeadStyle& style) {
    std::optional<std::string> face = StorableNarrowName(style.faceName);
    if (!face || !InByte(style.colourA) || !InByte(style.colourB) || !PositiveByte(style.size))
        return std::nullopt;
    Writer w;
    w.Tag("LISTHEAD");
    w.Colour(style.colourA);
    w.Colour(style.colourB);
    w.Low(style.size);
    w.U8(static_cast<std::uint8_t>(face->size()));
    w.Bytes(AsBytes(*face));
    return Record(SkinRecordType::ListHead, w.Take());
}

std::optional<std::vector<std::uint8_t>> EncodeMenuStyleRecord(const MenuStyle& style) {
    const StyleColour* colours[] = {&style.hotTextColour,      &style.normalTextColour,
                                    &style.disabledTextColour, &style.separatorColour,
                                    &style.hotFillColour,      &style.hotBorderColour};
    // Tested before anything is written, because Low would turn an out-of-range colour into a
    // different one without notice.
    for (const StyleColour* colour : colours)
        if (!InByte(*colour))
            return std::nullopt;
    if (!StorableWideName(style.fontName) || !PositiveByte(style.fontSize))
        return std::nullopt;
    Writer w;
    w.Tag("MENU");
    for (const int* field : MenuStyleFields(style))
        w.Low(*field);
    w.U8(static_cast<std::uint8_t>(style.fontName.size() * 2));
    w.Wide(style.fontName);
    return Record(SkinRecordType::MenuStyle, w.Take());
}

// Holds up to 32767 units, as the two-byte count is in bytes. The text "Hi" gives a count of 4, a
// payload of 14 bytes and a record of 23.
std::optional<std::vector<std::uint8_t>> EncodeMenuTextRecord(std::u16string_view text) {
    if (text.empty() || text.size() * 2 > 0xFFFF)
        return std::nullopt;
    Writer w;
    w.Tag("MENUTEXT");
    w.U16(static_cast<std::uint16_t>(text.size() * 2));
    w.Wide(text);
    return Record(SkinRecordType::MenuText, w.Take());
}

std::optional<std::vector<std::uint8_t>> EncodeMenuBarRecord(const MenuBarStyle& style) {
    if (!InByte(style.colourA) || !InByte(style.colourB) || !InByte(style.colourC) ||
        !StorableWideName(style.fontName) || !PositiveByte(style.extent) || !PositiveByte(style.fontSize))
        return std::nullopt;
    Writer w;
    w.Tag("MENUBAR");
    for (const int* field : MenuBarFields(style))
        w.Low(*field);
    // The count is in bytes, twice the number of units; StorableWideName has made sure it fits in
    // one byte.
    w.U8(static_cast<std::uint8_t>(style.fontName.size() * 2));
    w.Wide(style.fontName);
    return Record(SkinRecordType::MenuBar, w.Take());
}

// The table's byte count is a multiple of 3 by construction and must fit in two bytes, so 1 to
// 21845 colours can be stored. An empty table is refused because DecodeLableStyle requires one.
std::optional<std::vector<std::uint8_t>> EncodeLableStyleRecord(const LableStyle& style) {
    const std::size_t tableBytes = style.colourTable.size() * 3;
    if (!StorableWideName(style.fontName) || tableBytes == 0 || tableBytes > 0xFFFF)
        return std::nullopt;
    Writer w;
    w.Tag("LABLE");
    for (const int* field : LableStyleFields(style))
        w.Low(*field);
    w.U8(static_cast<std::uint8_t>(style.fontName.size() * 2));
    // Both counts stand before the name and the table, because the decoder needs the name's count
    // to find where the table begins.
    w.U16(static_cast<std::uint16_t>(tableBytes));
    w.Wide(style.fontName);
    for (const StyleColour& colour : style.colourTable)
        w.Colour(colour);
    return Record(SkinRecordType::LableStyle, w.Take());
}

} // namespace tidewell
