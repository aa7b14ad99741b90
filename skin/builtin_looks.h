#pragma once

#include "skin_styles.h"

namespace tidewell {

// The look values the import step gives the built-in skin's fonts and list head: the store writes whatever
// records it is handed.
inline constexpr int kBuiltInTextSize = 11;
inline constexpr char16_t kBuiltInFace[] = u"Arial";

inline SkinFont BuiltInFont(int id, int red, int green, int blue) {
    return SkinFont{id, red, green, blue, kBuiltInTextSize, kBuiltInFace};
}

// The head's first colour takes the given red; the second colour is fixed.
inline ListHeadStyle BuiltInListHead(int red) {
    return ListHeadStyle{kBuiltInFace, kBuiltInTextSize, {red, 40, 177}, {122, 166, 199}};
}

} // namespace tidewell
