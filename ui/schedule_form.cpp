/*
 * Converts between a Schedule and the texts of its form, and turns schedules and job records into
 * list rows and a description. FormOf and ReadForm are the two directions, and they share the
 * weekday notation that WeekdaysText writes and ParseWeekdays reads. ReadForm works on a copy and
 * hands it over only when every field has parsed and ScheduleError finds nothing, so a refused
 * form leaves the caller's schedule untouched. The lists count on a history that runs from oldest
 * to newest. No state is kept between calls.
 */
#include "schedule_form.h"

#include "files.h"
#include "text.h"
#include "user_folders.h"

#include <charconv>

namespace tidewell {

namespace {

// The whole trimmed text must be a number: "02" gives 2, while "", "3x", "+3" and a value too
// large for an int give nothing. "-3" does parse, so ranges have to be checked afterwards.
std::optional<int> Number(std::u16string_view text) {
    std::string narrow = ToUtf8(TrimWhite(text));
    int value = 0;
    auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    if (narrow.empty() || error != std::errc() || end != narrow.data() + narrow.size())
        return std::nullopt;
    return value;
}

std::u16string Two(int value) {
    return FromUtf8((value < 10 ? "0" : "") + std::to_string(value));
}

// "2026-12-24T08:20:53+01:00" as "12-24 08:20".
std::u16string ShortTime(std::string_view start) {
    // The minutes end at character 16. A shorter text is shown as it is, because substr throws
    // when it starts past the end.
    if (start.size() < 16)
        return FromUtf8(start);
    return FromUtf8(std::string(start.substr(5, 5)) + " " + std::string(start.substr(11, 5)));
}

std::u16string OutcomeText(JobOutcome outcome) {
    switch (outcome) {
    case JobOutcome::Succeeded:
        return u"完成";
    case JobOutcome::Cancelled:
        return u"已取消";
    case JobOutcome::Interrupted:
        return u"被中断";
    // Leaves the switch so that a value outside the enumerators reads as 失败 too.
    case JobOutcome::Failed:
        break;
    }
    return u"失败";
}

// The compression box and column.
constexpr std::u16string_view kYes = u"是";
constexpr std::u16string_view kNo = u"否";

} // namespace

// Bit 0 is Monday and is written as 1. Three or more days in a row become a range and two become a
// pair: 31 gives "1-5", 96 gives "6,7" and 21 gives "1,3,5". No bits give an empty text, which
// ParseWeekdays refuses.
std::u16string WeekdaysText(unsigned weekdays) {
    std::u16string text;
    for (int day = 0; day < 7;) {
        if ((weekdays & (1u << day)) == 0) {
            ++day;
            continue;
        }
        int end = day;
        // Moves end to the last day of the run that starts at day; the test against 7 stops it at
        // Sunday.
        while (end + 1 < 7 && (weekdays & (1u << (end + 1))))
            ++end;
        if (!text.empty())
            text += u",";
        text += FromUtf8(std::to_string(day + 1));
        if (end > day)
            text += (end == day + 1 ? u"," : u"-") + FromUtf8(std::to_string(end + 1));
        day = end + 1;
    }
    return text;
}

// Takes plain or full-width commas and blanks round the parts: "1-3, 5" sets bits 0, 1, 2 and 4,
// which is 23. A day named twice counts once. One bad part refuses the whole text, as does a
// backward range such as "6-2". A comma at the very end is accepted, but an empty part before
// another comma is not.
std::optional<unsigned> ParseWeekdays(std::u16string_view text) {
    unsigned days = 0;
    text = TrimWhite(text);
    if (text.empty())
        return std::nullopt;
    while (!text.empty()) {
        size_t comma = text.find_first_of(u",，");
        std::u16string_view part = TrimWhite(text.substr(0, comma));
        text = comma == std::u16string_view::npos ? std::u16string_view() : text.substr(comma + 1);
        size_t dash = part.find(u'-');
        std::optional<int> from = Number(part.substr(0, dash));
        // A part without a dash is a range of one day. Only the first dash splits, so "1-2-3"
        // fails when Number meets "2-3".
        std::optional<int> to = dash == std::u16string_view::npos ? from : Number(part.substr(dash + 1));
        if (!from || !to || *from < 1 || *to > 7 || *from > *to)
            return std::nullopt;
        for (int day = *from; day <= *to; ++day)
            days |= 1u << (day - 1);
    }
    return days;
}

ScheduleForm FormOf(const Schedule& s) {
    ScheduleForm form;
    form.database = FromUtf8(s.database);
    form.folder = FromUtf8(s.folder);
    form.time = Two(s.hour) + u":" + Two(s.minute);
    form.weekdays = WeekdaysText(s.weekdays);
    // The hours are left empty for a daily schedule, which ReadForm reads back as Daily.
    form.everyHours = s.repeat == ScheduleRepeat::EveryHours ? FromUtf8(std::to_string(s.everyHours)) : u"";
    form.keep = FromUtf8(std::to_string(s.keep));
    form.compressed = s.compressed ? kYes : kNo;
    return form;
}

std::optional<std::u16string> ReadForm(const ScheduleForm& form, Schedule& s) {
    // Starting from s keeps what is not read from the form, such as the id.
    Schedule read = s;
    read.database = ToUtf8(TrimWhite(form.database));
    // The tables chosen are another database's: its runs would be refused, or skip tables by a pattern.
    if (read.database != s.database)
        read.selection = {};
    // A relative folder lies in the home folder, where the scheduled run starts, not where the window did.
    read.folder = WholePath(ToUtf8(TrimWhite(form.folder)), UserHomeFolder());
    // Drops the slashes at the end, but the size test keeps the root folder "/" from becoming
    // empty.
    while (read.folder.size() > 1 && read.folder.back() == '/')
        read.folder.pop_back();
    std::u16string_view time = TrimWhite(form.time);
    // A full-width colon counts as well. Without a colon the whole text is taken as the hour and
    // the minute is missing, so "0230" is refused.
    size_t colon = time.find_first_of(u":：");
    std::optional<int> hour = Number(time.substr(0, colon));
    std::optional<int> minute =
        colon == std::u16string_view::npos ? std::nullopt : Number(time.substr(colon + 1));
    if (!hour || !minute)
        return u"备份时间无效, 请更正!";
    read.hour = *hour;
    read.minute = *minute;
    // Tested before parsing, since ParseWeekdays returns nothing for an empty text and for a
    // malformed one, and the two get different messages.
    if (TrimWhite(form.weekdays).empty())
        return u"请至少选择一天!";
    std::optional<unsigned> days = ParseWeekdays(form.weekdays);
    if (!days)
        return u"星期无效, 请用1至7表示周一至周日, 如\"1-5\"或\"1,3,5\"!";
    read.weekdays = *days;
    if (TrimWhite(form.everyHours).empty()) {
        // read.everyHours keeps its earlier value here; FormOf does not show it while the schedule
        // is daily.
        read.repeat = ScheduleRepeat::Daily;
    } else {
        std::optional<int> every = Number(form.everyHours);
        if (!every)
            return u"间隔小时数无效, 请更正!";
        read.repeat = ScheduleRepeat::EveryHours;
        read.everyHours = *every;
    }
    if (TrimWhite(form.keep).empty()) {
        // 0 stands for keeping all backups, and ScheduleRows shows it as 全部.
        read.keep = 0;
    } else {
        std::optional<int> keep = Number(form.keep);
        if (!keep)
            return u"保留份数无效, 请更正!";
        read.keep = *keep;
    }
    std::u16string_view compressed = TrimWhite(form.compressed);
    if (compressed != kYes && compressed != kNo && !compressed.empty())
        return u"压缩备份请填\"是\"或\"否\"!";
    read.compressed = compressed == kYes;
    // Judges the schedule as a whole, so it has to come after the last field is set and before s
    // is overwritten.
    if (std::optional<std::u16string> error = ScheduleError(read))
        return error;
    s = read;
    return std::nullopt;
}

// The columns must stay in the order of the cells that ScheduleRows fills; HistoryColumns and
// HistoryRows are paired in the same way.
std::vector<ListColumn> ScheduleColumns() {
    return {{u"数据库", 84}, {u"时间", 112}, {u"文件夹", 84}, {u"保留", 36}, {u"压缩", 36}, {u"上次结果", 0}};
}

std::vector<ListRow> ScheduleRows(const std::vector<Schedule>& schedules,
                                  const std::vector<JobRecord>& history) {
    std::vector<ListRow> rows;
    for (const Schedule& s : schedules) {
        const JobRecord* last = nullptr;
        // Runs to the end without a break, so a later record replaces an earlier one and the
        // newest run of the schedule remains.
        for (const JobRecord& r : history)
            if (r.schedule == s.id)
                last = &r;
        std::u16string result = u"尚未运行";
        if (last)
            result = OutcomeText(last->outcome) + u" " + ShortTime(last->start);
        // The value after the cells is true only when the last run failed; a cancelled or
        // interrupted run, or none yet, gives false.
        rows.push_back({{FromUtf8(s.database), DescribeWhen(s), FromUtf8(s.folder),
                         s.keep > 0 ? FromUtf8(std::to_string(s.keep)) : u"全部",
                         std::u16string(s.compressed ? kYes : kNo), result},
                        last && last->outcome == JobOutcome::Failed});
    }
    return rows;
}

std::vector<ListColumn> HistoryColumns() {
    return {{u"开始时间", 84}, {u"类型", 62}, {u"数据库", 86}, {u"结果", 46}, {u"文件或错误", 0}};
}

std::vector<ListRow> HistoryRows(const std::vector<JobRecord>& history) {
    std::vector<ListRow> rows;
    // Walks backwards to put the newest job on top.
    for (auto r = history.rbegin(); r != history.rend(); ++r) {
        std::u16string kind = r->kind == "restore" ? u"恢复" : u"备份";
        if (r->origin == "schedule")
            kind = u"定时" + kind;
        // A failed job shows its error; one without an error text, or with another outcome, shows
        // its file.
        std::string detail = r->outcome == JobOutcome::Failed && !r->error.empty() ? r->error : r->file;
        rows.push_back(
            {{ShortTime(r->start), kind, FromUtf8(r->database), OutcomeText(r->outcome), FromUtf8(detail)},
             r->outcome == JobOutcome::Failed});
    }
    return rows;
}

std::u16string DescribeJob(const JobRecord& r) {
    std::u16string kind = r.kind == "restore" ? u"恢复" : u"备份";
    // An origin other than "schedule" and "cli" is described as 窗口.
    std::u16string origin = r.origin == "schedule" ? u"定时备份 " + FromUtf8(r.schedule)
                            : r.origin == "cli"    ? u"命令行"
                                                   : u"窗口";
    std::u16string text = u"开始时间: " + FromUtf8(r.start) + u"\r\n类型: " + kind + u" (" + origin + u")" +
                          u"\r\n服务器: " + FromUtf8(r.user) + u"@" + FromUtf8(r.server) + u"\r\n数据库: " +
                          FromUtf8(r.database) + u"\r\n文件: " + FromUtf8(r.file);
    // A negative size leaves the line out, while an empty file is still shown with 0.
    if (r.size >= 0)
        text += u"\r\n大小: " + FromUtf8(std::to_string(r.size)) + u" 字节";
    // Adding 500 rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2.
    text += u"\r\n用时: " + FromUtf8(std::to_string((r.durationMs + 500) / 1000)) + u" 秒\r\n结果: " +
            OutcomeText(r.outcome);
    if (!r.error.empty())
        text += u"\r\n" + FromUtf8(r.error);
    return text;
}

} // namespace tidewell
