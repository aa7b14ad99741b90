#pragma once

#include "nine_slice_image.h"

namespace tidewell {

// What an image record of a skin store is for: the skinType byte of the record. The numbers are stored in
// the files, so they never change.
enum SkinType : int {
    kSkinFirstFrame = 0,       // frame pieces of the first frame picture, by FramePiece
    kSkinWindowFrame = 1,      // frame pieces of the picture the window painter draws, by FramePiece
    kSkinMenuBackground = 2,   // id 0, also at every stretched menu size
    kSkinCaptionStrip = 3,     // caption-button strip backgrounds, by CaptionStrip
    kSkinCaptionGlyph = 4,     // caption-button glyphs, by CaptionGlyph
    kSkinClientBackground = 5, // id 0
    kSkinTextImage = 6,        // text pictures, ids handed out from 1
    kSkinLablePicture = 7,     // tab strip pictures, by LablePicture
};

// A frame piece's image id.
constexpr int PieceId(FramePiece piece) {
    return static_cast<int>(piece);
}

// The one rule of which ids stretch: ids up to 3 (the frame corners) keep their own size; ids 4 and 6 (the
// top and bottom edges) stretch across, to a width; every other id above 3 stretches down, to a height.
enum class Stretch { None, Across, Down };
constexpr Stretch StretchOf(int id) {
    if (id <= PieceId(FramePiece::BottomRight))
        return Stretch::None;
    return id == PieceId(FramePiece::Top) || id == PieceId(FramePiece::Bottom) ? Stretch::Across
                                                                               : Stretch::Down;
}

// The ids of the caption-button strips: the three-button strip and the close-only strip, hovered and normal.
enum CaptionStrip : int {
    kThreeButtonStripHover = 0,
    kThreeButtonStripNormal = 1,
    kCloseStripHover = 2,
    kCloseStripNormal = 3,
};

// The ids of the caption-button glyphs: hovered at even ids, normal at the odd id after it.
enum CaptionGlyph : int {
    kMinimiseGlyphHover = 4,
    kRestoreGlyphHover = 6,
    kMaximiseGlyphHover = 8,
    kCloseGlyphHover = 10,
    kCloseGlyphNormal = 11,
    kFirstCaptionGlyph = kMinimiseGlyphHover,
    kLastCaptionGlyph = kCloseGlyphNormal,
};

// The ids of the fonts: the caption's and the dialogs' text.
enum SkinFontId : int { kCaptionFont = 0, kDialogFont = 1 };

// The tab strip's pictures by kind. The first three are the tab states' pictures, in LableState order.
enum class LablePicture : int {
    Selected = 0,
    Normal = 1,
    Hover = 2,
    StripBackground = 3,
    Close = 4,
    CloseHot = 5,
};
inline constexpr int kLablePictureKinds = 6;

constexpr int KindOf(LablePicture picture) {
    return static_cast<int>(picture);
}

} // namespace tidewell
