// Choosing a structure's rows and summarising them, on a 120 000-row table, in the workspace alone:
// applying a selection and taking the rows, against opening the table and taking its page (the
// window's figure, window.select_rows, is bench_window's); and the strength summary by groups, against
// a plain walk of the same view.
#include "benchharness.h"
#include "measurementtable.h"

#include "table/dbftable.h"
#include "table/groupsummary.h"
#include "table/rowselection.h"
#include "workspace/workspace.h"

#include <QTemporaryDir>

#include <cstdio>

using namespace darni;

namespace {

constexpr int kRows = 120000;
constexpr int kRepetitions = 7;
// The workspace alone has no goal of its own; the window's is 1.5. This one is watched for change.
constexpr double kSelectGoal = 8.0;
constexpr double kSummaryGoal = 2.0;

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.db"));
    bench::makeMeasurementTable(path, kRows);

    double sink = 0;
    workspace::Workspace chosen;
    chosen.openForReading(path);
    const table::RowSelection selection = bench::everyConditionOfTheTable();
    const bench::Comparison select = bench::compare(
        kRepetitions,
        [&] {
            chosen.setSelection(selection);
            sink += chosen.pageRows().size();
            chosen.setSelection({});
        },
        [&] {
            workspace::Workspace opened;
            opened.openForReading(path);
            sink += opened.pageRows().size();
        });
    if (chosen.pageRows().size() != kRows) {
        std::fprintf(stderr, "the selection lost rows\n");
        return 1;
    }

    const table::RecordView rows = chosen.pageRows();
    const bench::Comparison summary = bench::compare(
        kRepetitions,
        [&] {
            sink +=
                table::summarizeByGroups(rows, table::RecordKind::Ultrasonic, table::GroupBy::Type).total.strength.mean;
        },
        [&] { sink += bench::walkRows(rows); });

    std::printf("select %.3f s against open %.3f s; summary %.3f s against a walk %.3f s (%g)\n", select.subjectSeconds,
                select.referenceSeconds, summary.subjectSeconds, summary.referenceSeconds, sink > 0 ? 1.0 : 0.0);
    bench::printRatio("workspace.select_rows", select, kSelectGoal);
    bench::printRatio("summary.group", summary, kSummaryGoal);
    return 0;
}
