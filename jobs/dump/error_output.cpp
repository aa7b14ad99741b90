/*
 * Picks the lines worth showing out of a program's error output. ProgramErrorLines filters and
 * cuts; the other two functions call it with a limit of one line or of kMaxErrorLines, so all of
 * them skip and shorten alike.
 */
#include "error_output.h"

#include "text.h"

namespace tidewell {

namespace {

constexpr size_t kMaxErrorLength = 300;
constexpr size_t kMaxErrorLines = 5;

} // namespace

std::vector<std::string> ProgramErrorLines(std::string_view errorOutput, size_t maxLines) {
    std::vector<std::string> lines;
    while (!errorOutput.empty() && lines.size() < maxLines) {
        size_t end = errorOutput.find('\n');
        // Without a newline end is npos: substr takes all that is left, and the view is emptied
        // next, which ends the loop.
        std::string_view line = TrimWhite(errorOutput.substr(0, end));
        errorOutput = end == std::string_view::npos ? std::string_view() : errorOutput.substr(end + 1);
        // Empty lines, and the progress lines a dump program writes in verbose mode, say nothing of a
        // failure.
        if (line.empty() || line.starts_with("-- "))
            continue;
        std::u16string text = FromUtf8(line);
        // The limit counts UTF-16 units and the dots come on top: 400 units become 303, or 302
        // when unit 299 is a high surrogate.
        if (text.size() > kMaxErrorLength) {
            size_t cut = kMaxErrorLength;
            if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF)
                --cut; // keep a surrogate pair whole
            text = text.substr(0, cut) + u"...";
        }
        lines.push_back(ToUtf8(text));
    }
    return lines;
}

std::string FirstErrorLine(std::string_view errorOutput) {
    std::vector<std::string> lines = ProgramErrorLines(errorOutput, 1);
    return lines.empty() ? std::string() : lines.front();
}

std::u16string ErrorLinesText(std::string_view errorOutput) {
    std::u16string lines;
    for (const std::string& line : ProgramErrorLines(errorOutput, kMaxErrorLines))
        lines += u"\r\n" + FromUtf8(line);
    return lines;
}

} // namespace tidewell
