// The table as it was before the last command that changed it.
#include "undocopy.h"

#include "dbase/recordstore.h"
#include "dbase/tableerror.h"
#include "dbase/tablepaths.h"
#include "files/atomicfile.h"
#include "files/fileerror.h"
#include "files/setasidefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace darni::workspace::undo {

namespace {
const QString kCopySuffix = QStringLiteral(".undo");
const QString kRedoSuffix = QStringLiteral(".redo");
const QString kOlderStepInfix = QStringLiteral("-");
const QString kStateSuffix = QStringLiteral(".state");
constexpr qint64 kCopyChunk = 1 << 20;
// The recorded state's first line names the format, so that a file of another kind (or a state of an
// earlier build, whose fingerprints meant other things) is never taken for one.
const QByteArray kStateMagic = "darni-undo-state 2";
// A fingerprint covers a file's header and its end, where appended rows go: with its size, its identity
// and the time of its last change it tells a file written since, or swapped for another.
constexpr qint64 kFingerprintHeader = 32;
constexpr qint64 kFingerprintTail = 64 * 1024;

files::UserError notTaken(const files::UserError& cause)
{
    return files::UserError(QStringLiteral("Копия таблицы для отмены не сделана, команда не выполнена: ") +
                            cause.message());
}

QString statePathFor(const QString& tablePath)
{
    return copyPathFor(tablePath) + kStateSuffix;
}

using State = std::map<QByteArray, QByteArray>;

// A file's header and last bytes, where a table's writes of rows change it.
QByteArray sampledFingerprintOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(file.read(kFingerprintHeader));
    const qint64 size = file.size();
    if (size > kFingerprintHeader) {
        file.seek(std::max(kFingerprintHeader, size - kFingerprintTail));
        hash.addData(file.readAll());
    }
    return hash.result().toHex();
}

// "device:inode" of the file, which a rename of another file over the name changes; empty where the
// platform tells none.
QByteArray identityOf(const QString& path)
{
#ifndef Q_OS_WIN
    struct stat s
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &s) == 0)
        return QByteArray::number(static_cast<qulonglong>(s.st_dev)) + ':' +
               QByteArray::number(static_cast<qulonglong>(s.st_ino));
#else
    Q_UNUSED(path);
#endif
    return {};
}

QByteArray lastChangeOf(const QString& path)
{
    std::error_code error;
    const auto changed = std::filesystem::last_write_time(std::filesystem::path(path.toStdU16String()), error);
    return error ? QByteArray() : QByteArray::number(static_cast<qint64>(changed.time_since_epoch().count()));
}

// The copy as it stands: what swapping it for another file, or writing to it, changes.
State copyStateOf(const QString& copyPath)
{
    return {{"copy-size", QByteArray::number(QFileInfo(copyPath).size())},
            {"copy-file", identityOf(copyPath)},
            {"copy-changed", lastChangeOf(copyPath)},
            {"copy-fingerprint", sampledFingerprintOf(copyPath)}};
}

// The table file as it stands: what any write to it, or a new file under its name, changes. (A sort
// writes the header's index flag and date; the workspace records the state anew after it.)
State tableStateOf(const QString& tablePath)
{
    const QString table = files::resolvedPath(tablePath);
    return {{"table-size", QByteArray::number(QFileInfo(table).size())},
            {"table-file", identityOf(table)},
            {"table-changed", lastChangeOf(table)},
            {"table-fingerprint", sampledFingerprintOf(table)}};
}

// Whether every value of `part` is the one recorded.
bool agrees(const State& recorded, const State& part)
{
    return std::all_of(part.begin(), part.end(), [&recorded](const auto& entry) {
        const auto it = recorded.find(entry.first);
        return it != recorded.end() && it->second == entry.second;
    });
}

QByteArray serialized(const State& state)
{
    QByteArray bytes = kStateMagic + '\n';
    for (const auto& [key, value] : state)
        bytes += key + ' ' + value + '\n';
    return bytes;
}

std::optional<State> recordedState(const QString& tablePath)
{
    QFile file(statePathFor(tablePath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != kStateMagic)
        return std::nullopt;
    State state;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype space = lines[i].indexOf(' ');
        if (space > 0)
            state[lines[i].left(space)] = lines[i].mid(space + 1);
    }
    return state;
}

