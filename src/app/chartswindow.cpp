// "Графики": the charts of the page in view.
#include "chartswindow.h"

#include "table/numbertext.h"

#include "userdialogs.h"

#include "charts/pagecharts.h"
#include "files/usererror.h"
#include "workspace/outputtarget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QtCharts/QChartView>
#include <QVBoxLayout>

namespace darni::app {

namespace {
constexpr QSize kInitialSize(1000, 720);
const QString kTitle = QStringLiteral("Графики");
constexpr int kShownDecimals = 1;

// Builds one HTML row of five cells: the series' title, its count, then mean, standard deviation
// and coefficient of variation, each to kShownDecimals places with the display locale's decimal
// separator. A series with a count of 0 gets a single cell spanning the four figure columns, so
// its row keeps the table's width. For example, a mean of 2.34 is shown as "2.3".
QString spreadRow(const QString& what, const table::SeriesSpread& s)
{
    if (s.count == 0)
        return QStringLiteral("<tr><td>%1</td><td colspan=4>нет значений</td></tr>").arg(what);
    // Tenths, in the user's own notation, as engineers quote them.
    const QLocale locale = table::displayLocale();
    const auto tenths = [&locale](double v) { return locale.toString(v, 'f', kShownDecimals); };
    return QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5 %</td></tr>")
        .arg(what, QString::number(s.count), tenths(s.mean), tenths(s.standardDeviation), tenths(s.variationPercent));
}
} // namespace

// A header row whose first cell is empty above the series titles, then one row for the first
// series and one for the second, as spreadRow builds them.
QString ChartsWindow::spreadText(const output::ChartData& data)
{
    return QStringLiteral("<table cellspacing=6><tr><th></th><th>Значений</th><th>Среднее</th>"
                          "<th>Стандартное отклонение</th><th>Коэффициент вариации</th></tr>") +
           spreadRow(data.firstTitle, data.firstSpread) + spreadRow(data.secondTitle, data.secondSpread) +
           QStringLiteral("</table>");
}

// Makes one tab for each kind in charts::kPageCharts and keeps the velocity-against-strength view
// in m_scatter. groupingChosen, showGroups and scatterSeriesCount all reach that chart through
// m_scatter, so they rely on this loop finding that kind.
ChartsWindow::ChartsWindow(output::ChartData data, UserDialogs& dialogs, const QString& directory, QWidget* parent)
    : QDialog(parent), m_data(std::move(data)), m_dialogs(dialogs), m_directory(directory)
{
    setObjectName(QStringLiteral("ChartsWindow"));
    setWindowTitle(kTitle);
    resize(kInitialSize);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("ChartTabs"));
    for (const charts::PageChart kind : charts::kPageCharts) {
        auto* view = new QChartView(charts::buildChart(kind, m_data).release(), tabs); // the view owns the chart
        view->setRenderHint(QPainter::Antialiasing);
        tabs->addTab(view, charts::chartTitle(kind, m_data));
        if (kind == charts::PageChart::VelocityAgainstStrength)
            m_scatter = view;
    }
    // The scatter's points by group: one series a structure, day or material.
    m_grouping = new QComboBox(this);
    m_grouping->setObjectName(QStringLiteral("ChartGrouping"));
    // -1 stands for no grouping. Every other item carries its GroupBy value as an int, which
    // groupingChosen turns back into the enum.
    m_grouping->addItem(QStringLiteral("без групп"), -1);
    for (const table::GroupByChoice& choice : table::groupByChoices())
        m_grouping->addItem(QString::fromUtf16(choice.name), static_cast<int>(choice.by));
    // Connected only after every item is in. Filling an empty box makes its first item current,
    // and that must not rebuild the scatter while the window is still being made.
    connect(m_grouping, &QComboBox::currentIndexChanged, this, &ChartsWindow::groupingChosen);
    auto* grouping = new QHBoxLayout;
    grouping->addWidget(new QLabel(QStringLiteral("Точки по группам:"), this));
    grouping->addWidget(m_grouping);
    grouping->addStretch();
    // Computed once from m_data: regrouping the scatter changes its series, not the spread.
    auto* spread = new QLabel(spreadText(m_data), this);
    spread->setObjectName(QStringLiteral("SpreadText"));
    spread->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* png = buttons->addButton(QStringLiteral("Сохранить PNG…"), QDialogButtonBox::ActionRole);
    png->setObjectName(QStringLiteral("SaveChartsPng"));
    QPushButton* pdf = buttons->addButton(QStringLiteral("Сохранить PDF…"), QDialogButtonBox::ActionRole);
    pdf->setObjectName(QStringLiteral("SaveChartsPdf"));
    connect(png, &QPushButton::clicked, this, [this] { save(QStringLiteral("png")); });
    connect(pdf, &QPushButton::clicked, this, [this] { save(QStringLiteral("pdf")); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grouping);
    layout->addWidget(tabs, 1);
    layout->addWidget(spread);
    layout->addWidget(buttons);
}

void ChartsWindow::groupingChosen(int index)
{
    // A negative value, the "без групп" item, becomes std::nullopt, so the scatter is built with
    // all its points in one series.
    const int by = m_grouping->itemData(index).toInt();
    const auto grouping = by < 0 ? std::nullopt : std::optional<table::GroupBy>(static_cast<table::GroupBy>(by));
    QChart* previous = m_scatter->chart();
    // The new chart goes in before the old one is deleted, so the view never holds a deleted
    // chart.
    m_scatter->setChart(charts::buildChart(charts::PageChart::VelocityAgainstStrength, m_data, grouping).release());
    delete previous; // the view lets the chart it showed go
}

// Counts the series of whichever chart the scatter view holds now. After a grouping is chosen,
// that is one series per group.
int ChartsWindow::scatterSeriesCount() const
{
    return static_cast<int>(m_scatter->chart()->series().size());
}

void ChartsWindow::showGroups(std::optional<table::GroupBy> by)
{
    // An empty choice selects item 0, "без групп". A grouping is found by its int value. If that
    // item is already current, no signal follows and the chart is not rebuilt.
    m_grouping->setCurrentIndex(by ? m_grouping->findData(static_cast<int>(*by)) : 0);
}

void ChartsWindow::save(const QString& suffix)
{
    // Any suffix other than "png" gets the PDF filter.
    const QString filter =
        suffix == QStringLiteral("png") ? QStringLiteral("Рисунок PNG|*.png") : QStringLiteral("Документ PDF|*.pdf");
    const QString path = m_dialogs.saveFileName(this, m_directory, filter, suffix);
    // An empty name means the dialog was cancelled, and nothing is written.
    if (path.isEmpty())
        return;
    try {
        // No picture lands on a table (the open one included), an undo copy or a kept transfer.
        workspace::checkOutputTarget(path, {});
        charts::saveCharts(m_data, path);
    } catch (const files::UserError& e) {
        m_dialogs.failure(this, kTitle, e.message());
    }
}

} // namespace darni::app
