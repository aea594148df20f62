// Everything a user can do to the measurement tables, without a window: the open table, the page in
// view with its whole-page figures, the device type of the data in hand, and every command (create
// from a transfer, append, open, save, close, delete rows, renumber, edit a field, sort, export,
// report, statistics of marked rows). The window and darni-cli are front ends over this one class:
// they ask the user, call a command and show the state it left, which is always a whole one (a table
// open on a chosen page with figures that belong to it, or no table at all).
//
// Commands report failures the user must read as files::UserError (TableError, FileError, XlsError).
#pragma once

#include "decode/transferdecoding.h"
#include "output/report/pagecomposer.h"
#include "rowchoiceerror.h"
#include "table/dbftable.h"
#include "table/groupsummary.h"
#include "table/numbertext.h"
#include "table/recordkind.h"
#include "table/recordview.h"
#include "table/rowselection.h"
#include "table/tablestatistics.h"
#include "transfer/transfer.h"
#include "transfer/transferfile.h"
#include "transferkeeper.h"
#include "undocopy.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace darni::workspace {

// What darni-cli's "info" tells of a table.
struct TableSummary
{
    int ultrasonic = 0; // rows of each kind in the whole table
    int pullOff = 0;
    int other = 0;
    int pageRows = 0; // rows of the page in view
    QString earliest; // "DD.MM.YYYY HH:MM:SS" of the page's first and last measurement; empty when none
    QString latest;
};

// What a transfer is to do: make a new table (as "Создать"), or add the records newer than the open
// table's (as "Дополнить").
enum class TransferTarget { NewTable, OpenTable };

// What taking a transfer did.
struct TakenTransfer
{
    int addedFirstBlock = 0; // rows added from each block of the instrument's memory
    int addedSecondBlock = 0;
    QStringList messages; // what the append tells ("Новых данных нет", the rows added), under messageCaption
    QString messageCaption;     // "Результат"
    bool replacedTable = false; // an earlier table of the new table's name waits as the undo copy
    KeptTransfer kept;          // where the transfer was kept, or why not; empty when nobody kept it

    int added() const { return addedFirstBlock + addedSecondBlock; }
};

// Places on a page from `first` to `last`, both included (1 is the first row the page shows).
struct PositionRange
{
    double first;
    double last;
};

// The order a page's rows show in, as its column title marks it.
struct SortMark
{
    table::Field field;
    bool descending;
};

class Workspace
{
public:
    using Page = table::RecordKind;

