// Everything a user can do to the measurement tables, without a window.
#include "workspace.h"

#include "dbase/cp1251.h"
#include "dbase/tableerror.h"
#include "dbase/tablepaths.h"
#include "decode/stampseconds.h"
#include "decode/transferdecoding.h"
#include "files/atomicfile.h"
#include "files/journal.h"
#include "output/csvexport.h"
#include "output/excelexport.h"
#include "output/report/reportlayout.h"
#include "output/xlsxexport.h"
#include "outputtarget.h"
#include "table/numbertext.h"
#include "table/tablelog.h"
#include "table/tableorder.h"
#include "transfer/transferfile.h"
#include "undocopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>

namespace darni::workspace {

using dbase::TableError;
using table::DbfTable;
using table::Field;
using table::RecordKind;

namespace {
// A comment longer than the field is cut to it when stored.
constexpr int kCommentWidth = 100;

constexpr RecordKind kKinds[] = {RecordKind::Ultrasonic, RecordKind::PullOff};

bool isWholeNumberField(Field field)
{
    const table::ValueType type = table::fieldSpec(field).valueType;
    return type == table::ValueType::Integer || type == table::ValueType::SmallInteger;
}

QString damagedMessage()
{
    return QStringLiteral("База данных повреждена !");
}

// Why a table could not be opened, in the user's words.
QString openFailureMessage(const dbase::TableError& error)
{
    switch (error.cause()) {
    case dbase::TableError::Cause::NotATable:
        // The cause goes on the next line, so that a user can tell a foreign file from a damaged one.
        return damagedMessage() + QLatin1Char('\n') + error.message();
    case dbase::TableError::Cause::MissingField:
    case dbase::TableError::Cause::IncompatibleField:
        return QStringLiteral("Это таблица другой программы, а не таблица измерений ОРНАК-ТР5.\n%1")
            .arg(error.message());
    default:
        return error.message();
    }
}

// Only writing is barred: the table can still be opened for reading.
bool barsOnlyWriting(const dbase::TableError& error)
{
    return error.cause() == dbase::TableError::Cause::Locked || error.cause() == dbase::TableError::Cause::ReadOnly ||
           error.cause() == dbase::TableError::Cause::NoPermission;
}

table::RowFilter rowsOfKind(RecordKind kind)
{
    return table::RowFilter::recordKind(table::nbTypeOf(kind));
}
} // namespace

QString Workspace::openFailureCaption()
{
    return QStringLiteral("Ошибка");
}

// ---- state --------------------------------------------------------------------------------------

table::RowFilter Workspace::pageFilter() const
{
    return rowsOfKind(m_page);
}

table::RecordView Workspace::pageRows()
{
    if (!isOpen())
        return {};
    table::RecordView page = m_table.view(pageFilter());
    if (m_selection.isEmpty())
        return page;
    // Every reader of the page asks in turn (grid, footers, status, report): the selection walks the
    // rows once while the rows, their order and their values stand.
    const std::uint64_t generation = m_table.generation();
    if (!m_selectedRows || m_selectedRows->generation != generation || m_selectedRows->edits != m_edits)
        m_selectedRows = SelectedRows{generation, m_edits, m_selection.selectedSlots(page, m_page)};
    return m_table.viewOfSlots(m_selectedRows->slots);
}

void Workspace::setSelection(table::RowSelection selection)
{
    m_selection = std::move(selection);
    m_selectedRows.reset();
    recompute();
}

int Workspace::pageRowCountUnselected()
{
    return isOpen() ? m_table.view(pageFilter()).size() : 0;
}

QString Workspace::selectionNote()
{
    if (!isOpen() || m_selection.isEmpty())
        return {};
    return QStringLiteral("Отобрано %1 из %2 строк").arg(pageRows().size()).arg(pageRowCountUnselected());
}

table::GroupSummary Workspace::groupSummary(table::GroupBy by)
{
    return table::summarizeByGroups(pageRows(), m_page, by);
}

QStringList Workspace::valuesOnPage(table::Field field)
{
    QStringList values;
    if (!isOpen())
        return values;
    const table::RecordView rows = m_table.view(pageFilter());
    std::unordered_set<QString> seen;
    for (int row = 0; row < rows.size(); ++row) {
        const QString value = dbase::cp1251::toUnicode(rows.text(row, field)).trimmed();
        if (!value.isEmpty() && seen.insert(value.toLower()).second)
            values << value;
    }
    return values;
}

std::pair<QDateTime, QDateTime> Workspace::momentsOnPage()
{
    QDateTime earliest;
    QDateTime latest;
    if (!isOpen())
        return {earliest, latest};
    const table::RecordView rows = m_table.view(pageFilter());
    for (int row = 0; row < rows.size(); ++row) {
        const auto moment = table::rowMoment(rows, row);
        if (!moment)
            continue;
        if (!earliest.isValid() || *moment < earliest)
            earliest = *moment;
        if (!latest.isValid() || *moment > latest)
            latest = *moment;
    }
    return {earliest, latest};
}

void Workspace::choosePage()
{
    // The pull-off page when at least one row is a pull-off row, else the ultrasonic page.
    const std::array<int, 2> kinds = {table::nbTypeOf(RecordKind::PullOff), table::nbTypeOf(RecordKind::Ultrasonic)};
    m_page = m_table.firstKindPresent(kinds) == table::nbTypeOf(RecordKind::PullOff) ? Page::PullOff : Page::Ultrasonic;
    m_selectedRows.reset();
}

void Workspace::readDeviceTypeFromPage()
{
    const table::RecordView rows = pageRows();
    m_deviceType = rows.isEmpty() ? 0 : static_cast<std::uint8_t>(rows.integer(0, Field::DEV_TYPE));
}

void Workspace::recompute()
{
    m_statistics.reset();
}

const table::TableStatistics& Workspace::statistics()
{
    if (!m_statistics)
        m_statistics = isOpen() ? table::minMeanMax(pageRows()) : table::TableStatistics{};
    return *m_statistics;
}

void Workspace::changeWithUndo(undo::Change change, const QString& name, const std::function<void()>& command)
{
    // A command that fails changes nothing: its copy goes, and the earlier command's stays untouched.
    undo::PendingCopy copy(m_table.path(), change);
    const UndoState before = std::exchange(m_undo, UndoState::BeforeCommand);
    try {
        command();
    } catch (...) {
        m_undo = before;
        throw;
    }
    forgetMarkedRows();
    if (before != UndoState::Nothing)
        pushNewestStepDown();
    keepUndoCopy(copy);
    afterNewStep(name);
}

bool Workspace::pushNewestStepDown()
{
    if (!m_keepsHistory)
        return true;
    const int sequence = m_nextSequence++;
    try {
        undo::keepFileAs(undo::copyPathFor(m_table.path()), undo::olderStepPath(m_table.path(), sequence));
    } catch (const files::UserError& e) {
        // The newest step stands; only the older ones, which can no longer follow it in order, go.
        qCWarning(lcTable) << "older undo step not kept:" << e.message();
        for (const Step& step : m_olderSteps)
            QFile::remove(undo::olderStepPath(m_table.path(), step.sequence));
        m_olderSteps.clear();
        return false;
    }
    m_olderSteps.push_back({m_newestStepName, sequence});
    return true;
}

void Workspace::afterNewStep(const QString& name)
{
    m_newestStepName = name;
    dropRedoSteps();
    boundHistory();
}

void Workspace::dropRedoSteps()
{
    for (const Step& step : m_redoSteps)
        QFile::remove(undo::redoStepPath(m_table.path(), step.sequence));
    m_redoSteps.clear();
}

qint64 Workspace::historyBytes() const
{
    if (!isOpen())
        return 0;
    const QString path = m_table.path();
    qint64 bytes = QFileInfo(undo::copyPathFor(path)).size();
    for (const Step& step : m_olderSteps)
        bytes += QFileInfo(undo::olderStepPath(path, step.sequence)).size();
    for (const Step& step : m_redoSteps)
        bytes += QFileInfo(undo::redoStepPath(path, step.sequence)).size();
    return bytes;
}

void Workspace::boundHistory()
{
    // The oldest steps go first, then the furthest redo steps. The newest step, darni-cli's one level,
    // always stays.
    const QString path = m_table.path();
    const qint64 bound = kHistoryTables * QFileInfo(path).size();
    while (historyBytes() > bound && (!m_olderSteps.empty() || !m_redoSteps.empty())) {
        if (!m_olderSteps.empty()) {
            QFile::remove(undo::olderStepPath(path, m_olderSteps.front().sequence));
            m_olderSteps.erase(m_olderSteps.begin());
        } else {
            QFile::remove(undo::redoStepPath(path, m_redoSteps.front().sequence));
            m_redoSteps.erase(m_redoSteps.begin());
        }
    }
}

void Workspace::endHistory()
{
    if (isOpen() && !isReadOnly())
        undo::removeSessionSteps(m_table.path());
    m_olderSteps.clear();
    m_redoSteps.clear();
    m_newestStepName.clear();
}

void Workspace::forgetMarkedRows()
{
    // Marked rows are named by their slots, which a rewrite or a reopening gives to other rows: the
    // selection keeps its other conditions, which name values.
    if (m_selection.markedSlots) {
        m_selection.markedSlots.reset();
        recompute();
    }
}

void Workspace::keepUndoCopy(undo::PendingCopy& copy)
{
    // The command has committed: a copy that cannot take its place costs the undo, never the command.
    try {
        copy.keep();
    } catch (const files::UserError& e) {
        qCWarning(lcTable) << "undo copy not kept:" << e.message();
        m_undo = UndoState::Nothing;
        m_undoWarning = QStringLiteral("Копия таблицы для отмены не сохранена: ") + e.message();
    }
}

void Workspace::forgetUndo()
{
    // Only a copy of this opening's making: one that darni-cli left for its own "undo" stays.
    if (m_undo != UndoState::Nothing)
        undo::discardCopy(m_table.path());
    m_undo = UndoState::Nothing;
    endHistory();
}

std::optional<QString> Workspace::beginEditing()
{
    if (!isOpen() || isReadOnly())
        return QStringLiteral("Таблица открыта только для чтения.");
    if (m_undo != UndoState::BeforeUnsavedEdits) {
        // The edits until the next save are one step, as a command is.
        const bool pushed = m_undo != UndoState::Nothing && pushNewestStepDown() && m_keepsHistory;
        try {
            undo::takeCopy(m_table.path());
        } catch (const files::UserError& e) {
            if (pushed) {
                QFile::remove(undo::olderStepPath(m_table.path(), m_olderSteps.back().sequence));
                m_olderSteps.pop_back();
            }
            return e.message();
        }
        m_undo = UndoState::BeforeUnsavedEdits;
        afterNewStep(QStringLiteral("правку строк"));
    }
    m_modified = true;
    return std::nullopt;
}

void Workspace::note(const QString& what) const
{
    files::journal::write(QStringLiteral("Таблица %1: %2").arg(QDir::toNativeSeparators(m_table.path()), what));
}

void Workspace::afterOpening()
{
    // A selection belongs to the table it was made on.
    m_selection = {};
    // The page first: the device type and the figures are those of the page in view, never of the
    // filter that the table opened before left behind.
    choosePage();
    readDeviceTypeFromPage();
    recompute();
    m_modified = false;
    // An undo copy whose writing was cut short is of no use to anyone.
    undo::removeAbandoned(m_table.path());
    note(QStringLiteral("открыта%1, записей в файле %2")
             .arg(isReadOnly() ? QStringLiteral(" только для чтения") : QString())
             .arg(m_table.slotCount()));
}

// ---- file commands ------------------------------------------------------------------------------

void Workspace::checkCreatable(const QString& path)
{
    DbfTable::checkReplaceable(path);
}

TakenTransfer Workspace::takeTransfer(const QString& path, const transfer::Transfer& received, TransferTarget target,
                                      TransferKeeper* keeper)
{
    // The instrument answered with this transfer: its data, whatever the table makes of them, are the
    // data in hand, and their device type chooses the report.
    m_deviceType = received.header.deviceType;
    TakenTransfer taken;
    try {
        taken = target == TransferTarget::NewTable ? createFromTransfer(path, received) : appendTransfer(received);
    } catch (const files::UserError& e) {
        if (!keeper)
            throw;
        // Whatever failed once the data were in, they are kept; the message says where and what to do.
        throw files::UserError(e.message() + QLatin1Char('\n') + transfer::rescueTransferReport(path, received));
    }
    note(target == TransferTarget::NewTable ? QStringLiteral("создана из передачи, строк %1").arg(taken.added())
                                            : QStringLiteral("дополнена, добавлено строк %1").arg(taken.added()));
    if (keeper)
        taken.kept = keeper->keep(path, received);
    return taken;
}

TakenTransfer Workspace::createFromTransfer(const QString& path, const transfer::Transfer& received)
{
    if (isOpen())
        close(false);
    TakenTransfer taken;
    // A table replaced by the new one stays the undo copy, so that no click in a file dialog loses it.
    taken.replacedTable = QFileInfo::exists(files::resolvedPath(path));
    std::optional<undo::PendingCopy> copy;
    if (taken.replacedTable)
        copy.emplace(path, undo::Change::Replacement);
    try {
        m_modified = false;
        m_table.openNew(path);
        const auto result = addTransferRows(received, decode::DecodeMode::Create, {});
        m_table.commitNew();
        taken.addedFirstBlock = result.addedFirstBlock;
        taken.addedSecondBlock = result.addedSecondBlock;
    } catch (...) {
        // The new table is thrown away whole; an earlier one of that name is as it was, and so are
        // the copy and state of the command before.
        m_table.close();
        throw;
    }
    m_undo = taken.replacedTable ? UndoState::BeforeCommand : UndoState::Nothing;
    m_selection = {};
    if (copy)
        keepUndoCopy(*copy);
    undo::removeSessionSteps(path);
    afterNewStep(QStringLiteral("создание таблицы"));
    choosePage();
    recompute();
    m_modified = false;
    return taken;
}

bool Workspace::open(const QString& path)
{
    if (isOpen())
        close(false);
    // A table that may not be written now (another program holds it, or it is read-only) is still
    // shown, for reading: viewing, sorting, printing and export work, nothing changes it.
    m_readOnlyReason.clear();
    if (openTable(path, DbfTable::Access::ReadWrite)) {
        startHistory();
        afterOpening();
        return true;
    }
    if (!m_failedOnlyForWriting)
        return false;
    const QString whyNotForWriting = m_openFailure;
    if (!openTable(path, DbfTable::Access::ReadOnly))
        return false;
    m_readOnlyReason = whyNotForWriting;
    afterOpening();
    return true;
}

bool Workspace::openForReading(const QString& path)
{
    return openWith(path, DbfTable::Access::ReadOnly);
}

bool Workspace::openForWriting(const QString& path)
{
    return openWith(path, DbfTable::Access::ReadWrite);
}

bool Workspace::openWith(const QString& path, DbfTable::Access access)
{
    if (isOpen())
        close(false);
    m_readOnlyReason.clear();
    if (!openTable(path, access))
        return false;
    startHistory();
    afterOpening();
    return true;
}

bool Workspace::openTable(const QString& path, DbfTable::Access access)
{
    m_openFailure.clear();
    m_failedOnlyForWriting = false;
    m_modified = false;
    try {
        m_table.open(path, access);
    } catch (const dbase::TableError& e) {
        qCWarning(lcTable) << "open failed:" << e.message();
        m_openFailure = openFailureMessage(e);
        m_failedOnlyForWriting = access == DbfTable::Access::ReadWrite && barsOnlyWriting(e);
        return false;
    }
    return true;
}

void Workspace::reopen(Pending pending)
{
    const QString tag = m_table.activeTag();
    const QString path = m_table.path();
    const auto access = m_table.isWritable() ? DbfTable::Access::ReadWrite : DbfTable::Access::ReadOnly;
    if (pending == Pending::Write)
        m_table.close();
    else
        m_table.abandon();
    try {
        m_table.open(path, access);
        if (!tag.isEmpty() && m_table.tagNames().contains(tag, Qt::CaseInsensitive))
            m_table.setActiveTag(tag);
    } catch (...) {
        m_table.close();
        throw;
    }
}

void Workspace::closeTable(IndexFile index)
{
    m_modified = false;
    m_selection = {};
    if (!isOpen())
        return;
    const bool writable = m_table.isWritable();
    const QString path = m_table.path();
    m_table.close();
    // The sort order lives only while the table is open. A missing file is not an error. A table open
    // only for reading leaves its folder as it found it.
    if (writable && index == IndexFile::Remove)
        QFile::remove(dbase::indexFilePath(path));
}

void Workspace::dropFailedAppend() noexcept
{
    if (!isOpen())
        return;
    // Rows of a failed append are never counted: the table goes back to those it held, and only a
    // table that cannot be opened again is left closed, which isOpen() then tells.
    try {
        reopen(Pending::Drop);
    } catch (const std::exception& e) {
        qCWarning(lcTable) << "table not opened again after a failed append:" << e.what();
    }
}

decode::StoredStamps Workspace::storedStamps(const transfer::Transfer& transfer)
{
    // New records follow the stored ultrasonic rows, the newest of which are the last in the file,
    // whatever order the page shows.
    return decode::storedStamps(transfer, m_table.view(rowsOfKind(RecordKind::Ultrasonic), DbfTable::Order::File));
}

decode::DecodeResult Workspace::addTransferRows(const transfer::Transfer& transfer, decode::DecodeMode mode,
                                                const decode::StoredStamps& stored)
{
    return decode::decodeTransfer(transfer, mode, stored,
                                  [this](std::span<const table::NewRow> rows) { m_table.appendRows(rows); });
}

TakenTransfer Workspace::appendTransfer(const transfer::Transfer& received)
{
    TakenTransfer taken;
    taken.messageCaption = decode::DecodeResult::messageCaption();
    if (!isOpen() || isReadOnly())
        return taken;
    // Nothing new: no byte is written, and the copy of an earlier command stays for its undo.
    const decode::StoredStamps stored = storedStamps(received);
    if (decode::newRecordCount(received, stored) == 0) {
        taken.messages = decode::DecodeResult::nothingAddedMessages();
        return taken;
    }
    resetSorting();
    decode::DecodeResult result;
    changeWithUndo(undo::Change::InPlace, QStringLiteral("дополнение таблицы"), [&] {
        try {
            result = addTransferRows(received, decode::DecodeMode::Append, stored);
            reopen();
        } catch (...) {
            dropFailedAppend();
            throw;
        }
        m_modified = false;
    });
    choosePage();
    recompute();
    taken.addedFirstBlock = result.addedFirstBlock;
    taken.addedSecondBlock = result.addedSecondBlock;
    taken.messages = result.messages;
    return taken;
}

void Workspace::save()
{
    if (!isOpen() || isReadOnly())
        return;
    reopen();
    m_modified = false;
    if (m_undo == UndoState::BeforeUnsavedEdits)
        m_undo = UndoState::BeforeSavedEdits;
    note(QStringLiteral("сохранена"));
}

void Workspace::close(bool saveFirst)
{
    if (isOpen())
        forgetUndo();
    if (saveFirst && m_modified)
        save();
    closeTable(IndexFile::Remove);
}

std::optional<QString> Workspace::closeKeepingIndex()
{
    if (!isOpen())
        return std::nullopt;
    const QString path = m_table.path();
    const bool keptCopy = m_undo != UndoState::Nothing;
    m_undo = UndoState::Nothing;
    closeTable(IndexFile::Keep);
    if (const auto warning = std::exchange(m_undoWarning, std::nullopt))
        return warning;
    if (!keptCopy)
        return std::nullopt;
    // The copy is put back later only over the table exactly as this command left it.
    try {
        undo::recordState(path);
    } catch (const files::UserError& e) {
        return QStringLiteral("Копия таблицы для отмены не сохранена: ") + e.message();
    }
    return std::nullopt;
}

void Workspace::discardUndo()
{
    if (isOpen())
        forgetUndo();
}

void Workspace::closeDiscardingEdits()
{
    if (!isOpen())
        return;
    const QString path = m_table.path();
    const bool editsToDrop = m_undo == UndoState::BeforeUnsavedEdits;
    m_undo = UndoState::Nothing;
    closeTable(IndexFile::Remove);
    if (editsToDrop)
        undo::restoreCopy(path);
    else
        undo::discardCopy(path);
}

void Workspace::undo()
{
    if (!canUndo())
        throw files::UserError(undo::nothingToUndoMessage());
    const QString path = m_table.path();
    const UndoState before = m_undo;
    const QString undone = m_newestStepName;
    m_undo = UndoState::Nothing;
    closeTable(IndexFile::Remove);
    // The table as it stands can be done again: a second name for the file the copy is about to
    // replace, so no bytes are copied.
    std::optional<Step> redoStep;
    if (m_keepsHistory) {
        redoStep = Step{undone, m_nextSequence++};
        try {
            undo::keepFileAs(path, undo::redoStepPath(path, redoStep->sequence));
        } catch (const files::UserError& e) {
            qCWarning(lcTable) << "redo step not kept:" << e.message();
            redoStep.reset();
        }
    }
    try {
        undo::restoreCopy(path);
    } catch (const files::UserError&) {
        // The file and its copy are as they were: the table comes back as it stood.
        if (redoStep)
            QFile::remove(undo::redoStepPath(path, redoStep->sequence));
        if (reopenForWriting(path))
            m_undo = before;
        throw;
    }
    if (redoStep)
        m_redoSteps.push_back(*redoStep);
    // The step before becomes the one the next undo puts back.
    m_newestStepName.clear();
    if (!m_olderSteps.empty()) {
        const Step older = m_olderSteps.back();
        m_olderSteps.pop_back();
        try {
            files::replaceFile(undo::olderStepPath(path, older.sequence), undo::copyPathFor(path));
            m_undo = UndoState::BeforeCommand;
            m_newestStepName = older.name;
        } catch (const files::UserError& e) {
            // The steps before it can no longer follow in order: they go, what can be redone stays.
            qCWarning(lcTable) << "older undo step lost:" << e.message();
            for (const Step& lost : m_olderSteps)
                QFile::remove(undo::olderStepPath(path, lost.sequence));
            QFile::remove(undo::olderStepPath(path, older.sequence));
            m_olderSteps.clear();
        }
    }
    if (!reopenForWriting(path))
        throw files::UserError(openFailure());
    note(QStringLiteral("отменено: %1").arg(undone));
}

void Workspace::redo()
{
    if (!canRedo())
        throw files::UserError(QStringLiteral("Нечего повторять: отмененных команд нет."));
    const QString path = m_table.path();
    const Step step = m_redoSteps.back();
    const UndoState before = m_undo;
    closeTable(IndexFile::Remove);
    // The table as it stands becomes the newest step again, the one before it joining the older ones.
    const std::size_t olderBefore = m_olderSteps.size();
    try {
        if (before != UndoState::Nothing)
            pushNewestStepDown();
        undo::PendingCopy copy(path, undo::Change::Replacement);
        undo::restoreStep(undo::redoStepPath(path, step.sequence), path);
        m_redoSteps.pop_back();
        m_undo = UndoState::BeforeCommand;
        keepUndoCopy(copy);
    } catch (const files::UserError&) {
        // The table and the step are as they were; a step pushed down for nothing goes again.
        while (m_olderSteps.size() > olderBefore) {
            QFile::remove(undo::olderStepPath(path, m_olderSteps.back().sequence));
            m_olderSteps.pop_back();
        }
        reopenForWriting(path);
        throw;
    }
    if (m_undo == UndoState::Nothing) {
        // No copy of the table before the redo: the older steps would skip a state.
        for (const Step& lost : m_olderSteps)
            QFile::remove(undo::olderStepPath(path, lost.sequence));
        m_olderSteps.clear();
    }
    m_newestStepName = step.name;
    if (!reopenForWriting(path))
        throw files::UserError(openFailure());
    note(QStringLiteral("повторено: %1").arg(step.name));
}

void Workspace::startHistory()
{
    // What a killed session of this table left of its history is of no use to this one.
    if (!isReadOnly())
        undo::removeSessionSteps(m_table.path());
}

bool Workspace::reopenForWriting(const QString& path)
{
    m_readOnlyReason.clear();
    if (!openTable(path, DbfTable::Access::ReadWrite))
        return false;
    afterOpening();
    return true;
}

void Workspace::undoClosed(const QString& path)
{
    // The table must not be held by another writer while its file is replaced.
    DbfTable::checkReplaceable(path);
    undo::restoreCopy(path, undo::Check::Recorded);
}

// ---- row commands -------------------------------------------------------------------------------

void Workspace::deleteRows(const std::vector<std::uint32_t>& slots)
{
    if (slots.empty() || !isOpen() || isReadOnly())
        return;
    resetSorting();
    // The figures of the rows that stay, worked out from the rows as they are read now rather than by
    // a walk over the rewritten file afterwards; the same rows in the same order give the same figures.
    std::optional<table::TableStatistics> after;
    if (m_statistics)
        after = table::minMeanMax(pageRowsWithout(slots));
    // The rewrite keeps the table open and locked throughout, and its order. The file then holds
    // everything, edits included, so the table counts as saved.
    const auto rows = static_cast<long>(slots.size());
    // "удаление 1 строки", "удаление 21 строки", "удаление 3 строк", "удаление 11 строк"
    constexpr long kTens = 10;
    constexpr long kHundreds = 100;
    constexpr long kEleven = 11;
    const bool singular = rows % kTens == 1 && rows % kHundreds != kEleven;
    changeWithUndo(
        undo::Change::Replacement,
        QStringLiteral("удаление %1 %2").arg(rows).arg(singular ? QStringLiteral("строки") : QStringLiteral("строк")),
        [&] { m_table.removeRows(slots); });
    m_modified = false;
    m_statistics = after;
    note(QStringLiteral("удалено строк %1").arg(slots.size()));
}

table::RecordView Workspace::pageRowsWithout(const std::vector<std::uint32_t>& slots)
{
    const table::RecordView page = pageRows();
    const std::unordered_set<std::uint32_t> removed(slots.begin(), slots.end());
    std::vector<std::uint32_t> kept;
    kept.reserve(page.slots().size());
    std::copy_if(page.slots().begin(), page.slots().end(), std::back_inserter(kept),
                 [&removed](std::uint32_t slot) { return !removed.contains(slot); });
    return m_table.viewOfSlots(std::move(kept));
}

bool Workspace::renumber(std::span<const std::uint32_t> pageOrder)
{
    if (!isOpen() || isReadOnly())
        return false;
    if (alreadyNumbered(pageOrder))
        return false;
    // The rows are fixed before the first number is written, so a page sorted by the number itself
    // still gets every row numbered exactly once.
    changeWithUndo(undo::Change::Replacement, QStringLiteral("перенумерацию строк"), [&] {
        if (!pageOrder.empty()) {
            m_table.renumberRows(pageOrder);
            return;
        }
        const table::RecordView rows = pageRows();
        m_table.renumberRows(rows.slots());
    });
    note(QStringLiteral("строки перенумерованы"));
    return true;
}

bool Workspace::alreadyNumbered(std::span<const std::uint32_t> pageOrder)
{
    const table::RecordView rows = pageRows();
    if (pageOrder.empty())
        pageOrder = rows.slots();
    else if (!holdsThePageRows(pageOrder, rows))
        return false;
    // Read in the wanted order, so that the first row out of step ends the reading: a table with gaps
    // is told from a numbered one within its first gap, not after a walk over all its rows.
    const table::RecordView wanted = m_table.viewOfSlots({pageOrder.begin(), pageOrder.end()});
    for (int row = 0; row < wanted.size(); ++row) {
        if (wanted.number(row, Field::N) != static_cast<double>(row + 1))
            return false;
    }
    return true;
}

bool Workspace::holdsThePageRows(std::span<const std::uint32_t> order, const table::RecordView& rows)
{
    if (order.size() != rows.slots().size())
        return false;
    if (std::equal(order.begin(), order.end(), rows.slots().begin()))
        return true;
    const std::uint32_t highest = rows.isEmpty() ? 0 : *std::max_element(rows.slots().begin(), rows.slots().end());
    std::vector<bool> inPage(static_cast<std::size_t>(highest) + 1, false);
    for (const std::uint32_t slot : rows.slots())
        inPage[slot] = true;
    return std::all_of(order.begin(), order.end(), [&](std::uint32_t slot) {
        if (slot > highest || !inPage[slot])
            return false;
        inPage[slot] = false; // each row once
        return true;
    });
}

std::optional<QString> Workspace::editField(std::uint32_t slot, Field field, const QString& text, const QLocale& locale)
{
    if (!isOpen() || isReadOnly())
        return QStringLiteral("Таблица открыта только для чтения.");
    const QString rowGone = QStringLiteral("Этой строки на странице больше нет.");
    if (!m_table.isLive(slot))
        return rowGone;
    const table::RecordView row = m_table.viewOfSlots({slot});
    if (!pageFilter().accepts(row.integer(0, Field::NB_TYPE)))
        return rowGone;
    const QString trimmed = text.trimmed();
    const table::ValueType type = table::fieldSpec(field).valueType;
    table::FieldValue value = table::FieldValue::blank();
    if (trimmed.isEmpty()) {
        if (row.isNull(0, field))
            return std::nullopt;
    } else if (type == table::ValueType::Text) {
        const int width = field == Field::COMMENT ? kCommentWidth : table::fieldSpec(field).width;
        const QByteArray bytes = dbase::cp1251::fromUnicode(QStringView(text).left(width));
        // Stored text keeps no trailing blanks, so text that differs only in them is no change.
        qsizetype end = bytes.size();
        while (end > 0 && bytes[end - 1] == ' ')
            --end;
        if (bytes.left(end) == row.text(0, field))
            return std::nullopt;
        value = table::FieldValue::text(bytes.toStdString());
    } else {
        bool ok = false;
        double number = locale.toDouble(trimmed, &ok);
        if (!ok)
            number = QLocale::c().toDouble(trimmed, &ok);
        if (!ok)
            return QStringLiteral("\"%1\" не является числом.").arg(trimmed);
        // A whole-number column takes whole numbers only: "12,7" is refused, not cut to 12.
        if (isWholeNumberField(field) && number != std::trunc(number))
            return QStringLiteral("\"%1\" — не целое число, а в этом столбце только целые.").arg(trimmed);
        if (row.number(0, field) == number)
            return std::nullopt;
        value = table::FieldValue::real(number);
    }
    try {
        m_table.setField(slot, field, value);
    } catch (const dbase::TableError& e) {
        return e.message();
    }
    ++m_edits; // a row's values changed: it may leave the selection or come into it
    return std::nullopt;
}

void Workspace::sortBy(Page page, Field field, bool descending)
{
    if (!isOpen())
        return;
    // A sort writes only the header's index flag and date: a copy that an earlier command left for its
    // undo still stands for the table, and its recorded state follows the header.
    const bool undoStood = m_table.isWritable() && m_undo == UndoState::Nothing && !undo::copyProblem(m_table.path());
    table::sortByField(m_table, table::sortTagOf(page), field, descending);
    if (!undoStood)
        return;
    try {
        undo::recordState(m_table.path());
    } catch (const files::UserError& e) {
        qCWarning(lcTable) << "undo state not recorded after a sort:" << e.message();
    }
}

std::vector<std::uint32_t> Workspace::rowsAtPositions(std::span<const double> positions)
{
    const table::RecordView rows = pageRows();
    std::set<std::uint32_t> slots;
    for (const double position : positions) {
        if (position != std::trunc(position) || position < 1 || position > rows.size()) {
            throw RowChoiceError(RowChoiceError::Cause::NoSuchPosition,
                                 QStringLiteral("На странице нет строки %1 (строк на странице: %2)")
                                     .arg(table::numberText(position))
                                     .arg(rows.size()));
        }
        slots.insert(rows.slotAt(static_cast<int>(position) - 1));
    }
    return {slots.begin(), slots.end()};
}

std::vector<std::uint32_t> Workspace::rowsAtPositions(std::span<const PositionRange> ranges)
{
    const double rows = pageRows().size();
    std::vector<double> positions;
    for (const PositionRange& range : ranges) {
        // Only the ends need a look: a range whose ends are on the page lies on it whole.
        const double ends[] = {range.first, range.last};
        (void)rowsAtPositions(std::span<const double>(ends));
        for (double position = range.first; position <= range.last && position <= rows; ++position)
            positions.push_back(position);
    }
    return rowsAtPositions(std::span<const double>(positions));
}

std::vector<std::uint32_t> Workspace::rowsNumbered(std::span<const double> numbers, bool allMatching)
{
    const table::RecordView rows = pageRows();
    std::map<double, std::vector<int>> matches;
    for (const double n : numbers)
        matches[n];
    for (int row = 0; row < rows.size(); ++row) {
        const auto number = rows.number(row, Field::N);
        if (number && matches.count(*number))
            matches[*number].push_back(row);
    }
    std::set<std::uint32_t> slots;
    for (const auto& [number, found] : matches) {
        if (found.empty()) {
            throw RowChoiceError(RowChoiceError::Cause::NoSuchNumber,
                                 QStringLiteral("На странице нет строки с номером %1").arg(table::numberText(number)));
        }
        if (found.size() > 1 && !allMatching) {
            QStringList places;
            for (const int row : found)
                places << QString::number(row + 1);
            throw RowChoiceError(RowChoiceError::Cause::NumberOnSeveralRows,
                                 QStringLiteral("Номер %1 есть у %2 строк страницы (позиции %3)")
                                     .arg(table::numberText(number))
                                     .arg(found.size())
                                     .arg(places.join(QStringLiteral(", "))));
        }
        for (const int row : found)
            slots.insert(rows.slotAt(row));
    }
    return {slots.begin(), slots.end()};
}

std::optional<SortMark> Workspace::sortMark(Page page) const
{
    // The table's active order is the mark: whatever put the rows back in file order took it.
    const auto order = m_table.activeOrder();
    if (!isOpen() || !order || m_table.activeTag().compare(table::sortTagOf(page), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return SortMark{order->field, order->descending};
}

void Workspace::resetSorting()
{
    if (!isOpen())
        return;
    for (const RecordKind kind : kKinds)
        table::resetOrder(m_table, table::sortTagOf(kind));
}

void Workspace::showPage(Page page)
{
    if (!isOpen())
        return;
    m_page = page;
    m_selectedRows.reset();
    recompute();
}

// ---- output -------------------------------------------------------------------------------------

void Workspace::exportPage(const QString& path)
{
    if (!isOpen())
        return;
    checkOutputTarget(path, m_table.path());
    // The rows go out in file order, and the pages stay that way afterwards.
    resetSorting();
    output::exportToExcel(pageRows(), path);
    note(QStringLiteral("страница выгружена в %1").arg(QDir::toNativeSeparators(path)));
}

void Workspace::exportPageCsv(const QString& path)
{
    if (!isOpen())
        return;
    checkOutputTarget(path, m_table.path());
    output::exportToCsv(pageRows(), path, m_page);
    note(QStringLiteral("страница выгружена в %1").arg(QDir::toNativeSeparators(path)));
}

void Workspace::exportPageXlsx(const QString& path)
{
    if (!isOpen())
        return;
    checkOutputTarget(path, m_table.path());
    output::exportToXlsx(pageRows(), path, m_page);
    note(QStringLiteral("страница выгружена в %1").arg(QDir::toNativeSeparators(path)));
}

std::optional<output::report::PageByPageReport> Workspace::reportPages()
{
    if (!isOpen())
        return std::nullopt;
    output::report::PageByPageReport report(pageRows(), output::report::chooseReport(m_page, deviceType()));
    if (!m_selection.isEmpty())
        report.setDocumentTitle(QString::fromLatin1(report.layout().name) + QStringLiteral(" — ") + selectionNote() +
                                QStringLiteral(": ") + m_selection.inWords());
    return report;
}

TableSummary Workspace::summary()
{
    TableSummary s;
    if (!isOpen())
        return s;
    const table::RecordView all = m_table.view();
    for (int row = 0; row < all.size(); ++row) {
        const int kind = all.integer(row, Field::NB_TYPE);
        (kind == table::nbTypeOf(RecordKind::Ultrasonic) ? s.ultrasonic
         : kind == table::nbTypeOf(RecordKind::PullOff)  ? s.pullOff
                                                         : s.other)++;
    }
    const table::RecordView page = pageRows();
    s.pageRows = page.size();
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    std::int64_t latest = std::numeric_limits<std::int64_t>::min();
    for (int row = 0; row < page.size(); ++row) {
        const QString date = QString::fromLatin1(page.text(row, Field::DATE));
        const QString time = QString::fromLatin1(page.text(row, Field::TIME));
        const auto stamp = decode::stampSeconds(date, time);
        if (!stamp)
            continue;
        if (*stamp < earliest) {
            earliest = *stamp;
            s.earliest = date + QLatin1Char(' ') + time;
        }
        if (*stamp > latest) {
            latest = *stamp;
            s.latest = date + QLatin1Char(' ') + time;
        }
    }
    return s;
}

transfer::SavedTransfer Workspace::readSavedTransfer(const QString& path)
{
    transfer::SavedTransfer saved = transfer::loadTransferFile(path);
    if (const auto problem = transfer::transferProblem(saved.transfer))
        throw files::UserError(QStringLiteral("Файл %1 не подходит: %2").arg(path, *problem));
    return saved;
}

QString Workspace::uncheckedTransferWarning(const QString& path)
{
    return QStringLiteral("Внимание: файл %1 записан прежней версией программы без контрольной суммы, его "
                          "целостность проверить нельзя.")
        .arg(path);
}

} // namespace darni::workspace
