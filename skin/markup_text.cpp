/*
 * Converts text to and from the stored form of markup and compares names regardless of letter
 * case. Both conversions walk one table in the same order, one full ReplaceAll pass per entry,
 * each pass working on the result of the one before. No sequence holds any of the five characters,
 * so a later encoding pass never alters what an earlier one inserted.
 */
#include "markup_text.h"

#include <array>

namespace tidewell {

namespace {

struct Escape {
    char16_t character;
    std::u16string_view sequence;
};

// Replaced in this order both ways.
constexpr std::array<Escape, 5> kEscapes{{
    {u'"', u"sp;&nbsp;&dqns;&nbsp;sp;"},
    {u'\'', u"sp;&nbsp;&sqns;&nbsp;sp;"},
    {u'<', u"sp;&nbsp;&lt;&nbsp;sp;"},
    {u'>', u"sp;&nbsp;&gt;&nbsp;sp;"},
    {u'/', u"sp;&nbsp;&ns;&nbsp;sp;"},
}};

// from must not be empty: the search resumes at hit + from.size(), which would then never advance.
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t hit = text.find(from); hit != std::u16string_view::npos; hit = text.find(from, at)) {
        out.append(text.substr(at, hit - at));
        out.append(to);
        at = hit + from.size();
    }
    out.append(text.substr(at));
    return out;
}

} // namespace

std::u16string EncodeMarkupText(std::u16string_view text) {
    std::u16string out(text);
    for (const Escape& e : kEscapes)
        out = ReplaceAll(out, std::u16string_view(&e.character, 1), e.sequence);
    return out;
}

std::u16string DecodeMarkupText(std::u16string_view text) {
    std::u16string out(text);
    for (const Escape& e : kEscapes)
        out = ReplaceAll(out, e.sequence, std::u16string_view(&e.character, 1));
    return out;
}

char16_t FoldCase(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    // Equal lengths are what keeps b[i] in range below.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

} // namespace tidewell
