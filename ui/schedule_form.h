#pragma once

#include "job_history.h"
#include "list_view.h"
#include "schedule.h"

#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// The schedule dialog's boxes as text.
struct ScheduleForm {
    std::u16string database;
    std::u16string folder;
    std::u16string time;       // "02:30"; with an hour step the first of the day's runs counted from it
    std::u16string weekdays;   // "1-7", "1-5", "1,3,5", "6-7"
    std::u16string everyHours; // empty: once a day at the time
    std::u16string keep;       // empty or 0: every copy stays
    std::u16string compressed; // "是" or "否"; empty: not compressed

    bool operator==(const ScheduleForm&) const = default;
};

ScheduleForm FormOf(const Schedule& schedule);
// Reads the boxes into the schedule (the connection and id stay as they are); the first problem, as the
// page tells it, when one box cannot be read or the schedule is not usable.
std::optional<std::u16string> ReadForm(const ScheduleForm& form, Schedule& schedule);

// Days of the week, Monday 1 to Sunday 7, as the box shows them: runs joined with "-", others with ",".
std::u16string WeekdaysText(unsigned weekdays);
std::optional<unsigned> ParseWeekdays(std::u16string_view text);

// The lists of the schedules page: each schedule with the result of its last run, and the jobs of the
// history newest first, failures marked.
std::vector<ListColumn> ScheduleColumns();
std::vector<ListRow> ScheduleRows(const std::vector<Schedule>& schedules,
                                  const std::vector<JobRecord>& history);
std::vector<ListColumn> HistoryColumns();
std::vector<ListRow> HistoryRows(const std::vector<JobRecord>& history);
// Everything the history keeps of one job, as the page shows it when its row is opened.
std::u16string DescribeJob(const JobRecord& record);

} // namespace tidewell
