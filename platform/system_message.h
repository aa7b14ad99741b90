#pragma once

#include <string_view>

namespace tidewell {

// The platform's own plain message box with one OK button, for the few words said before any skin exists
// (a second start). Blocks until it is answered.
void ShowSystemMessage(std::u16string_view title, std::u16string_view text);

} // namespace tidewell
