/*
 * Two unrelated helpers: one walks through CR LF text with the caller's position as its only
 * state, the other turns hue, lightness and saturation into a packed colour.
 */
#include "helpers.h"

namespace tidewell {

std::u16string NextLine(std::u16string_view text, int& position) {
    const auto length = static_cast<int>(text.size());
    if (position == -1 || position >= length)
        return {};
    int from = position;
    for (;;) {
        size_t found = text.find(u"\r\n", static_cast<size_t>(from));
        int place = found == std::u16string_view::npos ? length : static_cast<int>(found);
        // Steps over the two characters of the break. On a last line without one this lands past
        // the end, so the next call returns empty at once: for "ab", place is 2 and position
        // becomes 4.
        int next = place + 2;
        if (place > from) {
            position = next;
            return std::u16string(text.substr(static_cast<size_t>(from), static_cast<size_t>(place - from)));
        }
        if (next < length) {
            from = next;
            continue;
        }
        position = next;
        return {};
    }
}

namespace {
float HueToValue(float m1, float m2, float x) {
    // One wrap is enough, as HlsToRgb shifts a hue of 0 to 1 by a third at most.
    if (x < 0.0f)
        x += 1.0f;
    if (x > 1.0f)
        x -= 1.0f;
    if (6.0f * x < 1.0f)
        return m1 + (m2 - m1) * 6.0f * x;
    if (2.0f * x < 1.0f)
        return m2;
    if (3.0f * x < 2.0f)
        return m1 + (m2 - m1) * (2.0f / 3.0f - x) * 6.0f;
    return m1;
}
unsigned ToByte(float value) {
    float scaled = value * 255.0f;
    if (scaled < 0.0f)
        scaled = 0.0f;
    if (scaled > 255.0f)
        scaled = 255.0f;
    return static_cast<unsigned>(scaled);
}
} // namespace

unsigned HlsToRgb(int hue, int lightness, int saturation) {
    if (saturation == 0)
        return 0xFFFFFFu;
    float h = static_cast<float>(hue) / 240.0f;
    float l = static_cast<float>(lightness) / 240.0f;
    float s = static_cast<float>(saturation) / 240.0f;
    float m2 = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    // m1 and m2 are the lowest and highest channel values. Hue 0, lightness 120, saturation 240
    // gives m2 = 1 and m1 = 0: red 255, the others 0, packed as 0x0000FF.
    float m1 = 2.0f * l - m2;
    unsigned red = ToByte(HueToValue(m1, m2, h + 1.0f / 3.0f));
    unsigned green = ToByte(HueToValue(m1, m2, h));
    unsigned blue = ToByte(HueToValue(m1, m2, h - 1.0f / 3.0f));
    return red | (green << 8) | (blue << 16);
}

} // namespace tidewell
