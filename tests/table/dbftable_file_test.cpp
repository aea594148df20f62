// What the table layer writes into a table file: the fresh file, appended rows, values, updates.
#include "dbase/cp1251.h"
#include "dbase/tableerror.h"
#include "support/tablefixture.h"
#include "support/tablerows.h"
#include "table/dbftable.h"

#include <QDate>

using namespace darni::table;
namespace dbase = darni::dbase;
using darni::testing::appendNumbered;
using darni::testing::appendRow;
using darni::testing::readAll;

namespace {

// A 32-byte header, 37 field descriptors of 32 bytes each and the one-byte 0x0D terminator: 32 +
// 1184 + 1 = 1217, the offset of the first record.
constexpr int kHeaderLength = 1217;
// One flag byte followed by every field's width; N therefore starts at byte 1 of each record.
constexpr int kRecordLength = 1086;

class DbfTableFile : public darni::testing::TableFixture
{
protected:
    // Slots are counted from 1; slot 3, for example, begins at 1217 + 2 * 1086 = 3389.
    QByteArray recordBytes(const QByteArray& file, int slot) const
    {
        return file.mid(kHeaderLength + (slot - 1) * kRecordLength, kRecordLength);
    }
    // Positions are counted from the record's own first byte, the flag byte being position 0.
    QByteArray storedField(const QByteArray& record, int position, int width) const
    {
        return record.mid(position, width);
    }
};

TEST_F(DbfTableFile, AFreshTableIsHeaderDescriptorsTerminatorAndEndOfFile)
{
    DbfTable::create(tablePath());
    const QByteArray b = readAll(tablePath());
    // A fresh table is the header and one end-of-file byte and nothing else: 1217 + 1.
    ASSERT_EQ(b.size(), 1218);
    EXPECT_EQ(static_cast<std::uint8_t>(b[0]), 0x03);
    const QDate today = QDate::currentDate();
    // The year is stored as years since 1900, so 2024 is stored as 124.
    EXPECT_EQ(static_cast<std::uint8_t>(b[1]), today.year() - 1900);
    EXPECT_EQ(b[2], today.month());
    EXPECT_EQ(b[3], today.day());
    // Bytes 4..7 are the record count, 8..9 the header length and 10..11 the record length, all
    // little-endian.
    EXPECT_EQ(le32(b, 4), 0u);
    EXPECT_EQ(le16(b, 8), kHeaderLength);
    EXPECT_EQ(le16(b, 10), kRecordLength);
    EXPECT_EQ(b.mid(12, 16), QByteArray(16, '\0'));
    EXPECT_EQ(b[28], 0);
    EXPECT_EQ(static_cast<std::uint8_t>(b[29]), 0xC9);
    EXPECT_EQ(b.mid(30, 2), QByteArray(2, '\0'));
    // The terminator is the last header byte, 1216, and with no rows the end-of-file mark follows
    // at once.
    EXPECT_EQ(b[1216], '\x0D');
    EXPECT_EQ(b[1217], '\x1A');

    // Descriptors: zero-filled name, type, zero, width, decimals, zero.
    const QByteArray first = b.mid(32, 32);
    // Names are zero-padded to 11 bytes, so "N" is followed by ten zero bytes.
    EXPECT_EQ(first.left(11), QByteArray("N\0\0\0\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(first[11], 'N');
    EXPECT_EQ(first.mid(12, 4), QByteArray(4, '\0'));
    // N is 18 wide with 9 decimals, which is why a stored 3 reads "       3.000000000": 18
    // characters, 9 after the point.
    EXPECT_EQ(first[16], 18);
    EXPECT_EQ(first[17], 9);
    EXPECT_EQ(first.mid(18), QByteArray(14, '\0'));
    // The tenth descriptor (index 9) is COMMENT, a character field 100 wide with no decimals.
    const QByteArray comment = b.mid(32 + 9 * 32, 32);
    EXPECT_EQ(comment.left(11), QByteArray("COMMENT\0\0\0\0", 11));
    EXPECT_EQ(comment[11], 'C');
    EXPECT_EQ(comment[16], 100);
    EXPECT_EQ(comment[17], 0);
    const QByteArray p3 = b.mid(32 + 30 * 32, 32);
    EXPECT_EQ(p3.left(3), QByteArray("P3\0", 3));
    // P3's width 250 is above 127, so the byte is compared as unsigned.
    EXPECT_EQ(static_cast<std::uint8_t>(p3[16]), 250);
    const QByteArray nbType = b.mid(32 + 5 * 32, 32);
    // NB_TYPE is 4 wide with no decimals, the shape of a whole-number field.
    EXPECT_EQ(nbType[16], 4);
    EXPECT_EQ(nbType[17], 0);
}

TEST_F(DbfTableFile, CreateReplacesAnExistingFileAndFailsWhereNothingCanBeWritten)
{
    // A 5000-byte file at the path must shrink to 1218 bytes, so create truncates rather than
    // writing over the start.
    darni::testing::writeAll(tablePath(), QByteArray(5000, 'x'));
    DbfTable::create(tablePath());
    EXPECT_EQ(readAll(tablePath()).size(), 1218);

    // Creating in a folder that does not exist must throw NotFound with a message and leave no
    // file behind.
    const QString nowhere = pathOf(QStringLiteral("no/such/dir/t.db"));
    try {
        DbfTable::create(nowhere);
        FAIL() << "created in a missing folder";
    } catch (const dbase::TableError& e) {
        EXPECT_EQ(e.cause(), dbase::TableError::Cause::NotFound);
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(nowhere));
}

TEST_F(DbfTableFile, AppendedRowsGrowTheFileAndTheHeaderCount)
{
    DbfTable::create(tablePath());
    {
        DbfTable t;
        t.open(tablePath());
        appendNumbered(t, 1, 3);
        t.close();
    }
    const QByteArray b = readAll(tablePath());
    // Three records: 1217 + 3 * 1086 + 1 = 4476 bytes, ending with the end mark.
    EXPECT_EQ(b.size(), 1217 + 3 * 1086 + 1);
    EXPECT_EQ(le32(b, 4), 3u);
    EXPECT_EQ(b.back(), '\x1A');
    EXPECT_EQ(storedField(recordBytes(b, 3), 1, 18), QByteArray("       3.000000000"));
}

TEST_F(DbfTableFile, AppendedRowsCountOnlyOnceTheHeaderTakesThemIn)
{
    // 1217 + 2 * 1086 = 3389 is also the flag byte of slot 3, so an end mark there hides every
    // slot from 3 on.
    constexpr int kEnd = 1217 + 2 * 1086; // where the end mark of two rows stands
    // More rows than the store keeps in memory at once: some of them go to the file before the count.
    constexpr int kRows = 1002;
    // Writes a record count into header bytes 4..7, least significant byte first, as a crash
    // before the rest of the count would leave it.
    const auto setCount = [](QByteArray& file, std::uint32_t count) {
        for (int i = 0; i < 4; ++i)
            file[4 + i] = static_cast<char>(count >> (8 * i) & 0xFF);
    };
    DbfTable::create(tablePath());
    DbfTable t;
    t.open(tablePath());
    appendNumbered(t, 1, 2);
    // The flush commits the first two rows, putting count 2 into the header and the end mark at
    // kEnd.
    t.flush();

    // Written but not committed: the rows are in the file, the count and the end mark are not moved,
    // so neither this layer's readers nor those that stop at the end mark take them.
    appendNumbered(t, 3, kRows);
    QByteArray b = readAll(tablePath());
    // The file has grown past five slots, so slots 3 to 5 at least are on disk; slot 4's N proves
    // it below.
    EXPECT_GT(b.size(), 1217 + 5 * 1086 + 1);
    EXPECT_EQ(le32(b, 4), 2u);
    // Slot 3's data is on disk but its flag byte is still the end mark, which is what keeps
    // readers that stop there from taking it.
    EXPECT_EQ(b[kEnd], '\x1A');
    EXPECT_EQ(storedField(recordBytes(b, 4), 1, 18), QByteArray("       4.000000000"));
    // The writing table sees all 1002 rows, while a second, read-only opener sees only the 2 in
    // the committed count.
    EXPECT_EQ(t.view().size(), kRows) << "the writer itself sees its rows";
    {
        DbfTable reader;
        reader.open(tablePath(), DbfTable::Access::ReadOnly);
        EXPECT_EQ(reader.view().size(), 2);
    }

    t.flush();
    b = readAll(tablePath());
    EXPECT_EQ(le32(b, 4), static_cast<std::uint32_t>(kRows));
    // After the flush, slot 3's flag is a space, the flag of a live row, and the count is 1002.
    EXPECT_EQ(b[kEnd], ' ');
    t.close();

    // An append that a crash broke off before its count stays invisible to the next writer, whose
    // own rows then take its place.
    QByteArray crashed = b;
    // Simulates a crash: count 3, and the end mark written over slot 4's flag at 1217 + 3 * 1086,
    // while the rows behind it stay in the file.
    setCount(crashed, 3); // the count before the rest of the rows
    crashed[1217 + 3 * 1086] = '\x1A';
    darni::testing::writeAll(tablePath(), crashed);
    t.open(tablePath());
    EXPECT_EQ(t.view().size(), 3);
    t.close();
    // An open and close with no writes must leave the file byte for byte as it was.
    EXPECT_EQ(readAll(tablePath()), crashed) << "a writer that wrote nothing changed the file";
    t.open(tablePath());
    // Row 7 goes into slot 4, over the orphaned row 4, so the count becomes 4 and the file keeps
    // its size because the orphaned rows behind it remain.
    appendNumbered(t, 7, 7);
    t.close();
    b = readAll(tablePath());
    EXPECT_EQ(le32(b, 4), 4u);
    EXPECT_EQ(b.size(), crashed.size());
    // The new end mark stands on slot 5's flag, hiding the rest of the orphaned rows.
    EXPECT_EQ(b[1217 + 4 * 1086], '\x1A');
    EXPECT_EQ(storedField(recordBytes(b, 4), 1, 18), QByteArray("       7.000000000"));
}

TEST_F(DbfTableFile, ARowWithOnlyNumberDateAndTimeIsBlankElsewhere)
{
    DbfTable::create(tablePath());
    DbfTable t;
    t.open(tablePath());
    appendRow(t, NewRow().setReal(Field::N, 1).setText(Field::DATE, "05.03.2024").setText(Field::TIME, "09:07:02"));
    t.close();

    const QByteArray r = recordBytes(readAll(tablePath()), 1);
    // Flag space, then N (18), DATE (10) and TIME (8): 1 + 36 = 37 bytes; all the rest of the
    // record is spaces.
    const QByteArray expected = QByteArray(" ") + "       1.000000000" + "05.03.2024" + "09:07:02";
    EXPECT_EQ(r.left(37), expected);
    EXPECT_EQ(r.mid(37), QByteArray(kRecordLength - 37, ' '));

    t.open(tablePath());
    const RecordView rows = t.view();
    ASSERT_EQ(rows.size(), 1);
    for (const auto& entry : kMeasurementFields) {
        const bool set = entry.field == Field::N || entry.field == Field::DATE || entry.field == Field::TIME;
        // Exactly N, DATE and TIME are non-null; every other field was stored as spaces and reads
        // as null.
        EXPECT_EQ(rows.isNull(0, entry.field), !set) << entry.name;
    }
    EXPECT_EQ(rows.text(0, Field::COMMENT), QByteArray());
    // real() gives 0.0 for a blank field while number() gives nullopt, which is how a caller tells
    // blank from zero.
    EXPECT_EQ(rows.real(0, Field::P), 0.0);
    EXPECT_EQ(rows.number(0, Field::P), std::nullopt);
    // A row with nothing in its kind field passes the kind-0 filter.
    EXPECT_EQ(t.view(RowFilter::recordKind(0)).size(), 1) << "a blank kind is ultrasonic";
}

TEST_F(DbfTableFile, ValuesAreStoredAtTheirPositionsInTheirEncoding)
{
    // A field's expected bytes, with its position counted from the record's first byte and its
    // width in bytes.
    struct Case
    {
        Field field;
        int position;
        int width;
        QByteArray stored;
    };
    DbfTable::create(tablePath());
    DbfTable t;
    t.open(tablePath());
    appendRow(t, NewRow()
                     .setReal(Field::P, 0.5)
                     .setReal(Field::R, 12.5)
                     .setInteger(Field::NB_TYPE, 1)
                     .setInteger(Field::D9, 4321)
                     .setReal(Field::D10, 7.9) // a whole-number field keeps the whole part
                     .setText(Field::ZAV, dbase::cp1251::fromUnicode(QStringLiteral("Cквозное")).toStdString())
                     .setText(Field::COMMENT, std::string(130, 'c'))
                     .setReal(Field::P10, 12345678.5));
    t.close();

    // D10 keeps 7 of 7.9 (cut, not rounded); the 130-character COMMENT is cut to its 100 bytes,
    // while a number too wide is refused (next test); P10's 12345678.5 fills its 18 characters
    // exactly: 8 digits, the point and 9 decimals; the unset DEV_TYPE is four spaces.
    const Case cases[] = {
        {Field::P, 63, 18, "       0.500000000"},
        {Field::R, 81, 18, "      12.500000000"},
        {Field::NB_TYPE, 59, 4, "   1"},
        {Field::D9, 358, 9, "     4321"},
        {Field::D10, 367, 9, "        7"},
        {Field::ZAV, 1048, 20, QByteArray("C\xEA\xE2\xEE\xE7\xED\xEE\xE5") + QByteArray(12, ' ')},
        {Field::COMMENT, 114, 100, QByteArray(100, 'c')},
        {Field::P10, 1068, 18, "12345678.500000000"},
        {Field::DEV_TYPE, 37, 4, "    "},
    };
    const QByteArray r = recordBytes(readAll(tablePath()), 1);
    for (const auto& c : cases)
        EXPECT_EQ(r.mid(c.position, c.width), c.stored) << fieldSpec(c.field).name;
}

// Each case overflows its field: P needs 9 + 1 + 9 = 19 characters for 123456789.0 in 18;
// NB_TYPE's 12345 has five digits for width 4; 1e10 has 11 digits for D9's 9.
TEST_F(DbfTableFile, AValueThatDoesNotFitIsRefusedAndNothingIsWritten)
{
    DbfTable::create(tablePath());
    DbfTable t;
    t.open(tablePath());
    appendRow(t, NewRow().setReal(Field::P, 1.5));
    const struct
    {
        Field field;
        double value;
    } cases[] = {{Field::P, 123456789.0}, {Field::NB_TYPE, 12345}, {Field::D9, 1e10}};
    for (const auto& c : cases) {
        // Both paths are tried for every case: appending a new row and overwriting slot 1.
        for (const bool appending : {true, false}) {
            try {
                if (appending)
                    appendRow(t, NewRow().setReal(c.field, c.value));
                else
                    t.setField(1, c.field, FieldValue::real(c.value));
                ADD_FAILURE() << "accepted " << c.value;
            } catch (const dbase::TableError& e) {
                EXPECT_EQ(e.cause(), dbase::TableError::Cause::ValueTooWide);
            }
        }
    }
    const RecordView rows = t.view();
    // After six refusals there is still one row, with P at 1.5 and NB_TYPE blank, so no refused
    // write left anything behind.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.real(0, Field::P), 1.5);
    EXPECT_TRUE(rows.isNull(0, Field::NB_TYPE));
}

TEST_F(DbfTableFile, ASetFieldRewritesTheRowInPlaceWithoutTouchingTheHeader)
{
    DbfTable::create(tablePath());
    DbfTable t;
    t.open(tablePath());
    appendNumbered(t, 1, 2);
    // The flush puts the committed header on disk before the snapshot is taken.
    t.flush();
    const QByteArray before = readAll(tablePath());

    // setField writes to the file at once, with no flush; the snapshot taken right after sees it.
    t.setField(1, Field::COMMENT, FieldValue::text("note"));
    const QByteArray after = readAll(tablePath());
    ASSERT_EQ(after.size(), before.size());
    // The first 32 bytes, date and count included, stay as they were.
    EXPECT_EQ(after.left(32), before.left(32));
    // COMMENT sits at position 114 of slot 1, right after the header.
    EXPECT_EQ(after.mid(kHeaderLength + 114, 4), QByteArray("note"));
    // Everything from slot 2 on is untouched.
    EXPECT_EQ(after.mid(kHeaderLength + kRecordLength), before.mid(kHeaderLength + kRecordLength));
}

TEST_F(DbfTableFile, FieldsAreReachedByNameWithoutRegardToCase)
{
    // Lower and mixed case resolve to the same field; an unknown name throws TableError.
    EXPECT_EQ(DbfTable::fieldNamed("comment"), Field::COMMENT);
    EXPECT_EQ(DbfTable::fieldNamed("Zav"), Field::ZAV);
    EXPECT_THROW(DbfTable::fieldNamed("NOPE"), dbase::TableError);
}

} // namespace
