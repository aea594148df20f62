// Any bytes given to the table layer as a table file end in a clean refusal or a correct open, and
// whatever opened is read field by field, appended to, edited and rewritten without reading outside
// the file or losing a row that was there.
#include "dbase/tableerror.h"
#include "table/dbftable.h"
#include "table/newrow.h"
#include "table/recordview.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace darni::table;
namespace dbase = darni::dbase;

namespace {

void readEveryField(const RecordView& rows)
{
    for (int row = 0; row < rows.size(); ++row) {
        for (const auto& entry : kMeasurementFields) {
            (void)rows.isNull(row, entry.field);
            (void)rows.text(row, entry.field);
            (void)rows.integer(row, entry.field);
            (void)rows.number(row, entry.field);
        }
    }
}

// Every live row, then each kind, read in full.
int walk(DbfTable& t)
{
    const RecordView all = t.view();
    readEveryField(all);
    readEveryField(t.view(RowFilter::recordKind(0)));
    readEveryField(t.view(RowFilter::recordKind(1), DbfTable::Order::File));
    return all.size();
}

// Every kind of write the program makes, each followed by a check that no row went missing.
void changeAndWalk(DbfTable& t)
{
    const int before = walk(t);
    NewRow row;
    row.setReal(Field::P, 1.5).setText(Field::COMMENT, "fuzz").setInteger(Field::NB_TYPE, 0);
    t.appendRows({&row, 1});
    t.flush();
    if (walk(t) != before + 1)
        std::abort();
    const RecordView rows = t.view();
    if (rows.isEmpty())
        std::abort();
    t.setField(rows.slotAt(0), Field::COMMENT, FieldValue::text("edited"));
    const std::vector<std::uint32_t> order(rows.slots().begin(), rows.slots().end());
    t.renumberRows(order);
    if (walk(t) != before + 1)
        std::abort();
    t.removeRows({t.view().slotAt(0)});
    if (walk(t) != before)
        std::abort();
    t.close();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Refusals are expected by the thousand; logging each would only slow the search.
    QLoggingCategory::setFilterRules(QStringLiteral("darni.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.db"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }

    // Opening only for reading, and reading, changes no byte of the input.
    {
        DbfTable reader;
        try {
            reader.open(path, DbfTable::Access::ReadOnly);
            walk(reader);
        } catch (const dbase::TableError&) {
        }
    }
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) ||
            f.readAll() != QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)))
            std::abort();
    }

    // Every failure must be a TableError with a message; anything else, or a crash, is a finding.
    DbfTable t;
    try {
        t.open(path);
    } catch (const dbase::TableError&) {
        return 0;
    }
    try {
        changeAndWalk(t);
    } catch (const dbase::TableError&) {
    }
    return 0;
}
