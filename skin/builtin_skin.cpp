#include "builtin_skin.h"

#include "files.h"
#include "resources.h"
#include "skin_manager.h"

#include <string>

namespace tidewell {

SkinStart OpenOrBuildSkin(SkinService& skin, std::string_view folder, bool rebuild) {
    std::string path(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    const std::string store = path + std::string(SkinManager::kAppStoreFile);
    if (!rebuild && PathExists(store))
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
