#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <string>
#include <vector>

namespace tidewell::art {

// Colours that the rest of the skin fixes, and ours derived from them.
namespace palette {
inline const QColor kCaptionBlue(29, 40, 177); // caption font
inline const QColor kLineBlue(122, 166, 199);  // tab strip base line, list head
inline const QColor kMenuGreen(74, 198, 99);   // menu highlight outline
inline const QColor kMenuMint(239, 249, 238);  // menu highlight fill
inline const QColor kMenuBand(233, 244, 232);  // menu bar light green
inline const QColor kCloseRed(204, 62, 44);    // near the menu's hot text colour, a little calmer
inline const QColor kWhite(255, 255, 255);
inline const QColor kShadow(20, 34, 30);
} // namespace palette

// One picture of the built-in skin as it is committed: resource id, file under resources/, straight-alpha
// pixels (QImage::Format_ARGB32).
struct Picture {
    int id = 0;
    std::string file;
    QImage image;
};

// Every picture, drawn from scratch; the order is the order of the contact sheet.
std::vector<Picture> DrawAll();

// The frame geometry shared by the drawing, the close-button strips and the checks.
struct FrameGeometry {
    int marginLeft = 4, marginTop = 4, marginRight = 12, marginBottom = 14;
    int width = 256, height = 192; // the whole picture, shadow margin included
    int border = 6;                // side and bottom border, also the top corner radius
    int caption = 32;              // caption band rows, the top border
    QRect Window() const {
        return QRect(marginLeft, marginTop, width - marginLeft - marginRight,
                     height - marginTop - marginBottom);
    }
};
inline constexpr FrameGeometry kFrame{};

// The toolkit's colour at a luminance percentage of its HLS base (hue 108, saturation 21, luminance 153).
QColor Toolkit(int percent);

// Straight-alpha copy in the layout that the skin engine decodes.
QImage Straight(const QImage& image);

} // namespace tidewell::art
