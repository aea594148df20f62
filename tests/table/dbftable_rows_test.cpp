// Working with rows: views of a kind, appending batches, setting one field, removing rows.
#include "dbase/tableerror.h"
#include "support/tablefixture.h"
#include "support/tablerows.h"
#include "table/dbftable.h"
#include "table/tablemisuse.h"

#include <QDir>

#include <numeric>
#include <vector>

using namespace darni::table;
namespace dbase = darni::dbase;
using darni::testing::numbersOf;
using darni::testing::readAll;

namespace {

using Numbers = std::vector<int>;

// Each test gets a fresh fixture, and m_table starts closed; only makeTable opens it, which the
// closed-table test relies on.
class DbfTableRows : public darni::testing::TableFixture
{
protected:
    // Rows numbered 1..kinds.size(); a kind of -1 leaves NB_TYPE blank.
    void makeTable(const std::vector<int>& kinds)
    {
        // Creates an empty table file at the fixture path and opens it for writing before any rows
        // go in.
        DbfTable::create(tablePath());
        m_table.open(tablePath());
        std::vector<NewRow> rows;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            NewRow row;
            // N holds the 1-based row number, so a view's N values show which rows it kept and in
            // what order.
            row.setReal(Field::N, static_cast<double>(i + 1));
            if (kinds[i] >= 0)
                row.setInteger(Field::NB_TYPE, kinds[i]);
            rows.push_back(row);
        }
        // All rows go in as one batch; tests that need them on disk call flush afterwards.
        m_table.appendRows(rows);
    }

    DbfTable m_table;
};

