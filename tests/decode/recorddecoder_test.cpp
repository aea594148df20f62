// Decoding memory records into table rows: field rules per mode and block, create and append.
#include "dbase/cp1251.h"
#include "dbase/tableerror.h"
#include "decode/recorddecoder.h"
#include "decode/transferdecoding.h"
#include "support/imagebuilder.h"
#include "support/tablefixture.h"
#include "table/dbftable.h"

#include <map>

using namespace darni;
using namespace darni::table;
namespace dbase = darni::dbase;
using darni::testing::ImageBuilder;
using darni::testing::TestRecord;

namespace {

using Fields = std::map<Field, QString>;

// The transfer of an instrument that stated this first-block count and surface base.
transfer::Transfer transferOf(const transfer::DeviceImage& image, std::uint16_t firstCount, std::uint16_t surfaceBase)
{
    // Only the device type, the first block's record count and the surface base are set. The rest
    // of the header keeps its defaults.
    transfer::Transfer t;
    t.header.deviceType = transfer::DeviceHeader::kOrnakDeviceType;
    t.header.recordCountA = firstCount;
    t.header.surfaceBase = surfaceBase;
    t.image = image;
    return t;
}

class RecordDecoder : public darni::testing::TableFixture
{
protected:
    // Each test starts from a newly created, empty table.
    void SetUp() override
    {
        DbfTable::create(tablePath());
        m_table.open(tablePath());
    }

    // The image is built into the fixture's m_image. The instrument is said to have stated the
    // builder's first-block count, and a surface base of 1500 unless a test gives another.
    decode::DecodeResult decodeImage(const ImageBuilder& b, decode::DecodeMode mode, std::uint16_t surfaceBase = 1500)
    {
        b.buildInto(m_image);
        return decodeInto(transferOf(m_image, b.firstCount(), surfaceBase), mode);
    }

    // The transfer's rows appended to the table, compared with its stored rows as the workspace does.
    decode::DecodeResult decodeInto(const transfer::Transfer& received, decode::DecodeMode mode)
    {
        // The stored stamps come only from rows of record kind 0, in file order. decodeTransfer
        // receives them and hands its rows to a callback that appends them to this table.
        const auto stored =
            decode::storedStamps(received, m_table.view(RowFilter::recordKind(0), table::DbfTable::Order::File));
        return decode::decodeTransfer(received, mode, stored,
                                      [this](std::span<const table::NewRow> rows) { m_table.appendRows(rows); });
    }

    // Every field of every row, in file order, as text ("" for blank).
    std::vector<Fields> rows()
    {
        // An empty filter means every row in the table, in file order.
        const RecordView all = m_table.view({}, table::DbfTable::Order::File);
        std::vector<Fields> out;
        for (int row = 0; row < all.size(); ++row) {
            Fields f;
            for (const auto& entry : kMeasurementFields) {
                const QByteArray stored = all.text(row, entry.field);
                // Blank fields are left out of the map, so a comparison reads a missing field as
                // "(blank)". Text fields are converted from CP1251, and other fields are kept as
                // trimmed Latin-1.
                if (!stored.trimmed().isEmpty())
                    f[entry.field] = entry.valueType == ValueType::Text ? dbase::cp1251::toUnicode(stored)
                                                                        : QString::fromLatin1(stored.trimmed());
            }
            out.push_back(f);
        }
        return out;
    }

