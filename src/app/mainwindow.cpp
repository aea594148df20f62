// The program's main window.
#include "mainwindow.h"

#include "aboutbox.h"
#include "helpwindow.h"
#include "portdialog.h"
#include "reportpdf.h"
#include "reportprogress.h"
#include "toolbaricons.h"
#include "transferdialog.h"

#include "output/chartdata.h"
#include "output/excelexport.h"
#include "output/report/reportpainter.h"
#include "printing/reportprinter.h"
#include "table/numbertext.h"
#include "table/recordkind.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace darni::app {

using table::RecordKind;

namespace {
constexpr QSize kInitialSize(703, 501);
constexpr int kToolBarHeight = 29;
// How many of the tables last opened or created "Файл" lists.
constexpr int kRecentTableCount = 8;
// Pages of more rows show their first screen before the footers' figures are worked out.
constexpr int kRowsShownBeforeFigures = 20000;
const QString kTableFilter = QStringLiteral("Файлы данных|*.db");
const QString kOpenFilter = QStringLiteral("Базы данных|*.db");
const QString kWorkbookFilter = QStringLiteral("Книга Excel|*.xls");
const QString kWorkbookSuffix = QStringLiteral("xls");
const QString kCsvFilter = QStringLiteral("Файл CSV|*.csv");
const QString kSavedTransferFilter = QStringLiteral("Сохранённые передачи|*.ornakimg *.img");
const QString kSavedTransferSuffix = QStringLiteral("ornakimg");
const QString kCsvSuffix = QStringLiteral("csv");
const QString kCsvCaption = QStringLiteral("Экспорт в CSV");
const QString kXlsxFilter = QStringLiteral("Книга Excel 2007+|*.xlsx");
const QString kXlsxSuffix = QStringLiteral("xlsx");
const QString kXlsxCaption = QStringLiteral("Экспорт в Excel 2007+ (.xlsx)");
const QString kTableSuffix = QStringLiteral("db");
const QString kTitleSeparator = QStringLiteral(" - ");
// After the table's name in the title when the table is open only for reading.
const QString kReadOnlyMark = QStringLiteral(" [только чтение]");
const QString kSaveQuestion = QStringLiteral("Сохранить изменения в таблицах ?");
const QString kUndoCaption = QStringLiteral("Отменить");
const QString kRedoCaption = QStringLiteral("Повторить");
// The no-table panel.
const QString kNoTableText =
    QStringLiteral("Таблица не открыта.\nСоздайте таблицу из памяти прибора ОРНАК-ТР5 или откройте сохранённую.");
const QString kCreateButtonText = QStringLiteral("Создать из прибора…");
const QString kOpenButtonText = QStringLiteral("Открыть таблицу…");
// What the footer's figures are, for their tooltips.
const QString kFiguresHint = QStringLiteral("минимум / среднее / максимум ");
const QString kFiguresOfPage = QStringLiteral("по всей таблице");
const QString kFiguresOfMarkedRows = QStringLiteral("по выделенным строкам");
const QString kRowCountHint = QStringLiteral("строк на странице");
// Error texts get a full stop unless they end in a character that sorts before it.
} // namespace

enum class Menu { File, View, Edit, Service, Help, Context };

namespace {
// The caption as shown, its access letter marked for Alt: the text itself stays as it is.
QString withAccessLetter(const QString& caption, char16_t letter)
{
    const qsizetype at = caption.indexOf(QChar(letter));
    return at < 0 ? caption : caption.left(at) + QLatin1Char('&') + caption.mid(at);
}
} // namespace

