/*
 * Reads decimal numbers out of UTF-16 text and finds the highest picture id a loaded index names,
 * so that new ids can follow it.
 */
#include "text_image_index.h"

#include <algorithm>
#include <climits>

namespace tidewell {

int ParseDecimal(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= 0x09 && text[i] <= 0x0D)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    // Stopping just past INT_MAX + 1 keeps the accumulator from overflowing on long digit runs.
    // "-2147483648" still reaches 2147483648 and negates to exactly INT_MIN.
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

void LoadTextImageIndex(TextImageIndex& index, std::u16string_view text) {
    index.document.Load(text);
    std::u16string content;
    for (const MarkupNode* image : index.document.FindPath(nullptr, u"TextImage\\Text\\Image")) {
        index.document.GetNodeText(image, content);
        index.lastImageId = std::max(index.lastImageId, ParseDecimal(content));
    }
}

} // namespace tidewell