    DbfTable m_table;
    transfer::DeviceImage m_image;
};

// Fills only flags, the two values, the series and ks. The date, time and any other fields keep
// the defaults TestRecord gives.
TestRecord record(std::uint16_t flags, std::uint16_t a, std::uint16_t b, std::vector<std::uint16_t> series = {},
                  std::uint16_t ks = 0)
{
    TestRecord r;
    r.flags = flags;
    r.valueA = a;
    r.valueB = b;
    r.series = std::move(series);
    r.ks = ks;
    return r;
}

TEST_F(RecordDecoder, FieldRulesPerModeAndBlock)
{
    using R = TestRecord;
    // Each case puts one record into one block and lists the fields expected on its row. N, DATE,
    // TIME and P5 are added in the loop because they follow from the block alone.
    struct Case
    {
        const char* what;
        bool firstBlock;
        TestRecord record;
        Fields expected; // besides N, DATE, TIME, P5
    };
    // Expected numbers are written with nine decimals, as the table stores them. For example, a
    // valueA of 1500 on a through record is expected as an R of 150.000000000.
    const Case cases[] = {
        {"through",
         true,
         record(R::kThrough, 1500, 3750),
         {{Field::ZAV, QStringLiteral("Cквозное")},
          {Field::R, QStringLiteral("150.000000000")},
          {Field::P, QStringLiteral("37.500000000")},
          {Field::D9, QStringLiteral("4000")},
          {Field::D2, QStringLiteral("Не указывается")},
          {Field::P3, QStringLiteral("Изделие")}}},
        {"through without a time",
         true,
         record(R::kThrough, 1500, 0),
         {{Field::ZAV, QStringLiteral("Cквозное")},
          {Field::R, QStringLiteral("150.000000000")},
          {Field::P, QStringLiteral("0.000000000")},
          {Field::D2, QStringLiteral("Не указывается")},
          {Field::P3, QStringLiteral("Изделие")}}},
        {"surface",
         true,
         record(TestRecord::typeCode(5), 1234, 4100),
         {{Field::ZAV, QStringLiteral("Поверхностное")},
          {Field::P, QStringLiteral("12.300000000")},
          {Field::D9, QStringLiteral("4100")},
          {Field::R, QStringLiteral("150.000000000")},
          {Field::D2, QStringLiteral("Не указывается")},
          {Field::P3, QStringLiteral("Плита")}}},
        {"crack, material given",
         true,
         record(R::kCrack | R::kMaterialGiven | 1 | TestRecord::typeCode(11), 2019, 3561, {457}, 115),
         {{Field::ZAV, QStringLiteral("Трещина")},
          {Field::T, QStringLiteral("20.100000000")},
          {Field::P10, QStringLiteral("35.600000000")},
          {Field::P9, QStringLiteral("4.500000000")},
          {Field::D2, QStringLiteral("Бетон тяжёлый")},
          {Field::P4, QStringLiteral("1.100000000")},
          {Field::P3, QStringLiteral("Полы")}}},
        {"an unlisted material and type",
         true,
         record(R::kThrough | R::kMaterialGiven | 9 | TestRecord::typeCode(12), 1000, 2000, {3333}, 99),
         {{Field::ZAV, QStringLiteral("Cквозное")},
          {Field::R, QStringLiteral("100.000000000")},
          {Field::P, QStringLiteral("20.000000000")},
          {Field::D9, QStringLiteral("5000")},
          {Field::P4, QStringLiteral("0.900000000")},
          {Field::P2, QStringLiteral("33.300000000")}}},
        {"second block: dependence number",
         false,
         record(R::kThrough | R::kMaterialGiven | 5 | TestRecord::typeCode(20), 1500, 3750, {2468}, 120),
         {{Field::ZAV, QStringLiteral("Cквозное")},
          {Field::R, QStringLiteral("150.000000000")},
          {Field::P, QStringLiteral("37.500000000")},
          {Field::D9, QStringLiteral("4000")},
          {Field::D2, QStringLiteral("<05>")},
          {Field::P4, QStringLiteral("1.200000000")},
          {Field::P2, QStringLiteral("24.600000000")}}},
        {"second block: the material overwrites",
         false,
         record(R::kMaterialGiven | 5 | TestRecord::typeCode(6), 1234, 4100, {}, 120),
         {{Field::ZAV, QStringLiteral("Поверхностное")},
          {Field::P, QStringLiteral("12.300000000")},
          {Field::D9, QStringLiteral("4100")},
          {Field::R, QStringLiteral("150.000000000")},
          {Field::D2, QStringLiteral("Керамзитобетон")},
          {Field::P4, QStringLiteral("1.200000000")},
          {Field::P2, QStringLiteral("0.000000000")}}},
        {"second block: material not given",
         false,
         record(R::kCrack | TestRecord::typeCode(20), 2019, 3561, {457}),
         {{Field::ZAV, QStringLiteral("Трещина")},
          {Field::T, QStringLiteral("20.100000000")},
          {Field::P10, QStringLiteral("35.600000000")},
          {Field::P9, QStringLiteral("4.500000000")},
          {Field::D2, QStringLiteral("Не указывается")}}},
        {"series mean",
         true,
         record(R::kSeriesMode | R::kMaterialGiven | R::kCrack | 2, 2019, 3561,
                {2510, 2490, 0x8000 + 9999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         {{Field::ZAV, QStringLiteral("Трещина")},
          {Field::T, QStringLiteral("20.100000000")},
          {Field::P10, QStringLiteral("35.600000000")},
          {Field::P9, QStringLiteral("25.100000000")},
          {Field::D2, QStringLiteral("Кирпич керамический")},
          {Field::P4, QStringLiteral("0.000000000")},
          {Field::P3, QStringLiteral("Изделие")},
          {Field::P2, QStringLiteral("3.800000000")}}},
        {"series all excluded",
         true,
         record(R::kSeriesMode | R::kMaterialGiven | R::kThrough, 1500, 3750,
                std::vector<std::uint16_t>(14, 0x8000 + 100)),
         {{Field::ZAV, QStringLiteral("Cквозное")},
          {Field::R, QStringLiteral("150.000000000")},
          {Field::P, QStringLiteral("37.500000000")},
          {Field::D9, QStringLiteral("4000")},
          {Field::D2, QStringLiteral("Бетон легкий")},
          {Field::P4, QStringLiteral("0.000000000")},
          {Field::P3, QStringLiteral("Изделие")}}},
    };
    for (const auto& c : cases) {
        // The table is recreated for each case so that rows() returns only this case's single row.
        m_table.close();
        DbfTable::create(tablePath());
        m_table.open(tablePath());
        ImageBuilder b;
        if (c.firstBlock)
            b.first(c.record);
        else
            b.second(c.record);
        const auto result = decodeImage(b, decode::DecodeMode::Create);
        // A Create decode that went well reports no messages.
        EXPECT_TRUE(result.messages.isEmpty()) << c.what;
        const auto all = rows();
        ASSERT_EQ(all.size(), 1u) << c.what;
        Fields expected = c.expected;
        // With a single row in its block, N is 1. DATE and TIME are what a record carries when
        // record() sets none, and P5 depends only on which block the record came from.
        expected[Field::N] = QStringLiteral("1.000000000");
        expected[Field::DATE] = QStringLiteral("01.03.2024");
        expected[Field::TIME] = QStringLiteral("12:00:00");
        expected[Field::P5] = c.firstBlock ? QStringLiteral("Базовая") : QStringLiteral("Индивидуальная");
        // The check runs both ways. Every expected field must hold its text, and the second loop
        // rejects any non-blank field the case did not list.
        for (const auto& [field, text] : expected)
            EXPECT_EQ(all[0].count(field) ? all[0].at(field) : QStringLiteral("(blank)"), text)
                << c.what << ": " << fieldSpec(field).name;
        for (const auto& [field, text] : all[0])
            EXPECT_TRUE(expected.count(field))
                << c.what << ": unexpected " << fieldSpec(field).name << " = " << text.toStdString();
    }
}

// A through record dated day/3/24 (day, then month, then year). The time is stored seconds first,
// then minutes, then hours.
TestRecord at(int day, int hour, int minute = 0, int second = 0)
{
    TestRecord r = record(TestRecord::kThrough, 1500, 3750);
    r.date = {static_cast<std::uint8_t>(day), 3, 24};
    r.time = {static_cast<std::uint8_t>(second), static_cast<std::uint8_t>(minute), static_cast<std::uint8_t>(hour)};
    return r;
}

TEST_F(RecordDecoder, CreateNumbersEachBlockFromOne)
{
    ImageBuilder b;
    // Three records go into the first block and two into the second. N restarts at 1 in the second
    // block, so the expected numbers are 1, 2, 3, 1, 2.
    b.first(at(1, 8)).first(at(1, 9)).first(at(1, 10)).second(at(1, 11)).second(at(1, 12));
    const auto result = decodeImage(b, decode::DecodeMode::Create);
    EXPECT_EQ(result.addedFirstBlock, 3);
    EXPECT_EQ(result.addedSecondBlock, 2);
    EXPECT_TRUE(result.messages.isEmpty());
    const auto all = rows();
    ASSERT_EQ(all.size(), 5u);
    const QStringList numbers = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1"),
                                 QStringLiteral("2")};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].at(Field::N), numbers[static_cast<qsizetype>(i)] + QStringLiteral(".000000000"));
        EXPECT_EQ(all[i].at(Field::P5), i < 3 ? QStringLiteral("Базовая") : QStringLiteral("Индивидуальная"));
    }
}

