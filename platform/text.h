#pragma once

#include <cstddef>
#include <functional>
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

// The length of text without its last character; a surrogate pair is one character and is never split.
// Text must not be empty.
std::size_t WithoutLastCharacter(std::u16string_view text);

// Text shortened from its end, one whole character at a time, until fits accepts it: the text itself when
// it fits; otherwise the longest leading part that fits with suffix after it, followed by the suffix; empty
// when no part does (the empty part is never asked).
std::u16string ShortenToFit(std::u16string_view text, std::u16string_view suffix,
                            const std::function<bool(std::u16string_view)>& fits);

// One "key=value" line of a settings file, the value's backslashes and line breaks escaped so that any value
// stays on its line.
std::string SettingLine(std::string_view key, std::string_view value);
// Calls take(key, value) for each "key=value" line of a settings file, the value unescaped; lines without "="
// are passed over.
void ReadSettingLines(std::string_view text, const std::function<void(std::string_view, std::string)>& take);

} // namespace tidewell