namespace {
// The wait cursor while a command works without a dialog of its own.
struct BusyCursor
{
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
} // namespace

struct MainWindow::CommandSpec
{
    const char* objectName;
    const char16_t* caption;
    char16_t accessLetter; // marked for Alt in the menu; unique within its menu
    QKeySequence shortcut;
    std::optional<ToolbarImage> image;
    const char* toolButton; // objectName of its tool button, or nullptr
    bool needsTable;
    void (MainWindow::*handler)();
    std::initializer_list<Menu> menus;
};

// Whether the command changes the table ("Дополнить", "Сохранить", deleting and renumbering rows): it
// waits while the table is open only for reading.
bool MainWindow::changesTable(void (MainWindow::*handler)())
{
    constexpr void (MainWindow::*kWriting[])() = {&MainWindow::appendTable, &MainWindow::saveTable,
                                                  &MainWindow::deleteSelectedRows, &MainWindow::renumberRows};
    return std::find(std::begin(kWriting), std::end(kWriting), handler) != std::end(kWriting);
}

QString MainWindow::applicationTitle()
{
    return QStringLiteral("ОРНАК - ТР5");
}

MainWindow::MainWindow(UserDialogs& dialogs, SettingsStore& settings, link::SerialPort& port, QWidget* parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_settings(settings), m_transfer(port)
{
    setObjectName(QStringLiteral("TForm1"));
    resize(kInitialSize);
    setWindowState(Qt::WindowMaximized);
    // The window takes back and does again many steps; darni-cli keeps its one.
    m_workspace.keepHistory(true);
    buildCommands();
    buildPages();
    // Where the window says that the rows shown are a selection of the page.
    m_selectionStatus = new QLabel(this);
    m_selectionStatus->setObjectName(QStringLiteral("SelectionStatus"));
    m_selectionStatus->hide();
    statusBar()->addWidget(m_selectionStatus, 1);
    setAcceptDrops(true);
    m_about = new AboutBox(this);
    connect(&m_transferKeeper, &BackgroundTransferKeeper::failed, this,
            [this](const QString& message) { reportError(message); });

    // The directory the file dialogs start in; written at once on the first start.
    if (m_settings.hasDefaultDirectory()) {
        m_lastDirectory = m_settings.defaultDirectory();
    } else {
        m_lastDirectory = QDir::currentPath();
        m_settings.setDefaultDirectory(m_lastDirectory);
    }
    m_exportDirectory = m_lastDirectory;
    setTableCommandsEnabled(false);
    hidePages();
    setPresentation(false, applicationTitle());
}

MainWindow::~MainWindow() = default;

// ---- building -----------------------------------------------------------------------------------

void MainWindow::buildCommands()
{
    // clang-format off
    static const CommandSpec kCommands[] = {
        {"N2", u"Создать", u'С', QKeySequence(Qt::CTRL | Qt::Key_N), ToolbarImage::Create, "ToolButton1", false, &MainWindow::createTable, {Menu::File}},
        {"N3", u"Открыть", u'О', QKeySequence(Qt::CTRL | Qt::Key_O), ToolbarImage::Open, "ToolButton2", false, &MainWindow::openTable, {Menu::File}},
        {"CreateFromSaved", u"Создать из сохранённой передачи…", u'е', {}, std::nullopt, nullptr, false, &MainWindow::createFromSavedTransfer, {Menu::File}},
        {"N4", u"Дополнить", u'Д', QKeySequence(Qt::CTRL | Qt::Key_D), std::nullopt, nullptr, true, &MainWindow::appendTable, {Menu::File}},
        {"N5", u"Сохранить", u'х', QKeySequence(Qt::CTRL | Qt::Key_S), ToolbarImage::Save, "ToolButton3", true, &MainWindow::saveTable, {Menu::File}},
        {"N7", u"Закрыть", u'З', QKeySequence(Qt::CTRL | Qt::Key_W), std::nullopt, nullptr, true, &MainWindow::closeTable, {Menu::File}},
        {"N6", nullptr, 0, {}, std::nullopt, nullptr, false, nullptr, {Menu::File}},
        {"N8", u"Предварительный просмотр", u'П', {}, ToolbarImage::Preview, "ToolButton4", true, &MainWindow::previewReport, {Menu::File}},
        {"N9", u"Печать", u'ч', QKeySequence(Qt::CTRL | Qt::Key_P), ToolbarImage::Print, "ToolButton5", true, &MainWindow::printReport, {Menu::File}},
        {"SaveReportPdf", u"Сохранить отчет в PDF…", u'т', {}, std::nullopt, nullptr, true, &MainWindow::saveReportPdf, {Menu::File}},
        {"N10", nullptr, 0, {}, std::nullopt, nullptr, false, nullptr, {Menu::File}},
        {"N11", u"Выход", u'В', {}, std::nullopt, nullptr, false, &MainWindow::exitProgram, {Menu::File}},
        {"N27", u"Выровнять столбцы", u'В', {}, std::nullopt, nullptr, true, &MainWindow::equalizeColumns, {Menu::View}},
        {"N28", nullptr, 0, {}, std::nullopt, nullptr, false, nullptr, {Menu::View}},
        {"N29", u"Задать цвет", u'З', {}, std::nullopt, nullptr, true, &MainWindow::chooseColumnColor, {Menu::View}},
        {"N30", u"Убрать цвет", u'У', {}, std::nullopt, nullptr, true, &MainWindow::removeColumnColor, {Menu::View}},
        {"N31", u"Убрать все цвета", u'с', {}, std::nullopt, nullptr, true, &MainWindow::removeAllColumnColors, {Menu::View}},
        {"N32", nullptr, 0, {}, std::nullopt, nullptr, false, nullptr, {Menu::View}},
        {"N33", u"Убрать сортировку", u'о', {}, std::nullopt, nullptr, true, &MainWindow::removeSorting, {Menu::View}},
        {"Charts", u"Графики", u'Г', {}, std::nullopt, nullptr, true, &MainWindow::showCharts, {Menu::View}},
        {"N39", nullptr, 0, {}, std::nullopt, nullptr, false, nullptr, {Menu::View}},
        {"SelectRows", u"Отбор строк…", u'т', QKeySequence(Qt::CTRL | Qt::Key_F), std::nullopt, nullptr, true, &MainWindow::selectRows, {Menu::View}},
        {"ShowAllRows", u"Показать все строки", u'П', {}, std::nullopt, nullptr, true, &MainWindow::showAllRows, {Menu::View}},
        {"GroupSummary", u"Сводка по группам…", u'д', {}, std::nullopt, nullptr, true, &MainWindow::showGroupSummary, {Menu::View}},
        {"Undo", u"Отменить", u'О', QKeySequence(Qt::CTRL | Qt::Key_Z), std::nullopt, nullptr, true, &MainWindow::undoLastCommand, {Menu::Edit}},
        {"Redo", u"Повторить", u'в', QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), std::nullopt, nullptr, true, &MainWindow::redoLastUndone, {Menu::Edit}},
        {"N34", u"Удалить строки", u'У', {}, ToolbarImage::DeleteRows, nullptr, true, &MainWindow::deleteSelectedRows, {Menu::Edit}},
        {"Excel1", u"Экспорт в Excel", u'Э', QKeySequence(Qt::CTRL | Qt::Key_E), std::nullopt, nullptr, true, &MainWindow::exportToExcel, {Menu::Service}},
        {"ExportXlsx", u"Экспорт в Excel 2007+ (.xlsx)", u'2', {}, std::nullopt, nullptr, true, &MainWindow::exportToXlsx, {Menu::Service}},
        {"ExportCsv", u"Экспорт в CSV", u'C', {}, std::nullopt, nullptr, true, &MainWindow::exportToCsv, {Menu::Service}},
        {"N37", u"Перенумеровать строки", u'П', QKeySequence(Qt::CTRL | Qt::Key_R), std::nullopt, nullptr, true, &MainWindow::renumberRows, {Menu::Service}},
        {"InstrumentPort", u"Порт прибора…", u'о', {}, std::nullopt, nullptr, false, &MainWindow::chooseInstrumentPort, {Menu::Service}},
        {"N24", u"Помощь", u'П', QKeySequence(Qt::Key_F1), ToolbarImage::Help, "ToolButton6", false, &MainWindow::showHelp, {Menu::Help}},
        {"Journal", u"Журнал работы", u'Ж', {}, std::nullopt, nullptr, false, &MainWindow::showJournal, {Menu::Help}},
        {"N25", nullptr, 0, {}, std::nullopt, nullptr, false, nullptr, {Menu::Help}},
        {"N26", u"О программе", u'О', {}, std::nullopt, nullptr, false, &MainWindow::showAbout, {Menu::Help}},
        // The grids' context menu: always enabled, as the grids show only while a table is open.
        {"N22", u"Печать", u'П', {}, std::nullopt, nullptr, false, &MainWindow::printReport, {Menu::Context}},
        {"N16", nullptr, 0, {}, std::nullopt, nullptr, false, nullptr, {Menu::Context}},
        {"N17", u"Задать цвет", u'З', {}, std::nullopt, nullptr, false, &MainWindow::chooseColumnColor, {Menu::Context}},
        {"N18", u"Убрать цвет", u'У', {}, std::nullopt, nullptr, false, &MainWindow::removeColumnColor, {Menu::Context}},
        {"N19", u"Убрать все цвета", u'с', {}, std::nullopt, nullptr, false, &MainWindow::removeAllColumnColors, {Menu::Context}},
        {"N38", nullptr, 0, {}, std::nullopt, nullptr, false, nullptr, {Menu::Context}},
        {"N23", u"Выровнять столбцы", u'В', {}, std::nullopt, nullptr, false, &MainWindow::equalizeColumns, {Menu::Context}},
        {"N20", nullptr, 0, {}, std::nullopt, nullptr, false, nullptr, {Menu::Context}},
        {"N21", u"Удалить", u'д', {}, std::nullopt, nullptr, false, &MainWindow::deleteSelectedRows, {Menu::Context}},
    };
    // clang-format on

    QMenu* menus[] = {menuBar()->addMenu(withAccessLetter(QStringLiteral("Файл"), u'Ф')),
                      menuBar()->addMenu(withAccessLetter(QStringLiteral("Вид"), u'В')),
                      menuBar()->addMenu(withAccessLetter(QStringLiteral("Правка"), u'П')),
                      menuBar()->addMenu(withAccessLetter(QStringLiteral("Сервис"), u'С')),
                      menuBar()->addMenu(withAccessLetter(QStringLiteral("Справка"), u'р')),
                      new QMenu(this)};
    menus[static_cast<int>(Menu::Context)]->setObjectName(QStringLiteral("PopupMenu1"));
    auto* toolBar = addToolBar(QStringLiteral("ToolBar1"));
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setMovable(false);
    toolBar->setFixedHeight(kToolBarHeight);
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    std::vector<std::pair<const CommandSpec*, QAction*>> buttons;
    for (const CommandSpec& entry : kCommands) {
        QMenu* menu = menus[static_cast<int>(*entry.menus.begin())];
        QAction* action = entry.caption
                              ? menu->addAction(withAccessLetter(QString::fromUtf16(entry.caption), entry.accessLetter))
                              : menu->addSeparator();
        action->setObjectName(QString::fromLatin1(entry.objectName));
        m_commands[action->objectName()] = action;
        if (!entry.caption)
            continue;
        action->setShortcut(entry.shortcut);
        action->setProperty("needsTable", entry.needsTable);
        action->setProperty("changesTable", changesTable(entry.handler));
        if (entry.image)
            action->setIcon(toolbarIcon(*entry.image));
        connect(action, &QAction::triggered, this, entry.handler);
        if (entry.toolButton)
            buttons.emplace_back(&entry, action);
    }
    // "Повторить" answers both the usual keys.
    command(QStringLiteral("Redo"))
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    buildRecentTables(menus[static_cast<int>(Menu::File)]);
    // Tool buttons show their images alone, so each tells its menu item and shortcut when pointed at;
    // they follow their menu item's enabling.
    for (const auto& [entry, action] : buttons) {
        toolBar->addAction(action);
        QString tip = QString::fromUtf16(entry->caption);
        if (!entry->shortcut.isEmpty())
            tip += QStringLiteral(" (") + entry->shortcut.toString(QKeySequence::NativeText) + QLatin1Char(')');
        // On the action: a button takes its action's tip again whenever the action changes.
        action->setToolTip(tip);
        if (QWidget* button = toolBar->widgetForAction(action))
            button->setObjectName(QString::fromLatin1(entry->toolButton));
    }
}

void MainWindow::buildRecentTables(QMenu* fileMenu)
{
    // Just before "Выход", behind a separator of their own.
    QAction* exit = command(QStringLiteral("N11"));
    m_recentSeparator = new QAction(this);
    m_recentSeparator->setSeparator(true);
    m_recentSeparator->setObjectName(QStringLiteral("RecentTablesSeparator"));
    fileMenu->insertAction(exit, m_recentSeparator);
    for (int i = 1; i <= kRecentTableCount; ++i) {
        auto* action = new QAction(this);
        action->setObjectName(QStringLiteral("RecentTable%1").arg(i));
        fileMenu->insertAction(exit, action);
        connect(action, &QAction::triggered, this, [this, action] {
            const QString path = action->data().toString();
            if (!openTablePath(path))
                updateRecentTables();
        });
        m_recentTables.push_back(action);
    }
    updateRecentTables();
}

void MainWindow::rememberTable(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList paths = m_settings.recentTables();
    paths.removeAll(absolute);
    paths.prepend(absolute);
    m_settings.setRecentTables(paths.mid(0, kRecentTableCount));
    updateRecentTables();
}

void MainWindow::updateRecentTables()
{
    QStringList present;
    for (const QString& path : m_settings.recentTables()) {
        if (QFileInfo(path).isFile() && !present.contains(path))
            present << path;
    }
    present = present.mid(0, kRecentTableCount);
    if (present != m_settings.recentTables())
        m_settings.setRecentTables(present);
    for (int i = 0; i < static_cast<int>(m_recentTables.size()); ++i) {
        QAction* action = m_recentTables[static_cast<std::size_t>(i)];
        const bool used = i < present.size();
        action->setVisible(used);
        if (!used)
            continue;
        const QString path = present[i];
        // "&1 objekt-7.db" with the folder beside it, so that two tables of one name tell apart.
        action->setText(QStringLiteral("&%1 %2  (%3)")
                            .arg(i + 1)
                            .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
        action->setData(path);
    }
    m_recentSeparator->setVisible(!present.isEmpty());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.first().isLocalFile())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    const QString path = urls.first().toLocalFile();
    // Opened once the drop has ended, so that the source program is not kept waiting by a question.
    QTimer::singleShot(0, this, [this, path] { openTablePath(path); });
}

void MainWindow::buildPages()
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // In tab order; the names are those the stored layouts and the tests know.
    const struct
    {
        RecordKind kind;
        view::GridKind grid;
        const char* sheetName;
        const char* gridName;
        const char* layoutName;
    } kPages[] = {
        {RecordKind::Ultrasonic, view::GridKind::Ultrasonic, "TabSheet1", "Grid1", "Table_1"},
        {RecordKind::PullOff, view::GridKind::PullOff, "TabSheet2", "Grid2", "Table_2"},
    };
    for (const auto& tab : kPages) {
        GridPage page;
        page.kind = tab.kind;
        page.layoutName = QString::fromLatin1(tab.layoutName);
        page.model = std::make_unique<view::MeasurementModel>(m_workspace, tab.grid);
        page.grid = new view::GridView(*page.model);
        page.grid->setObjectName(QString::fromLatin1(tab.gridName));
        page.footer = new view::FooterLine(*page.grid);
        auto* sheet = new QWidget;
        sheet->setObjectName(QString::fromLatin1(tab.sheetName));
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(page.grid);
        layout->addWidget(page.footer);
        m_pages->addTab(sheet, table::pageTitle(tab.kind));
        m_gridPages.push_back(std::move(page));
    }
    m_central = new QStackedWidget(this);
    m_noTablePanel = buildNoTablePanel();
    m_central->addWidget(m_noTablePanel);
    m_central->addWidget(m_pages);
    setCentralWidget(m_central);

