#pragma once

#include "skin_services.h"

#include <string_view>

namespace tidewell {

enum class SkinStart {
    Reopened, // a store left by an interrupted run was opened as it is
    Built,    // the built-in descriptor was written and the built-in skin imported into it
    Unopened, // no skin: the descriptor could not be written or the stores did not open
};

// Start-up's skin: opens the folder's "AppSkin.skin" when one that reads completely is left there, else
// writes the built-in skin descriptor as that file, opens the stores and imports the built-in skin. With
// rebuild an existing store is replaced, never overwritten in place (another process may hold it mapped).
// Needs the application object for the menu texts.
SkinStart OpenOrBuildSkin(SkinService& skin, std::string_view folder, bool rebuild = false);

} // namespace tidewell