    Workspace() = default;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // ---- state ----
    bool isOpen() const { return m_table.isOpen(); }
    // The open table is open only for reading: nothing may change it.
    bool isReadOnly() const { return isOpen() && !m_table.isWritable(); }
    // An edit of a row was begun since the table was last opened, created or saved.
    bool isModified() const { return m_modified; }
    QString path() const { return m_table.path(); }
    // The page that shows the open table; nothing with no table open.
    std::optional<Page> page() const { return isOpen() ? std::optional<Page>(m_page) : std::nullopt; }
    // The minimum, mean and maximum of P and R over the page in view, as the footers show them without marked rows;
    // worked out when first asked for after a change, so that a command that shows no figures never reads them.
    const table::TableStatistics& statistics();
    // The device type of the data in hand: the instrument's after a transfer that heard it, else the
    // first row's of the page in view when a table was opened.
    std::uint8_t deviceType() const { return m_deviceType; }
    // The page's order, made by sortBy(); nothing while its rows are in file order. A command that puts
    // the rows back in file order (append, delete, export, opening, undo, resetSorting) takes the mark
    // with it, so a front end shows it as told rather than guessing which commands did.
    std::optional<SortMark> sortMark(Page page) const;
    // The page's rows at these places (1, 2, … in the order the page shows), each once, in slot order.
    // Throws RowChoiceError (NoSuchPosition) naming the first place that is not on the page.
    std::vector<std::uint32_t> rowsAtPositions(std::span<const double> positions);
    // The same for ranges of places ("5-9"), each checked against the page before it is counted out, so
    // that a typing slip ("1-99999999999") costs nothing but its refusal.
    std::vector<std::uint32_t> rowsAtPositions(std::span<const PositionRange> ranges);
    // The page's rows whose N is one of these, in slot order. Throws RowChoiceError: NoSuchNumber for a
    // number on no row; NumberOnSeveralRows for one on several rows, naming their places, unless all
    // of them are meant.
    std::vector<std::uint32_t> rowsNumbered(std::span<const double> numbers, bool allMatching);
    // A reader's own view of the page in view (empty with no table open), in its current order: the
    // rows of the selection when one stands, so that every reader (grid, footers, charts, report,
    // exports, darni-cli) reads the same rows without a filter of its own.
    table::RecordView pageRows();
    // The selection of rows in force: empty for every row of the page. It belongs to the open table
    // and the session; opening, creating or closing a table ends it, and no file ever holds it.
    const table::RowSelection& selection() const { return m_selection; }
    void setSelection(table::RowSelection selection);
    // How many rows the page has, the selection aside.
    int pageRowCountUnselected();
    // "Отобрано 212 из 65000 строк", while a selection stands; empty otherwise.
    QString selectionNote();
    // The strength summary of the rows shown, grouped by `by`.
    table::GroupSummary groupSummary(table::GroupBy by);
    // The different values of a text field on the page (the selection aside), in the order they first
    // show: what a selection can choose from.
    QStringList valuesOnPage(table::Field field);
    // The first and last moment of the page's rows (the selection aside); invalid with none.
    std::pair<QDateTime, QDateTime> momentsOnPage();
    // An editor was opened on a cell: the table counts as changed from now on.
    void markModified() { m_modified = true; }
    // An editor is about to open on a cell. Before the first edit since the table was opened, saved or
    // changed by a command, the table as it stands is kept (for undo and for "Нет" to saving); the table
    // counts as changed from then on. Why no editor may open, in Russian, when the table cannot be kept.
    std::optional<QString> beginEditing();
    // Whether there is a command (delete rows, renumber, append, edits) that undo() can take back.
    bool canUndo() const { return isOpen() && !isReadOnly() && m_undo != UndoState::Nothing; }
    // The window keeps a history of many steps for the session of the open table: undo() takes back one
    // step after another and redo() does them again, until a new command drops what was undone. Each
    // step is a whole table, so the steps take at most kHistoryTables times the table's size on disk;
    // the oldest go first, the newest always stays. Off for darni-cli, whose "undo" takes back the last
    // command alone.
    static constexpr qint64 kHistoryTables = 6;
    void keepHistory(bool keep) { m_keepsHistory = keep; }
    bool canRedo() const { return isOpen() && !isReadOnly() && !m_redoSteps.empty(); }
    // What undo() or redo() would take back or do again ("удаление 3 строк"); empty when nothing.
    QString undoStepName() const { return canUndo() ? m_newestStepName : QString(); }
    QString redoStepName() const { return canRedo() ? m_redoSteps.back().name : QString(); }
    // How many steps undo() and redo() can still take, and the disk their copies take.
    int undoSteps() const { return canUndo() ? static_cast<int>(m_olderSteps.size()) + 1 : 0; }
    int redoSteps() const { return canRedo() ? static_cast<int>(m_redoSteps.size()) : 0; }
    qint64 historyBytes() const;