    QMenu* context = findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    for (const GridPage& page : m_gridPages) {
        view::GridView* grid = page.grid;
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
                [grid, context](const QPoint& at) { context->popup(grid->viewport()->mapToGlobal(at)); });
        connect(&grid->measurementModel(), &view::MeasurementModel::editStarted, this, [this] { updateUndoCommand(); });
        connect(&grid->measurementModel(), &view::MeasurementModel::editFailed, this,
                [this](const QString& message) { reportError(message); });
        connect(&grid->measurementModel(), &view::MeasurementModel::readOnlyEditRefused, this,
                &MainWindow::tellReadOnly);
        connect(grid, &view::GridView::selectionStatisticsChanged, this, [this, grid] { updateFooters(*grid); });
        connect(&grid->gridHeader(), &view::GridHeader::titleStateChanged, this,
                [this, grid](int section, view::TitleState state) { sortByTitle(*grid, section, state); });
    }
    connect(m_pages, &QTabWidget::currentChanged, this, &MainWindow::pageShown);
}

const MainWindow::GridPage& MainWindow::pageOf(const view::GridView& grid) const
{
    const auto found = std::find_if(m_gridPages.begin(), m_gridPages.end(),
                                    [&grid](const GridPage& page) { return page.grid == &grid; });
    return found != m_gridPages.end() ? *found : m_gridPages.front();
}

