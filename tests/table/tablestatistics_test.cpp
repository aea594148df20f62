// The whole-table statistics, the rounding of means, and the number text.
#include "support/tablefixture.h"
#include "table/dbftable.h"
#include "table/numbertext.h"
#include "table/seriesspread.h"
#include "table/tablestatistics.h"

#include <limits>

using namespace darni::table;

namespace {

// The expectations follow the double each literal really holds, not its decimal text: 1.25 is
// exact in binary and still gives 1.2, so an exact tie is not rounded up, while 1.35 and 0.05 go
// up.
TEST(RoundToTenth, RoundsAsTheBinaryValuesLie)
{
    // Each case pairs an input with the double that roundToTenth must return for it, compared
    // within a few ulps.
    const struct
    {
        double in;
        double out;
    } cases[] = {
        {1.25, 1.2}, {1.35, 1.4}, {10.05, 10.1}, {0, 0},        {3.84615, 3.8},
        {2.96, 3.0}, {150, 150},  {0.05, 0.1},   {99.95, 99.9},
    };
    // The result is t × 0.1 as a double, which may lie an ulp beside the literal.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(roundToTenth(c.in), c.out) << c.in;
}

// The cases fix where the text switches to an exponent: 0.00001 stays plain but 0.000001 becomes
// 1E-6, and a 15-digit integer stays plain while 1e15 becomes 1E15. The 1/3 and 0.1 + 0.2 cases
// show that at most 15 significant digits are written, which also hides the binary error of the
// sum.
TEST(NumberText, ShortestFormWithTheGivenSeparator)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {5.55, "5,55"},
        {20.1, "20,1"},
        {1.2, "1,2"},
        {150, "150"},
        {-3.5, "-3,5"},
        {0.00001, "0,00001"},
        {0.000001, "1E-6"},
        {0.0000015, "1,5E-6"},
        {1e15, "1E15"},
        {123456789012345.0, "123456789012345"},
        {0.1 + 0.2, "0,3"},
        {37.5, "37,5"},
        {1.0 / 3, "0,333333333333333"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberText(c.value, u','), QString::fromUtf8(c.text)) << c.value;
    // The decimal separator is a parameter, so the same value can be written with a point.
    EXPECT_EQ(numberText(2.5, u'.'), QStringLiteral("2.5"));
}

// Builds a fresh measurement table at the fixture's path for each case and keeps it open in t for
// the statistics to read.
class FindMma : public darni::testing::TableFixture
{
protected:
    // A null text leaves that field blank in its row rather than storing 0, which is what the
    // blank cases below depend on. t must be closed before the next call, because the call creates
    // and reopens the table.
    void rows(const std::vector<std::pair<const char*, const char*>>& pr)
    {
        DbfTable::create(tablePath());
        t.open(tablePath());
        std::vector<NewRow> rows;
        for (const auto& [p, r] : pr) {
            NewRow row;
            if (p)
                row.setReal(Field::P, std::atof(p));
            if (r)
                row.setReal(Field::R, std::atof(r));
            rows.push_back(row);
        }
        // Every row of the case goes in through one appendRows call, in the order given.
        t.appendRows(rows);
    }
    DbfTable t;
};

// In "means rounded" the P mean 1.25 becomes 1.2 and the R mean 10.05 becomes 10.1, whereas the
// single row keeps 5.55, so that mean is not cut to a tenth. In "blanks are left out" P has 4 and
// 2 (min 2, mean 3, max 4) and R has 9 and 3 (3, 6, 9).
TEST_F(FindMma, OverTheRowsOfThePage)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> rows;
        TableStatistics expected;
    } const cases[] = {
        {"empty", {}, {0, 0, 0, 0, 0, 0}},
        {"one row, unrounded", {{"5.55", "20.1"}}, {5.55, 5.55, 5.55, 20.1, 20.1, 20.1}},
        {"means rounded", {{"1.2", "10"}, {"1.3", "10.1"}}, {1.2, 1.2, 1.3, 10, 10.1, 10.1}},
        // A crack row has no transit time: a minimum of 0 over rows that have none is a wrong figure.
        {"blanks are left out", {{"4", nullptr}, {"2", "9"}, {nullptr, "3"}}, {2, 3, 4, 3, 6, 9}},
        {"no value at all", {{nullptr, nullptr}, {nullptr, nullptr}}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        rows(c.rows);
        // The view has no filter, so every row of the table counts.
        const TableStatistics s = minMeanMax(t.view());
        EXPECT_DOUBLE_EQ(s.minP, c.expected.minP) << c.what;
        EXPECT_DOUBLE_EQ(s.meanP, c.expected.meanP) << c.what;
        EXPECT_DOUBLE_EQ(s.maxP, c.expected.maxP) << c.what;
        EXPECT_DOUBLE_EQ(s.minR, c.expected.minR) << c.what;
        EXPECT_DOUBLE_EQ(s.meanR, c.expected.meanR) << c.what;
        EXPECT_DOUBLE_EQ(s.maxR, c.expected.maxR) << c.what;
        // Closing here lets the next case's rows() create and open the table again.
        t.close();
    }
}