// Whether the copy is a whole table: it opens as one, under the same rule of rows as every table.
bool isWholeTable(const QString& copyPath)
{
    dbase::RecordStore store;
    try {
        store.open(copyPath, dbase::RecordStore::Access::ReadOnly);
    } catch (const dbase::TableError&) {
        return false;
    }
    return true;
}

// A second name for the table's file, under a fresh temporary name beside the copy, returned; nothing
// where the file system has no hard links (FAT and exFAT media) or refuses one. Windows keeps to the
// copy: a file there cannot be renamed over while another name of it is open.
std::optional<QString> linkBesideCopy(const QString& tablePath, const QString& copyPath)
{
#ifdef Q_OS_WIN
    Q_UNUSED(tablePath);
    Q_UNUSED(copyPath);
    return std::nullopt;
#else
    QString name;
    {
        // A fresh name of the temporaries' pattern, so that a crash before the copy is kept leaves
        // nothing a later opening would not clear.
        files::Temporary fresh = files::createTemporaryBeside(copyPath);
        name = fresh.path;
        fresh.file->close();
        QFile::remove(name);
    }
    std::error_code error;
    std::filesystem::create_hard_link(std::filesystem::path(files::resolvedPath(tablePath).toStdU16String()),
                                      std::filesystem::path(name.toStdU16String()), error);
    if (error)
        return std::nullopt;
    return name;
#endif
}

// A copy of the table's bytes under a fresh temporary name beside the copy, synced; returned still open
// and locked, so that no clearing of abandoned temporaries takes it meanwhile.
files::Temporary copyBesideCopy(const QString& tablePath, const QString& copyPath)
{
    QFile source(tablePath);
    if (!source.open(QIODevice::ReadOnly))
        throw files::FileError::fromSystem(QStringLiteral("Не удалось прочитать таблицу"), tablePath, errno);
    files::Temporary copy = files::createTemporaryBeside(copyPath);
    std::vector<char> chunk(static_cast<std::size_t>(kCopyChunk));
    try {
        for (;;) {
            const qint64 n = source.read(chunk.data(), kCopyChunk);
            if (n < 0)
                throw files::FileError::fromSystem(QStringLiteral("Не удалось прочитать таблицу"), tablePath, errno);
            if (n == 0)
                break;
            errno = 0;
            if (copy.file->write(chunk.data(), n) != n)
                throw files::FileError::fromSystem(QStringLiteral("Не удалось записать копию"), copyPath,
                                                   copy.file->firstWriteError() ? copy.file->firstWriteError()
                                                                                : (errno ? errno : EIO));
        }
        files::syncToDisk(*copy.file, copyPath);
    } catch (...) {
        copy.file->close();
        QFile::remove(copy.path);
        throw;
    }
    return copy;
}
} // namespace

QString copyPathFor(const QString& tablePath)
{
    // Beside the file itself, also for a table reached through a link: the copy is put back by a rename.
    return files::resolvedPath(tablePath) + kCopySuffix;
}

bool hasCopy(const QString& tablePath)
{
    return QFile::exists(copyPathFor(tablePath));
}

PendingCopy::PendingCopy(const QString& tablePath, Change change) : m_tablePath(tablePath)
{
    const QString copyPath = copyPathFor(tablePath);
    try {
        // What would keep the copy from taking its name is found before the command changes anything.
        const QFileInfo existing(copyPath);
        if (existing.exists() && !existing.isFile())
            throw files::FileError::notAFile(copyPath);
        files::removeAbandonedTemporaries(copyPath);
        // A second name of the table is never locked here: its lock would be the table's own, which
        // the command is about to take. The table's writer holds it meanwhile.
        if (change == Change::Replacement) {
            if (const auto linked = linkBesideCopy(tablePath, copyPath)) {
                m_temporary = *linked;
                return;
            }
        }
        files::Temporary copy = copyBesideCopy(tablePath, copyPath);
        m_temporary = copy.path;
        m_held = std::move(copy.file);
    } catch (const files::UserError& e) {
        throw notTaken(e);
    }
}

PendingCopy::~PendingCopy()
{
    if (m_kept || m_temporary.isEmpty())
        return;
    m_held.reset();
    QFile::remove(m_temporary);
}

void PendingCopy::keep()
{
    // The copy first: until its recorded state goes, the earlier state does not fit the new copy, so
    // an undo between the two refuses rather than putting back the wrong table. The lock follows the
    // file through the rename, and goes with it.
    files::replaceFile(m_temporary, copyPathFor(m_tablePath));
    m_kept = true;
    m_held.reset();
    QFile::remove(statePathFor(m_tablePath));
}

