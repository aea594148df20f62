// File failures named by their cause.
#include "fileerror.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace darni::files {

// Groups errno values into causes, with several numbers sharing one cause (ENOENT and ENOTDIR both
// mean a missing path element). Any number not listed, 0 included, becomes Other, and TooLarge is
// never produced here.
FileCause causeOfSystemError(int systemError)
{
    switch (systemError) {
    case ENOENT:
    case ENOTDIR:
        return FileCause::NotFound;
    case EISDIR:
        return FileCause::NotAFile;
    case EACCES:
    case EPERM:
        return FileCause::NoPermission;
    case EROFS:
        return FileCause::ReadOnly;
    // EWOULDBLOCK is what openLocked reports when flock finds another writer's lock, so a held
    // lock is shown to the user as Locked.
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
        return FileCause::Locked;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return FileCause::DiskFull;
    default:
        return FileCause::Other;
    }
}

// Only Other reaches the error-number phrase. Every named cause has a fixed phrase and ignores
// systemError, so causeText(Locked, EBUSY) and causeText(Locked, 0) give the same text.
QString causeText(FileCause cause, int systemError)
{
    switch (cause) {
    case FileCause::NotFound:
        return QStringLiteral("файл или папка не найдены");
    case FileCause::NotAFile:
        return QStringLiteral("это папка или устройство, а не файл");
    case FileCause::NoPermission:
        return QStringLiteral("нет прав доступа");
    case FileCause::ReadOnly:
        return QStringLiteral("файл или диск только для чтения");
    case FileCause::Locked:
        return QStringLiteral("файл занят другой программой");
    case FileCause::DiskFull:
        return QStringLiteral("диск заполнен");
    case FileCause::TooLarge:
        return QStringLiteral("файл слишком велик");
    case FileCause::Other:
        break;
    }
    return systemErrorText(systemError);
}

namespace {
struct SystemErrorPhrase
{
    int number;
    const char16_t* phrase;
};
// The errors a user of this program meets beyond the causes above: ports, links, odd file systems.
const SystemErrorPhrase kSystemErrorPhrases[] = {
    {ENXIO, u"устройство не отвечает или не подключено"},
    {ENODEV, u"такого устройства нет"},
    {ELOOP, u"символические ссылки замкнуты в круг"},
    {ENAMETOOLONG, u"слишком длинное имя файла"},
    {EIO, u"ошибка ввода-вывода (неисправен диск или устройство)"},
    {EINVAL, u"недопустимое значение"},
    {ENOTTY, u"это не последовательный порт"},
    {EPIPE, u"канал закрыт читающей стороной"},
    {EAGAIN, u"ресурс временно занят"},
    {EMFILE, u"открыто слишком много файлов"},
    {ENFILE, u"в системе открыто слишком много файлов"},
    {ENOMEM, u"недостаточно памяти"},
    {ENOENT, u"файл или папка не найдены"},
    {EACCES, u"нет прав доступа"},
    {EPERM, u"операция не разрешена"},
    {EBUSY, u"устройство или файл заняты"},
    {EROFS, u"файловая система только для чтения"},
    {ENOSPC, u"диск заполнен"},
    {EEXIST, u"файл уже существует"},
    {EISDIR, u"это папка"},
    {ENOTDIR, u"часть пути не является папкой"},
    {EXDEV, u"файл на другом диске"},
};
// System error numbers are small: a message is matched against the texts of all of them.
constexpr int kLargestSystemError = 200;
} // namespace

QString systemErrorText(int systemError)
{
    // Zero means the failure left no error number, so it gets the generic input-output phrase
    // rather than a numbered sentence.
    if (systemError == 0)
        return QStringLiteral("ошибка ввода-вывода");
    // A linear search where the first entry with the number wins; a number missing from the table,
    // say 75, falls through to the numbered fallback sentence.
    for (const SystemErrorPhrase& p : kSystemErrorPhrases) {
        if (p.number == systemError)
            return QString::fromUtf16(p.phrase);
    }
    return QStringLiteral("ошибка системы номер %1").arg(systemError);
}

QString russianSystemMessage(const QString& systemText)
{
    const QString text = systemText.trimmed();
    // Compares the trimmed text, ignoring case, with strerror of each number from 1 to
    // kLargestSystemError, decoded in the local encoding. The first match is rephrased through
    // systemErrorText.
    for (int number = 1; number <= kLargestSystemError; ++number) {
        if (text.compare(QString::fromLocal8Bit(std::strerror(number)), Qt::CaseInsensitive) == 0)
            return systemErrorText(number);
    }
    // A text that is Russian already (a library's own translation) stands as it is.
    const bool latin =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c.isLetter(); });
    // A non-empty text without any ASCII letter is taken as already translated and returned
    // unchanged. An unmatched text with an ASCII letter gets only a generic phrase, and an empty
    // one gets the phrase for error 0.
    if (!latin && !text.isEmpty())
        return text;
    return text.isEmpty() ? systemErrorText(0) : QStringLiteral("ошибка системы");
}

int errorOfMissing(const QString& path)
{
    // Only the error left by status() is used: a looping link chain gives ELOOP, and anything else
    // (success, or a missing final file) gives ENOENT.
    std::error_code error;
    (void)std::filesystem::status(std::filesystem::path(path.toStdU16String()), error);
    return error.value() == ELOOP ? ELOOP : ENOENT;
}

QString missingFileText(const QString& path)
{
    // The loop is checked first, then a dangling link (isSymLink holds even when the target is
    // absent), then the plain not-found phrase.
    if (errorOfMissing(path) == ELOOP)
        return systemErrorText(ELOOP);
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("символическая ссылка ведет к несуществующему файлу или замкнута сама на себя");
    return causeText(FileCause::NotFound);
}

// An empty reason is replaced by the cause's phrase, so for Other it becomes systemErrorText(0).
FileError::FileError(FileCause cause, const QString& message, const QString& reason)
    : UserError(message), m_cause(cause), m_reason(reason.isEmpty() ? causeText(cause) : reason)
{
}

FileError FileError::fromSystem(const QString& what, const QString& path, int systemError)
{
    // For example, EROFS gives cause ReadOnly, and its phrase serves both as the sentence's tail
    // and as reason().
    const FileCause cause = causeOfSystemError(systemError);
    const QString reason = causeText(cause, systemError);
    return FileError(cause, QStringLiteral("%1 %2: %3.").arg(what, path, reason), reason);
}

FileError FileError::notAFile(const QString& path)
{
    return FileError(FileCause::NotAFile, QStringLiteral("%1: %2.").arg(path, causeText(FileCause::NotAFile)));
}

} // namespace darni::files
