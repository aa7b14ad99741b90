#pragma once

#include "geometry.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// The message box's paragraph layout: "\r\n" starts a paragraph, whose first line is indented; a line that
// would pass the wrap width is cut at the last character that still fits.
struct MessageLayoutMetrics {
    int wrapWidth = 600 - 60 - 35;
    int minimumClientWidth = 320;
    int textLeft = 35;
    int textRight = 60;
    int firstLineIndent = 27;
    int top = 60;
    int belowText = 60;
    int lineGap = 18;
    int buttonBand = 36;
    int buttonWidth = 80;
    int buttonHeight = 24;
    int buttonGap = 20;
};

struct MessageLine {
    std::u16string text;
    bool startsParagraph = false;
    int width = 0;
    int height = 0;
};

struct MessageLayout {
    std::vector<MessageLine> lines;
    int widest = 0; // without the indent
};

using TextMeasure = std::function<Size(std::u16string_view)>;

MessageLayout LayoutMessageLines(std::u16string_view text, const TextMeasure& measure,
                                 const MessageLayoutMetrics& metrics = {});

// The client size the laid-out text asks for, button band included.
Size MessageClientSize(const MessageLayout& layout, const MessageLayoutMetrics& metrics = {});

// Where each line is drawn in the client area.
std::vector<Point> MessageLineOrigins(const MessageLayout& layout, const MessageLayoutMetrics& metrics = {});

// The button rectangles in a client area of the given size: one centred button, or two side by side.
std::vector<Rect> MessageButtonRects(Size client, int buttonCount, const MessageLayoutMetrics& metrics = {});

} // namespace tidewell