int MainWindow::tabOf(RecordKind kind) const
{
    const auto found = std::find_if(m_gridPages.begin(), m_gridPages.end(),
                                    [kind](const GridPage& page) { return page.kind == kind; });
    return found != m_gridPages.end() ? static_cast<int>(found - m_gridPages.begin()) : 0;
}

// ---- presentation -------------------------------------------------------------------------------

QAction* MainWindow::command(const QString& objectName) const
{
    const auto it = m_commands.find(objectName);
    return it == m_commands.end() ? nullptr : it->second;
}

view::GridView* MainWindow::activeGrid() const
{
    if (!m_workspace.isOpen() || m_central->currentWidget() != m_pages)
        return nullptr;
    const int tab = m_pages->currentIndex();
    return tab >= 0 && tab < static_cast<int>(m_gridPages.size()) ? m_gridPages[static_cast<std::size_t>(tab)].grid
                                                                  : nullptr;
}

view::FooterLine* MainWindow::activeFooter() const
{
    const view::GridView* grid = activeGrid();
    return grid ? pageOf(*grid).footer : nullptr;
}

void MainWindow::setTableCommandsEnabled(bool enabled)
{
    for (const auto& [name, action] : m_commands) {
        if (action->property("changesTable").toBool())
            action->setEnabled(enabled && !m_workspace.isReadOnly());
        else if (action->property("needsTable").toBool())
            action->setEnabled(enabled);
    }
    updateUndoCommand();
}

void MainWindow::updateUndoCommand()
{
    // Each names its step: "Отменить удаление 3 строк", "Повторить перенумерацию строк".
    const auto name = [](const QString& verb, const QString& step) {
        return step.isEmpty() ? verb : verb + QLatin1Char(' ') + step;
    };
    if (QAction* undo = command(QStringLiteral("Undo"))) {
        undo->setEnabled(m_workspace.canUndo());
        undo->setText(withAccessLetter(name(kUndoCaption, m_workspace.undoStepName()), u'О'));
    }
    if (QAction* redo = command(QStringLiteral("Redo"))) {
        redo->setEnabled(m_workspace.canRedo());
        redo->setText(withAccessLetter(name(kRedoCaption, m_workspace.redoStepName()), u'в'));
    }
}

