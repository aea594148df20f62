// Tables shaped like decoded measurements, for the benchmarks.
#include "measurementtable.h"

#include "dbase/cp1251.h"
#include "table/dbftable.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace darni::bench {

using namespace darni::table;
namespace dbase = darni::dbase;

namespace {

// Rows handed to the table at a time, as the decoder hands them, each row's room kept from batch to
// batch as the decoder keeps it.
constexpr int kRowsPerBatch = 4096;

// Clearing comes first because batch rows are reused from batch to batch and must not carry fields
// from an earlier row.
void fillLikeADecodedRow(NewRow& row, int i)
{
    // The texts are encoded to CP1251 once and then shared by every row.
    static const std::string material = dbase::cp1251::fromUnicode(QStringLiteral("Бетон тяжёлый")).toStdString();
    static const std::string product = dbase::cp1251::fromUnicode(QStringLiteral("Колонна")).toStdString();
    static const std::string dependence = dbase::cp1251::fromUnicode(QStringLiteral("Базовая")).toStdString();
    static const std::string mode = dbase::cp1251::fromUnicode(QStringLiteral("Cквозное")).toStdString();
    row.clear();
    // P varies as 20.0 + (i·7919 mod 500)/10, between 20.0 and 69.9; row 1 gives 7919 mod 500 =
    // 419, so 61.9. D9 runs 3000–4999, and P2 runs 25.50–26.49.
    row.setReal(Field::N, i + 1)
        .setText(Field::DATE, "17.05.2024")
        .setText(Field::TIME, "10:42:07")
        .setReal(Field::P, 20.0 + (i * 7919 % 500) / 10.0)
        .setReal(Field::R, 150)
        .setInteger(Field::D9, 3000 + i % 2000)
        .setReal(Field::P2, 25.5 + (i % 100) / 100.0)
        .setText(Field::P3, product)
        .setText(Field::D2, material)
        .setReal(Field::P4, 1.05)
        .setText(Field::P5, dependence)
        .setText(Field::ZAV, mode);
}
} // namespace

// Each condition matches what fillLikeADecodedRow writes in every row: the date 17.05.2024 lies
// within the year, and the four texts are the same strings. Every row is therefore chosen.
table::RowSelection everyConditionOfTheTable()
{
    table::RowSelection s;
    s.from = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    s.to = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59));
    s.types = {QStringLiteral("Колонна")};
    s.materials = {QStringLiteral("Бетон тяжёлый")};
    s.dependences = {QStringLiteral("Базовая")};
    s.modes = {QStringLiteral("Cквозное")};
    return s;
}

void makeMeasurementTable(const QString& path, int rows)
{
    DbfTable::create(path);
    DbfTable t;
    t.open(path);
    std::vector<NewRow> batch(kRowsPerBatch);
    // For 10,000 rows, the batches are 4096, 4096 and 1808.
    for (int first = 0; first < rows; first += kRowsPerBatch) {
        const int count = std::min(kRowsPerBatch, rows - first);
        for (int k = 0; k < count; ++k)
            fillLikeADecodedRow(batch[static_cast<std::size_t>(k)], first + k);
        // The span covers only the count rows filled this time, so rows left over from an earlier
        // batch in the last, shorter one are not appended.
        t.appendRows(std::span<const NewRow>(batch.data(), static_cast<std::size_t>(count)));
    }
    t.close();
}

double walkPage(DbfTable& t)
{
    return walkRows(t.view(RowFilter::recordKind(0)));
}

double walkRows(const table::RecordView& rows)
{
    double sum = 0;
    for (int row = 0; row < rows.size(); ++row)
        sum += rows.number(row, Field::P).value_or(0.0) + rows.number(row, Field::R).value_or(0.0);
    return sum;
}

void openWalkedPage(table::DbfTable& t, const QString& path, int rows)
{
    makeMeasurementTable(path, rows);
    t.open(path);
    // Volatile keeps the walk's reads from being dropped.
    volatile double sink = walkPage(t);
    (void)sink;
}

} // namespace darni::bench
