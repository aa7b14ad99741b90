/*
 * Paints a progress bar straight from the state passed in, keeping nothing between calls. The
 * painter lays down border, track, the two fill bands and then the label, each over the last, so
 * the order matters. ProgressBarFill supplies the filled rectangle, whose right edge also decides
 * where the label changes colour.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tidewell {

Rect ProgressBarFill(const Rect& rect, double fraction) {
    Rect inside{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    if (inside.right <= inside.left || inside.bottom <= inside.top)
        return Rect{inside.left, inside.top, inside.left, inside.top};
    // NaN is replaced first because std::clamp would let it through, and lround has no defined
    // result for it.
    double clamped = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
    // Rounds to the nearest pixel, halves upward: a rect 52 wide has 50 inside, so 0.25 gives 12.5
    // and fills 13.
    int width = static_cast<int>(std::lround(clamped * inside.Width()));
    return Rect{inside.left, inside.top, inside.left + width, inside.bottom};
}

void PaintProgressBar(Canvas& canvas, const Rect& rect, const ProgressBarPaintState& state,
                      const Font& font) {
    if (rect.Width() <= 2 || rect.Height() <= 2)
        return;
    // The border as four lines, so that its corners are square like the edit boxes'.
    canvas.FillRect(Rect{rect.left, rect.top, rect.right, rect.top + 1}, state.border);
    canvas.FillRect(Rect{rect.left, rect.bottom - 1, rect.right, rect.bottom}, state.border);
    canvas.FillRect(Rect{rect.left, rect.top, rect.left + 1, rect.bottom}, state.border);
    canvas.FillRect(Rect{rect.right - 1, rect.top, rect.right, rect.bottom}, state.border);
    Rect inside{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    canvas.FillRect(inside, state.track);
    Rect fill = ProgressBarFill(rect, state.fraction);
    if (fill.Width() > 0) {
        // With an odd height the lower band gets the extra row: 7 rows split into 3 and 4.
        int middle = fill.top + fill.Height() / 2;
        canvas.FillRect(Rect{fill.left, fill.top, fill.right, middle}, state.fillUpper);
        canvas.FillRect(Rect{fill.left, middle, fill.right, fill.bottom}, state.fillLower);
    }
    if (!state.label.empty()) {
        // Over the filled part the label takes the track's colour, so that it reads on both.
        Size extent = canvas.MeasureText(font, state.label);
        Point at{rect.left + (rect.Width() - extent.width) / 2,
                 rect.top + (rect.Height() - extent.height) / 2};
        Rect before = canvas.Clip();
        // Starts exactly where the fill ends, so the two clipped passes draw each label pixel in
        // one colour only.
        Rect empty{fill.right, inside.top, inside.right, inside.bottom};
        for (auto [part, colour] : {std::pair{fill, state.track}, std::pair{empty, state.text}}) {
            // Narrowing the caller's clip, rather than replacing it, keeps the label inside the
            // area being painted.
            Rect clip = part.Intersected(before);
            if (clip.IsEmpty())
                continue;
            canvas.SetClip(clip);
            canvas.DrawText(font, at, state.label, colour);
        }
        canvas.SetClip(before);
    }
}

} // namespace tidewell
