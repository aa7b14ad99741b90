#pragma once

#include <QImage>
#include <map>
#include <string>
#include <vector>

// The skin's own cutting rules, written again here from their description, so that the pictures can be
// judged by what the program will make of them. All images are straight-alpha QImage::Format_ARGB32.
namespace tidewell::art {

struct Zones {
    int x0 = 0, x1 = 0, x2 = 0, x3 = 0, y0 = 0, y1 = 0, y2 = 0, y3 = 0;
};

// Borders from the middle row and column: the first opaque run is the left (top) border, the second the
// right (bottom) one; alpha 0 is transparent, a position outside the image counts as opaque.
Zones FindZones(const QImage& image);

// Every partly transparent pixel made opaque, colours kept.
QImage FlattenAlpha(const QImage& image);

// Frame piece 0 … 7 (corners top-left, top-right, bottom-left, bottom-right, then the top, left, bottom and
// right edges), both ends of both ranges included; false when the rectangle leaves the image or is inverted.
bool CutPiece(const QImage& image, const Zones& zones, int piece, QImage& out);

// A strip of count equal frames, each cropped to the bounding box of its pixels with alpha above 0; false
// unless every frame has at least two columns and two rows.
bool SplitStrip(const QImage& strip, int count, std::vector<QImage>& parts);

// 1 when the hover tab's opaque pixels all lie within the normal tab's (and both have some).
bool HoverFitsNormal(const QImage& hover, const QImage& normal);

// Runs every rule on the pictures by id; appends one line per finding to report (failures start with
// "FAIL"); true when all hold.
bool CheckAll(const std::map<int, QImage>& pictures, std::string& report);

} // namespace tidewell::art
