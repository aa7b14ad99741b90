#pragma once

#include "lable_style.h"
#include "mapped_file.h"
#include "pixel_image.h"
#include "skin_record.h"
#include "skin_styles.h"
#include "text_image_index.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// One skin store file, open and held exclusively while the object is open. The file is memory-mapped and
// image pixels are handed out where they lie in the mapping. The store only grows: every Add appends a record
// before the trailer and then re-reads the whole file, so records from before an Add must not be kept. Pixels
// handed out stay valid and unchanged until CloseStore, also across later appends: the mapping grows in place
// into address space reserved behind it, and a mapping that cannot grow is kept beside its successor.
class SkinStore {
public:
    // Address space reserved behind the mapping: room for every store size that reads at all (below 4 GiB).
    static constexpr std::size_t kDefaultAddressReserve = std::size_t(0xFFFFFFFFu) + 1;

    explicit SkinStore(std::size_t addressReserve = kDefaultAddressReserve)
        : addressReserve_(addressReserve) {}
    SkinStore(const SkinStore&) = delete;
    SkinStore& operator=(const SkinStore&) = delete;
    ~SkinStore() { CloseStore(); }

    // A new empty store, replacing an existing file only when overwrite is set. False for a name the header
    // cannot hold (empty, over 255 bytes, with a zero byte) or a file that cannot be created or mapped.
    bool CreateStore(std::string_view path, std::string_view storeName, std::uint8_t version, bool headerFlag,
                     bool overwrite);
    // Opens an existing store for reading and appending. False only when the file is missing, cannot be
    // opened, is shorter than 22 bytes or cannot be mapped. A file whose content does not read is no error:
    // the store is then open in name only, with no records and no file, and LastReadProblem says why.
    bool OpenStore(std::string_view path);
    // The same, for inspecting: a shared lock, and every Add is refused.
    bool OpenStoreReadOnly(std::string_view path);
    void CloseStore();
    // Re-reads header and records from the newest mapping. Any invalid record makes the whole store read as
    // empty. With indexReload set, the first menu text record becomes the text-image index.
    bool ReloadRecords();

    // Each returns the new record, or none when the input could not be stored or nothing could be written.
    const SkinRecord* AddImage(std::span<const std::uint8_t> pixels, std::uint32_t width,
                               std::uint32_t height, int skinType, int id, bool isSource);
    // Refused unless the colours, the id and the size each fit a byte and the face name can be stored.
    const SkinRecord* AddFont(const SkinFont& font);
    const SkinRecord* AddListHead(const ListHeadStyle& style);
    const SkinRecord* AddMenuStyle(const MenuStyle& style);
    const SkinRecord* AddMenuText(std::u16string_view text);
    const SkinRecord* AddMenuBar(const MenuBarStyle& style);
    // The non-empty images of kinds 0 … 5 as skin type 7 sources, then the style record.
    void AddLableStyle(const LableStyle& style, std::span<const PixelImage> images);

    // The pixels of the image of that type and id at the requested size, 0 meaning any size on that axis;
    // width and height become the found image's. The first match in file order wins; failing that, both sizes
    // 0 give the last source image. With allowCreate, a missing edge of skin types 0 and 1 is stretched from
    // its source (ids 4 and 6 across, head m1 and tail m2; ids 5 and 7 down, head m3 and tail m4) and a menu
    // background of skin type 2 is nine-grid stretched (margins m1 left, m2 right, m3 top, m4 bottom); the
    // result is appended and handed out. Empty when nothing is found or derived.
    std::span<const std::uint8_t> FindImage(int skinType, int id, std::uint32_t& width, std::uint32_t& height,
                                            bool allowCreate = false, std::uint32_t m1 = 0,
                                            std::uint32_t m2 = 0, std::uint32_t m3 = 0, std::uint32_t m4 = 0);

    // The first record of each kind; false, output untouched, when there is none.
    bool GetFont(int id, SkinFont& font) const;
    bool GetListHead(ListHeadStyle& style) const;
    bool GetMenuStyle(MenuStyle& style) const;
    bool GetLableStyle(LableStyle& style) const;

    bool IsOpen() const { return file_.IsOpen(); }
    bool IsWritable() const { return file_.IsWritable(); }
    const std::string& Path() const { return path_; }
    std::uint8_t Version() const { return version_; }
    std::uint8_t HeaderFlag() const { return headerFlag_; }
    const std::string& StoreName() const { return storeName_; }
    std::uint64_t FileSize() const { return fileSize_; }
    std::uint64_t DataSize() const { return dataSize_; }
    // Valid until the next Add or CloseStore.
    std::span<const SkinRecord> Records() const { return records_; }
    const ReadProblem& LastReadProblem() const { return problem_; }

    TextImageIndex& TextImages() { return textImageIndex_; }
    const TextImageIndex& TextImages() const { return textImageIndex_; }
    bool IndexReload() const { return indexReload_; }
    void SetIndexReload(bool reload) { indexReload_ = reload; }

private:
    bool Open(std::string_view path, MappedFile::Access access);
    bool MapWholeFile();
    const SkinRecord* Append(const std::optional<std::vector<std::uint8_t>>& record);
    const SkinImage* FindExact(int skinType, int id, std::uint32_t width, std::uint32_t height) const;

    std::size_t addressReserve_;
    std::string path_;
    MappedFile file_;
    // The newest mapping is last; older ones could not grow and stay until CloseStore.
    std::vector<FileView> views_;
    std::vector<SkinRecord> records_;
    std::uint64_t fileSize_ = 0;
    std::uint64_t dataSize_ = 0;
    std::uint8_t version_ = 0;
    std::uint8_t headerFlag_ = 0;
    std::string storeName_;
    TextImageIndex textImageIndex_;
    bool indexReload_ = true;
    ReadProblem problem_;
};

} // namespace tidewell
