// Opening a 120 000-row table in the window: the time until the grid has painted its first rows, and
// the program's peak memory, against the same open in `darni-cli info`, each in a process of its own.
// And choosing rows there: the time from applying a selection (every condition read on every row) to
// the grid's first paint of the chosen rows, against the open's own time to its first paint.
#include "benchharness.h"
#include "measurementtable.h"

#include "app/mainwindow.h"
#include "app/userdialogs.h"
#include "link/serialportdriver.h"
#include "table/rowselection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace darni;

namespace {

constexpr int kRows = 120000;
constexpr int kRepetitions = 5;
constexpr double kFirstRowsGoal = 1.2;
constexpr double kExtraMibGoal = 64.0;
const char* const kWindowMode = "--open-in-window";
const char* const kSelectMode = "--select-in-window";
constexpr double kSelectGoal = 1.5;
constexpr int kSettleMs = 500;

// Runs the event loop until the widget has been painted once more.
void waitForPaint(QWidget* widget)
{
    struct NextPaint : QObject
    {
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            return false;
        }
    } watcher;
    widget->installEventFilter(&watcher);
    widget->update();
    QApplication::exec();
    widget->removeEventFilter(&watcher);
}

// The child: the window opens the table (argv[2]) and ends as soon as the grid has painted rows; with
// a result file (argv[3]) it then chooses rows, waits for their first paint, and writes both times.
int runWindow(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    app::QtUserDialogs dialogs;
    app::SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
    link::SerialPortDriver port(link::PortNameMap::explicitDevices({}, {}));
    app::MainWindow window(dialogs, settings, port);
    window.setWindowState(Qt::WindowNoState);
    window.resize(1280, 800);
    window.show();
    QElapsedTimer clock;
    clock.start();
    if (!window.openTablePath(QString::fromLocal8Bit(argv[2])))
        return 1;
    waitForPaint(window.activeGrid()->viewport());
    if (argc < 4)
        return 0;
    const double opened = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    // What the open left for after its first screen (the footers' figures, the widths of every row)
    // is done before the user could choose rows.
    QTimer::singleShot(kSettleMs, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    clock.restart();
    window.applySelection(bench::everyConditionOfTheTable());
    waitForPaint(window.activeGrid()->viewport());
    const double selected = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (window.activeGrid()->model()->rowCount() != kRows)
        return 1;
    QFile result(QString::fromLocal8Bit(argv[3]));
    if (!result.open(QIODevice::WriteOnly))
        return 1;
    result.write(QByteArray::number(opened) + ' ' + QByteArray::number(selected));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if ((argc == 3 && std::strcmp(argv[1], kWindowMode) == 0) || (argc == 4 && std::strcmp(argv[1], kSelectMode) == 0))
        return runWindow(argc, argv);

    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("big.db"));
    bench::makeMeasurementTable(table, kRows);
    const std::string self = argv[0];

    std::vector<double> times;
    std::vector<double> windowTimes;
    std::vector<double> infoTimes;
    std::vector<double> extra;
    for (int i = 0; i < kRepetitions; ++i) {
        const bench::Measured info = bench::runMeasured({DARNI_CLI, "info", table.toStdString()});
        const bench::Measured window = bench::runMeasured({self, kWindowMode, table.toStdString()});
        infoTimes.push_back(info.seconds);
        windowTimes.push_back(window.seconds);
        times.push_back(window.seconds / info.seconds);
        extra.push_back(window.peakMib - info.peakMib);
        std::printf("window %.3f s %.1f MiB, info %.3f s %.1f MiB\n", window.seconds, window.peakMib, info.seconds,
                    info.peakMib);
    }
    bench::printRatio("window.first_rows", {bench::median(windowTimes), bench::median(infoTimes), bench::median(times)},
                      kFirstRowsGoal);
    std::printf("RATIO window.extra_mib %.1f goal <= %g\n", bench::median(extra), kExtraMibGoal);

    std::vector<double> opens;
    std::vector<double> selects;
    std::vector<double> ratios;
    const QString result = dir.filePath(QStringLiteral("select.txt"));
    for (int i = 0; i < kRepetitions; ++i) {
        (void)bench::runMeasured({self, kSelectMode, table.toStdString(), result.toStdString()});
        QFile times(result);
        if (!times.open(QIODevice::ReadOnly))
            return 1;
        const QList<QByteArray> parts = times.readAll().split(' ');
        if (parts.size() != 2)
            return 1;
        opens.push_back(parts[0].toDouble());
        selects.push_back(parts[1].toDouble());
        ratios.push_back(selects.back() / opens.back());
    }
    bench::printRatio("window.select_rows", {bench::median(selects), bench::median(opens), bench::median(ratios)},
                      kSelectGoal);
    return 0;
}
