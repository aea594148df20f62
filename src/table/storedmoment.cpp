// A stored date and time of day read by position.
#include "storedmoment.h"

#include <QDate>

namespace darni::table {

namespace {
// Where the parts of "dd.mm.yyyy" and "hh:mm:ss" lie.
constexpr std::string_view kDateShape = "dd.mm.yyyy";
constexpr std::string_view kTimeShape = "hh:mm:ss";
constexpr std::size_t kPart = 2; // digits of a day, a month, an hour, a minute, a second
constexpr std::size_t kYear = 4;
constexpr std::size_t kFirstSeparator = kPart;
constexpr std::size_t kSecondPart = kFirstSeparator + 1;
constexpr std::size_t kSecondSeparator = kSecondPart + kPart;
constexpr std::size_t kThirdPart = kSecondSeparator + 1;
constexpr int kHoursPerDay = 24;
constexpr int kMinutesPerHour = 60;
constexpr int kSecondsPerMinute = 60;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The digits of `text` from `at`, `count` of them, as a number; nothing when one is no digit.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    constexpr int kRadix = 10;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * kRadix + (text[i] - '0');
    }
    return value;
}
} // namespace

std::optional<StoredDate> storedDate(std::string_view text)
{
    text = trimmed(text);
    if (text.size() != kDateShape.size() || text[kFirstSeparator] != '.' || text[kSecondSeparator] != '.')
        return std::nullopt;
    const auto day = digitsAt(text, 0, kPart);
    const auto month = digitsAt(text, kSecondPart, kPart);
    const auto year = digitsAt(text, kThirdPart, kYear);
    if (!day || !month || !year || !QDate::isValid(*year, *month, *day))
        return std::nullopt;
    return StoredDate{*year, *month, *day};
}

std::optional<StoredTime> storedTime(std::string_view text)
{
    text = trimmed(text);
    if (text.size() != kTimeShape.size() || text[kFirstSeparator] != ':' || text[kSecondSeparator] != ':')
        return std::nullopt;
    const auto hour = digitsAt(text, 0, kPart);
    const auto minute = digitsAt(text, kSecondPart, kPart);
    const auto second = digitsAt(text, kThirdPart, kPart);
    if (!hour || !minute || !second || *hour >= kHoursPerDay || *minute >= kMinutesPerHour ||
        *second >= kSecondsPerMinute)
        return std::nullopt;
    return StoredTime{*hour, *minute, *second};
}

} // namespace darni::table
