#include "message_layout.h"

#include <algorithm>

namespace tidewell {

namespace {

// Latin text (letters, digits, punctuation, below the CJK blocks) breaks only at spaces; Chinese text may
// break between any two characters.
bool IsLatin(char16_t c) {
    return c != u' ' && c < 0x2E80;
}

// Punctuation stays with the word it belongs to: a line never starts with a closing mark nor ends with an
// opening one, in Latin or Chinese text.
bool ClosesWord(char16_t c) {
    return std::u16string_view(u"!?.,;:)]}%\u2026\u3001\u3002\uFF01\uFF1F\uFF0C\uFF1B\uFF1A\uFF09"
                               u"\u300D\u300F\u300B\u3009\u201D\u2019")
               .find(c) != std::u16string_view::npos;
}

bool OpensWord(char16_t c) {
    return std::u16string_view(u"([{\uFF08\u300C\u300E\u300A\u3008\u201C\u2018").find(c) !=
           std::u16string_view::npos;
}

bool MayBreakBefore(std::u16string_view text, std::size_t i) {
    if (ClosesWord(text[i]) || OpensWord(text[i - 1]))
        return false;
    return !(IsLatin(text[i - 1]) && IsLatin(text[i]));
}

} // namespace

MessageLayout LayoutMessageLines(std::u16string_view text, const TextMeasure& measure,
                                 const MessageLayoutMetrics& m) {
    MessageLayout layout;
    if (text.empty())
        return layout;
    std::u16string_view rest = text;
    bool startsParagraph = true;
    for (;;) {
        int indent = 0;
        if (rest.starts_with(u"\r\n")) {
            rest.remove_prefix(2);
            startsParagraph = true;
            indent = m.firstLineIndent;
        } else if (startsParagraph) {
            indent = m.firstLineIndent;
        }
        size_t breakAt = rest.find(u"\r\n");
        std::u16string_view head = (breakAt == std::u16string_view::npos || breakAt == 0)
                                       ? std::u16string_view{}
                                       : rest.substr(0, breakAt);
        Size full = measure(rest);
        Size headSize = head.empty() ? Size{0, 0} : measure(head);
        int w = headSize.width > 0 ? headSize.width : full.width;

        MessageLine line;
        line.startsParagraph = startsParagraph;
        bool last = false;
        if (w + indent > m.wrapWidth) {
            // Grow from one character while the next one still fits; at least one character always goes, so
            // that a single glyph wider than the box cannot stall the layout.
            size_t length = 1;
            Size fitting = measure(rest.substr(0, 1));
            while (length < rest.size()) {
                Size next = measure(rest.substr(0, length + 1));
                if (next.width + indent > m.wrapWidth)
                    break;
                ++length;
                fitting = next;
            }
            // Inside a Latin word, or before a mark that keeps to its word, the line ends at the last
            // place it may break before it, unless the word alone is wider than the line.
            if (length < rest.size() && !MayBreakBefore(rest, length)) {
                std::size_t at = length - 1;
                while (at > 0 && !MayBreakBefore(rest, at))
                    --at;
                if (at > 0) {
                    length = at;
                    std::u16string_view kept = rest.substr(0, length);
                    while (kept.size() > 1 && kept.back() == u' ')
                        kept.remove_suffix(1);
                    fitting = measure(kept);
                }
            }
            std::u16string_view shown = rest.substr(0, length);
            while (shown.size() > 1 && shown.back() == u' ')
                shown.remove_suffix(1);
            line.text = std::u16string(shown);
            line.width = fitting.width;
            line.height = fitting.height;
            rest.remove_prefix(length);
            // The space the line broke at starts no line.
            while (rest.starts_with(u' '))
                rest.remove_prefix(1);
            last = rest.empty();
        } else if (headSize.width < 1) {
            line.text = std::u16string(rest);
            line.width = full.width;
            line.height = full.height;
            last = true;
        } else {
            line.text = std::u16string(head);
            line.width = headSize.width;
            line.height = headSize.height;
            rest.remove_prefix(head.size());
        }
        layout.widest = std::max(layout.widest, line.width);
        layout.lines.push_back(std::move(line));
        startsParagraph = false;
        if (last)
            break;
    }
    return layout;
}

Size MessageClientSize(const MessageLayout& layout, const MessageLayoutMetrics& m) {
    int width = std::max(m.textRight + m.textLeft + layout.widest, m.minimumClientWidth);
    int height = m.top + m.belowText + m.buttonBand;
    for (const MessageLine& line : layout.lines)
        height += line.height;
    if (!layout.lines.empty())
        height += m.lineGap * static_cast<int>(layout.lines.size() - 1);
    return Size{width, height};
}

std::vector<Point> MessageLineOrigins(const MessageLayout& layout, const MessageLayoutMetrics& m) {
    std::vector<Point> origins;
    int y = m.top;
    bool several = layout.lines.size() > 1;
    for (const MessageLine& line : layout.lines) {
        int x = m.textLeft + (line.startsParagraph && several ? m.firstLineIndent : 0);
        origins.push_back(Point{x, y});
        y += m.lineGap + line.height;
    }
    return origins;
}

std::vector<Rect> MessageButtonRects(Size client, int buttonCount, const MessageLayoutMetrics& m) {
    int bandTop = client.height - m.buttonBand;
    int y = bandTop + (m.buttonBand - m.buttonHeight) / 2;
    if (buttonCount >= 2) {
        int x = (client.width - 2 * m.buttonWidth - m.buttonGap) / 2;
        return {Rect::FromSize(x, y, m.buttonWidth, m.buttonHeight),
                Rect::FromSize(x + m.buttonWidth + m.buttonGap, y, m.buttonWidth, m.buttonHeight)};
    }
    return {Rect::FromSize((client.width - m.buttonWidth) / 2, y, m.buttonWidth, m.buttonHeight)};
}

} // namespace tidewell
