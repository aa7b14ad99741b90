#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// Values and element content of a markup document never hold the five characters " ' < > / literally; each is
// stored as a fixed sequence, so the document's simple scanning never meets them.
std::u16string EncodeMarkupText(std::u16string_view text);
std::u16string DecodeMarkupText(std::u16string_view text);

// Names and values in look-ups compare without regard to letter case, one character at a time; the letters
// folded are those of the C locale, A to Z, as the platform's own case-blind compare does.
char16_t FoldCase(char16_t c);
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b);

} // namespace tidewell
