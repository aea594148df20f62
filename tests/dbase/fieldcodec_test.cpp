// The stored text of field values.
#include "dbase/fieldcodec.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace darni::dbase;

namespace {

struct NumberCase
{
    double value;
    int width;
    int decimals;
    const char* stored; // nullptr: does not fit
};

TEST(FieldCodec, NumbersAreRightAlignedWithExactlyTheirDecimals)
{
    // Worked widths: 12345678.25 with 9 decimals needs 8+1+9 = 18 characters, exactly the width.
    // 123456789 needs 19, and -12345678 needs 1+8+1+9 = 19, so both are rejected. Negative zero is
    // written without a sign.
    const NumberCase cases[] = {
        {12.5, 18, 9, "      12.500000000"},
        {1, 18, 9, "       1.000000000"},
        {0.5, 18, 9, "       0.500000000"},
        {0, 18, 9, "       0.000000000"},
        {-0.0, 18, 9, "       0.000000000"},
        {12345678.25, 18, 9, "12345678.250000000"},
        {-1234567.5, 18, 9, "-1234567.500000000"},
        {0.1 + 0.2, 18, 9, "       0.300000000"},
        {123456789, 18, 9, nullptr},
        {-12345678, 18, 9, nullptr},
        {3.8, 9, 1, "      3.8"},
        {1, 4, 0, "   1"},
        {9999, 4, 0, "9999"},
        {10000, 4, 0, nullptr},
        {std::numeric_limits<double>::infinity(), 18, 9, nullptr},
        {std::numeric_limits<double>::quiet_NaN(), 18, 9, nullptr},
    };
    for (const auto& c : cases) {
        // The buffer is prefilled with '#'. A successful write must then replace every byte,
        // including the leading blanks, and a rejected write must leave all of them as they were.
        std::string out(static_cast<std::size_t>(c.width), '#');
        const bool fits = fieldcodec::writeNumber(c.value, c.decimals, out.data(), c.width);
        if (c.stored) {
            EXPECT_TRUE(fits) << c.value;
            EXPECT_EQ(out, c.stored) << c.value;
        } else {
            EXPECT_FALSE(fits) << c.value;
            EXPECT_EQ(out, std::string(static_cast<std::size_t>(c.width), '#')) << "touched for " << c.value;
        }
    }
}

TEST(FieldCodec, IntegersAreRightAligned)
{
    struct Case
    {
        std::int64_t value;
        int width;
        const char* stored;
    } const cases[] = {
        {1, 4, "   1"}, {4321, 9, "     4321"}, {999999999, 9, "999999999"}, {1000000000, 9, nullptr}, {-12, 4, " -12"},
    };
    for (const auto& c : cases) {
        std::string out(static_cast<std::size_t>(c.width), '#');
        const bool fits = fieldcodec::writeInteger(c.value, out.data(), c.width);
        // Only the fit result and a successful output are checked here. The buffer contents after
        // a rejected integer are not checked.
        EXPECT_EQ(fits, c.stored != nullptr) << c.value;
        if (c.stored) {
            EXPECT_EQ(out, c.stored) << c.value;
        }
    }
}

TEST(FieldCodec, StoredNumbersRead)
{
    struct Case
    {
        const char* stored;
        std::optional<double> value;
    } const cases[] = {
        {"  12", 12.0},
        {"       0.500000000", 0.5},
        {"12  ", 12.0},
        {"  -3.25 ", -3.25},
        {"+7", 7.0},
        {"", std::nullopt},
        {"    ", std::nullopt},
        {"abc", 0.0},
        {"1,5", 0.0},
        {"12x", 0.0},
        {"1 2", 0.0},
        {"  12345678.9", 12345678.9},
        {"123456789012345", 123456789012345.0},
        {"-0.000000001", -0.000000001},
        {"  .5", 0.5},
        {"5.", 5.0},
        {"1234567/", 0.0},
        {"1234567:", 0.0},
        {"0.12345678x", 0.0},
        {"1.2.3", 0.0},
        // Not numbers a measurement can have: blank, not undefined behaviour in filters and sort keys.
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"nan", std::nullopt},
    };
    // An empty or all-blank field reads as no value, but malformed text reads as 0.0. Blanks are
    // allowed before and after a number, not inside it. '/' and ':' are the ASCII characters on
    // either side of the digits, so they test the ends of the digit range.
    for (const auto& c : cases)
        EXPECT_EQ(fieldcodec::numberValue(c.stored), c.value) << '"' << c.stored << '"';
}

