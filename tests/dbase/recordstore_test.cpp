// The dBase engine on a table that is not a measurement table: a stock list of three fields, written,
// read back, cut short and rewritten, with its sort tags in an index file, and read by an independent
// reader.
#include "dbase/dbfheader.h"
#include "dbase/fieldcodec.h"
#include "dbase/fielddescriptor.h"
#include "dbase/indextag.h"
#include "dbase/mdxfile.h"
#include "dbase/recordstore.h"
#include "dbase/tableerror.h"
#include "dbase/tablepaths.h"
#include "dbase/tableprobe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace darni::dbase;

namespace {

struct StockItem
{
    std::string name;
    int quantity;
    double price;
};

// Three fields: a text field of width 12, an integer number field of width 6, and a number field
// of width 10 with 2 decimals. After the deletion flag a record therefore holds 28 bytes of field
// data.
const std::vector<FieldDescriptor> kStockFields = {
    {"NAME", kTextTypeLetter, 12, 0},
    {"QTY", kNumberTypeLetter, 6, 0},
    {"PRICE", kNumberTypeLetter, 10, 2},
};

// Where each stock field lies, as a reader binding the schema would find it.
BoundField placeOf(int index)
{
    // Offsets start past the deletion flag, and each earlier field adds its width. For example,
    // PRICE (index 2) lies at the flag size plus 12 plus 6, with width 10 and 2 decimals.
    int offset = dbf::kDeletionFlagSize;
    for (int i = 0; i < index; ++i)
        offset += kStockFields[static_cast<std::size_t>(i)].width;
    const FieldDescriptor& d = kStockFields[static_cast<std::size_t>(index)];
    return {offset, d.width, d.decimals};
}

// Builds one whole record in the layout placeOf gives, so a record made here is laid out as the
// store's own reader would bind it.
std::string recordOf(const StockItem& item)
{
    // The buffer starts as all spaces, so the deletion flag at byte 0 stays a space. read() skips
    // only rows marked with kDeletedFlag, so this row counts as live.
    std::string record(static_cast<std::size_t>(recordLengthOf(kStockFields)), ' ');
    const BoundField name = placeOf(0);
    const BoundField quantity = placeOf(1);
    const BoundField price = placeOf(2);
    fieldcodec::writeText(item.name, record.data() + name.offset, name.width);
    // writeNumber reports whether the value fitted its width. EXPECT_TRUE records a misfit as a
    // failure and still returns the record.
    EXPECT_TRUE(
        fieldcodec::writeNumber(item.quantity, quantity.decimals, record.data() + quantity.offset, quantity.width));
    EXPECT_TRUE(fieldcodec::writeNumber(item.price, price.decimals, record.data() + price.offset, price.width));
    return record;
}

// The inverse of recordOf. A number field the codec cannot read comes back as -1, so a damaged
// field shows up as a mismatch in expectItems rather than as an exception.
StockItem itemOf(const char* record)
{
    const auto field = [record](int index) {
        const BoundField b = placeOf(index);
        return std::string_view(record + b.offset, static_cast<std::size_t>(b.width));
    };
    return {std::string(fieldcodec::textValue(field(0))),
            static_cast<int>(fieldcodec::numberValue(field(1)).value_or(-1)),
            fieldcodec::numberValue(field(2)).value_or(-1)};
}

// The names and prices are deliberately out of order. By name the slots sort 4, 1, 2, 3, and by
// descending price they sort the same way, which the tag test relies on.
const std::vector<StockItem> kStock = {
    {"bolts", 120, 0.35},
    {"nuts", 300, 0.12},
    {"washers", 75, 0.05},
    {"anchors", 18, 4.90},
};

// Each test gets its own temporary directory, so stock.dbf never carries over between tests.
class StockTable : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("stock.dbf")); }

    // The table is written in this order: openNew, every append, commitNew. The second test calls
    // this again on an existing path and expects exactly the new rows, so a fresh create replaces
    // the earlier file.
    void create(const std::vector<StockItem>& items)
    {
        RecordStore store;
        store.openNew(path(), kStockFields);
        for (const StockItem& item : items)
            store.append(recordOf(item).data());
        store.commitNew();
        store.close();
    }

    // Opens a separate read-only store. The second test calls this while a writer still holds the
    // table.
    std::vector<StockItem> read()
    {
        RecordStore store;
        store.open(path(), RecordStore::Access::ReadOnly);
        std::vector<StockItem> items;
        // Slots are numbered from 1 through slotCount inclusive.
        for (std::uint32_t slot = 1; slot <= store.slotCount(); ++slot) {
            const char* record = store.record(slot);
            if (record[0] != dbf::kDeletedFlag)
                items.push_back(itemOf(record));
        }
        return items;
    }

    QTemporaryDir m_dir;
};