void MainWindow::hidePages()
{
    m_central->setCurrentWidget(m_noTablePanel);
}

QWidget* MainWindow::buildNoTablePanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("NoTablePanel"));
    auto* text = new QLabel(kNoTableText, panel);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setForegroundRole(QPalette::BrightText);
    auto* create = new QPushButton(kCreateButtonText, panel);
    create->setObjectName(QStringLiteral("NoTableCreate"));
    connect(create, &QPushButton::clicked, this, &MainWindow::createTable);
    auto* open = new QPushButton(kOpenButtonText, panel);
    open->setObjectName(QStringLiteral("NoTableOpen"));
    connect(open, &QPushButton::clicked, this, &MainWindow::openTable);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(create);
    buttons->addWidget(open);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(panel);
    layout->addStretch();
    layout->addWidget(text);
    layout->addLayout(buttons);
    layout->addStretch();
    return panel;
}

void MainWindow::showWorkspace()
{
    const auto page = m_workspace.page();
    if (!page) {
        showWhetherOpen();
        return;
    }
    // The title is the command's to set (showTableTitle): it names the table in view.
    setPresentation(true, windowTitle());
    setTableCommandsEnabled(true);
    // Only the tab of the page in view shows.
    for (const GridPage& shown : m_gridPages)
        m_pages->setTabVisible(tabOf(shown.kind), shown.kind == *page);
    {
        const QSignalBlocker quiet(m_pages);
        m_pages->setCurrentIndex(tabOf(*page));
    }
    m_central->setCurrentWidget(m_pages);
    reloadGrids();
}

void MainWindow::pageShown(int index)
{
    if (index < 0 || index >= static_cast<int>(m_gridPages.size()))
        return;
    m_workspace.showPage(m_gridPages[static_cast<std::size_t>(index)].kind);
    reloadGrids();
}

void MainWindow::setPresentation(bool tableOpen, const QString& title)
{
    // The no-table background is visibly darker than the table-open one.
    QPalette p = palette();
    p.setColor(QPalette::Window, QApplication::palette().color(tableOpen ? QPalette::Button : QPalette::Dark));
    setPalette(p);
    setAutoFillBackground(true);
    setWindowTitle(title);
}

void MainWindow::reloadGrids()
{
    // Only the page in view holds the rows; the hidden page's grid is emptied rather than walked.
    view::GridView* shown = m_workspace.isOpen() ? activeGrid() : nullptr;
    // The figures of a large page take a walk over every row: its first screen comes before them. The
    // grid's reload asks for them as it resets, so they are held back from the start.
    m_figuresAfterPaint = shown != nullptr;
    for (const GridPage& page : m_gridPages) {
        if (page.grid == shown)
            page.model->reload();
        else
            page.model->clear();
    }
    showSortMarks();
    if (shown && shown->model()->rowCount() > kRowsShownBeforeFigures) {
        pageOf(*shown).footer->clear();
        shown->afterNextPaint([this] {
            m_figuresAfterPaint = false;
            updateFooters();
        });
    } else {
        m_figuresAfterPaint = false;
    }
    updateFooters();
    // Nobody takes a part for the whole: while a selection stands, the window says so.
    const QString note = m_workspace.selectionNote();
    m_selectionStatus->setText(note.isEmpty() ? QString()
                                              : note + QStringLiteral(": ") + m_workspace.selection().inWords());
    m_selectionStatus->setVisible(!note.isEmpty());
}

void MainWindow::updateFooters()
{
    for (const GridPage& page : m_gridPages)
        updateFooters(*page.grid);
}

void MainWindow::updateFooters(view::GridView& grid)
{
    if (m_figuresAfterPaint)
        return;
    const auto triple = [](double low, double mean, double high) {
        return table::numberText(low) + QLatin1Char('/') + table::numberText(mean) + QLatin1Char('/') +
               table::numberText(high);
    };
    // Two or more marked rows: their values as they were marked; else the whole table's.
    const table::TableStatistics s =
        grid.selectedRowCount() < 2 ? m_workspace.statistics() : table::selectionStatistics(grid.capturedValues());
    view::FooterLine& footer = *pageOf(grid).footer;
    footer.setText(table::Field::P, triple(s.minP, s.meanP, s.maxP));
    footer.setText(table::Field::R, triple(s.minR, s.meanR, s.maxR));
    footer.setText(table::Field::N, QString::number(grid.measurementModel().rowCount()));
    const QString over = grid.selectedRowCount() < 2 ? kFiguresOfPage : kFiguresOfMarkedRows;
    footer.setHint(table::Field::P, kFiguresHint + over);
    footer.setHint(table::Field::R, kFiguresHint + over);
    footer.setHint(table::Field::N, kRowCountHint);
}

void MainWindow::commitEdits()
{
    for (const GridPage& page : m_gridPages)
        page.grid->commitEdit();
}

void MainWindow::reportError(const QString& text)
{
    m_dialogs.failure(this, applicationTitle(), text);
}

bool MainWindow::runCommand(const std::function<void()>& command, const std::function<void()>& thenShow)
{
    commitEdits();
    std::optional<QString> failure;
    try {
        command();
    } catch (const files::UserError& e) {
        failure = e.message();
    }
    // What the command left is shown before any message, so that the box stands over the table.
    if (thenShow)
        thenShow();
    if (failure)
        reportError(*failure);
    return !failure;
}

// ---- file commands ------------------------------------------------------------------------------

bool MainWindow::receiveFromInstrument()
{
    TransferDialog dialog(m_transfer.session(), m_dialogs, this);
    // Only a transfer the table takes brings its device type (takeTransfer): an instrument that was
    // refused, or a transfer that failed, leaves the open table's report as it was.
    return dialog.exec() == QDialog::Accepted;
}

