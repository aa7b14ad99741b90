#pragma once

#include "geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace tidewell {

struct PlainMenuEntry {
    int command = 0;
    std::u16string text; // "&" marks the access letter
    bool enabled = true;
    bool separator = false;
};

// The platform's own popup menu at a screen point; blocks until an entry is chosen (its command) or the
// menu is dismissed (none). For the windows' system menu.
std::optional<int> TrackPlainMenu(const std::vector<PlainMenuEntry>& entries, Point screen);

} // namespace tidewell
