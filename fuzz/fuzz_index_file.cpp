// Any bytes found as a table's index file are read within their bounds: the reader refuses them or
// returns tags in order, and a table with such a file beside it still opens and walks.
#include "dbase/mdxfile.h"
#include "dbase/tableerror.h"
#include "dbase/tablepaths.h"
#include "table/dbftable.h"
#include "table/newrow.h"
#include "table/recordview.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace darni::table;
namespace dbase = darni::dbase;

namespace {

// A small sorted table whose index file the input replaces: more rows than one index page holds.
constexpr int kRows = 70;

struct Fixture
{
    QTemporaryDir dir;
    QString table = dir.filePath(QStringLiteral("f.db"));
    QByteArray tableBytes;

    Fixture()
    {
        DbfTable::create(table);
        DbfTable t;
        t.open(table);
        std::vector<NewRow> rows(kRows);
        for (int i = 0; i < kRows; ++i)
            rows[static_cast<std::size_t>(i)].setReal(Field::P, (i * 37) % 11).setText(Field::ZAV, i % 2 ? "b" : "a");
        t.appendRows(rows);
        t.addTag(QStringLiteral("tab1"), "P", false);
        t.close();
        QFile f(table);
        if (!f.open(QIODevice::ReadOnly))
            std::abort();
        tableBytes = f.readAll();
    }
};

void writeFile(const QString& path, const char* data, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data, size) != size)
        std::abort();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    return f.readAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("darni.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Fixture fixture;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto tags = dbase::MdxFile::read(bytes)) {
        for (const auto& tag : *tags) {
            if (tag.records.size() != tag.keys.size())
                std::abort();
        }
    }

    writeFile(fixture.table, fixture.tableBytes.constData(), fixture.tableBytes.size());
    writeFile(dbase::indexFilePath(fixture.table), bytes.constData(), bytes.size());
    // Opening only for reading, sorting in memory included, changes neither file.
    {
        DbfTable reader;
        try {
            reader.open(fixture.table, DbfTable::Access::ReadOnly);
            reader.addTag(QStringLiteral("tab9"), "P", true);
        } catch (const dbase::TableError&) {
        }
    }
    if (readFile(fixture.table) != fixture.tableBytes || readFile(dbase::indexFilePath(fixture.table)) != bytes)
        std::abort();
    DbfTable t;
    try {
        t.open(fixture.table);
        for (const QString& name : t.tagNames()) {
            t.setActiveTag(name);
            const RecordView ordered = t.view();
            const RecordView inFile = t.view({}, DbfTable::Order::File);
            std::vector<std::uint32_t> a(ordered.slots().begin(), ordered.slots().end());
            std::vector<std::uint32_t> b(inFile.slots().begin(), inFile.slots().end());
            std::sort(a.begin(), a.end());
            if (a != b)
                std::abort(); // every live row exactly once in any order
        }
    } catch (const dbase::TableError&) {
    }
    return 0;
}