// Only rows of kind 0 may count, so the value 100 in a row of another kind must not move the
// maximum or the mean.
TEST_F(FindMma, FollowsTheRowsOfTheKind)
{
    rows({{"1", "1"}, {"100", "100"}, {"3", "3"}});
    // The expected maximum of 3 means this call retypes the row holding 100, the second one, so
    // the index here counts rows from 1.
    t.setField(2, Field::NB_TYPE, FieldValue::integer(1));
    // The rows whose kind was never set still pass the kind 0 filter: P 1 and 3 give a maximum of
    // 3 and a mean of 2.
    const TableStatistics s = minMeanMax(t.view(RowFilter::recordKind(0)));
    EXPECT_EQ(s.maxP, 3.0);
    EXPECT_EQ(s.meanP, 2.0);
}

} // namespace

namespace {

// Here the values come from rows already captured, each with an optional P and R, rather than from
// a table view. An empty optional is a blank and is left out of the count.
TEST(SelectionStatistics, MarkedRowsValuesWithBlanksLeftOut)
{
    // An empty optional stands for a blank field in a captured row.
    const auto none = std::optional<double>();
    const struct
    {
        const char* what;
        std::vector<CapturedValues> rows;
        TableStatistics expected;
    } cases[] = {
        {"the mean rounds as the binary value lies", {{1.2, 20.0}, {1.3, 30.0}}, {1.2, 1.2, 1.3, 20.0, 25.0, 30.0}},
        {"a blank R is left out, not counted as 0",
         {{1.0, none}, {3.0, 40.0}, {5.0, 20.0}},
         {1.0, 3.0, 5.0, 20.0, 30.0, 40.0}},
        {"no value at all gives zeros", {{none, none}, {none, none}}, {}},
        {"nothing marked", {}, {}},
    };
    for (const auto& c : cases) {
        const TableStatistics s = selectionStatistics(c.rows);
        EXPECT_DOUBLE_EQ(s.minP, c.expected.minP) << c.what;
        EXPECT_DOUBLE_EQ(s.meanP, c.expected.meanP) << c.what;
        EXPECT_DOUBLE_EQ(s.maxP, c.expected.maxP) << c.what;
        EXPECT_DOUBLE_EQ(s.minR, c.expected.minR) << c.what;
        EXPECT_DOUBLE_EQ(s.meanR, c.expected.meanR) << c.what;
        EXPECT_DOUBLE_EQ(s.maxR, c.expected.maxR) << c.what;
    }
}

} // namespace

namespace {

// The deviation divides by n − 1, and the variation is that deviation as a percentage of the mean.
// A single value or equal values give 0 for both, and no values give zeros throughout.
TEST(SeriesSpread, CountMeanSampleDeviationAndVariation)
{
    const struct
    {
        const char* what;
        std::vector<double> values;
        SeriesSpread expected;
    } cases[] = {
        {"none", {}, {0, 0, 0, 0}},
        {"one value", {31.5}, {1, 31.5, 0, 0}},
        {"equal values", {20, 20, 20}, {3, 20, 0, 0}},
        // Σ(x − 5)² = 32 over n − 1 = 7: S = √(32/7) = 2.13809, V = 42.76 %.
        {"a known series", {2, 4, 4, 4, 5, 5, 7, 9}, {8, 5, 2.1380899352993952, 42.761798705987904}},
    };
    for (const auto& c : cases) {
        // Each case checks all four results, since the count and the mean feed the deviation and
        // the variation.
        const SeriesSpread s = spreadOf(c.values);
        EXPECT_EQ(s.count, c.expected.count) << c.what;
        EXPECT_DOUBLE_EQ(s.mean, c.expected.mean) << c.what;
        EXPECT_DOUBLE_EQ(s.standardDeviation, c.expected.standardDeviation) << c.what;
        EXPECT_DOUBLE_EQ(s.variationPercent, c.expected.variationPercent) << c.what;
    }
}

} // namespace
