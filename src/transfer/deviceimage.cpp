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
constexpr int kYearBase = 2000;
constexpr int kByteBase = 256;

constexpr int kDecimalBase = 10;
constexpr int kYearDigits = 4;

// Two digits of a value 0..99 into `out`: a table of 120,000 records reads two of these per field, and
// formatting them through a general number formatter costs more than the rest of decoding.
void putTwoDigits(int value, QChar* out)
{
    out[0] = QChar(u'0' + value / kDecimalBase);
    out[1] = QChar(u'0' + value % kDecimalBase);
}
} // namespace

std::uint8_t* DeviceImage::writableData()
{
    if (m_bytes.size() < image::kCapacity)
        m_bytes.resize(image::kCapacity);
    return m_bytes.data();
}

bool DeviceImage::operator==(const DeviceImage& other) const
{
    return std::ranges::equal(bytes(), other.bytes());
}

void DeviceImage::setSize(std::size_t size)
{
    // Never past the bytes held: an image that was never written to holds none.
    m_size = std::min(size, m_bytes.size());
}

void DeviceImage::assign(std::span<const std::uint8_t> bytes)
{
    const std::size_t n = std::min(bytes.size(), image::kCapacity);
    m_bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    m_size = n;
}

std::uint16_t DeviceImage::word(std::size_t offset) const
{
    return static_cast<std::uint16_t>(byteAt(offset) + kByteBase * byteAt(offset + 1));
}

QString DeviceImage::time(std::size_t offset) const
{
    const int seconds = byteAt(offset);
    const int minutes = byteAt(offset + 1);
    const int hours = byteAt(offset + 2);
    QString text(QStringLiteral("00:00:00"));
    QChar* at = text.data();
    constexpr int kMinutesAt = 3;
    constexpr int kSecondsAt = 6;
    putTwoDigits(hours > kLastHour ? 0 : hours, at);
    putTwoDigits(minutes > kLastMinute ? 0 : minutes, at + kMinutesAt);
    putTwoDigits(seconds > kLastMinute ? 0 : seconds, at + kSecondsAt);
    return text;
}

QString DeviceImage::date(std::size_t offset) const
{
    const int day = byteAt(offset);
    const int month = byteAt(offset + 1);
    const int year = kYearBase + byteAt(offset + 2);
    const int shownDay = (day == 0 || day > kLastDay) ? kFirstDayOrMonth : day;
    const int shownMonth = (month == 0 || month > kLastMonth) ? kFirstDayOrMonth : month;
    QString text(QStringLiteral("00.00.0000"));
    QChar* at = text.data();
    constexpr int kMonthAt = 3;
    constexpr int kYearAt = 6;
    putTwoDigits(shownDay, at);
    putTwoDigits(shownMonth, at + kMonthAt);
    int rest = year;
    for (int digit = kYearDigits - 1; digit >= 0; --digit) {
        at[kYearAt + digit] = QChar(u'0' + rest % kDecimalBase);
        rest /= kDecimalBase;
    }
    return text;
}

} // namespace darni::transfer