TEST_F(RecordDecoder, AppendTakesOnlyNewerRecordsOfEachBlock)
{
    // Stored: first-block records up to 1.3. 10:00, second-block up to 1.3. 10:30.
    ImageBuilder stored;
    stored.first(at(1, 9)).first(at(1, 10)).second(at(1, 9, 30)).second(at(1, 10, 30));
    decodeImage(stored, decode::DecodeMode::Create);

    struct Case
    {
        const char* what;
        ImageBuilder image;
        int first;
        int second;
        std::vector<QString> newNumbers;
    };
    ImageBuilder nothingNew = stored;
    ImageBuilder threeNew;
    // Against the stored 10:00, the records of 9:00 and 10:00 are old, and those of 11:00, 12:00
    // and 13:00 are new. The new rows are numbered 3, 4 and 5 by their place in the block, not
    // from 1.
    threeNew.first(at(1, 9)).first(at(1, 10)).first(at(1, 11)).first(at(1, 12)).first(at(1, 13));
    ImageBuilder equalIsOld;
    // 10:00 equals the newest stored stamp and is skipped, while 10:00:01 is newer. One row is
    // added, and it is numbered 2.
    equalIsOld.first(at(1, 10)).first(at(1, 10, 0, 1));
    ImageBuilder interleaved; // the second block's new record is older than the first block's newest
    interleaved.first(at(1, 9)).first(at(1, 10)).second(at(1, 9, 30)).second(at(1, 10, 30)).second(at(1, 10, 45));
    ImageBuilder olderAfterNewer; // the walk stops at the first newer record
    // 11:00 is newer than the stored 10:00. Once a newer record is found, the walk takes it and
    // everything after it, so 8:00 is added too and numbered 2.
    olderAfterNewer.first(at(1, 11)).first(at(1, 8));
    const std::vector<Case> cases = {
        {"nothing new", nothingNew, 0, 0, {}},
        {"records 3 to 5", threeNew, 3, 0, {QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}},
        {"an equal time counts as old", equalIsOld, 1, 0, {QStringLiteral("2")}},
        {"interleaved blocks lose nothing", interleaved, 0, 1, {QStringLiteral("3")}},
        {"older records after a newer one", olderAfterNewer, 2, 0, {QStringLiteral("1"), QStringLiteral("2")}},
    };
    for (const auto& c : cases) {
        m_table.close();
        DbfTable::create(tablePath());
        m_table.open(tablePath());
        // Each case starts from a fresh table holding the stored image decoded in Create mode.
        // before is that table's row count.
        decodeImage(stored, decode::DecodeMode::Create);
        const auto before = rows().size();
        const auto result = decodeImage(c.image, decode::DecodeMode::Append);
        EXPECT_EQ(result.addedFirstBlock, c.first) << c.what;
        EXPECT_EQ(result.addedSecondBlock, c.second) << c.what;
        // Append mode always reports both counts, one message per block, even when a count is
        // zero.
        EXPECT_EQ(result.messages, (QStringList{QStringLiteral("Добавлено записей: %1").arg(c.first),
                                                QStringLiteral("Добавлено записей в \"ОРНАК\": %1").arg(c.second)}))
            << c.what;
        const auto all = rows();
        // The new rows follow the existing ones, so they start at index before.
        ASSERT_EQ(all.size(), before + c.newNumbers.size()) << c.what;
        for (std::size_t i = 0; i < c.newNumbers.size(); ++i)
            EXPECT_EQ(all[before + i].at(Field::N), c.newNumbers[i] + QStringLiteral(".000000000")) << c.what;
    }
}

