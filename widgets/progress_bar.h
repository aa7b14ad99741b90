#pragma once

#include "canvas.h"
#include "geometry.h"

#include <string>

namespace tidewell {

// What one progress bar shows, copied in by its owner: the colours (from the skin's look) and how far it
// has got. The painter keeps nothing.
struct ProgressBarPaintState {
    double fraction = 0;  // 0 to 1
    std::u16string label; // drawn in the middle, e.g. "45%"
    Colour border;
    Colour track;
    Colour fillUpper; // the filled part is two bands, as the buttons' faces
    Colour fillLower;
    Colour text;
    friend bool operator==(const ProgressBarPaintState&, const ProgressBarPaintState&) = default;
};

// The filled part of a bar drawn into rect: inside the one-pixel border, from the left, as wide as the
// fraction (clamped to 0..1) says.
Rect ProgressBarFill(const Rect& rect, double fraction);

// A sunken track with the filled part over it and the label centred on the whole bar.
void PaintProgressBar(Canvas& canvas, const Rect& rect, const ProgressBarPaintState& state, const Font& font);

} // namespace tidewell
