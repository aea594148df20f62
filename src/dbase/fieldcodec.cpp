// The stored text of field values.
#include "fieldcodec.h"

#include "dbfheader.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace darni::dbase::fieldcodec {

namespace {
// Longest text std::to_chars can make for a double in fixed notation with up to 255 decimals.
constexpr std::size_t kNumberBufferSize = 320 + 256;
// Sign and the 19 digits of a 64-bit integer, with room to spare.
constexpr std::size_t kIntegerBufferSize = 24;

// A byte repeated over a 64-bit word, for texts read eight bytes at a time.
constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
constexpr std::uint64_t kEightBlanks = kEachByte * static_cast<unsigned char>(dbf::kBlank);

std::string_view trimmedRight(std::string_view s)
{
    // Wide text fields are mostly blanks: skip them thirty-two, then eight at a time.
    constexpr std::size_t kWords = 4;
    constexpr std::size_t kChunk = kWords * sizeof(kEightBlanks);
    std::size_t n = s.size();
    while (n >= kChunk) {
        std::uint64_t words[kWords];
        std::memcpy(words, s.data() + n - kChunk, kChunk);
        if (((words[0] ^ kEightBlanks) | (words[1] ^ kEightBlanks) | (words[2] ^ kEightBlanks) |
             (words[3] ^ kEightBlanks)) != 0)
            break;
        n -= kChunk;
    }
    while (n >= sizeof(kEightBlanks)) {
        std::uint64_t word = 0;
        std::memcpy(&word, s.data() + n - sizeof(word), sizeof(word));
        if (word != kEightBlanks)
            break;
        n -= sizeof(word);
    }
    while (n > 0 && s[n - 1] == dbf::kBlank)
        --n;
    return s.substr(0, n);
}

bool rightAlign(std::string_view text, char* out, int width)
{
    if (text.size() > static_cast<std::size_t>(width))
        return false;
    const auto pad = static_cast<std::size_t>(width) - text.size();
    std::memset(out, dbf::kBlank, pad);
    std::memcpy(out + pad, text.data(), text.size());
    return true;
}

// Stored numbers of up to this many digits are read as an integer over a power of ten: both are exact
// doubles, so the one division gives the correctly rounded value, as a general conversion would.
constexpr int kExactDigits = 15;
constexpr std::array<double, kExactDigits + 1> kPowersOfTen = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

constexpr std::size_t kWordDigits = sizeof(std::uint64_t);
constexpr std::uint64_t kWordDigitsScale = 100000000; // ten to the power of kWordDigits

// Eight ASCII digits, the first one leading, as their number; nothing when one of them is no digit.
// All eight at once, as one 64-bit word: a number stored with nine decimals is mostly such runs.
std::optional<std::uint64_t> eightDigits(const char* text)
{
    const std::uint64_t word = qFromLittleEndian<std::uint64_t>(text);
    constexpr std::uint64_t kHighNibbles = 0xF0 * kEachByte;
    constexpr std::uint64_t kDigitNibble = 0x30 * kEachByte; // '0'..'9' are 0x30..0x39
    constexpr std::uint64_t kPastNine = 0x06 * kEachByte;    // carries 0x3A..0x3F out of the 0x3_ row
    if ((word & kHighNibbles) != kDigitNibble || ((word + kPastNine) & kHighNibbles) != kDigitNibble)
        return std::nullopt;
    // Pairs, then fours, then all eight: each step multiplies the leading part by its power of ten.
    std::uint64_t v = word & (0x0F * kEachByte);
    v = (v * (10 * 256 + 1)) >> 8;
    v = ((v & 0x00FF00FF00FF00FFULL) * (100 * 65536 + 1)) >> 16;
    return ((v & 0x0000FFFF0000FFFFULL) * (10000ULL * 4294967296ULL + 1)) >> 32;
}

// A run of digits, appended to `mantissa`; false at a character that is no digit.
bool appendDigits(std::string_view run, std::uint64_t& mantissa)
{
    std::size_t i = 0;
    for (; i + kWordDigits <= run.size(); i += kWordDigits) {
        const auto eight = eightDigits(run.data() + i);
        if (!eight)
            return false;
        mantissa = mantissa * kWordDigitsScale + *eight;
    }
    for (; i < run.size(); ++i) {
        const char c = run[i];
        if (c < '0' || c > '9')
            return false;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// A sign, digits, at most one point and digits, 15 digits at most; nothing for any other text.
std::optional<double> readShortDecimal(std::string_view s)
{
    const bool negative = s.front() == '-';
    if (negative || s.front() == '+')
        s.remove_prefix(1);
    const std::size_t point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    const std::size_t digits = whole.size() + decimals.size();
    if (digits == 0 || digits > kExactDigits)
        return std::nullopt;
    std::uint64_t mantissa = 0;
    if (!appendDigits(whole, mantissa) || !appendDigits(decimals, mantissa))
        return std::nullopt;
    const double value = static_cast<double>(mantissa) / kPowersOfTen[decimals.size()];
    return negative ? -value : value;
}

// Below this, every integer is a double, and a double times a power of ten rounds to its nearest one.
constexpr double kExactIntegers = 9007199254740992.0; // 2 to the power of 53
// A product this near the middle between two integers may round either way: the general conversion,
// which rounds the exact value, decides.
constexpr double kNearHalf = 0.5 - 1e-6;

// The value with `decimals` decimals, written as the general conversion in fixed notation writes it,
// from the value times a power of ten rounded to an integer: most stored values have few significant
// digits, and the general conversion is many times slower. Nothing when the shortcut cannot be sure
// of every digit; else whether the text fits `width`.
std::optional<bool> writeScaledDecimal(double value, int decimals, char* out, int width)
{
    if (decimals < 0 || decimals > kExactDigits)
        return std::nullopt;
    const double scale = kPowersOfTen[static_cast<std::size_t>(decimals)];
    const double magnitude = std::fabs(value);
    if (magnitude * scale >= kExactIntegers)
        return std::nullopt;
    const double nearest = std::nearbyint(magnitude * scale);
    // The exact product less the integer, rounded once: how far the integer is from the exact product.
    if (std::fabs(std::fma(magnitude, scale, -nearest)) >= kNearHalf)
        return std::nullopt;
    const auto scaled = static_cast<std::uint64_t>(nearest);
    const std::uint64_t unit = static_cast<std::uint64_t>(scale);
    std::array<char, kIntegerBufferSize + kExactDigits + 2> text; // sign, digits, point, decimals
    char* at = text.data();
    if (value < 0)
        *at++ = '-'; // a negative value too small to show still shows its sign, as the conversion does
    at = std::to_chars(at, text.data() + text.size(), scaled / unit).ptr;
    if (decimals > 0) {
        *at++ = '.';
        std::uint64_t fraction = scaled % unit;
        for (int d = decimals - 1; d >= 0; --d) {
            at[d] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        at += decimals;
    }
    return rightAlign(std::string_view(text.data(), static_cast<std::size_t>(at - text.data())), out, width);
}

// The stored text without the blanks before it, eight at a time: a number is right-aligned in a wide
// field, and a field never filled is nothing but blanks.
std::string_view trimmedLeft(std::string_view s)
{
    std::size_t i = 0;
    while (i + sizeof kEightBlanks <= s.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, s.data() + i, sizeof word);
        if (word != kEightBlanks)
            break;
        i += sizeof word;
    }
    while (i < s.size() && s[i] == dbf::kBlank)
        ++i;
    return s.substr(i);
}
} // namespace

std::string_view textValue(std::string_view stored)
{
    return trimmedRight(stored);
}

std::optional<double> numberValue(std::string_view stored)
{
    std::string_view s = trimmedRight(trimmedLeft(stored));
    if (s.empty())
        return std::nullopt;
    if (const auto quick = readShortDecimal(s))
        return *quick; // a fresh optional: copying one whole just after it was written stalls
    if (s.front() == '+')
        s.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size())
        return 0.0;
    // "inf" and "nan" that another program stored are no measured values: they read as blank, so that
    // no filter, sort key or statistic meets them.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::int32_t integerValue(std::string_view stored)
{
    return wholeNumber(numberValue(stored).value_or(0.0));
}

std::int32_t wholeNumber(double value)
{
    constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
    const double whole = std::trunc(value);
    if (std::isnan(whole))
        return 0;
    return static_cast<std::int32_t>(std::clamp(whole, kLowest, kHighest));
}

bool writeNumber(double value, int decimals, char* out, int width)
{
    if (!std::isfinite(value))
        return false;
    if (value == 0)
        value = 0; // no "-0.000"
    if (const auto quick = writeScaledDecimal(value, decimals, out, width))
        return *quick;
    std::array<char, kNumberBufferSize> buf; // written before it is read: no need to clear 576 bytes
    const auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
    if (ec != std::errc{})
        return false;
    return rightAlign(std::string_view(buf.data(), static_cast<std::size_t>(end - buf.data())), out, width);
}

bool writeInteger(std::int64_t value, char* out, int width)
{
    std::array<char, kIntegerBufferSize> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    if (ec != std::errc{})
        return false;
    return rightAlign(std::string_view(buf.data(), static_cast<std::size_t>(end - buf.data())), out, width);
}

void writeText(std::string_view text, char* out, int width)
{
    const auto n = std::min(text.size(), static_cast<std::size_t>(width));
    std::memcpy(out, text.data(), n);
    std::memset(out + n, dbf::kBlank, static_cast<std::size_t>(width) - n);
}

} // namespace darni::dbase::fieldcodec