void MainWindow::createTable()
{
    if (m_workspace.isOpen() && !closeTableUnlessCancelled())
        return;
    const QString path = m_dialogs.saveFileName(this, m_lastDirectory, kTableFilter, kTableSuffix);
    if (path.isEmpty() || !confirmReplacing(path))
        return;
    // A table that cannot be replaced is refused before the instrument is asked for its memory.
    try {
        workspace::Workspace::checkCreatable(path);
    } catch (const files::UserError& e) {
        reportError(e);
        return;
    }
    if (!receiveFromInstrument())
        return;
    runCommand(
        [&] {
            m_workspace.takeTransfer(path, m_transfer.received(), workspace::TransferTarget::NewTable,
                                     &m_transferKeeper);
            showTable(path);
        },
        [this] { showWhetherOpen(); });
}

void MainWindow::showTable(const QString& path)
{
    showTableTitle(path);
    showWorkspace();
    loadGridLayouts();
    rememberTable(path);
}

bool MainWindow::confirmReplacing(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    return m_dialogs.askYesNo(this, applicationTitle(),
                              QStringLiteral("Файл %1 уже существует.\nЗаменить его новой таблицей? Прежнюю таблицу "
                                             "вернет команда \"Правка → Отменить\".")
                                  .arg(QDir::toNativeSeparators(path)));
}

void MainWindow::createFromSavedTransfer()
{
    if (m_workspace.isOpen() && !closeTableUnlessCancelled())
        return;
    // Where the transfers into the tables of the last folder are kept, when there are any.
    const QString archive = QDir(m_lastDirectory).filePath(transfer::transferArchiveFolderName());
    const QString source = m_dialogs.openFileName(this, QFileInfo(archive).isDir() ? archive : m_lastDirectory,
                                                  kSavedTransferFilter, kSavedTransferSuffix);
    if (source.isEmpty())
        return;
    try {
        const transfer::SavedTransfer saved = workspace::Workspace::readSavedTransfer(source);
        const QString path = m_dialogs.saveFileName(this, m_lastDirectory, kTableFilter, kTableSuffix);
        if (path.isEmpty() || !confirmReplacing(path))
            return;
        workspace::Workspace::checkCreatable(path);
        if (!saved.checksummed)
            m_dialogs.message(this, UserDialogs::Icon::Information, applicationTitle(),
                              workspace::Workspace::uncheckedTransferWarning(source));
        m_workspace.takeTransfer(path, saved.transfer, workspace::TransferTarget::NewTable, nullptr);
        showTable(path);
    } catch (const files::UserError& e) {
        reportError(e);
        showWhetherOpen();
    }
}

void MainWindow::openTable()
{
    const QString path = m_dialogs.openFileName(this, m_lastDirectory, kOpenFilter, kTableSuffix);
    if (path.isEmpty())
        return;
    if (m_workspace.isOpen() && !closeTableUnlessCancelled())
        return;
    m_lastDirectory = QFileInfo(path).absolutePath();
    openTablePath(path);
}

void MainWindow::tellReadOnly(const QString& reason)
{
    // Once for each opening: after that the title's "[только чтение]" says it.
    if (m_toldReadOnly)
        return;
    m_toldReadOnly = true;
    m_dialogs.message(this, UserDialogs::Icon::Information, applicationTitle(),
                      QStringLiteral("Таблица открыта только для чтения: изменить ее нельзя."), reason);
}

bool MainWindow::openTablePath(const QString& path)
{
    if (m_workspace.isOpen() && !closeTableUnlessCancelled())
        return false;
    m_toldReadOnly = false;
    if (!m_workspace.open(path)) {
        m_dialogs.failure(this, workspace::Workspace::openFailureCaption(), m_workspace.openFailure());
        showWhetherOpen();
        return false;
    }
    showTable(path);
    return true;
}

void MainWindow::showTableTitle(const QString& path)
{
    // Which table is in view, whichever command brought it: open, create, or a table made from a
    // saved transfer (append keeps the title the table had).
    const QString readOnlyMark = m_workspace.isReadOnly() ? kReadOnlyMark : QString();
    setWindowTitle(QFileInfo(path).completeBaseName() + readOnlyMark + kTitleSeparator + applicationTitle());
}

void MainWindow::appendTable()
{
    if (!m_workspace.isOpen() || m_workspace.isReadOnly())
        return;
    if (!receiveFromInstrument())
        return;
    workspace::TakenTransfer taken;
    runCommand(
        [&] {
            taken = m_workspace.takeTransfer(m_workspace.path(), m_transfer.received(),
                                             workspace::TransferTarget::OpenTable, &m_transferKeeper);
        },
        [this] { showWorkspace(); });
    for (const QString& message : taken.messages)
        m_dialogs.message(this, UserDialogs::Icon::Information, taken.messageCaption, message);
}

void MainWindow::saveTable()
{
    if (!m_workspace.isOpen() || m_workspace.isReadOnly())
        return;
    // A reopen that failed left the table closed: the window says so rather than show its rows.
    runCommand([this] { m_workspace.save(); }, [this] { showWorkspace(); });
}

void MainWindow::closeTable()
{
    (void)closeTableUnlessCancelled();
}

bool MainWindow::closeTableUnlessCancelled()
{
    if (!m_workspace.isOpen())
        return true;
    saveGridLayouts();
    try {
        UserDialogs::Answer answer = UserDialogs::Answer::No;
        if (m_workspace.isModified()) {
            commitEdits();
            answer = m_dialogs.askYesNoCancel(this, applicationTitle(), kSaveQuestion);
        }
        switch (answer) {
        case UserDialogs::Answer::Cancel:
            return false;
        case UserDialogs::Answer::Yes:
            saveTable();
            m_workspace.close(false);
            break;
        case UserDialogs::Answer::No:
            // The file goes back to what it was at the last open, save or command.
            m_workspace.closeDiscardingEdits();
            break;
        }
    } catch (const files::UserError& e) {
        reportError(e);
        m_workspace.close(false);
    }
    showWhetherOpen();
    return true;
}

