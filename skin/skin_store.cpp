/*
 * Keeps skin records in an append-only mapped file and answers look-ups from a decoded list of
 * them. Opening maps the file and decodes it through ReloadRecords; the Add calls encode their
 * input and hand it to Append, which writes, remaps and runs ReloadRecords again. FindImage can
 * write too, because a picture it has to stretch is stored through AddImage. Record pointers
 * therefore last only until the next append, while pixel spans point into views_ and last until
 * CloseStore. Nothing here locks, so calls on one store must not overlap.
 */
#include "skin_store.h"

#include "edge_stretch.h"
#include "files.h"
#include "nine_grid_image.h"
#include "skin_ids.h"
#include "skin_record_codec.h"

#include <array>
#include <limits>

namespace tidewell {

namespace {

// Shifts rather than copying memory, so the byte order is the same on every host: 300 (0x12C)
// becomes 44, 1, 0, 0.
std::array<std::uint8_t, 4> LittleEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::span<const std::uint8_t> TrailerBytes() {
    return {reinterpret_cast<const std::uint8_t*>(kStoreTrailer.data()), kStoreTrailer.size()};
}

} // namespace

// Both refusals come before CloseStore, so an existing path without overwrite, or a name that
// cannot be encoded, leaves the store that is open now untouched. Later failures leave the object
// closed.
bool SkinStore::CreateStore(std::string_view path, std::string_view storeName, std::uint8_t version,
                            bool headerFlag, bool overwrite) {
    if (PathExists(path) && !overwrite)
        return false;
    std::optional<std::vector<std::uint8_t>> bytes = EncodeEmptyStore(storeName, version, headerFlag);
    if (!bytes)
        return false;
    CloseStore();
    if (!file_.Create(path))
        return false;
    path_ = std::string(path);
    if (!file_.WriteAt(0, *bytes) || !MapWholeFile()) {
        CloseStore();
        return false;
    }
    // The header fields are set by hand instead of through ReloadRecords; records_ is already
    // empty from CloseStore, which matches a dataSize of 0.
    version_ = version;
    headerFlag_ = headerFlag ? 1 : 0;
    storeName_ = std::string(storeName);
    dataSize_ = 0;
    problem_ = {};
    return true;
}

bool SkinStore::OpenStore(std::string_view path) {
    return Open(path, MappedFile::Access::ReadWrite);
}

bool SkinStore::OpenStoreReadOnly(std::string_view path) {
    return Open(path, MappedFile::Access::ReadOnly);
}

bool SkinStore::Open(std::string_view path, MappedFile::Access access) {
    CloseStore();
    if (path.empty() || !PathExists(path) || !file_.Open(path, access))
        return false;
    // 22 is the 15 header bytes plus the 7 trailer bytes, so anything shorter cannot be a store
    // whatever its name length.
    std::optional<std::uint64_t> size = file_.Size();
    if (!size || *size < kStoreOverhead || !MapWholeFile()) {
        CloseStore();
        return false;
    }
    path_ = std::string(path);
    // path_, fileSize_ and problem_ survive a failed read, so the caller can still ask what was
    // opened and why it did not read. The emptied views_ makes Append refuse.
    if (!ReloadRecords()) {
        // Open in name only: nothing to find, nothing written.
        views_.clear();
        file_.Close();
    }
    return true;
}

// Ends the life of all pixel spans handed out. The records go first because their images point
// into the views. The version, name, last problem and text-image index keep their values.
void SkinStore::CloseStore() {
    records_.clear();
    views_.clear();
    file_.Close();
    path_.clear();
    fileSize_ = 0;
    dataSize_ = 0;
}

// Tries three ways in turn: grow the newest view in place, map anew with reserved address space,
// then map just the file's length. Growing keeps a single view; either other way adds one, and
// views_.back() is the one that covers the whole file.
bool SkinStore::MapWholeFile() {
    std::optional<std::uint64_t> size = file_.Size();
    // Matters where size_t is 32 bits wide: a larger size would be cut short by the cast below.
    if (!size || *size > std::numeric_limits<std::size_t>::max())
        return false;
    const auto length = static_cast<std::size_t>(*size);
    if (!views_.empty() && file_.Grow(views_.back(), length)) {
        fileSize_ = *size;
        return true;
    }
    std::optional<FileView> view = file_.MapGrowable(length, addressReserve_);
    if (!view)
        view = file_.Map(0, length);
    if (!view)
        return false;
    // Pixels handed out from the earlier mappings may still be in use, so they stay.
    views_.push_back(std::move(*view));
    fileSize_ = *size;
    return true;
}

bool SkinStore::ReloadRecords() {
    records_.clear();
    problem_ = {};
    if (views_.empty()) {
        problem_.kind = StoreProblem::NotMapped;
        return false;
    }
    const std::span<const std::uint8_t> file = views_.back().Bytes();
    StoreHeader header;
    // The header fields are taken over even when the check fails, so the accessors show whatever
    // could be read.
    const StoreProblem headerProblem = ReadStoreHeader(file, header);
    version_ = header.version;
    headerFlag_ = header.headerFlag;
    storeName_ = header.storeName;
    dataSize_ = header.dataSize;
    if (headerProblem != StoreProblem::None) {
        problem_.kind = headerProblem;
        return false;
    }
    if (header.dataSize == 0)
        return true;

    // With a 4-byte name the first record starts at 15 + 4 = 19; if its payload is 11 bytes it
    // takes 20, and the next starts at 39.
    std::uint64_t offset = kHeaderSize + header.nameLength;
    std::uint64_t remaining = header.dataSize;
    // Collected apart from records_, so a bad record halfway leaves the store with no records
    // instead of a partial list.
    std::vector<SkinRecord> records;
    while (remaining > 0) {
        SkinRecord record;
        std::string_view why;
        if (!DecodeSkinRecord(file.subspan(offset, remaining), offset, record, why)) {
            problem_ = {StoreProblem::BadRecord, offset, why};
            return false;
        }
        // The subtraction relies on DecodeSkinRecord refusing a record longer than the bytes left;
        // otherwise remaining would wrap round and the loop would run past the data.
        const std::uint64_t size = kRecordHeaderSize + std::uint64_t(record.payloadLength);
        offset += size;
        remaining -= size;
        records.push_back(std::move(record));
    }
    records_ = std::move(records);

    // Only the first menu text counts. Without one, the index is still loaded, from an empty text.
    if (indexReload_) {
        std::u16string_view text;
        for (const SkinRecord& record : records_)
            if (const std::u16string* menuText = record.MenuText()) {
                text = *menuText;
                break;
            }
        LoadTextImageIndex(textImageIndex_, text);
    }
    return true;
}

// The new record overwrites the old trailer and brings a fresh one behind it. A 26-byte store
// given a 20-byte record is written from offset 19 and ends up 46 bytes long.
const SkinRecord* SkinStore::Append(const std::optional<std::vector<std::uint8_t>>& record) {
    if (!record || !file_.IsWritable() || views_.empty() || fileSize_ < kStoreOverhead)
        return nullptr;
    const std::uint64_t oldSize = fileSize_;
    const std::uint64_t oldDataSize = dataSize_;
    const std::uint64_t newDataSize = oldDataSize + record->size();
    // Past 4 GiB the file would never read again.
    if (oldSize + record->size() > kMaxStoreSize || newDataSize > kMaxStoreSize)
        return nullptr;

    std::vector<std::uint8_t> bytes = *record;
    bytes.insert(bytes.end(), kStoreTrailer.begin(), kStoreTrailer.end());
    const auto newDataField = LittleEndian(static_cast<std::uint32_t>(newDataSize));
    // Offset 11 is the dataSize field, after the 8-byte tag, version, headerFlag and nameLength.
    if (!file_.WriteAt(oldSize - kStoreTrailer.size(), bytes) || !file_.WriteAt(11, newDataField)) {
        // Put the file back as it was, so that a failed append leaves a store that still reads.
        const auto oldDataField = LittleEndian(static_cast<std::uint32_t>(oldDataSize));
        // Cutting the file is not enough: the record's first bytes lie where the old trailer
        // stood, so that is written again too.
        file_.Truncate(oldSize);
        file_.WriteAt(oldSize - kStoreTrailer.size(), TrailerBytes());
        file_.WriteAt(11, oldDataField);
        return nullptr;
    }
    fileSize_ = oldSize + record->size();
    dataSize_ = newDataSize;
    if (!MapWholeFile() || !ReloadRecords() || records_.empty())
        return nullptr;
    // Records are decoded in file order, so the one just written is last.
    return &records_.back();
}

const SkinRecord* SkinStore::AddImage(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                      std::uint32_t height, int skinType, int id, bool isSource) {
    return Append(EncodeImageRecord(pixels, width, height, skinType, id, isSource));
}

const SkinRecord* SkinStore::AddFont(const SkinFont& font) {
    return Append(EncodeFontRecord(font));
}

const SkinRecord* SkinStore::AddListHead(const ListHeadStyle& style) {
    return Append(EncodeListHeadRecord(style));
}

const SkinRecord* SkinStore::AddMenuStyle(const MenuStyle& style) {
    return Append(EncodeMenuStyleRecord(style));
}

const SkinRecord* SkinStore::AddMenuText(std::u16string_view text) {
    return Append(EncodeMenuTextRecord(text));
}

const SkinRecord* SkinStore::AddMenuBar(const MenuBarStyle& style) {
    return Append(EncodeMenuBarRecord(style));
}

// The position in images becomes the id, so an empty picture leaves a gap: with only 0 and 2
// filled, ids 0 and 2 are stored. Each stored picture costs a full re-read.
void SkinStore::AddLableStyle(const LableStyle& style, std::span<const PixelImage> images) {
    for (std::size_t kind = 0; kind < images.size() && kind < std::size_t(kLablePictureKinds); ++kind) {
        const PixelImage& image = images[kind];
        if (!image.IsEmpty())
            AddImage(image.Bytes(), image.Width(), image.Height(), kSkinLablePicture, static_cast<int>(kind),
                     true);
    }
    Append(EncodeLableStyleRecord(style));
}

// Unlike in FindImage, a size of 0 is no wildcard here.
const SkinImage* SkinStore::FindExact(int skinType, int id, std::uint32_t width, std::uint32_t height) const {
    for (const SkinRecord& record : records_) {
        const SkinImage* image = record.Image();
        if (image != nullptr && image->skinType == skinType && image->id == id && image->width == width &&
            image->height == height)
            return image;
    }
    return nullptr;
}

std::span<const std::uint8_t> SkinStore::FindImage(int skinType, int id, std::uint32_t& width,
                                                   std::uint32_t& height, bool allowCreate, std::uint32_t m1,
                                                   std::uint32_t m2, std::uint32_t m3, std::uint32_t m4) {
    const SkinImage* source = nullptr;
    for (const SkinRecord& record : records_) {
        const SkinImage* image = record.Image();
        if (image == nullptr || image->skinType != skinType || image->id != id)
            continue;
        // Noted before the size checks, so a source of the wrong size still counts; a later source
        // replaces an earlier one.
        if (image->isSource)
            source = image;
        if (image->pixels.empty())
            continue;
        if (image->width == width && image->height == height)
            return image->pixels;
        if (width == 0 && image->height == height) {
            width = image->width;
            return image->pixels;
        }
        if (height == 0 && image->width == width) {
            height = image->height;
            return image->pixels;
        }
    }
    if (source == nullptr)
        return {};
    if (width == 0 && height == 0) {
        width = source->width;
        height = source->height;
        return source->pixels;
    }
    if (!allowCreate)
        return {};

    // What the stretch will produce. A request whose other side the stretch keeps at the source's may already
    // be stored at that size; it is handed out instead of being appended once more on every call.
    std::uint32_t derivedWidth = width;
    // For an across edge whose source is 30 by 8, a request for 200 by 12 yields 200 by 8. The
    // loop above misses that stored size, but FindExact finds it on the next call.
    std::uint32_t derivedHeight = height;
    enum class Derive { Across, Down, Grid } derive;
    if (skinType == kSkinFirstFrame || skinType == kSkinWindowFrame) {
        // Frames hold the eight pieces only; corners are never stretched.
        const Stretch stretch = id <= PieceId(FramePiece::Right) ? StretchOf(id) : Stretch::None;
        if (stretch == Stretch::Across) {
            if (width == 0)
                return {};
            derive = Derive::Across;
            derivedHeight = source->height;
        } else if (stretch == Stretch::Down) {
            if (height == 0)
                return {};
            derive = Derive::Down;
            derivedWidth = source->width;
        } else {
            return {};
        }
    } else if (skinType == kSkinMenuBackground) {
        derive = Derive::Grid;
    } else {
        return {};
    }
    if (const SkinImage* stored = FindExact(skinType, id, derivedWidth, derivedHeight)) {
        width = stored->width;
        height = stored->height;
        return stored->pixels;
    }

    PixelImage derived;
    bool stretched = false;
    switch (derive) {
    case Derive::Across:
    case Derive::Down: {
        PixelImage from;
        from.Borrow(source->pixels, source->width, source->height);
        stretched = derive == Derive::Across ? StretchWidth(from, derived, width, m1, m2)
                                             : StretchHeight(from, derived, height, m3, m4);
        break;
    }
    case Derive::Grid: {
        NineGridImage grid;
        grid.image.Borrow(source->pixels, source->width, source->height);
        grid.left = m1;
        grid.right = m2;
        grid.top = m3;
        grid.bottom = m4;
        stretched = grid.StretchNineGrid(width, height, derived);
        break;
    }
    }
    if (!stretched)
        return {};
    // AddImage rebuilds records_, so source dangles from here on and the result must be read from
    // added. A read-only store refuses the append, and the caller gets an empty span.
    const SkinRecord* added =
        AddImage(derived.Bytes(), derived.Width(), derived.Height(), skinType, id, false);
    if (added == nullptr || added->Image() == nullptr)
        return {};
    width = added->Image()->width;
    height = added->Image()->height;
    return added->Image()->pixels;
}

// The first record with the id wins, so appending another font under the same id does not replace
// it. The copy outlives later appends.
bool SkinStore::GetFont(int id, SkinFont& font) const {
    for (const SkinRecord& record : records_)
        if (const SkinFont* found = record.Font(); found != nullptr && found->id == id) {
            font = *found;
            return true;
        }
    return false;
}

bool SkinStore::GetListHead(ListHeadStyle& style) const {
    for (const SkinRecord& record : records_)
        if (const ListHeadStyle* found = record.ListHead()) {
            style = *found;
            return true;
        }
    return false;
}

// As with fonts, a style appended later stays hidden behind the first.
bool SkinStore::GetMenuStyle(MenuStyle& style) const {
    for (const SkinRecord& record : records_)
        if (const MenuStyle* found = record.Menu()) {
            style = *found;
            return true;
        }
    return false;
}

bool SkinStore::GetLableStyle(LableStyle& style) const {
    for (const SkinRecord& record : records_)
        if (const LableStyle* found = record.Lable()) {
            style = *found;
            return true;
        }
    return false;
}

} // namespace tidewell
