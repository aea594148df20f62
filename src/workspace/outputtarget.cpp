// Where an output may be written.
#include "outputtarget.h"

#include "dbase/tableprobe.h"
#include "files/atomicfile.h"
#include "transfer/transferfile.h"
#include "undocopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace darni::workspace {

namespace {
// A recorded state of an undo copy begins so, whatever its format's version.
const QByteArray kUndoStatePrefix = "darni-undo-state";

// Whether both names lead to one file: the same path, a link to it, or a second (hard) name.
bool sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString ra = QFileInfo(files::resolvedPath(a)).absoluteFilePath();
    const QString rb = QFileInfo(files::resolvedPath(b)).absoluteFilePath();
    if (ra == rb)
        return true;
#ifndef Q_OS_WIN
    struct stat sa
    {
    };
    struct stat sb
    {
    };
    return ::stat(QFile::encodeName(ra).constData(), &sa) == 0 && ::stat(QFile::encodeName(rb).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
    return false;
#endif
}

bool isUndoState(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(kUndoStatePrefix.size()) == kUndoStatePrefix;
}

OutputRefused refusal(const QString& target, const QString& why)
{
    return OutputRefused(QStringLiteral("Файл %1 не записан: %2. Выберите другое имя файла.")
                             .arg(QDir::toNativeSeparators(target), why));
}
} // namespace

void checkOutputTarget(const QString& target, const QString& sourceTable, OutputKind kind)
{
    if (sameFile(target, sourceTable))
        throw refusal(target, QStringLiteral("это сама таблица %1").arg(QDir::toNativeSeparators(sourceTable)));
    if (!sourceTable.isEmpty() && sameFile(target, undo::copyPathFor(sourceTable)))
        throw refusal(target, QStringLiteral("это копия таблицы для отмены"));
    const QString file = files::resolvedPath(target);
    if (!QFileInfo(file).isFile())
        return; // a new file, or one whose folder or kind the writer itself refuses with its cause
    if (dbase::isDbaseTableFile(file))
        throw refusal(target, QStringLiteral("это таблица, ее заменяет только создание таблицы"));
    if (isUndoState(file))
        throw refusal(target, QStringLiteral("в нем записано состояние копии для отмены"));
    if (transfer::isKeptTransfer(file))
        throw refusal(
            target,
            QStringLiteral("это передача, сохраненная в папке \"%1\"").arg(transfer::transferArchiveFolderName()));
    const bool savedTransfer = transfer::isSavedTransferFile(file);
    if (kind == OutputKind::Document && savedTransfer)
        throw refusal(target, QStringLiteral("это сохраненная передача прибора"));
    if (kind == OutputKind::SavedTransfer && !savedTransfer)
        throw refusal(target, QStringLiteral("это существующий файл, а не сохраненная передача"));
}

} // namespace darni::workspace
