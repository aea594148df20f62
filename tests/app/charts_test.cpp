// The charts drawn offscreen, checked for their series and axes (not pixels); the charts window with
// its spread and its saving; "Вид → Графики" on the page or its marked rows.
#include "app/chartswindow.h"
#include "charts/pagecharts.h"
#include "mainwindowfixture.h"
#include "support/dbffilebuilder.h"

#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

using namespace darni;

namespace {

// Five rows of a page. Row 4 has no velocity, and rows 2 and 4 have no strength, so the series
// hold 4 and 3 points. The spreads and the histogram are worked out from the same values that the
// series plot.
output::ChartData sample()
{
    output::ChartData d;
    d.firstTitle = QStringLiteral("Скорость УЗК, м/с");
    d.secondTitle = QStringLiteral("Прочность R, МПа");
    d.firstName = QStringLiteral("скорость");
    d.secondName = QStringLiteral("прочность");
    d.source = QStringLiteral("объект-7.db");
    d.rows = 5;
    d.first = {{1, 4000}, {2, 4200}, {3, 3800}, {5, 4100}};
    d.second = {{1, 30}, {3, 26}, {5, 34}};
    // Only rows 1, 3 and 5 have both values, so their pairs are (4000, 30), (3800, 26) and (4100,
    // 34).
    d.firstAgainstSecond = {{4000, 30}, {3800, 26}, {4100, 34}};
    d.secondHistogram = output::histogramOf(std::vector<double>{30, 26, 34});
    d.firstSpread = table::spreadOf(std::vector<double>{4000, 4200, 3800, 4100});
    d.secondSpread = table::spreadOf(std::vector<double>{30, 26, 34});
    // There is one group index for each scatter pair, in pair order. Pairs 0 and 2 fall under
    // "Колонна" and pair 1 under "Балка", which gives the grouped counts 2 and 1 checked below.
    d.pointGroups[table::GroupBy::Type] = {{QStringLiteral("Колонна"), QStringLiteral("Балка")}, {0, 1, 0}};
    return d;
}

// Gives null both when no series has the name and when the series found is not an XY series.
// Callers that dereference straight away have checked for null first.
const QXYSeries* seriesNamed(const QChart& chart, const QString& name)
{
    for (const QAbstractSeries* s : chart.series()) {
        if (s->name() == name)
            return qobject_cast<const QXYSeries*>(s);
    }
    return nullptr;
}

// Finds an axis by its title text and returns its bounds as a (min, max) pair.
std::pair<double, double> rangeOf(const QChart& chart, const QString& title)
{
    for (const QAbstractAxis* a : chart.axes()) {
        if (a->titleText() == title) {
            const auto* v = qobject_cast<const QValueAxis*>(a);
            return {v->min(), v->max()};
        }
    }
    // ADD_FAILURE does not stop the test, so a missing axis is reported and the caller goes on
    // with a (0, 0) range.
    ADD_FAILURE() << "no axis " << title.toStdString();
    return {};
}

TEST(PageCharts, SeriesHoldTheirPointsAndAxesHoldEveryPoint)
{
    const output::ChartData d = sample();
    const auto along = charts::buildChart(charts::PageChart::AlongRows, d);
    ASSERT_NE(seriesNamed(*along, d.firstTitle), nullptr);
    EXPECT_EQ(seriesNamed(*along, d.firstTitle)->count(), 4);
    EXPECT_EQ(seriesNamed(*along, d.secondTitle)->count(), 3);
    // The row axis runs exactly from the first row to d.rows (1 to 5) and is not padded.
    EXPECT_EQ(rangeOf(*along, QStringLiteral("Строка")), (std::pair<double, double>{1, 5}));
    const auto [vLow, vHigh] = rangeOf(*along, d.firstTitle);
    // The value axis is padded past the lowest and highest velocities (3800 and 4200), so no point
    // sits on the frame.
    EXPECT_LT(vLow, 3800);
    EXPECT_GT(vHigh, 4200);
    // One grid: the second value axis draws none of its own.
    int gridded = 0;
    for (const QAbstractAxis* a : along->axes(Qt::Vertical))
        gridded += a->isGridLineVisible() ? 1 : 0;
    EXPECT_EQ(gridded, 1);
    // Figures as everywhere a person reads them: no thousands separator.
    EXPECT_EQ(along->locale().toString(3953.5, 'f', 1), QStringLiteral("3953,5"));

    const auto histogram = charts::buildChart(charts::PageChart::StrengthHistogram, d);
    const auto* bins = qobject_cast<const QAreaSeries*>(histogram->series().at(0));
    ASSERT_NE(bins, nullptr);
    // The bin count comes from histogramOf, so this check holds for however many bins it picks:
    // two points per bin plus two more.
    EXPECT_EQ(bins->upperSeries()->count(), 2 * static_cast<int>(d.secondHistogram.counts.size()) + 2);
    const QXYSeries* mean = seriesNamed(*histogram, QStringLiteral("Среднее"));
    ASSERT_NE(mean, nullptr);
    // Strengths 30, 26 and 34 have a mean of 30. Their squared deviations sum to 32, and 32/2 =
    // 16, so σ = 4 with an n−1 divisor. That puts the ±σ marks at 34 and 26.
    EXPECT_DOUBLE_EQ(mean->at(0).x(), 30);
    EXPECT_DOUBLE_EQ(seriesNamed(*histogram, QStringLiteral("Среднее + σ"))->at(0).x(), 34);
    EXPECT_DOUBLE_EQ(seriesNamed(*histogram, QStringLiteral("Среднее − σ"))->at(0).x(), 26);
    // Three marks, three different lines.
    QSet<QString> pens;
    for (const char16_t* name : {u"Среднее", u"Среднее − σ", u"Среднее + σ"}) {
        const QPen pen = seriesNamed(*histogram, QString::fromUtf16(name))->pen();
        pens.insert(QStringLiteral("%1 %2 %3").arg(pen.color().name()).arg(pen.widthF()).arg(int(pen.style())));
    }
    EXPECT_EQ(pens.size(), 3) << "the marks are told apart";
    // The histogram's value axis spans exactly the smallest and largest strength. The scatter
    // below pads the same axis instead.
    EXPECT_EQ(rangeOf(*histogram, d.secondTitle), (std::pair<double, double>{26, 34}));
    EXPECT_EQ(rangeOf(*histogram, QStringLiteral("Число строк")).first, 0);

    const auto scatter = charts::buildChart(charts::PageChart::VelocityAgainstStrength, d);
    EXPECT_EQ(seriesNamed(*scatter, QStringLiteral("Строки"))->count(), 3);
    // One series a group, each with its own points.
    const auto grouped = charts::buildChart(charts::PageChart::VelocityAgainstStrength, d, table::GroupBy::Type);
    ASSERT_NE(seriesNamed(*grouped, QStringLiteral("Колонна")), nullptr);
    EXPECT_EQ(seriesNamed(*grouped, QStringLiteral("Колонна"))->count(), 2);
    EXPECT_EQ(seriesNamed(*grouped, QStringLiteral("Балка"))->count(), 1);
    const auto [sLow, sHigh] = rangeOf(*scatter, d.secondTitle);
    EXPECT_LT(sLow, 26);
    EXPECT_GT(sHigh, 34);

    // A page without values still gives charts, empty ones.
    const auto empty = charts::buildChart(charts::PageChart::StrengthHistogram, output::ChartData{});
    EXPECT_EQ(seriesNamed(*empty, QStringLiteral("Среднее")), nullptr);
}

class ChartsCommand : public darni::testing::MainWindowTest
{
};

TEST_F(ChartsCommand, TheWindowShowsTheSpreadAndSavesPictures)
{
    // Russian is the default locale only while the window is built. The spread text below is still
    // expected with decimal commas after the default has gone back to C.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    app::ChartsWindow window(sample(), dialogs, dir.path());
    QLocale::setDefault(QLocale::c());
    // One tab for each page chart.
    EXPECT_EQ(window.findChild<QTabWidget*>(QStringLiteral("ChartTabs"))->count(), 3);
    window.showGroups(table::GroupBy::Type);
    EXPECT_EQ(window.scatterSeriesCount(), 2) << "a series a group";
    window.showGroups(std::nullopt);
    EXPECT_EQ(window.scatterSeriesCount(), 1);
    const QString spread = window.findChild<QLabel*>(QStringLiteral("SpreadText"))->text();
    // (4000 + 4200 + 3800 + 4100) / 4 = 16100 / 4 = 4025.
    EXPECT_TRUE(spread.contains(QStringLiteral("4025,0")))
        << spread.toStdString() << ": the velocity's mean, ungrouped";
    // σ = 4 over a mean of 30 gives 13.33 %, which shows as "13,3 %".
    EXPECT_TRUE(spread.contains(QStringLiteral("13,3 %"))) << spread.toStdString() << ": the strength's variation";

    // The stub hands out these names one per save dialog, in order. The third save below gets
    // charts.txt.
    dialogs.fileNames = {path("charts.png"), path("charts.pdf"), path("charts.txt")};
    window.save(QStringLiteral("png"));
    window.save(QStringLiteral("pdf"));
    EXPECT_TRUE(darni::testing::readAll(path("charts.png")).startsWith("\x89PNG"));
    EXPECT_TRUE(darni::testing::readAll(path("charts.pdf")).startsWith("%PDF"));
    EXPECT_TRUE(dialogs.messages.empty());
    // Every saved page says what it shows: the table, the day, the spread of both series.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {path("charts.pdf"), QStringLiteral("-")});
    // pdftotext has up to 60 s to write the PDF's text to standard output.
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    // The source table's name once per page, three times in all, one page for each chart tab.
    EXPECT_EQ(pages.count(QStringLiteral("объект-7.db")), 3) << pages.toStdString();
    EXPECT_TRUE(pages.contains(QStringLiteral("Скорость УЗК, м/с: n 4, среднее 4025,0"))) << pages.toStdString();
    EXPECT_TRUE(pages.contains(QStringLiteral("По строкам: скорость и прочность")));
    // This save is offered charts.txt. The window refuses it with a message naming the accepted
    // extensions and writes no file.
    window.save(QStringLiteral("png"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral(".png или .pdf")))
        << dialogs.messages[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(path("charts.txt")));
}

TEST_F(ChartsCommand, ThePageOrItsMarkedRowsAreCharted)
{
    // Four rows with velocities 4000 to 4300, all with strength 30.
    darni::testing::DbfFileBuilder b(darni::testing::measurementFields());
    for (const char* v : {"4000", "4100", "4200", "4300"})
        b.record({{"N", "1"}, {"D9", v}, {"P2", "30"}});
    b.writeTo(path("c.db"));
    auto w = makeWindow(port);
    w->show();
    ASSERT_TRUE(w->openTablePath(path("c.db")));
    w->command(QStringLiteral("Charts"))->trigger();
    view::GridView& grid = *w->activeGrid();
    // Model rows 1 and 3 hold 4100 and 4300. The second command gets only these two rows.
    grid.selectionModel()->select(grid.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid.selectionModel()->select(grid.model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->command(QStringLiteral("Charts"))->trigger();
    ASSERT_EQ(dialogs.charts.size(), 2u);
    EXPECT_EQ(dialogs.charts[0].rows, 4);
    EXPECT_EQ(dialogs.charts[1].rows, 2);
    // The marked rows are numbered afresh from 1 along the row axis, not by their place in the
    // page.
    EXPECT_EQ(dialogs.charts[1].first, (std::vector<QPointF>{{1, 4100}, {2, 4300}}));
}

} // namespace
