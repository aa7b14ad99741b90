/*
 * Measures contrast by turning sRGB channels into linear light and weighting them into one
 * luminance per colour; the darkening search calls the same measure for each shade it tries.
 */
#include "colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace tidewell {

namespace {

double Linear(unsigned char channel) {
    double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(Colour c) {
    return 0.2126 * Linear(c.red) + 0.7152 * Linear(c.green) + 0.0722 * Linear(c.blue);
}

} // namespace

double ContrastRatio(Colour a, Colour b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Colour WithContrast(Colour text, Colour background, double minimum) {
    for (int percent = 100; percent >= 0; --percent) {
        // Division truncates, so 255 at 50 percent becomes 127. The first try, at 100, leaves the
        // colour as it is.
        auto scale = [percent](unsigned char c) { return static_cast<unsigned char>(c * percent / 100); };
        Colour darker{scale(text.red), scale(text.green), scale(text.blue), text.alpha};
        if (ContrastRatio(darker, background) >= minimum)
            return darker;
    }
    return Colour{0, 0, 0, text.alpha};
}

} // namespace tidewell
