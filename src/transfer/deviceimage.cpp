// The instrument's memory as received, and its readers.
#include "deviceimage.h"

#include <algorithm>
#include <cstring>

namespace darni::transfer {

namespace {
constexpr int kLastHour = 23;
constexpr int kLastMinute = 59;
constexpr int kLastDay = 31;
constexpr int kLastMonth = 12;
constexpr int kFirstDayOrMonth = 1;
// A year byte b is counted from 2000, so the stored year runs from 2000 to 2255 and always has
// four digits.
constexpr int kYearBase = 2000;
// A word is two bytes, low byte first.
constexpr int kByteBase = 256;

constexpr int kDecimalBase = 10;
constexpr int kYearDigits = 4;

// Two digits of a value 0..99 into `out`: a table of 120,000 records reads two of these per field, and
// formatting them through a general number formatter costs more than the rest of decoding.
void putTwoDigits(int value, char* out)
{
    out[0] = static_cast<char>('0' + value / kDecimalBase);
    out[1] = static_cast<char>('0' + value % kDecimalBase);
}
} // namespace

// Grows the vector to the full capacity on the first call and never shrinks it, so a receiver can
// write any amount up to kCapacity at once; m_size is untouched, so setSize() must follow or the
// new bytes stay unread.
std::uint8_t* DeviceImage::writableData()
{
    if (m_bytes.size() < image::kCapacity)
        m_bytes.resize(image::kCapacity);
    return m_bytes.data();
}

// Only the first size() bytes count, so two images holding the same received bytes compare equal
// whatever lies beyond them.
bool DeviceImage::operator==(const DeviceImage& other) const
{
    return std::ranges::equal(bytes(), other.bytes());
}

void DeviceImage::setSize(std::size_t size)
{
    // Never past the bytes held: an image that was never written to holds none.
    m_size = std::min(size, m_bytes.size());
}

// Bytes past kCapacity are dropped, and the vector then holds exactly the n kept bytes.
void DeviceImage::assign(std::span<const std::uint8_t> bytes)
{
    const std::size_t n = std::min(bytes.size(), image::kCapacity);
    m_bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    m_size = n;
}

std::uint16_t DeviceImage::word(std::size_t offset) const
{
    // Bytes 0x34 and 0x12 give 0x34 + 256 × 0x12 = 0x1234; a word straddling the end reads its
    // missing byte as 0.
    return static_cast<std::uint16_t>(byteAt(offset) + kByteBase * byteAt(offset + 1));
}

TimeText DeviceImage::timeText(std::size_t offset) const
{
    const int seconds = byteAt(offset);
    const int minutes = byteAt(offset + 1);
    const int hours = byteAt(offset + 2);
    TimeText text{'0', '0', ':', '0', '0', ':', '0', '0'};
    constexpr int kMinutesAt = 3;
    constexpr int kSecondsAt = 6;
    // Seconds share the limit 59 with minutes; an hour byte of 24 or more, like a minute of 60,
    // writes "00".
    putTwoDigits(hours > kLastHour ? 0 : hours, text.data());
    putTwoDigits(minutes > kLastMinute ? 0 : minutes, text.data() + kMinutesAt);
    putTwoDigits(seconds > kLastMinute ? 0 : seconds, text.data() + kSecondsAt);
    return text;
}

DateText DeviceImage::dateText(std::size_t offset) const
{
    const int day = byteAt(offset);
    const int month = byteAt(offset + 1);
    const int year = kYearBase + byteAt(offset + 2);
    // Only the bounds are checked, so day 31 in month 2 is written as it stands.
    const int shownDay = (day == 0 || day > kLastDay) ? kFirstDayOrMonth : day;
    const int shownMonth = (month == 0 || month > kLastMonth) ? kFirstDayOrMonth : month;
    DateText text{'0', '0', '.', '0', '0', '.', '0', '0', '0', '0'};
    constexpr int kMonthAt = 3;
    constexpr int kYearAt = 6;
    putTwoDigits(shownDay, text.data());
    putTwoDigits(shownMonth, text.data() + kMonthAt);
    int rest = year;
    // Digits are filled from the last place back, peeling one decimal digit off the year per step.
    for (int digit = kYearDigits - 1; digit >= 0; --digit) {
        text[static_cast<std::size_t>(kYearAt + digit)] = static_cast<char>('0' + rest % kDecimalBase);
        rest /= kDecimalBase;
    }
    return text;
}

QString DeviceImage::time(std::size_t offset) const
{
    const TimeText text = timeText(offset);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString DeviceImage::date(std::size_t offset) const
{
    const DateText text = dateText(offset);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace darni::transfer
