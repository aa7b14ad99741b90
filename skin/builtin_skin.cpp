#include "builtin_skin.h"

#include "files.h"
#include "resources.h"
#include "skin_manager.h"

#include <string>

namespace tidewell {

namespace {
// A leftover store is worth reopening only when all of it reads: one cut short by a crash, or a file that is
// no store at all, would open empty and leave every window without its frame, caption and tabs.
bool ReadsCompletely(const std::string& store) {
    SkinStore probe;
    return probe.OpenStoreReadOnly(store) && probe.IsOpen();
}
} // namespace

SkinStart OpenOrBuildSkin(SkinService& skin, std::string_view folder, bool rebuild) {
    std::string path(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    const std::string store = path + std::string(SkinManager::kAppStoreFile);
    if (!rebuild && PathExists(store) && ReadsCompletely(store))
        return skin.OpenStores(folder) ? SkinStart::Reopened : SkinStart::Unopened;

    const std::optional<std::vector<std::uint8_t>> descriptor = LoadResource("SKIN", 152);
    if (!descriptor ||
        !WriteFileAtomically(
            store, std::string_view(reinterpret_cast<const char*>(descriptor->data()), descriptor->size())))
        return SkinStart::Unopened;
    if (!skin.OpenStores(folder))
        return SkinStart::Unopened;
    skin.ImportBuiltInSkin();
    return SkinStart::Built;
}

} // namespace tidewell
