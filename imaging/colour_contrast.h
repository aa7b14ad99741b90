#pragma once

#include "geometry.h"

namespace tidewell {

// The contrast ratio of two opaque colours by their relative luminance in sRGB, from 1 (the same) to 21
// (black on white); 4.5 is what small text needs to be read easily.
double ContrastRatio(Colour a, Colour b);

// The colour darkened towards black, keeping its hue, by the least step that gives it the contrast against
// the background; unchanged when it has it already. Black when even that is not enough.
Colour WithContrast(Colour text, Colour background, double minimum = 4.5);

} // namespace tidewell
