// Text out of a 120,000-row table: the CSV export against writing and syncing the same bytes, the memory
// the export takes beyond opening the table, and `darni-cli dump` against python3-dbfread reading the
// same rows, each in a process of its own.
#include "benchharness.h"
#include "measurementtable.h"

#include "output/csvexport.h"
#include "table/dbftable.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

using namespace darni;

namespace {

constexpr int kRows = 120000;
constexpr int kRepetitions = 7;
constexpr double kWriteGoal = 3;
constexpr double kExtraMibGoal = 16;
constexpr double kDumpGoal = 0.08;

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("bench.db"));
    bench::makeMeasurementTable(table, kRows);
    const QString csv = dir.filePath(QStringLiteral("page.csv"));
    const std::string reference = dir.filePath(QStringLiteral("reference.csv")).toStdString();

    // The export of the page as the workspace runs it, on a table opened once.
    table::DbfTable t;
    t.open(table, table::DbfTable::Access::ReadOnly);
    output::exportToCsv(t.view(), csv);
    const long bytes = static_cast<long>(QFileInfo(csv).size());
    const bench::Comparison write = bench::compare(
        kRepetitions, [&] { output::exportToCsv(t.view(), csv); },
        [&] { bench::writeSequentiallyAndSync(reference, bytes); });
    std::printf("csv: %d rows, %ld bytes\n", kRows, bytes);
    bench::printRatio("csv.write", write, kWriteGoal);

    // The memory the export takes beyond what opening the table takes, in processes of their own.
    const std::string path = table.toStdString();
    std::vector<double> extra;
    std::vector<double> dumps;
    std::vector<double> peers;
    std::vector<double> ratios;
    for (int i = 0; i < kRepetitions; ++i) {
        const bench::Measured exported = bench::runMeasured({DARNI_CLI, "export", path, csv.toStdString()});
        const bench::Measured opened = bench::runMeasured({DARNI_CLI, "info", path});
        extra.push_back(exported.peakMib - opened.peakMib);
        const double dump = bench::runMeasured({DARNI_CLI, "dump", path}).seconds;
        const double peer = bench::runMeasured({DARNI_PYTHON, DARNI_DBFREAD_PEER, path}).seconds;
        dumps.push_back(dump);
        peers.push_back(peer);
        ratios.push_back(dump / peer);
    }
    std::printf("csv.extra_mib: export peak beyond info's, median of %d\n", kRepetitions);
    std::printf("RATIO csv.extra_mib %.1f goal <= %g\n", bench::median(extra), kExtraMibGoal);
    bench::printRatio("cli.dump_vs_dbfread", {bench::median(dumps), bench::median(peers), bench::median(ratios)},
                      kDumpGoal);
    return 0;
}