    // ---- commands ----
    // Throws UserError unless a new table could replace `path` now; asked before the instrument.
    static void checkCreatable(const QString& path);
    // Takes a transfer into a table, every step of "Создать" or "Дополнить" once the data are in: a
    // new table at `path` (the open one closed first; an earlier table of that name becomes the undo
    // copy), or the records newer than the open table's (`path` is then the open table's). The data's
    // device type is the transfer's from then on. A transfer just received goes to `keeper` once the
    // table took it; one read from a saved transfer passes none. On failure (UserError) a new table is
    // not made, an earlier one is as it was, an open one keeps its rows (isOpen() tells whether it is
    // still open), and the message says where a received transfer was rescued to.
    TakenTransfer takeTransfer(const QString& path, const transfer::Transfer& received, TransferTarget target,
                               TransferKeeper* keeper);
    // Opens a table for reading and writing, or, when only writing is barred (another program holds it,
    // it is read-only), for reading. False when it cannot be read at all; openFailure() says why.
    bool open(const QString& path);
    // Why the open table could only be opened for reading (a protected file, another program holding
    // it), in the user's words; empty when it is open for writing.
    const QString& readOnlyReason() const { return m_readOnlyReason; }
    // Opens a table only for reading: nothing is written, not even its header.
    bool openForReading(const QString& path);
    // Opens a table for reading and writing, or not at all.
    bool openForWriting(const QString& path);
    // Why the last open failed, in the user's words ("База данных повреждена !" for a damaged file).
    const QString& openFailure() const { return m_openFailure; }
    static QString openFailureCaption(); // "Ошибка"
    // Writes what is pending; on a failed reopen no table is open.
    void save();
    // Closes the table (saving first when asked); its index file goes with it.
    void close(bool saveFirst);
    // Closes the table and leaves its index file and the copy that undo() puts back, for darni-cli,
    // whose sort order and "undo" outlive it; the copy is tied to the table as the command left it.
    // Why the copy could not be kept, when it could not (the command itself stands).
    std::optional<QString> closeKeepingIndex();
    // Gives up the undo copy of this opening (the program ends with the table still open).
    void discardUndo();
    // Closes the table without its unsaved edits: the file is as it was at the last open, save or command.
    void closeDiscardingEdits();
    // Puts the table back as it was before the last command that changed it (delete rows, renumber,
    // append, or the edits since the table was last opened, saved or changed by a command) and opens it
    // again; there is nothing more to take back then. Throws UserError; no table is open when it cannot
    // be opened again.
    void undo();
    // Does again the step undo() took back last, and opens the table again. Throws UserError; the table
    // is then as it was (no table is open when it cannot be opened again).
    void redo();
    // darni-cli's "undo": puts the table at `path` (not open) back as it was before the last command that
    // changed it there. Throws UserError.
    static void undoClosed(const QString& path);
    // Removes the rows in these slots (all of them in one step); nothing to delete does nothing at all.
    void deleteRows(const std::vector<std::uint32_t>& slots);
    // Numbers the page's rows 1, 2, … in this order (the page's own order when empty); rows numbered so
    // already are left as they are, with the file. False when there was nothing to do.
    bool renumber(std::span<const std::uint32_t> pageOrder = {});
    // Stores `text` in the field of the row in `slot`, as a user typed it (in `locale`, by default the
    // Russian one of everything a person reads; "." also accepted). Blank text blanks the field. Returns why it was
    // refused, in Russian; the stored value is then kept.
    std::optional<QString> editField(std::uint32_t slot, table::Field field, const QString& text,
                                     const QLocale& locale = table::displayLocale());
    // Sorts the page's rows by the field through the page's sort tag. Throws UserError when the field
    // cannot be a key; the rows are then in file order.
    void sortBy(Page page, table::Field field, bool descending);
    // Back to file order, both pages.
    void resetSorting();
    // The user turned to the other page.
    void showPage(Page page);
    // Exports the page in view in file order (the sort orders go first); throws UserError.
    void exportPage(const QString& path);
    // The page in view, in the order it shows, as a CSV file for a Russian spreadsheet program; throws
    // UserError.
    void exportPageCsv(const QString& path);
    // The page in view, in the order it shows, as an Excel 2007+ workbook; throws UserError.
    void exportPageXlsx(const QString& path);
    // The report of the page in view, in its current order, composed page by page as it is asked for;
    // nothing with no table open.
    std::optional<output::report::PageByPageReport> reportPages();

    // Row counts and dates, for darni-cli's "info".
    TableSummary summary();

    // A saved transfer read to make a table of, as darni-cli decode and "Создать из сохранённой передачи…"
    // read one: throws UserError when the file is no saved transfer or its data are unfit to decode.
    static transfer::SavedTransfer readSavedTransfer(const QString& path);
    // Said of a saved transfer that nothing can vouch for (written before such files had a checksum).
    static QString uncheckedTransferWarning(const QString& path);

private:
    // A line of the work journal about the open table.
    void note(const QString& what) const;
    // Closes the open table, then makes `path` from the transfer.
    TakenTransfer createFromTransfer(const QString& path, const transfer::Transfer& received);
    // Adds the transfer's records newer than the stored ones; the sort orders go first, as the rows
    // are compared in file order.
    TakenTransfer appendTransfer(const transfer::Transfer& received);
    // `order` holds each row of `rows` once, and no other.
    static bool holdsThePageRows(std::span<const std::uint32_t> order, const table::RecordView& rows);
    // The page's rows but those in `slots`, in the page's order.
    table::RecordView pageRowsWithout(const std::vector<std::uint32_t>& slots);
    // What the table's undo copy holds: the file as it was before the last command, or before the
    // edits since, saved or not yet.
    enum class UndoState { Nothing, BeforeCommand, BeforeSavedEdits, BeforeUnsavedEdits };

