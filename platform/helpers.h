#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// The next non-empty CR LF line of text from position; position moves past it. Blank lines are skipped; the
// empty line comes back only at the end (position -1 or at or past the end returns it at once).
std::u16string NextLine(std::u16string_view text, int& position);

// The classic HLS model on the 0 to 240 scale; the result packs red in bits 0-7, green 8-15, blue 16-23.
unsigned HlsToRgb(int hue, int lightness, int saturation);

} // namespace tidewell
