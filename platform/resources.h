#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tidewell {

// The program's built-in resources, found by type and id ("PNG" 135, "SKIN" 152, "MENUINFO" 131, ...).
// They are compiled in under the resource path ":/tidewell/<TYPE>/<id>"; types are matched in upper case.
std::optional<std::vector<std::uint8_t>> LoadResource(std::string_view type, int id);

} // namespace tidewell