    bool openWith(const QString& path, table::DbfTable::Access access);
    // Opens the table at `path`; false, with openFailure() saying why, when it cannot be.
    bool openTable(const QString& path, table::DbfTable::Access access);
    // Closes and opens the table again, keeping the active sort tag: with what is pending written, so
    // that everything is on disk, or dropped. Throws TableError if opening fails; no table is open then.
    enum class Pending { Write, Drop };
    void reopen(Pending pending = Pending::Write);
    void dropFailedAppend() noexcept;
    // Closes the table as it is; its index file goes too unless asked to stay.
    enum class IndexFile { Remove, Keep };
    void closeTable(IndexFile index);
    // The rows the page in view shows: those of its kind.
    table::RowFilter pageFilter() const;
    // The newest stored stamps that a transfer's records are compared with.
    decode::StoredStamps storedStamps(const transfer::Transfer& transfer);
    // Appends the transfer's rows (every record, or those newer than `stored`) in one call.
    decode::DecodeResult addTransferRows(const transfer::Transfer& transfer, decode::DecodeMode mode,
                                         const decode::StoredStamps& stored);
    // The device type of the first row of the page in view (0 when blank or no row).
    void readDeviceTypeFromPage();
    // Keeps the table for undo, then runs the command that changes it; `name` says what undo would take
    // back ("удаление 3 строк").
    void changeWithUndo(undo::Change change, const QString& name, const std::function<void()>& command);
    // Before a new copy takes the newest step's place: that step joins the older ones. False when it
    // could not be kept (the older steps are given up then).
    bool pushNewestStepDown();
    // A new step was taken: what was undone can no longer be redone, and the oldest steps go while
    // the history takes more than its bound.
    void afterNewStep(const QString& name);
    void dropRedoSteps();
    void boundHistory();
    // Removes every older and redo step of the session.
    void endHistory();
    // A table just opened for writing begins a history of its own.
    void startHistory();
    // Opens the table again after undo or redo, its history kept.
    bool reopenForWriting(const QString& path);
    // Drops the marked rows from the selection: after a rewrite their slots hold other rows.
    void forgetMarkedRows();
    // Puts the copy of a command that committed in place of the earlier command's.
    void keepUndoCopy(undo::PendingCopy& copy);
    void forgetUndo();
    // Whether the rows in this order (the page's own when empty) are numbered 1, 2, … already.
    bool alreadyNumbered(std::span<const std::uint32_t> pageOrder);
    void afterOpening();
    void choosePage();
    void recompute();

    table::DbfTable m_table;
    bool m_modified = false;
    std::uint8_t m_deviceType = 0;
    QString m_openFailure;
    bool m_failedOnlyForWriting = false;
    Page m_page = Page::Ultrasonic;
    std::optional<table::TableStatistics> m_statistics; // nothing while they are to be worked out again
    UndoState m_undo = UndoState::Nothing;
    // The window's history: the steps before the newest (oldest first) and those undone (the next to
    // redo last), each a file of undo's naming by its sequence.
    struct Step
    {
        QString name;
        int sequence;
    };
    bool m_keepsHistory = false;
    QString m_newestStepName; // of the copy that undo() puts back first
    std::vector<Step> m_olderSteps;
    std::vector<Step> m_redoSteps;
    int m_nextSequence = 1;
    // Why a command that succeeded left no copy to undo it, until a front end that closes the table
    // is told (closeKeepingIndex).
    std::optional<QString> m_undoWarning;
    QString m_readOnlyReason;
    table::RowSelection m_selection;
    // The selected rows of the page as last walked, and what they were walked for.
    struct SelectedRows
    {
        std::uint64_t generation;
        std::uint64_t edits;
        std::vector<std::uint32_t> slots;
    };
    std::optional<SelectedRows> m_selectedRows;
    std::uint64_t m_edits = 0; // fields set through editField, which may move a row in or out
};

} // namespace darni::workspace
