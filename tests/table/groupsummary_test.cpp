// Choosing a structure's rows and its strength summary: conditions of different fields all hold,
// values of one field are alternatives; the figures of each group against hand-computed ones.
#include "dbase/cp1251.h"
#include "support/tablefixture.h"
#include "table/dbftable.h"
#include "table/groupsummary.h"
#include "table/rowselection.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace darni::table;
namespace dbase = darni::dbase;
using darni::testing::DbfFileBuilder;
using darni::testing::measurementFields;

namespace {

using Values = std::map<std::string, std::string>;

// Turns a UTF-16 literal into code page 1251 bytes, the encoding in which the builder's field
// texts are written.
std::string cp(const char16_t* text)
{
    return dbase::cp1251::fromUnicode(QString::fromUtf16(text)).toStdString();
}

class GroupSummaryTest : public darni::testing::TableFixture
{
protected:
    // Writes the given rows to a fresh file and opens it read-only; the returned view covers every
    // row.
    RecordView open(const std::vector<Values>& rows)
    {
        DbfFileBuilder b(measurementFields());
        for (const Values& v : rows)
            b.record(v);
        b.writeTo(tablePath());
        m_table.open(tablePath(), DbfTable::Access::ReadOnly);
        return m_table.view();
    }
    DbfTable m_table;
};

TEST_F(GroupSummaryTest, ASelectionTakesTheRowsEveryConditionHolds)
{
    // Row 3's type is lower-case, and row 4 has a date but no time or mode; the cases below rely
    // on both.
    const RecordView rows = open({
        {{"N", "1"}, {"DATE", "01.03.2024"}, {"TIME", "08:00:00"}, {"P3", cp(u"Колонна")}, {"ZAV", cp(u"Cквозное")}},
        {{"N", "2"}, {"DATE", "01.03.2024"}, {"TIME", "18:00:00"}, {"P3", cp(u"Балка")}, {"ZAV", cp(u"Cквозное")}},
        {{"N", "3"}, {"DATE", "02.03.2024"}, {"TIME", "09:00:00"}, {"P3", cp(u"колонна")}, {"ZAV", cp(u"Трещина")}},
        {{"N", "4"}, {"DATE", "03.03.2024"}, {"P3", cp(u"Плита")}, {"COMMENT", cp(u"ось Б, опора 3")}},
    });
    // Turns a selection into the 1-based slots it picks; no row sets NB_TYPE, yet every row is
    // expected under RecordKind::Ultrasonic.
    const auto numbers = [&rows](const RowSelection& s) {
        std::vector<int> n;
        for (const std::uint32_t slot : s.selectedSlots(rows, RecordKind::Ultrasonic))
            n.push_back(static_cast<int>(slot));
        return n;
    };
    // Each case's selection, made by changing an empty one.
    const auto with = [](const std::function<void(RowSelection&)>& change) {
        RowSelection s;
        change(s);
        return s;
    };
    // The whole of 1 March with both bounds included, so rows 1 and 2 fall inside and row 3, on 2
    // March, does not.
    const QDateTime dayStart(QDate(2024, 3, 1), QTime(0, 0));
    const QDateTime dayEnd(QDate(2024, 3, 1), QTime(23, 59, 59));
    struct Case
    {
        const char* what;
        RowSelection selection;
        std::vector<int> slots;
    } const cases[] = {
        {"nothing chosen: every row", RowSelection{}, {1, 2, 3, 4}},
        {"one type, letter case aside", with([](RowSelection& s) { s.types = {QStringLiteral("КОЛОННА")}; }), {1, 3}},
        {"two types: or",
         with([](RowSelection& s) {
             // Two values of one field are alternatives: Колонна or Плита gives rows 1, 3 and 4.
             s.types = {QStringLiteral("Колонна"), QStringLiteral("Плита")};
         }),
         {1, 3, 4}},
        {"type and mode: and",
         with([](RowSelection& s) {
             // Conditions on different fields must all hold: only row 1 is both Колонна and
             // Cквозное, since row 2 is a Балка.
             s.modes = {QStringLiteral("Cквозное")};
             s.types = {QStringLiteral("Колонна")};
         }),
         {1}},
        {"a day",
         with([&](RowSelection& s) {
             s.from = dayStart;
             s.to = dayEnd;
         }),
         {1, 2}},
        {"from a moment",
         with([](RowSelection& s) { s.from = QDateTime(QDate(2024, 3, 1), QTime(12, 0)); }),
         {2, 3, 4}},
        {"a text in the comment", with([](RowSelection& s) { s.comments = {QStringLiteral("опора")}; }), {4}},
        {"marked rows",
         with([](RowSelection& s) {
             // Marked slots alone choose the rows here, with no field condition.
             s.markedSlots = std::set<std::uint32_t>{2, 4};
         }),
         {2, 4}},
        {"a value on no row", with([](RowSelection& s) { s.materials = {QStringLiteral("Гранит")}; }), {}},
    };
    // In the "from a moment" case, row 4 counts even though it has no time, because its date of 3
    // March is already later.
    for (const auto& c : cases)
        EXPECT_EQ(numbers(c.selection), c.slots) << c.what;
    // A default selection has no condition, which matches the case that picks every row.
    EXPECT_TRUE(RowSelection{}.isEmpty());
    // inWords names the field and joins its alternatives with "или", in the order they were given.
    EXPECT_EQ(with([](RowSelection& s) {
                  s.types = {QStringLiteral("Колонна"), QStringLiteral("Плита")};
              }).inWords(),
              QStringLiteral("тип изделия: Колонна или Плита"));
}

TEST_F(GroupSummaryTest, EachGroupsFiguresAreTheOnesWorkedOutByHand)
{
    // Колонна: strengths 20 and 30 (and one blank), velocities 4000 and 4200; Балка: one value, 40.
    const RecordView rows = open({
        {{"N", "1"}, {"P3", cp(u"Колонна")}, {"P2", "20"}, {"D9", "4000"}},
        {{"N", "2"}, {"P3", cp(u"Балка")}, {"P2", "40"}},
        {{"N", "3"}, {"P3", cp(u"Колонна")}, {"P2", "30"}, {"D9", "4200"}},
        {{"N", "4"}, {"P3", cp(u"Колонна")}},
    });
    // Groups by the P3 type text; strength comes from P2 and velocity from D9, as the figures
    // below show.
    const GroupSummary s = summarizeByGroups(rows, RecordKind::Ultrasonic, GroupBy::Type);
    ASSERT_EQ(s.groups.size(), 2u);
    const GroupFigures& column = s.groups[0];
    EXPECT_EQ(column.group, QStringLiteral("Колонна")) << "groups in the order their first row shows";
    EXPECT_EQ(column.strength.count, 2) << "a blank counts nowhere";
    EXPECT_DOUBLE_EQ(column.strength.minimum, 20);
    EXPECT_DOUBLE_EQ(column.strength.mean, 25);
    EXPECT_DOUBLE_EQ(column.strength.maximum, 30);
    // S = √((5² + 5²) / 1) = 7,0711; V = 28,284 %; R95 = 25 × (1 − 1,64 × 0,28284) = 13,40: between
    // B12,5 and B15, so B12,5.
    EXPECT_NEAR(*column.strength.standardDeviation, 7.0711, 1e-4);
    EXPECT_NEAR(*column.strength.variationPercent, 28.2843, 1e-4);
    // 25 × (1 − 1.64 × 0.282843) = 25 × 0.536138 = 13.4035.
    EXPECT_NEAR(*column.guaranteedStrength, 13.4035, 1e-4);
    EXPECT_EQ(column.strengthClass, QStringLiteral("B12,5"));
    EXPECT_EQ(column.velocity.count, 2);
    // (4000 + 4200) / 2; row 4 has neither value and adds nothing.
    EXPECT_DOUBLE_EQ(column.velocity.mean, 4100);

    const GroupFigures& beam = s.groups[1];
    EXPECT_EQ(beam.strength.count, 1);
    EXPECT_DOUBLE_EQ(beam.strength.mean, 40);
    EXPECT_FALSE(beam.strength.standardDeviation) << "one value has no S";
    // With no S there is no guaranteed strength either, and the class shows as a dash.
    EXPECT_FALSE(beam.guaranteedStrength);
    EXPECT_EQ(beam.strengthClass, QStringLiteral("—"));

    // Over all rows: 20, 40, 30: mean 30, S 10, V 33,33 %, R95 = 30 × (1 − 0,54667) = 13,6.
    EXPECT_EQ(s.total.strength.count, 3);
    // S here divides by n − 1: deviations −10, 10 and 0 give (100 + 100) / 2 = 100, so S = 10.
    EXPECT_NEAR(*s.total.guaranteedStrength, 13.6, 1e-9);
    EXPECT_EQ(s.total.strengthClass, QStringLiteral("B12,5"));

    // The class is the highest one not above the strength: 27.4 gives B25, exactly 22.5 gives
    // B22,5, anything from 60 up stays B60, and below 3.5 it reads as lower than B3,5.
    for (const auto& [strength, expected] : std::vector<std::pair<double, QString>>{{60, QStringLiteral("B60")},
                                                                                    {27.4, QStringLiteral("B25")},
                                                                                    {22.5, QStringLiteral("B22,5")},
                                                                                    {3.4, QStringLiteral("ниже B3,5")},
                                                                                    {100, QStringLiteral("B60")}})
        EXPECT_EQ(strengthClassAtOrBelow(strength), expected) << strength;
}

} // namespace
