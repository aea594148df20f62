// An open table file.
#include "tablefile.h"

#include "dbaselog.h"
#include "files/fileerror.h"
#include "tableerror.h"

#include <QFileInfo>

#include <cerrno>

namespace darni::dbase {

namespace {

// Tells a missing path and a folder apart from other open failures, so each gets its own cause
// (NotFound, NotAFile) before the read-only open is tried.
void requireRegularFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw TableError::from(
            files::FileError::fromSystem(QStringLiteral("Файл не найден:"), path, files::errorOfMissing(path)));
    if (!info.isFile())
        throw TableError::from(files::FileError::notAFile(path));
}

} // namespace

TableFile& TableFile::operator=(TableFile&& other) noexcept
{
    if (this != &other) {
        // Releases what this object held first: the map, the file and its lock, and an uncommitted
        // temporary. m_mapped is exchanged so that `other` no longer unmaps the map that now lives
        // here.
        close();
        m_file = std::move(other.m_file);
        m_heldTarget = std::move(other.m_heldTarget);
        m_path = std::move(other.m_path);
        m_target = std::move(other.m_target);
        m_access = other.m_access;
        m_mapped = std::exchange(other.m_mapped, nullptr);
    }
    return *this;
}

TableFile::~TableFile()
{
    close();
}

TableFile TableFile::open(const QString& path, Access access)
{
    TableFile table;
    table.m_path = path;
    table.m_access = access;
    // Only writing goes through openLocked and so holds a lock. Reading opens unbuffered and locks
    // nothing.
    if (access == Access::ReadWrite) {
        try {
            table.m_file = files::openLocked(path);
        } catch (const files::FileError& e) {
            qCWarning(lcDbase) << "cannot open table for writing" << path << e.message();
            throw TableError::from(e);
        }
        return table;
    }
    requireRegularFile(path);
    table.m_file = std::make_unique<files::CheckedFile>(path);
    // errno is cleared so that a code left by an earlier call is not reported. When the open fails
    // without setting it, EACCES is reported.
    errno = 0;
    if (!table.m_file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const int code = errno != 0 ? errno : EACCES;
        table.m_file.reset();
        throw TableError::from(
            files::FileError::fromSystem(QStringLiteral("Файл не открывается для чтения:"), path, code));
    }
    return table;
}

void TableFile::checkReplaceable(const QString& path)
{
    try {
        files::checkReplaceable(path);
    } catch (const files::FileError& e) {
        throw TableError::from(e);
    }
}

TableFile TableFile::createReplacement(const QString& target, const TableFile* held)
{
    TableFile table;
    try {
        // Temporaries left beside the target by an earlier run are removed before a new one is
        // made.
        files::removeAbandonedTemporaries(target);
        // Where the caller holds the target open for writing, its lock keeps other writers out.
        const bool heldByCaller = held && held->isOpen() && held->isWritable();
        if (!heldByCaller && QFileInfo::exists(target))
            table.m_heldTarget = files::openLocked(target);
        else if (!heldByCaller)
            files::checkReplaceable(target);
        files::Temporary temporary = files::createTemporaryBeside(target);
        table.m_file = std::move(temporary.file);
        table.m_path = temporary.path;
    } catch (const files::FileError& e) {
        qCWarning(lcDbase) << "cannot make a new table" << target << e.message();
        throw TableError::from(e);
    }
    table.m_target = target;
    table.m_access = Access::ReadWrite;
    return table;
}

qint64 TableFile::size() const
{
    // A file that is not open reports 0 bytes rather than failing.
    return m_file ? m_file->size() : 0;
}

void TableFile::readAt(qint64 offset, char* data, qint64 length)
{
    errno = 0;
    // A missing file, a failed seek or a short read each throw through fail(). When errno stays 0,
    // the failure is reported as EIO.
    if (!m_file || !m_file->seek(offset) || m_file->read(data, length) != length)
        fail(QStringLiteral("Ошибка чтения файла"), errno);
}

bool TableFile::tryReadAt(qint64 offset, char* data, qint64 length) const noexcept
{
    // Makes the same checks as readAt but returns false instead of throwing.
    return m_file && m_file->seek(offset) && m_file->read(data, length) == length;
}

void TableFile::writeAt(qint64 offset, const char* data, qint64 length)
{
    // Checked before touching the file, so a table opened for reading fails with ReadOnly and its
    // path, not with an I/O error.
    if (m_access != Access::ReadWrite)
        throw TableError(TableError::Cause::ReadOnly,
                         QStringLiteral("Таблица %1 открыта только для чтения.").arg(path()));
    if (!m_file || !m_file->seek(offset) || m_file->write(data, length) != length)
        fail(QStringLiteral("Ошибка записи файла"), m_file ? m_file->firstWriteError() : 0);
}

void TableFile::truncate(qint64 length)
{
    errno = 0;
    if (!m_file || !m_file->resize(length))
        fail(QStringLiteral("Ошибка записи файла"), errno);
}

void TableFile::sync()
{
    // fail() throws, so syncToDisk is never reached without a file.
    if (!m_file)
        fail(QStringLiteral("Ошибка записи файла"), 0);
    try {
        files::syncToDisk(*m_file, path());
    } catch (const files::FileError& e) {
        throw TableError::from(e);
    }
}

void TableFile::commitReplacement()
{
    if (!isReplacement())
        return;
    try {
        // The temporary is synced before it takes the name. If either step throws, m_path and
        // m_target stay as they were, so close() still removes the temporary and the old table
        // keeps its name.
        files::syncToDisk(*m_file, m_target);
        files::replaceFile(m_path, m_target);
    } catch (const files::FileError& e) {
        qCWarning(lcDbase) << "cannot put the new table in place" << m_target << e.message();
        throw TableError::from(e);
    }
    m_path = m_target;
    m_target.clear();
    m_heldTarget.reset(); // the replaced file is gone from its name; its lock may go
}

const char* TableFile::map(qint64 offset, qint64 size)
{
    // Only one map is held at a time; pointers into an earlier map are invalid after this call. A
    // size of 0 or less gives nullptr.
    unmap();
    if (!m_file || size <= 0)
        return nullptr;
    m_mapped = m_file->map(offset, size);
    return reinterpret_cast<const char*>(m_mapped);
}

void TableFile::unmap()
{
    if (m_file && m_mapped)
        m_file->unmap(m_mapped);
    m_mapped = nullptr;
}

void TableFile::close()
{
    unmap();
    // Evaluated before the handle is reset. The file is closed first and then removed, so an
    // uncommitted temporary does not outlive its store.
    const bool abandoned = m_file && isReplacement();
    m_file.reset(); // closing the file releases its lock
    if (abandoned)
        QFile::remove(m_path);
    m_heldTarget.reset();
    m_target.clear();
}

void TableFile::fail(const QString& what, int systemError) const
{
    // A zero code becomes EIO, so every failure carries a system code. The failure is logged and
    // then thrown; fail() never returns.
    const files::FileError error = files::FileError::fromSystem(what, path(), systemError != 0 ? systemError : EIO);
    qCWarning(lcDbase) << "table file failure" << m_path << error.message();
    throw TableError::from(error);
}

} // namespace darni::dbase