TEST_F(RecordDecoder, RecordsBeyondTheBytesReceivedAreNotDecoded)
{
    ImageBuilder b;
    b.first(at(1, 8)).first(at(1, 9)).second(at(1, 10));
    // Three records: two in the first block and one in the second.
    std::vector<std::uint8_t> bytes = b.bytes();
    // Claim ten first-block records: the second block's count then lies beyond the image.
    transfer::DeviceImage image;
    image.assign(bytes);
    const auto result = decodeInto(transferOf(image, 10, 1500), decode::DecodeMode::Create);
    // 136 bytes of memory hold three whole records' worth after the first header; the counts promise ten.
    EXPECT_EQ(result.addedFirstBlock, 3) << "only the records wholly received";
    EXPECT_EQ(result.addedSecondBlock, 0);

    // Stale bytes past the received size are not memory either.
    transfer::DeviceImage stale;
    std::vector<std::uint8_t> big(4000, 0x11);
    stale.assign(big);
    // The 4000-byte image is reassigned to the shorter bytes. With the honest count of 2, exactly
    // the three built records are decoded, so nothing from the earlier 0x11 bytes is read as a
    // record.
    stale.assign(bytes);
    m_table.close();
    DbfTable::create(tablePath());
    m_table.open(tablePath());
    const auto again = decodeInto(transferOf(stale, 2, 1500), decode::DecodeMode::Create);
    EXPECT_EQ(again.addedFirstBlock + again.addedSecondBlock, 3);
}

