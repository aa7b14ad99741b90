#pragma once

namespace tidewell {

// True when a compositing manager runs on the display, so that translucent windows blend with what lies
// behind them; false on displays without one (and on the offscreen platform), where a translucent window
// must shape itself with a mask instead.
bool HasCompositor();

} // namespace tidewell
