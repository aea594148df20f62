// The program's main window: the menus, the tool bar, the two pages with their grids, and the window's
// two states (no table, table open). It asks the user and shows the workspace, whose commands do the
// work.
#pragma once

#include "backgroundtransferkeeper.h"
#include "settingsstore.h"
#include "userdialogs.h"

#include "files/usererror.h"
#include "link/serialport.h"
#include "link/transferjob.h"
#include "output/report/pagecomposer.h"
#include "table/tablestatistics.h"
#include "transfer/transfer.h"
#include "view/footerline.h"
#include "view/gridview.h"
#include "workspace/workspace.h"

#include <QMainWindow>

#include <functional>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QStackedWidget;
class QLabel;
class QTabWidget;

namespace darni::app {

class AboutBox;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static QString applicationTitle(); // "ОРНАК - ТР5"

    // The dialogs, settings and serial port outlive the window.
    MainWindow(UserDialogs& dialogs, SettingsStore& settings, link::SerialPort& port, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Tests shorten the wait for the instrument; users cannot.
    void setAnswerTimeout(int milliseconds) { m_transfer.setAnswerTimeout(milliseconds); }

    workspace::Workspace& workspace() { return m_workspace; }
    BackgroundTransferKeeper& transferKeeper() { return m_transferKeeper; }
    QString lastDirectory() const { return m_lastDirectory; }
    QAction* command(const QString& objectName) const;
    view::GridView* activeGrid() const;
    view::FooterLine* activeFooter() const;

    // The commands, as the menus and tool buttons run them.
    void createTable();
    void openTable();
    // Asks before a new table replaces an existing file; true when there is none or the user agrees.
    bool confirmReplacing(const QString& path);
    void createFromSavedTransfer();
    void appendTable();
    void saveTable();
    void closeTable();
    // Closes the table after asking about unsaved changes; false when the user chose "Отмена".
    bool closeTableUnlessCancelled();
    void undoLastCommand();
    void redoLastUndone();
    void exitProgram();
    void equalizeColumns();
    void chooseColumnColor();
    void removeColumnColor();
    void removeAllColumnColors();
    void removeSorting();
    void deleteSelectedRows();
    void renumberRows();
    void exportToExcel();
    void exportToCsv();
    void exportToXlsx();
    void showCharts();
    void previewReport();
    void printReport();
    void saveReportPdf();
    void selectRows();
    void showAllRows();
    void showGroupSummary();
    void chooseInstrumentPort();
    void showHelp();
    void showJournal();
    void showAbout();
    // Opens a table file; false (after telling the user) when it cannot be opened.
    bool openTablePath(const QString& path);
    // Shows only the rows of this selection (every row for an empty one), as "Отбор строк…" does.
    void applySelection(table::RowSelection selection);
    // "Создать" and "Дополнить" look for the instrument on these ports once COM1 and COM2 stay silent.
    void searchOtherPortsWhenSilent(std::function<QStringList()> ports)
    {
        m_transfer.searchOtherPortsWhenSilent(std::move(ports));
    }
    // A failure that no command handled: the program's error box, as for the failures commands report.
    void showFailure(const QString& text) { reportError(text); }

Q_SIGNALS:
    // The user chose other devices for COM1 and COM2 (they are in the settings now).
    void portChoiceChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    // A table dropped on the window is opened as "Открыть" opens it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The window's title: the table's name, a read-only mark, the program's title.
    void showTableTitle(const QString& path);
    struct CommandSpec;
    static bool changesTable(void (MainWindow::*handler)());
    void buildCommands();
    // "Файл" lists the tables last opened or created, newest first; files gone since drop out.
    void buildRecentTables(QMenu* fileMenu);
    void rememberTable(const QString& path);
    // Typing into a table open only for reading: the user is told why, once an opening.
    void tellReadOnly(const QString& reason);
    void updateRecentTables();
    void buildPages();
    // What the window shows with no table open: a word on what to do and the two ways to begin.
    QWidget* buildNoTablePanel();
    void setTableCommandsEnabled(bool enabled);
    void updateUndoCommand();
    void hidePages();
    void pageShown(int index);
    void setPresentation(bool tableOpen, const QString& title);
    // Shows the workspace as it is: its page, rows and figures, or the no-table state.
    void showWorkspace();
    void showWhetherOpen();
    void reloadGrids();
    void updateFooters();
    void updateFooters(view::GridView& grid);
    void commitEdits();
    bool receiveFromInstrument();
    // One page of the table in a tab: the kind of rows it shows, its grid with its model and footer,
    // and the name its layout is stored under.
    struct GridPage
    {
        table::RecordKind kind;
        QString layoutName;
        std::unique_ptr<view::MeasurementModel> model;
        view::GridView* grid = nullptr;
        view::FooterLine* footer = nullptr;
    };
    const GridPage& pageOf(const view::GridView& grid) const;
    // The tab that shows this kind of rows.
    int tabOf(table::RecordKind kind) const;
    void loadGridLayouts();
    void saveGridLayouts();
    // The column titles mark the order the workspace tells for each page.
    void showSortMarks();
    void sortByTitle(view::GridView& grid, int section, view::TitleState state);
    // Asks for a file and writes the page in view to it, in the order it shows, telling how it went.
    void exportShownPage(const QString& filter, const QString& suffix, const QString& caption,
                         const std::function<void(const QString&)>& write);
    // Runs a command on the table: pending edits committed first, then `thenShow` (what the command
    // left), then its failure, if any, in the error box. True when the command went through.
    bool runCommand(const std::function<void()>& command, const std::function<void()>& thenShow = {});
    // A table just opened or made: its title, page, grid layouts, and its place among the recent tables.
    void showTable(const QString& path);
    // The one place that shows a failure: a box captioned with the program's title.
    void reportError(const QString& text);
    void reportError(const files::UserError& error) { reportError(error.message()); }

    std::vector<QAction*> m_recentTables;
    QAction* m_recentSeparator = nullptr;
    bool m_toldReadOnly = false;
    UserDialogs& m_dialogs;
    SettingsStore& m_settings;
    link::TransferJob m_transfer;
    workspace::Workspace m_workspace;
    BackgroundTransferKeeper m_transferKeeper;
    QString m_lastDirectory;
    QString m_exportDirectory; // the export's dialog keeps the folder the program started with
    bool m_exiting = false;

    std::map<QString, QAction*> m_commands;
    QStackedWidget* m_central = nullptr; // the no-table panel or the pages
    QWidget* m_noTablePanel = nullptr;
    QTabWidget* m_pages = nullptr;
    QLabel* m_selectionStatus = nullptr;
    std::vector<GridPage> m_gridPages; // in tab order
    // The footers' figures of a large page wait for its first paint (MainWindow::reloadGrids).
    bool m_figuresAfterPaint = false;
    AboutBox* m_about = nullptr;
};

} // namespace darni::app
