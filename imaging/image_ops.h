#pragma once

#include "bitmap_view.h"
#include "geometry.h"
#include "pixel_image.h"
#include "region.h"

#include <cstdint>
#include <span>

namespace tidewell {

// The elementary operations on PixelImage. None throws; a target is either untouched or fully replaced.

// False, with width and height 0, when the image is empty.
bool GetImageSize(const PixelImage& image, std::uint32_t& width, std::uint32_t& height);

// A new zero-filled array of the new size; keepContent copies the overlapping top-left block. Nothing happens
// for a zero side or the current size.
void ResizeImage(PixelImage& image, std::uint32_t width, std::uint32_t height, bool keepContent);

// False only for no bytes. Bytes that are no picture leave the image as it was and still give true: callers
// judge by GetImageSize.
bool DecodeImage(std::span<const std::uint8_t> bytes, PixelImage& image);

// Copies the bitmap into the image; width and height must equal the image's and be non-zero. A pixel the
// bitmap cannot give becomes opaque black.
bool CopyPixels(PixelImage& image, const BitmapView& bitmap, std::uint32_t width, std::uint32_t height);

// Copies every bitmap pixel that differs from the key (0x00BBGGRR, read as opaque) into the same place of the
// image, over min(image, columns × rows); key pixels leave the image's pixel as it was.
void CopyPixelsKeyed(PixelImage& image, const BitmapView& bitmap, std::uint32_t keyColour,
                     std::uint32_t columns, std::uint32_t rows);

// Copies the rectangle into target. Right and bottom are one past the last pixel unless includeRight or
// includeBottom makes them the last one. False, target untouched, when the rectangle is inverted or reaches
// beyond the source.
bool CropImage(const PixelImage& source, const Rect& rectangle, PixelImage& target, bool includeBottom,
               bool includeRight);

// Target receives a copy of its own of the source's pixels. False for an empty source.
bool CopyImage(const PixelImage& source, PixelImage& target);

// Nearest-neighbour resampling with the middle of the target on the middle of the source.
bool StretchImage(const PixelImage& source, std::uint32_t width, std::uint32_t height, PixelImage& target);

// The pixels whose alpha lies in minAlpha … maxAlpha, as a union of row runs (far fewer rectangles than
// single pixels), in the image's own coordinates.
Region AlphaRegion(const PixelImage& image, std::uint8_t minAlpha, std::uint8_t maxAlpha);

} // namespace tidewell
