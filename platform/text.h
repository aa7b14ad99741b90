#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// Wide text is UTF-16, as the skin's text and the user's input are; narrow text (paths, files, SQL) is UTF-8.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// Trims the white space that the input boxes and file lines may carry (space, tab, CR, LF, VT, FF).
std::string_view TrimWhite(std::string_view text);
std::u16string_view TrimWhite(std::u16string_view text);

// Lower case for ASCII letters only; other characters pass unchanged.
std::string AsciiLower(std::string_view text);
std::u16string AsciiLower(std::u16string_view text);

} // namespace tidewell
