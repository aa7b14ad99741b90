#pragma once

#include <cstdint>

namespace tidewell {

// The source index that destination index d of the span start … dLast shows when the destination anchor dMid
// shows the source anchor sMid and each side maps linearly onto the same side of the source start … sLast.
// Wrapping 32-bit arithmetic, truncating divisions; the caller clamps the result.
constexpr std::uint32_t CentreAnchoredMap(std::uint32_t d, std::uint32_t start, std::uint32_t dLast,
                                          std::uint32_t dMid, std::uint32_t sLast, std::uint32_t sMid) {
    if (d < dMid)
        return sMid - ((dMid - d) * (sMid - start)) / (dMid - start);
    if (d > dMid)
        return sMid + ((sLast - sMid) * (d - dMid)) / (dLast - dMid);
    return sMid;
}

} // namespace tidewell