// Whatever the shape of a stored decimal, the value read is the double nearest to it, as a general
// conversion gives it.
TEST(FieldCodec, StoredDecimalsReadAsTheNearestDouble)
{
    constexpr int kWidth = 18;
    // The digit count is capped at 15. A number therefore takes at most 15 digits, a point and a
    // sign, which is 17 characters, so the padding in front of it never goes negative at width 18.
    constexpr int kMostDigits = 15;
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < 20000; ++i) {
        // There are 0 to 8 whole digits and 0 to 9 decimals. Draws with no digits at all, or with
        // more than 15, are skipped.
        const int wholeDigits = static_cast<int>(random() % 9);
        const int decimals = static_cast<int>(random() % 10);
        if (wholeDigits + decimals == 0 || wholeDigits + decimals > kMostDigits)
            continue;
        std::string text = random() % 4 == 0 ? "-" : "";
        for (int d = 0; d < wholeDigits; ++d)
            text += static_cast<char>('0' + digit(random));
        // Half the draws without decimals still get a point, giving forms such as "5.". Zero whole
        // digits gives forms such as ".5".
        if (decimals > 0 || random() % 2 == 0)
            text += '.';
        for (int d = 0; d < decimals; ++d)
            text += static_cast<char>('0' + digit(random));
        double expected = 0;
        // std::from_chars supplies the reference value, the double nearest to the text.
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const std::string stored = std::string(static_cast<std::size_t>(kWidth) - text.size(), ' ') + text;
        EXPECT_EQ(fieldcodec::numberValue(stored), expected) << '"' << stored << '"';
    }
}

// Numbers are written with exactly the digits a general conversion in fixed notation gives them,
// whichever way the writer takes to get there.
TEST(FieldCodec, NumbersAreWrittenAsAGeneralConversionWritesThem)
{
    // At width 40, 1e16 with 15 decimals (17+1+15 = 33 characters) fits, while 1e300 never does,
    // so both outcomes of the fit check are exercised.
    constexpr int kWidth = 40;
    std::mt19937_64 random(20261213);
    // The fixed values include exact ties such as 0.125 at two decimals and 2.5 at none, along
    // with decimals that have no exact binary form. For all of them, the reference conversion
    // decides the rounding.
    std::vector<double> values = {0.5,      -0.5, 2.5,   0.125, 1e-10, -1e-10, 0.0000000005, 0.0000000015, 12345.65,
                                  9.995e15, 1e16, 1e300, -7.25, 0.1,   0.7,    1.005,        2.675};
    for (int i = 0; i < 20000; ++i) {
        // tenths runs from -1000000 to 999999. Dividing by 10 and by 100 gives one- and
        // two-decimal values up to about 100000. The ldexp values are 53-bit integers scaled by
        // 2^0 to 2^-59, so they are exactly representable doubles with long binary fractions.
        const auto tenths = static_cast<std::int64_t>(random() % 2000000) - 1000000;
        values.push_back(static_cast<double>(tenths) / 10.0);
        values.push_back(static_cast<double>(tenths) / 100.0);
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 60)));
    }
    for (const double value : values) {
        for (const int decimals : {0, 1, 2, 3, 9, 15}) {
            // 400 characters hold the longest case: 1e300 with 15 decimals is 301 digits plus a
            // point plus 15 decimals, 317 characters in all.
            std::array<char, 400> general{};
            const auto end = std::to_chars(general.data(), general.data() + general.size(), value,
                                           std::chars_format::fixed, decimals)
                                 .ptr;
            const std::string text(general.data(), end);
            std::string out(kWidth, '#');
            // ASSERT stops the test at the first value where writeNumber's fit decision disagrees
            // with the reference length.
            ASSERT_EQ(fieldcodec::writeNumber(value, decimals, out.data(), kWidth), text.size() <= kWidth) << text;
            if (text.size() <= kWidth) {
                EXPECT_EQ(out, std::string(kWidth - text.size(), ' ') + text) << value << " with " << decimals;
            }
        }
    }
}

TEST(FieldCodec, TextIsBlankFilledAndCut)
{
    std::string out(6, '#');
    // writeText pads shorter text with blanks up to the width and cuts longer text off at the
    // width. textValue strips trailing blanks only, so leading blanks survive and an all-blank
    // field becomes empty.
    fieldcodec::writeText("abc", out.data(), 6);
    EXPECT_EQ(out, "abc   ");
    fieldcodec::writeText("abcdefgh", out.data(), 6);
    EXPECT_EQ(out, "abcdef");
    EXPECT_EQ(fieldcodec::textValue("  a b   "), "  a b");
    EXPECT_EQ(fieldcodec::textValue("      "), "");
}

} // namespace
