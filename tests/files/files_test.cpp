// The files layer on its own: failures named in Russian whatever the system says, a file written as
// new never replacing another, and the temporaries an interrupted command must not leave.
#include "files/atomicfile.h"
#include "files/fileerror.h"
#include "files/interruptcleanup.h"
#include "files/journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace darni::files;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// real contents.
QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts only ASCII letters, so Cyrillic text passes and any English left in a phrase fails.
bool hasLatinLetters(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c.isLetter(); });
}

TEST(FileErrors, EverySystemCauseIsSaidInRussian)
{
    // The list includes 0 and 199. Both must still give a non-empty Russian phrase, and both are
    // left out of the strerror comparison below.
    for (const int number : {ENXIO, ELOOP, ENODEV, EIO, EPIPE, ENAMETOOLONG, ENOTTY, 0, 199}) {
        const QString phrase = systemErrorText(number);
        EXPECT_FALSE(phrase.isEmpty()) << number;
        EXPECT_FALSE(hasLatinLetters(phrase)) << number << ": " << phrase.toStdString();
        // A library's English text of the same error comes out as the same phrase.
        if (number > 0 && number < 199) {
            EXPECT_EQ(russianSystemMessage(QString::fromLocal8Bit(std::strerror(number))), phrase) << number;
        }
    }
    EXPECT_FALSE(hasLatinLetters(russianSystemMessage(QStringLiteral("Something nobody knows"))));
    EXPECT_EQ(causeText(causeOfSystemError(ENOSPC)), QStringLiteral("диск заполнен"));
    // EPIPE maps to the cause Other.
    EXPECT_EQ(FileError::fromSystem(QStringLiteral("Ошибка записи файла"), QStringLiteral("/x"), EPIPE).cause(),
              FileCause::Other);
}

TEST(FileErrors, ALinkThatLeadsNowhereOrToItselfIsToldApartFromAMissingFile)
{
    QTemporaryDir dir;
    const QString loop = dir.filePath(QStringLiteral("loop.db"));
    // One link points to itself and the other points to a file that does not exist. Both must be
    // told apart from a plain missing path.
    ASSERT_TRUE(QFile::link(loop, loop));
    const QString dangling = dir.filePath(QStringLiteral("dangling.db"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.db")), dangling));
    EXPECT_EQ(errorOfMissing(loop), ELOOP);
    EXPECT_EQ(errorOfMissing(dir.filePath(QStringLiteral("none.db"))), ENOENT);
    EXPECT_EQ(missingFileText(loop), systemErrorText(ELOOP));
    EXPECT_TRUE(missingFileText(dangling).contains(QStringLiteral("ссылка")))
        << missingFileText(dangling).toStdString();
    EXPECT_EQ(missingFileText(dir.filePath(QStringLiteral("none.db"))), causeText(FileCause::NotFound));
}

TEST(AtomicFiles, AFileWrittenAsNewNeverReplacesAnother)
{
    QTemporaryDir dir;
    const QString taken = dir.filePath(QStringLiteral("kept.bin"));
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    AtomicFile file(taken);
    file.write(QByteArrayLiteral("later"));
    // The refused commit leaves the written data pending, so the same file can then be committed
    // under a free name.
    EXPECT_FALSE(file.commitAsNew(taken)) << "the name is taken";
    const QString free = dir.filePath(QStringLiteral("kept-2.bin"));
    EXPECT_TRUE(file.commitAsNew(free));
    EXPECT_EQ(contentsOf(taken), QByteArrayLiteral("earlier"));
    EXPECT_EQ(contentsOf(free), QByteArrayLiteral("later"));
    // Exactly two files remain, the earlier one and the committed one, so neither commit left a
    // temporary in the directory.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary left";
}

TEST(InterruptCleanup, NotedTemporariesThatStillExistAreRemovedAndCommittedOnesStay)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("t.db"));
    Temporary abandoned = createTemporaryBeside(target);
    Temporary committed = createTemporaryBeside(target);
    // The committed temporary is closed and moved onto the target. The abandoned one stays noted,
    // and removeNotedTemporaries deletes it while leaving the target.
    committed.file->close();
    replaceFile(committed.path, target);
    interrupt::removeNotedTemporaries();
    EXPECT_FALSE(QFileInfo::exists(abandoned.path)) << "a temporary of a write under way goes";
    EXPECT_TRUE(QFileInfo::exists(target)) << "what a write committed stays";
}

TEST(Journal, KeepsItsLinesInTheStateFolderAndStaysBounded)
{
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    // The journal is pointed at a temporary state folder. The earlier value is restored at the
    // end, or unset if there was none.
    const QByteArray before = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));

    EXPECT_TRUE(journal::path().startsWith(state.path() + QStringLiteral("/darni/")));
    journal::write(QStringLiteral("Передача: порт /dev/ttyUSB0\nвторая строка"));
    const QString first = journal::read();
    // The embedded line break is written as " / ", so one event takes exactly one line.
    EXPECT_TRUE(first.contains(QStringLiteral("Передача: порт /dev/ttyUSB0 / вторая строка"))) << first.toStdString();
    EXPECT_EQ(first.count(QLatin1Char('\n')), 1) << "one event, one line";

    // Far more than two files' worth: the oldest lines go, the two files stay within their bound.
    const QString line(200, QLatin1Char('x'));
    // Lines are written until three times kRotateBytes has gone in. Each file may exceed the bound
    // by at most 300 bytes, enough for one 200-character line and its prefix.
    const int lines = static_cast<int>(3 * journal::kRotateBytes / line.size());
    for (int i = 0; i < lines; ++i)
        journal::write(line);
    EXPECT_LE(QFileInfo(journal::path()).size(), journal::kRotateBytes + 300);
    EXPECT_LE(QFileInfo(journal::previousPath()).size(), journal::kRotateBytes + 300);
    EXPECT_FALSE(journal::read().contains(QStringLiteral("Передача"))) << "the oldest line was dropped";

    // A null value means the variable was not set before, so it is removed rather than set to
    // empty.
    if (before.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", before);
}

} // namespace