void MainWindow::undoLastCommand()
{
    if (!m_workspace.canUndo())
        return;
    runCommand([this] { m_workspace.undo(); }, [this] { showWorkspace(); });
}

void MainWindow::redoLastUndone()
{
    if (!m_workspace.canRedo())
        return;
    runCommand([this] { m_workspace.redo(); }, [this] { showWorkspace(); });
}

void MainWindow::showWhetherOpen()
{
    if (m_workspace.isOpen())
        return;
    reloadGrids();
    setTableCommandsEnabled(false);
    hidePages();
    setPresentation(false, applicationTitle());
}

void MainWindow::exitProgram()
{
    // Ends at once, Default_dir untouched; but edits not yet saved (an editor still open among them)
    // get the question that closing the window asks, rather than being lost without a word.
    if (m_workspace.isOpen() && m_workspace.isModified() && !closeTableUnlessCancelled())
        return;
    m_exiting = true;
    // The undo copy belongs to this run: nothing after it could put it back knowingly.
    m_workspace.discardUndo();
    QCoreApplication::exit(0);
}

void MainWindow::chooseInstrumentPort()
{
    PortDialog dialog(m_settings, this);
    if (dialog.exec() == QDialog::Accepted)
        Q_EMIT portChoiceChanged();
}

void MainWindow::showHelp()
{
    HelpWindow::open(this);
}

void MainWindow::showAbout()
{
    m_about->exec();
}

// ---- layouts and colours -----------------------------------------------------------------------

void MainWindow::loadGridLayouts()
{
    for (const GridPage& page : m_gridPages) {
        const auto stored = view::GridLayout::fromText(m_settings.gridLayout(page.layoutName));
        if (stored) {
            page.grid->applyLayout(*stored);
            continue;
        }
        // None stored yet, or one that cannot be read: equal columns (numbers, dates and times never cut,
        // every column reachable), stored at once.
        page.grid->equalizeColumns();
        m_settings.setGridLayout(page.layoutName, page.grid->layout().toText());
    }
    // A sort mark stored with a layout belongs to another table: the titles mark the order this one has.
    showSortMarks();
}

void MainWindow::saveGridLayouts()
{
    for (const GridPage& page : m_gridPages)
        m_settings.setGridLayout(page.layoutName, page.grid->layout().toText());
}

void MainWindow::equalizeColumns()
{
    if (view::GridView* grid = activeGrid())
        grid->equalizeColumns();
}

void MainWindow::chooseColumnColor()
{
    view::GridView* grid = activeGrid();
    // Without a current column there is nothing to colour, so no dialog either.
    if (!grid || !grid->currentIndex().isValid())
        return;
    // On the column's own colour, or on white: a first OK never blacks a column out.
    const QColor current = grid->currentColumnColor();
    const QColor chosen = m_dialogs.chooseColor(this, current.isValid() ? current : QColor(Qt::white));
    if (!chosen.isValid())
        return;
    grid->setCurrentColumnColor(chosen);
}

void MainWindow::removeColumnColor()
{
    if (view::GridView* grid = activeGrid())
        grid->setCurrentColumnColor({});
}

void MainWindow::removeAllColumnColors()
{
    if (view::GridView* grid = activeGrid())
        grid->clearColumnColors();
}

// ---- sorting and row operations -----------------------------------------------------------------

void MainWindow::showSortMarks()
{
    for (const GridPage& page : m_gridPages) {
        view::GridHeader& titles = page.grid->gridHeader();
        titles.clearTitleStates();
        const auto mark = m_workspace.sortMark(page.kind);
        const int column = mark ? page.model->columnOf(mark->field) : -1;
        // The arrow up marks the descending order, as a click gives it.
        if (column >= 0)
            titles.setTitleState(column, mark->descending ? view::TitleState::SortedUp : view::TitleState::SortedDown);
    }
}

void MainWindow::removeSorting()
{
    m_workspace.resetSorting();
    reloadGrids();
}

void MainWindow::sortByTitle(view::GridView& grid, int section, view::TitleState state)
{
    if (!m_workspace.isOpen())
        return;
    // A sort that fails leaves the rows in file order, and the workspace tells no mark.
    runCommand(
        [&] {
            if (state == view::TitleState::SortedNone) {
                m_workspace.resetSorting();
            } else {
                m_workspace.sortBy(pageOf(grid).kind, grid.measurementModel().column(section).field,
                                   state == view::TitleState::SortedUp);
            }
        },
        [this] { reloadGrids(); });
}

void MainWindow::deleteSelectedRows()
{
    view::GridView* grid = activeGrid();
    if (!grid || m_workspace.isReadOnly())
        return;
    const std::vector<std::uint32_t> slots = grid->selectedSlots();
    // No marked row and no current row: nothing to delete, nothing rewritten.
    if (slots.empty())
        return;
    runCommand([&] { m_workspace.deleteRows(slots); }, [this] { showWorkspace(); });
}

void MainWindow::renumberRows()
{
    if (!m_workspace.isOpen() || m_workspace.isReadOnly())
        return;
    runCommand(
        [this] {
            // In the order the page shows its rows, as the grid already holds them.
            view::GridView* grid = activeGrid();
            m_workspace.renumber(grid ? grid->measurementModel().shownSlots() : std::span<const std::uint32_t>());
        },
        [this] { showWorkspace(); });
}

// ---- reports ------------------------------------------------------------------------------------

void MainWindow::previewReport()
{
    if (!activeGrid())
        return;
    commitEdits();
    // The preview composes each page as it comes into view: the first page shows at once, whatever
    // the page's length, and no composing is left waiting behind a full progress bar.
    const auto report = m_workspace.reportPages();
    if (report)
        m_dialogs.previewReport(this, *report);
}

void MainWindow::saveReportPdf()
{
    if (!activeGrid())
        return;
    commitEdits();
    if (const auto report = m_workspace.reportPages())
        (void)saveReportAsPdf(this, m_dialogs, *report, m_exportDirectory);
}