void expectItems(const std::vector<StockItem>& actual, const std::vector<StockItem>& expected)
{
    // ASSERT stops the comparison before indexing past the shorter vector. Each EXPECT streams the
    // row index so a failure names its row.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name) << i;
        EXPECT_EQ(actual[i].quantity, expected[i].quantity) << i;
        EXPECT_DOUBLE_EQ(actual[i].price, expected[i].price) << i;
    }
}

TEST_F(StockTable, WrittenRowsReadBackWithTheirOwnFieldsAndAnIndependentReaderAgrees)
{
    create(kStock);
    expectItems(read(), kStock);
    // The probe must recognise the file as a dBase table by its contents.
    EXPECT_TRUE(isDbaseTableFile(path()));

    RecordStore store;
    store.open(path(), RecordStore::Access::ReadOnly);
    ASSERT_EQ(store.descriptors().size(), kStockFields.size());
    for (std::size_t i = 0; i < kStockFields.size(); ++i) {
        EXPECT_EQ(store.descriptors()[i].name, kStockFields[i].name);
        EXPECT_EQ(store.descriptors()[i].width, kStockFields[i].width);
    }
    // The header's record count must equal the number of rows appended, which is four.
    EXPECT_EQ(store.header().recordCount(), kStock.size());
    store.close();

    QProcess reader;
    // An outside script, run with the configured interpreter, parses the same file. Its exit code,
    // stderr and JSON output are checked below, with a 60-second limit.
    reader.start(QStringLiteral(DARNI_PYTHON), {QStringLiteral(DARNI_TEST_SCRIPTS "/dbf_to_json.py"), path()});
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonObject table = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    // Field names must come back in schema order.
    EXPECT_EQ(table.value(QStringLiteral("fields")).toArray(),
              QJsonArray({QStringLiteral("NAME"), QStringLiteral("QTY"), QStringLiteral("PRICE")}));
    const QJsonArray rows = table.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(kStock.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        const StockItem& item = kStock[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.value(QStringLiteral("NAME")).toString().toStdString(), item.name);
        EXPECT_EQ(row.value(QStringLiteral("QTY")).toInt(), item.quantity);
        EXPECT_DOUBLE_EQ(row.value(QStringLiteral("PRICE")).toDouble(), item.price);
    }
}

TEST_F(StockTable, AnAppendThatNeverCommittedIsNotReadAndWholeRowsPastTheCountAre)
{
    create(kStock);
    {
        RecordStore store;
        store.open(path(), RecordStore::Access::ReadWrite);
        // Appended but not committed: the header count still says four.
        store.append(recordOf({"rivets", 40, 0.20}).data());
        // Written past the counted rows with the end mark held at the first of them: a kill here
        // leaves a table that reads as before.
        store.writeAppends();
        // A second, read-only store opened while this writer holds the table still sees only the
        // four counted rows.
        EXPECT_EQ(read().size(), kStock.size());
        store.abandon();
    }
    // After abandon the appended row is gone for good.
    expectItems(read(), kStock);

    // Another writer's whole row past a count it never raised is a row.
    create(kStock);
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The last byte is the end mark. It is overwritten by the extra record, and a fresh end
        // mark follows it, while the header count is left untouched.
        const qint64 end = file.size() - 1; // the end mark
        ASSERT_TRUE(file.seek(end));
        const std::string extra = recordOf({"rivets", 40, 0.20});
        ASSERT_EQ(file.write(extra.data(), static_cast<qint64>(extra.size())), static_cast<qint64>(extra.size()));
        ASSERT_EQ(file.write(&dbf::kEndOfFile, 1), 1);
    }
    std::vector<StockItem> expected = kStock;
    expected.push_back({"rivets", 40, 0.20});
    // Five rows come back even though the header says four. The store counts whole records present
    // in the file, not just the header's count.
    expectItems(read(), expected);
}