TEST_F(DbfTableRows, AViewSelectsRowsByKindWithABlankKindReadingAsZero)
{
    // Rows 1 and 6 have a blank kind and read as 0, so kind 0 picks 1, 3 and 6; row 5's kind 7
    // shows only in the unfiltered view.
    makeTable({-1, 1, 0, 1, 7, -1});
    struct Case
    {
        const char* what;
        RowFilter filter;
        Numbers rows;
    } const cases[] = {
        {"every row", RowFilter(), {1, 2, 3, 4, 5, 6}},
        {"NB_TYPE=0", RowFilter::recordKind(0), {1, 3, 6}},
        {"NB_TYPE=1", RowFilter::recordKind(1), {2, 4}},
        {"NB_TYPE=2", RowFilter::recordKind(2), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numbersOf(m_table.view(c.filter)), c.rows) << c.what;
}

TEST_F(DbfTableRows, TheFirstKindPresentIsFoundAndTheLastWhenNoneIs)
{
    struct Case
    {
        std::vector<int> kinds;
        int chosen;
    } const cases[] = {
        {{0, 0, 1}, 1},
        {{0, -1}, 0},
        {{7}, 0},
        {{}, 0},
    };
    for (const auto& c : cases) {
        makeTable(c.kinds);
        // Kinds in order of preference: 1 wins when present, else 0; when neither is present, as
        // for {7} or no rows at all, the answer is the last one, 0.
        const int wanted[] = {1, 0};
        EXPECT_EQ(m_table.firstKindPresent(wanted), c.chosen) << ::testing::PrintToString(c.kinds);
        // Closed so the next case's makeTable can create and open the same path again.
        m_table.close();
    }
}

TEST_F(DbfTableRows, AViewCrossesReadWindowsAndBufferedAppends)
{
    // Enough rows for several read windows and one append batch, with more appended after reading.
    constexpr int kRows = 1500;
    makeTable(std::vector<int>(kRows, 0));
    // Flushing here puts the first 1500 rows in the file, so the view must join rows read from
    // disk with the ten appended afterwards.
    m_table.flush();
    std::vector<NewRow> more;
    for (int i = kRows + 1; i <= kRows + 10; ++i)
        more.push_back(NewRow().setReal(Field::N, i));
    m_table.appendRows(more);
    Numbers expected(kRows + 10);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(numbersOf(m_table.view()), expected);
    m_table.close();
    // A 1217-byte header, 1510 records of 1086 bytes and one trailing byte: 1217 + 1,639,860 + 1 =
    // 1,641,078.
    EXPECT_EQ(readAll(tablePath()).size(), 1217 + (kRows + 10) * 1086 + 1);
}

TEST_F(DbfTableRows, AValueThatDoesNotFitStopsTheBatchAndAbandoningDropsTheUncountedRows)
{
    makeTable({0});
    // Row 1 is flushed so it is counted on disk before the failing batch.
    m_table.flush();
    std::vector<NewRow> batch(3);
    batch[0].setReal(Field::N, 2);
    // 10^12 needs 13 digits, more than D9's nine characters, so this row is refused with
    // ValueTooWide and row 4 after it is never reached.
    batch[1].setReal(Field::N, 3).setInteger(Field::D9, 1'000'000'000'000LL);
    batch[2].setReal(Field::N, 4);
    try {
        m_table.appendRows(batch);
        FAIL() << "a value wider than its field was taken";
    } catch (const dbase::TableError& e) {
        EXPECT_EQ(e.cause(), dbase::TableError::Cause::ValueTooWide);
        EXPECT_TRUE(e.message().contains(QStringLiteral("D9"))) << e.message().toStdString();
    }
    EXPECT_EQ(numbersOf(m_table.view()), (Numbers{1, 2})) << "the rows before the one refused";
    // Abandoning discards rows not yet counted on disk, so after reopening, row 2 is gone and only
    // the flushed row 1 remains.
    m_table.abandon();
    m_table.open(tablePath());
    EXPECT_EQ(numbersOf(m_table.view()), Numbers{1}) << "rows never counted are not the table's";
}

TEST_F(DbfTableRows, SettingAFieldWritesTheRowInPlaceAndShowsInEveryView)
{
    makeTable({0, 0, 0});
    m_table.flush();
    // Taken before the edits; the checks below read it afterwards.
    const RecordView before = m_table.view();
    // setField takes 1-based slots while the view reads 0-based rows, so slot 2 appears at row 1
    // and slot 3 at row 2.
    m_table.setField(2, Field::COMMENT, FieldValue::text("kept"));
    m_table.setField(3, Field::P, FieldValue::real(12.5));
    // Writing blank over 12.5 must leave the field null, not zero.
    m_table.setField(3, Field::P, FieldValue::blank());
    EXPECT_EQ(before.text(1, Field::COMMENT), QByteArray("kept")) << "a view taken before shows the edit";
    EXPECT_TRUE(before.isNull(2, Field::P));

    EXPECT_THROW(m_table.setField(1, Field::D9, FieldValue::integer(1'000'000'000'000LL)), dbase::TableError);
    EXPECT_TRUE(before.isNull(0, Field::D9)) << "a value that does not fit changes nothing";
    // Slot 4 is past the three rows, which counts as caller misuse rather than a table error.
    EXPECT_THROW(m_table.setField(4, Field::N, FieldValue::real(1)), TableMisuse) << "no row there";

    // The first 32 bytes are the dBase file header, which holds the record count; an edit in place
    // must not touch it.
    const QByteArray headerBefore = readAll(tablePath()).left(32);
    m_table.close();
    EXPECT_EQ(readAll(tablePath()).left(32), headerBefore) << "an edit in place leaves the header";
    m_table.open(tablePath());
    EXPECT_EQ(m_table.view().text(1, Field::COMMENT), QByteArray("kept"));
}

TEST_F(DbfTableRows, RemovingRowsKeepsTheRestInOrderAndLeavesNoTemporaryFile)
{
    makeTable({0, 1, 0, 0, 0});
    // Slots come out of order and include 99, which is past the end; the test expects slots 2 and
    // 4 removed and 99 passed over without error.
    m_table.removeRows({4, 2, 99});

    EXPECT_TRUE(m_table.isOpen());
    EXPECT_EQ(m_table.slotCount(), 3u);
    EXPECT_EQ(numbersOf(m_table.view(RowFilter::recordKind(0))), (Numbers{1, 3, 5}));
    // The removal rewrites through a temporary file, which must be gone afterwards.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.db")});
    m_table.close();
    const QByteArray b = readAll(tablePath());
    EXPECT_EQ(b.size(), 1217 + 3 * 1086 + 1);
    // The record count stored at byte 4 of the header matches the three surviving rows.
    EXPECT_EQ(le32(b, 4), 3u);

    // The table is still held after a rewrite.
    DbfTable other;
    m_table.open(tablePath());
    m_table.removeRows({});
    // A second DbfTable cannot open the file while m_table holds it, even after removeRows has
    // rewritten it.
    EXPECT_THROW(other.open(tablePath()), dbase::TableError);
}

TEST_F(DbfTableRows, RemovingSkipsTakenTemporaryNames)
{
    makeTable({0, 0});
    // Takes the first temporary name, so removal must pick another and leave this file's contents
    // alone.
    darni::testing::writeAll(pathOf(QStringLiteral("t_1.db")), "someone else's");
    m_table.removeRows({1});
    EXPECT_EQ(numbersOf(m_table.view()), (Numbers{2}));
    EXPECT_EQ(readAll(pathOf(QStringLiteral("t_1.db"))), QByteArray("someone else's"));
    // The next name, used for the rewrite, must not be left behind.
    EXPECT_FALSE(QFile::exists(pathOf(QStringLiteral("t_2.db"))));
}

// Using a closed table is a bug in the caller, not a cause to show a user.
TEST_F(DbfTableRows, AClosedTableRefusesWork)
{
    const NewRow row;
    EXPECT_THROW(m_table.view(), TableMisuse);
    // A span over the single row.
    EXPECT_THROW(m_table.appendRows({&row, 1}), TableMisuse);
    EXPECT_THROW(m_table.removeRows({1}), TableMisuse);
    EXPECT_THROW(m_table.setField(1, Field::N, FieldValue::real(1)), TableMisuse);
}

} // namespace
