/*
 * Converts between UTF-16 and UTF-8 and holds helpers for trimming, ASCII case, shortening and
 * settings lines. The converters put U+FFFD in place of what they cannot decode and carry on.
 * SettingLine and ReadSettingLines are a pair: a change to the escapes of one needs the same
 * change in the other.
 */
#include "text.h"

namespace tidewell {

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The low half is used up too, hence the extra step of i.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate cannot be written as UTF-8
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Four, six and six bits: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        char32_t c = 0xFFFD;
        size_t length = 1;
        // The top bits of the first byte give the length of the sequence, its other bits start the
        // character. Length 0 marks a byte that cannot start one, such as a continuation byte.
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            c = b & 0x07;
        } else {
            length = 0;
        }
        // The length is held against the end of the text first, so that the loop reads nothing
        // beyond a sequence that is cut off there.
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (t & 0x3F);
        }
        if (!valid) {
            out += u'\uFFFD';
            // Only one byte is passed over, so that a good character after a broken one is kept:
            // C3 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        i += length;
        if (c >= 0x10000) {
            // The way back: 0x1F600 leaves 0xF600, whose upper bits 0x3D make D83D and whose lower
            // ten bits 0x200 make DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

namespace {
template <typename Char> bool IsWhite(Char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
// The result is a view of the caller's characters, not a copy, and lives no longer than they do.
template <typename View> View Trim(View text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsWhite(text[begin]))
        ++begin;
    while (end > begin && IsWhite(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}
template <typename String, typename View> String Lower(View text) {
    String out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<typename String::value_type>(c - 'A' + 'a');
    return out;
}
} // namespace

std::string_view TrimWhite(std::string_view text) {
    return Trim(text);
}
std::u16string_view TrimWhite(std::u16string_view text) {
    return Trim(text);
}
std::string AsciiLower(std::string_view text) {
    return Lower<std::string>(text);
}
std::u16string AsciiLower(std::u16string_view text) {
    return Lower<std::u16string>(text);
}

std::size_t WithoutLastCharacter(std::u16string_view text) {
    // On an empty text this would wrap round to a huge number, hence the precondition.
    std::size_t n = text.size() - 1;
    if (n > 0 && text[n] >= 0xDC00 && text[n] <= 0xDFFF && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    return n;
}

std::u16string ShortenToFit(std::u16string_view text, std::u16string_view suffix,
                            const std::function<bool(std::u16string_view)>& fits) {
    if (text.empty() || fits(text))
        return std::u16string(text);
    std::u16string candidate;
    // Each round cuts one more character from the last cut. The test n > 0 also keeps
    // WithoutLastCharacter from being given an empty text.
    for (std::size_t n = WithoutLastCharacter(text); n > 0; n = WithoutLastCharacter(text.substr(0, n))) {
        candidate.assign(text.substr(0, n));
        candidate += suffix;
        if (fits(candidate))
            return candidate;
    }
    return {};
}

std::string SettingLine(std::string_view key, std::string_view value) {
    std::string line(key);
    line += '=';
    for (char c : value) {
        // Backslashes are doubled so that the reader can tell a backslash followed by "n" from an
        // escaped line break.
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    line += '\n';
    return line;
}

void ReadSettingLines(std::string_view text, const std::function<void(std::string_view, std::string)>& take) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The first "=" splits the line, so a value may hold others.
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view escaped = line.substr(equals + 1);
        std::string value;
        for (size_t i = 0; i < escaped.size(); ++i) {
            // A backslash at the very end has nothing to escape and is kept. After any other, "n"
            // and "r" give line breaks and the rest stand for themselves, which turns a doubled
            // backslash into one.
            if (escaped[i] != '\\' || i + 1 == escaped.size()) {
                value += escaped[i];
                continue;
            }
            char next = escaped[++i];
            value += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        }
        take(line.substr(0, equals), std::move(value));
    }
}

} // namespace tidewell
