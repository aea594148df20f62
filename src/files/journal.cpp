// The work journal for support.
#include "journal.h"

#include "fileslog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace darni::files::journal {

namespace {
const QString kFolderName = QStringLiteral("darni");
const QString kFileName = QStringLiteral("journal.log");
const QString kPreviousFileName = QStringLiteral("journal.1.log");

// Both path() and previousPath() call this on every use, so the journal's place follows
// XDG_STATE_HOME as it stands at each call. The non-Unix branch adds no "darni" folder and relies
// on the location Qt builds for the application.
QString folder()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = state.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/state") : state;
    return base + QLatin1Char('/') + kFolderName;
#else
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#endif
}

// A missing file reports size 0 and is never rotated. The check runs before a line is added, so
// the file can pass kRotateBytes by one line: at 1048575 bytes a 60-byte line is still appended,
// and the next write rotates.
void rotateIfFull(const QString& current)
{
    if (QFileInfo(current).size() < kRotateBytes)
        return;
    const QString previous = previousPath();
    // QFile::rename fails when the target exists, so the older previous file must go first.
    QFile::remove(previous);
    // When the rename fails, the line is still appended to the full current file.
    if (!QFile::rename(current, previous))
        qCWarning(lcFiles) << "journal not rotated:" << current;
}

QByteArray readFile(const QString& name)
{
    QFile file(name);
    // A file that cannot be opened, such as a previous file before the first rotation, reads as
    // empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

QString path()
{
    return folder() + QLatin1Char('/') + kFileName;
}

QString previousPath()
{
    return folder() + QLatin1Char('/') + kPreviousFileName;
}

void write(const QString& line)
{
    const QString current = path();
    // mkpath also succeeds when the folder already exists, so only a folder that cannot be made
    // drops the line.
    if (!QDir().mkpath(folder())) {
        qCWarning(lcFiles) << "journal folder not made:" << folder();
        return;
    }
    rotateIfFull(current);
    const QString program = QCoreApplication::applicationName();
    // Newlines in the message become " / " so that every entry stays on one line. For example,
    // program "darni-cli" and message "port\nbusy" give "<date time>  darni-cli: port / busy\n".
    // An unnamed program gets no "name: " part.
    const QByteArray text = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                             QStringLiteral("  ") + (program.isEmpty() ? QString() : program + QStringLiteral(": ")) +
                             QString(line).replace(QLatin1Char('\n'), QStringLiteral(" / ")) + QLatin1Char('\n'))
                                .toUtf8();
    // One write in append mode: lines of the window and of darni-cli never interleave within a line.
    QFile file(current);
    // A short write counts as a failure just as a failed open does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(text) != text.size())
        qCWarning(lcFiles) << "journal line not written:" << file.errorString();
}

QString read()
{
    // The bytes are joined before decoding, and the previous file comes first so the oldest lines
    // lead.
    return QString::fromUtf8(readFile(previousPath()) + readFile(path()));
}

} // namespace darni::files::journal
