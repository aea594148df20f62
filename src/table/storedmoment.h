// A stored date ("ДД.ММ.ГГГГ") and time of day ("ЧЧ:ММ:СС") read by position, as every reader of many
// rows needs them: a general date parser costs more than the rest of such a reader's work.
#pragma once

#include <optional>
#include <string_view>

namespace darni::table {

struct StoredDate
{
    int year;
    int month;
    int day;
};

struct StoredTime
{
    int hour;
    int minute;
    int second;
};

// A calendar date, blanks around it ignored; nothing for text that is none (a row edited by hand).
std::optional<StoredDate> storedDate(std::string_view text);
// A time of day, blanks around it ignored; nothing for text that is none.
std::optional<StoredTime> storedTime(std::string_view text);

} // namespace darni::table