TEST_F(StockTable, ARewriteDropsAndNumbersRowsInTheCallersField)
{
    create(kStock);
    RecordStore store;
    store.open(path(), RecordStore::Access::ReadWrite);
    RecordStore::Rewrite plan;
    // Both vectors have five entries for four slots because slots start at 1. Entry 0 is unused,
    // and a 0 in number means the row keeps its own value.
    plan.drop = {false, false, true, false, false}; // by slot: the nuts go
    plan.number = {0, 7, 0, 8, 9};                  // the quantities of the others become 7, 8, 9
    // The numbers go into QTY, width 6, at the offset placeOf gives. The field name is carried so
    // an error can name it.
    plan.numberField = placeOf(1);
    plan.numberFieldName = "QTY";
    store.rewrite(plan, false);
    store.close();
    expectItems(read(), {{"bolts", 7, 0.35}, {"washers", 8, 0.05}, {"anchors", 9, 4.90}});

    // A number the field cannot hold leaves the table as it was.
    store.open(path(), RecordStore::Access::ReadWrite);
    // The plan is reset, so nothing is dropped. Only slot 1's quantity changes, to 1234567, which
    // needs seven digits in a six-wide field.
    plan = {};
    plan.number = {0, 1234567, 0, 0};
    plan.numberField = placeOf(1);
    plan.numberFieldName = "QTY";
    try {
        store.rewrite(plan, false);
        ADD_FAILURE() << "a seven-digit number fitted a six-digit field";
    } catch (const TableError& e) {
        EXPECT_EQ(e.cause(), TableError::Cause::ValueTooWide);
        // The error message must name the field that could not hold the value.
        EXPECT_TRUE(e.message().contains(QStringLiteral("QTY")));
    }
    store.close();
    // The failed rewrite must leave the rows exactly as the first rewrite wrote them.
    expectItems(read(), {{"bolts", 7, 0.35}, {"washers", 8, 0.05}, {"anchors", 9, 4.90}});
}

TEST_F(StockTable, ASecondWriterIsRefusedWhileTheFirstHoldsTheTable)
{
    create(kStock);
    RecordStore first;
    first.open(path(), RecordStore::Access::ReadWrite);
    RecordStore second;
    try {
        // The first store still holds the table for writing, so this open must throw with cause
        // Locked rather than succeed.
        second.open(path(), RecordStore::Access::ReadWrite);
        ADD_FAILURE() << "two writers held one table";
    } catch (const TableError& e) {
        EXPECT_EQ(e.cause(), TableError::Cause::Locked);
    }
    // Readers are welcome.
    second.open(path(), RecordStore::Access::ReadOnly);
    // The read-only open succeeds while `first` is still open and sees all four rows.
    EXPECT_EQ(second.slotCount(), kStock.size());
}

TEST_F(StockTable, TagsOnTextAndNumberKeysAreWrittenAndReadBackInOrder)
{
    create(kStock);
    RecordStore store;
    store.open(path(), RecordStore::Access::ReadOnly);
    const BoundField name = placeOf(0);
    const BoundField price = placeOf(2);
    // The second constructor argument is the descending flag: name ascending here, price
    // descending below. Each key is a single part, given as the field's offset and width in the
    // record.
    IndexTag byName(QStringLiteral("NAME"), false, IndexTag::KeyType::Text, {{name.offset, name.width}},
                    QStringLiteral("NAME"));
    IndexTag byPrice(QStringLiteral("PRICE"), true, IndexTag::KeyType::Number, {{price.offset, price.width}},
                     QStringLiteral("PRICE"));
    // Every slot is added to both tags, in slot order. The tags are expected to sort their keys
    // themselves.
    for (std::uint32_t slot = 1; slot <= store.slotCount(); ++slot) {
        byName.add(slot, store.record(slot));
        byPrice.add(slot, store.record(slot));
    }
    std::vector<IndexTag*> tags = {&byName, &byPrice};
    MdxFile::write(indexFilePath(path()), QStringLiteral("stock"), tags);

    QFile file(indexFilePath(path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // read parses the raw bytes and returns an empty optional when it cannot. The tags come back
    // in the order they were written.
    const auto stored = MdxFile::read(file.readAll());
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)[0].definition.name, QStringLiteral("NAME"));
    EXPECT_EQ((*stored)[0].records, (std::vector<std::uint32_t>{4, 1, 2, 3})); // anchors bolts nuts washers
    // A number key is stored with type letter 'N'.
    EXPECT_EQ((*stored)[1].definition.keyType, 'N');
    EXPECT_TRUE((*stored)[1].definition.descending);
    EXPECT_EQ((*stored)[1].records, (std::vector<std::uint32_t>{4, 1, 2, 3})); // 4.90 0.35 0.12 0.05
}

} // namespace