void takeCopy(const QString& tablePath, Change change)
{
    PendingCopy copy(tablePath, change);
    try {
        copy.keep();
    } catch (const files::UserError& e) {
        throw notTaken(e);
    }
}

void recordState(const QString& tablePath)
{
    const QString copyPath = copyPathFor(tablePath);
    if (!QFile::exists(copyPath))
        return;
    State state = tableStateOf(tablePath);
    state.merge(copyStateOf(copyPath));
    files::AtomicFile file(statePathFor(tablePath));
    file.write(serialized(state));
    file.commit();
}

std::optional<QString> copyProblem(const QString& tablePath)
{
    const QString copyPath = copyPathFor(tablePath);
    if (!QFile::exists(copyPath))
        return nothingToUndoMessage();
    const auto recorded = recordedState(tablePath);
    if (!recorded) {
        return QStringLiteral("Отменить нельзя: неизвестно, после какой команды сделана копия %1.").arg(copyPath);
    }
    if (!agrees(*recorded, copyStateOf(copyPath)) || !isWholeTable(copyPath)) {
        return QStringLiteral("Отменить нельзя: копия %1 изменилась после команды, неполна или не является "
                              "таблицей.")
            .arg(copyPath);
    }
    if (!agrees(*recorded, tableStateOf(tablePath))) {
        return QStringLiteral("Отменить нельзя: таблица %1 изменилась после команды, до которой сделана копия.")
            .arg(tablePath);
    }
    return std::nullopt;
}

void restoreCopy(const QString& tablePath, Check check)
{
    const QString copyPath = copyPathFor(tablePath);
    if (!QFile::exists(copyPath))
        throw files::UserError(nothingToUndoMessage());
    if (check == Check::Recorded) {
        // A refusal keeps the copy: a judgement that was wrong can still be mended by hand.
        if (const auto problem = copyProblem(tablePath)) {
            throw files::UserError(*problem + QStringLiteral(" Копия осталась в файле %1, пока ее не заменит "
                                                             "следующая команда.")
                                                  .arg(QDir::toNativeSeparators(copyPath)));
        }
    }
    restoreStep(copyPath, tablePath);
    QFile::remove(statePathFor(tablePath));
}

void removeAbandoned(const QString& tablePath)
{
    files::removeAbandonedTemporaries(copyPathFor(tablePath));
    files::removeAbandonedTemporaries(statePathFor(tablePath));
}

void discardCopy(const QString& tablePath)
{
    QFile::remove(copyPathFor(tablePath));
    QFile::remove(statePathFor(tablePath));
}

QString nothingToUndoMessage()
{
    return QStringLiteral("Нечего отменять: копии таблицы до последней команды нет.");
}

QString olderStepPath(const QString& tablePath, int sequence)
{
    return copyPathFor(tablePath) + kOlderStepInfix + QString::number(sequence);
}

QString redoStepPath(const QString& tablePath, int sequence)
{
    return files::resolvedPath(tablePath) + kRedoSuffix + kOlderStepInfix + QString::number(sequence);
}

void keepFileAs(const QString& source, const QString& target)
{
    files::removeAbandonedTemporaries(target);
    if (const auto linked = linkBesideCopy(source, target)) {
        files::replaceFile(*linked, target);
        return;
    }
    files::Temporary copy = copyBesideCopy(source, target);
    copy.file->close();
    files::replaceFile(copy.path, target);
}

void restoreStep(const QString& stepPath, const QString& tablePath)
{
    // The index describes the rows being replaced: it goes first, and comes back if the step cannot
    // take the table's place.
    files::SetAsideFile index;
    index.setAside(dbase::indexFilePath(tablePath));
    files::replaceFile(stepPath, tablePath);
    index.drop();
}

void removeSessionSteps(const QString& tablePath)
{
    const QFileInfo table(files::resolvedPath(tablePath));
    const QDir folder = table.absoluteDir();
    const QStringList patterns = {table.fileName() + kCopySuffix + kOlderStepInfix + QLatin1Char('*'),
                                  table.fileName() + kRedoSuffix + kOlderStepInfix + QLatin1Char('*')};
    for (const QString& name : folder.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder.filePath(name));
}

} // namespace darni::workspace::undo