TEST_F(RecordDecoder, DecodingIsAFunctionOfTheTransferAlone)
{
    ImageBuilder b;
    b.first(at(1, 8)).first(at(1, 9)).second(at(2, 10));
    b.buildInto(m_image);
    const transfer::Transfer received = transferOf(m_image, b.firstCount(), 1500);
    // layoutOf alone splits the image into the two blocks, using the stated first-block count.
    const decode::MemoryLayout layout = decode::layoutOf(received);
    ASSERT_EQ(layout.first.count, 2u);
    ASSERT_EQ(layout.second.count, 1u);
    // A start of 1 with up to 5 rows asked for yields one row, because the first block holds only
    // two. That row's number is 2.0, its one-based place in the block.
    const auto rows = decode::decodeRecords(received, layout.first, 1, 5);
    ASSERT_EQ(rows.size(), 1u) << "cut to the block's records";
    EXPECT_EQ(rows[0].number, 2.0);
    EXPECT_EQ(rows[0].dependence, QStringLiteral("Базовая"));
    EXPECT_EQ(decode::decodeRecords(received, layout.second, 0, 5)[0].dependence, QStringLiteral("Индивидуальная"));
    // The first block's two records (8:00, then 9:00) must have stamps in increasing order.
    EXPECT_EQ(decode::recordStamp(received, layout.first, 0) < decode::recordStamp(received, layout.first, 1), true);
    EXPECT_EQ(m_table.view().size(), 0) << "no table was touched";
}

TEST_F(RecordDecoder, AnAppendCountsItsNewRecordsAndHandsOnTheRowsInSteps)
{
    ImageBuilder b;
    b.first(at(1, 8)).first(at(1, 9)).second(at(2, 10));
    b.buildInto(m_image);
    const transfer::Transfer received = transferOf(m_image, b.firstCount(), 1500);
    // The first block's newest stored record is of 1.3. 8:00; the second block has none stored.
    const decode::StoredStamps stored{decode::recordStamp(received, decode::layoutOf(received).first, 0), 0};
    // Two records are new: the first block's 9:00 record and the second block's only record.
    EXPECT_EQ(decode::newRecordCount(received, stored), 2);
    std::vector<std::size_t> steps;
    const auto result =
        decode::decodeTransfer(received, decode::DecodeMode::Append, stored,
                               [&](std::span<const table::NewRow> rows) { steps.push_back(rows.size()); });
    EXPECT_EQ(result.addedFirstBlock, 1);
    EXPECT_EQ(result.addedSecondBlock, 1);
    // The callback is called once per block that has new rows, with only that block's rows.
    EXPECT_EQ(steps, (std::vector<std::size_t>{1, 1})) << "each block's rows in a step of their own";
}

} // namespace