void MainWindow::printReport()
{
    if (!activeGrid())
        return;
    commitEdits();
    // The report reads through its own view of the rows, so the grids go on painting meanwhile.
    const auto report = m_workspace.reportPages();
    // Without a printer the PDF is offered instead: the user is never left with nothing happening.
    if (!report || !printQueueOrPdf(this, m_dialogs, *report, m_exportDirectory))
        return;
    QPrinter printer(QPrinter::HighResolution);
    // The dialog opens on the report's paper and orientation; what the chosen printer takes is checked
    // once more before anything is printed.
    printing::setReportPage(printer, report->layout());
    if (!m_dialogs.choosePrinter(this, printer))
        return;
    // Pages are composed as they are printed, so a report of any length holds one page at a time.
    ReportProgress progress(this);
    runCommand([&] { printing::printReport(*report, printer, progress.callback()); });
}

// ---- export -------------------------------------------------------------------------------------

void MainWindow::exportToExcel()
{
    if (!m_workspace.isOpen() || !activeGrid())
        return;
    const QString path = m_dialogs.saveFileName(this, m_exportDirectory, kWorkbookFilter, kWorkbookSuffix);
    if (path.isEmpty())
        return;
    // The rows go out in file order, and the grids stay that way afterwards.
    const bool written = runCommand(
        [&] {
            const BusyCursor busy;
            m_workspace.exportPage(path);
        },
        [this] { reloadGrids(); });
    if (!written)
        return;
    m_dialogs.message(this, UserDialogs::Icon::Information, output::exportCaption(),
                      output::exportSuccessMessage(path));
}

void MainWindow::showCharts()
{
    view::GridView* grid = activeGrid();
    if (!grid)
        return;
    commitEdits();
    // Two or more marked rows: theirs, as the footers take them; else the whole page.
    const std::vector<std::uint32_t> marked =
        grid->selectedRowCount() < 2 ? std::vector<std::uint32_t>() : grid->selectedSlots();
    output::ChartData data =
        output::chartDataOf(m_workspace.pageRows(), m_workspace.page().value_or(RecordKind::Ultrasonic), marked);
    data.source = QFileInfo(m_workspace.path()).fileName();
    m_dialogs.showCharts(this, std::move(data), m_exportDirectory);
}

void MainWindow::selectRows()
{
    view::GridView* grid = activeGrid();
    if (!grid)
        return;
    commitEdits();
    SelectionChoices choices;
    choices.modes = m_workspace.page() == RecordKind::PullOff
                        ? QStringList()
                        : m_workspace.valuesOnPage(table::RowSelection::modeField());
    choices.dependences = m_workspace.valuesOnPage(
        table::RowSelection::dependenceField(m_workspace.page().value_or(RecordKind::Ultrasonic)));
    choices.types = m_workspace.valuesOnPage(table::Field::P3);
    choices.materials = m_workspace.valuesOnPage(table::Field::D2);
    std::tie(choices.earliest, choices.latest) = m_workspace.momentsOnPage();
    const std::vector<std::uint32_t> marked =
        grid->selectedRowCount() < 2 ? std::vector<std::uint32_t>() : grid->selectedSlots();
    choices.rowsMarked = !marked.empty();
    const auto chosen = m_dialogs.chooseSelection(this, choices, m_workspace.selection());
    if (!chosen)
        return;
    table::RowSelection selection = chosen->selection;
    if (chosen->onlyMarkedRows)
        selection.markedSlots = marked.empty() && m_workspace.selection().markedSlots
                                    ? m_workspace.selection().markedSlots
                                    : std::set<std::uint32_t>(marked.begin(), marked.end());
    applySelection(std::move(selection));
}

void MainWindow::applySelection(table::RowSelection selection)
{
    if (!m_workspace.isOpen())
        return;
    m_workspace.setSelection(std::move(selection));
    reloadGrids();
}

void MainWindow::showAllRows()
{
    if (!m_workspace.isOpen() || m_workspace.selection().isEmpty())
        return;
    applySelection({});
}

void MainWindow::showGroupSummary()
{
    if (!activeGrid())
        return;
    commitEdits();
    const QString note = m_workspace.selectionNote();
    const output::ProtocolHeading heading{
        QFileInfo(m_workspace.path()).fileName(), table::pageTitle(m_workspace.page().value_or(RecordKind::Ultrasonic)),
        note.isEmpty() ? QString() : note + QStringLiteral(": ") + m_workspace.selection().inWords(),
        QDate::currentDate()};
    m_dialogs.showSummary(
        this, [this](table::GroupBy by) { return m_workspace.groupSummary(by); }, heading, m_exportDirectory);
}

void MainWindow::showJournal()
{
    m_dialogs.showJournal(this, m_exportDirectory);
}

void MainWindow::exportToCsv()
{
    exportShownPage(kCsvFilter, kCsvSuffix, kCsvCaption,
                    [this](const QString& path) { m_workspace.exportPageCsv(path); });
}

void MainWindow::exportToXlsx()
{
    exportShownPage(kXlsxFilter, kXlsxSuffix, kXlsxCaption,
                    [this](const QString& path) { m_workspace.exportPageXlsx(path); });
}

void MainWindow::exportShownPage(const QString& filter, const QString& suffix, const QString& caption,
                                 const std::function<void(const QString&)>& write)
{
    if (!m_workspace.isOpen() || !activeGrid())
        return;
    const QString path = m_dialogs.saveFileName(this, m_exportDirectory, filter, suffix);
    if (path.isEmpty())
        return;
    const bool written = runCommand([&] {
        const BusyCursor busy;
        write(path);
    });
    if (!written)
        return;
    m_dialogs.message(this, UserDialogs::Icon::Information, caption, output::exportSuccessMessage(path));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_exiting) {
        m_settings.setDefaultDirectory(m_lastDirectory);
        // "Отмена" to saving keeps the window and its table.
        if (!closeTableUnlessCancelled()) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

} // namespace darni::app
