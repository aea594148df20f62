// "Вид → Сводка по группам…".
#include "summarywindow.h"

#include "mainwindow.h"
#include "userdialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace darni::app {

namespace {
constexpr QSize kInitialSize(1000, 500);
const QString kPdfFilter = QStringLiteral("Документ PDF|*.pdf");
} // namespace

QString SummaryWindow::caption()
{
    return QStringLiteral("Сводка по группам");
}

// `summarize` is called again for every grouping chosen, and `heading` is what the printed
// protocol opens with.
SummaryWindow::SummaryWindow(Summarize summarize, output::ProtocolHeading heading, UserDialogs& dialogs,
                             const QString& directory, QWidget* parent)
    : QDialog(parent), m_summarize(std::move(summarize)), m_heading(std::move(heading)), m_dialogs(dialogs),
      m_directory(directory)
{
    setObjectName(QStringLiteral("SummaryForm"));
    setWindowTitle(caption());
    setModal(true);
    resize(kInitialSize);

    m_grouping = new QComboBox(this);
    m_grouping->setObjectName(QStringLiteral("SummaryGrouping"));
    // Each item carries its GroupBy as an int, which groupingChosen casts back, so the combo's
    // order can follow groupByChoices() freely.
    for (const table::GroupByChoice& choice : table::groupByChoices())
        m_grouping->addItem(QString::fromUtf16(choice.name), static_cast<int>(choice.by));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Группировать по:"), this));
    top->addWidget(m_grouping);
    top->addStretch();

    // An empty selection text in the heading means every row of the page is summarized.
    auto* rows = new QLabel(m_heading.selection.isEmpty() ? QStringLiteral("Строки: все строки страницы.")
                                                          : QStringLiteral("Строки: ") + m_heading.selection,
                            this);
    rows->setWordWrap(true);
    m_view = new QTableWidget(this);
    m_view->setObjectName(QStringLiteral("SummaryTable"));
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    auto* formula = new QLabel(QStringLiteral("R95 — прочность, обеспеченная с вероятностью 95 %: ") +
                                   table::guaranteedStrengthFormula() + QLatin1Char('.'),
                               this);
    formula->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    // ActionRole adds a button that does not close the dialog, so several groupings can be printed
    // in turn.
    QPushButton* print = buttons->addButton(QStringLiteral("Печать сводки…"), QDialogButtonBox::ActionRole);
    print->setObjectName(QStringLiteral("SummaryPrint"));
    // The result is dropped because saveProtocol's path through saveOutput already shows any
    // failure.
    connect(print, &QPushButton::clicked, this, [this] { (void)saveProtocol(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(rows);
    // A stretch factor of 1 gives the table all the height the labels and buttons leave.
    layout->addWidget(m_view, 1);
    layout->addWidget(formula);
    layout->addWidget(buttons);

    connect(m_grouping, &QComboBox::currentIndexChanged, this, &SummaryWindow::groupingChosen);
    // Called directly because the combo reached index 0 before the connection existed, so no
    // signal filled the table.
    groupingChosen(0);
}

void SummaryWindow::groupingChosen(int index)
{
    // The summary and its table are kept, not just displayed, so saveProtocol and shown() give
    // exactly what is on screen.
    m_summary = m_summarize(static_cast<table::GroupBy>(m_grouping->itemData(index).toInt()));
    m_table = output::summaryTableOf(m_summary);
    // clear() drops the previous grouping's items and headers before the new sizes are set.
    m_view->clear();
    m_view->setColumnCount(static_cast<int>(m_table.headers.size()));
    m_view->setRowCount(static_cast<int>(m_table.rows.size()));
    m_view->setHorizontalHeaderLabels(m_table.headers);
    for (std::size_t r = 0; r < m_table.rows.size(); ++r) {
        const QStringList& row = m_table.rows[r];
        for (qsizetype c = 0; c < row.size(); ++c) {
            auto* item = new QTableWidgetItem(row[c]);
            // The first column, the group's name, is left-aligned; the figures are right-aligned.
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            // The table's last row is set in bold.
            if (r + 1 == m_table.rows.size()) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            m_view->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }
    m_view->resizeColumnsToContents();
}

bool SummaryWindow::saveProtocol()
{
    // m_directory is passed by reference, and saveOutput moves it only after a successful write,
    // so the next print starts where the last protocol went.
    return m_dialogs.saveOutput(
        this, m_directory, kPdfFilter, QStringLiteral("pdf"), MainWindow::applicationTitle(),
        [this](const QString& path) { output::writeSummaryProtocol(m_summary, m_heading, path); });
}

} // namespace darni::app
