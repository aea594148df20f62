// darni-cli on tables it must not harm: commands that only read change no byte and work on tables
// they cannot write; refusals name their cause before any instrument is asked; rows are deleted and
// renumbered by the numbers the page shows; damaged inputs end in a sentence, never a crash.
#include "support/dbffilebuilder.h"
#include "support/qtprinters.h"
#include "support/simulatorprocess.h"
#include "table/dbftable.h"
#include "transfer/transferfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using darni::testing::readAll;

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built program named by DARNI_CLI once with the given arguments and collects its exit
// code and both output streams. A timeout or crash is recorded as a failure that names the
// arguments, but the run is still returned, so the caller's own checks also report.
CliRun cli(const QStringList& arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No instrument anywhere: a command that asked one would say so.
    env.insert(QStringLiteral("DARNI_COM1"), QStringLiteral("/nonexistent/com1"));
    env.insert(QStringLiteral("DARNI_COM2"), QStringLiteral("/nonexistent/com2"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(DARNI_CLI), arguments);
    // EXPECT rather than ASSERT, because ASSERT cannot return from a function that returns a
    // value. On a timeout, whatever the program had written by then is returned.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << arguments.join(QLatin1Char(' ')).toStdString();
    // The streams are read only after the process has finished. They stay separate by QProcess's
    // default, so tests can require data on one stream and sentences on the other.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Turns the program's CSV output into the first column of each row, read as a number. Blank lines
// and the first line (the column names) are skipped. For example,
// "N,DATE\n1.000000000,01.02.2026\n3.000000000,01.02.2026\n" gives {1, 3}. Empty output gives an
// empty vector.
std::vector<double> numbersShown(const QString& csv)
{
    std::vector<double> numbers;
    for (const QString& line : csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1))
        numbers.push_back(line.split(QLatin1Char(',')).first().toDouble());
    return numbers;
}

// Each test gets its own fresh temporary folder, which is deleted with the fixture. Every table,
// copy, index and output path in a test lies inside it.
class TableSafety : public ::testing::Test
{
protected:
    // Names may hold subfolders, as in "real/r.db", since filePath only joins them to the folder.
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Five ultrasonic rows numbered 1 to 5.
    QByteArray writeTable(const char* name, std::optional<std::uint32_t> headerCount = {},
                          const QByteArray& tail = {}) const
    {
        // The header's record count is overwritten only when headerCount is given, so a test can
        // make it disagree with the rows that are really present. tail is appended after
        // everything the builder wrote. The exact bytes are returned so a test can later prove
        // that a command left the file untouched.
        darni::testing::DbfFileBuilder b(darni::testing::measurementFields());
        for (int i = 1; i <= 5; ++i)
            b.record({{"N", std::to_string(i) + ".000000000"}, {"DATE", "01.02.2026"}, {"P", "12.5"}});
        if (headerCount)
            b.headerRecordCount(*headerCount);
        const QByteArray bytes = b.bytes() + tail;
        darni::testing::writeAll(path(name), bytes);
        return bytes;
    }

    QTemporaryDir m_dir;
};

TEST_F(TableSafety, CommandsThatOnlyReadChangeNoByteAndReadWhatTheyCannotWrite)
{
    // A count that disagrees with the file and zero bytes after the end mark: a writer would mend both.
    const QByteArray bytes = writeTable("t.db", 7, QByteArray(2300, '\0'));
    // Each command writes at most its own output in the temporary folder, never to the table. The
    // extensions .xls and .pdf select the output kinds that export and print accept.
    const QList<QStringList> commands = {
        {QStringLiteral("info"), path("t.db")},
        {QStringLiteral("dump"), path("t.db")},
        {QStringLiteral("export"), path("t.db"), path("t.xls")},
        {QStringLiteral("print"), path("t.db"), path("t.pdf")},
    };
    // Each read-only command must exit with 0 and leave t.db byte-for-byte as writeTable returned
    // it. Mending the header count of 7 or dropping the 2300 zero bytes would both fail the
    // comparison.
    for (const QStringList& command : commands) {
        const CliRun run = cli(command);
        EXPECT_EQ(run.exitCode, 0) << command.first().toStdString() << ": " << run.err.toStdString();
        EXPECT_EQ(readAll(path("t.db")), bytes) << command.first().toStdString() << " changed the table";
    }
    // Five rows are shown, not the 7 that the header claims, and the zero tail adds none.
    EXPECT_EQ(numbersShown(cli({QStringLiteral("dump"), path("t.db")}).out).size(), 5) << "the zero bytes are no rows";

    // Held by another writer, then read-only: still read, never written.
    {
        // The holder is a DbfTable opened in this test's own process and kept until the end of the
        // block. The program runs as a separate process and meets the table while it is open. The
        // block ends before the permissions change below.
        darni::table::DbfTable holder;
        holder.open(path("t.db"));
        // The snapshot is taken after the holder opens the table, so the comparison measures only
        // what the commands did.
        const QByteArray held = readAll(path("t.db"));
        for (const QStringList& command : commands) {
            const CliRun run = cli(command);
            EXPECT_EQ(run.exitCode, 0) << command.first().toStdString()
                                       << " on a held table: " << run.err.toStdString();
        }
        EXPECT_EQ(readAll(path("t.db")), held);
    }
    // Only read bits are left. The same four commands must still succeed, and none may restore a
    // write bit to get its work done.
    QFile::setPermissions(path("t.db"), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QByteArray readOnly = readAll(path("t.db"));
    for (const QStringList& command : commands)
        EXPECT_EQ(cli(command).exitCode, 0) << command.first().toStdString() << " on a read-only table";
    EXPECT_EQ(readAll(path("t.db")), readOnly);

    // Sorting a table that may not be written sorts in memory, as the window does, and writes no index.
    const CliRun sorted =
        cli({QStringLiteral("sort"), path("t.db"), QStringLiteral("N"), QStringLiteral("--descending")});
    // The output lists the rows from 5 down to 1, so sorting happened in memory, even though the
    // table and its folder state are unchanged.
    ASSERT_EQ(sorted.exitCode, 0) << sorted.err.toStdString();
    EXPECT_EQ(numbersShown(sorted.out), (std::vector<double>{5, 4, 3, 2, 1}));
    EXPECT_EQ(readAll(path("t.db")), readOnly);
    EXPECT_FALSE(QFile::exists(path("t.mdx")));
}

TEST_F(TableSafety, TablesThatCannotTakeATransferAreRefusedByCauseBeforeTheInstrumentIsAsked)
{
    // Two five-row tables: one will be held open and one made read-only. none.db and any.img are
    // never created, and every refusal below must come before they would matter.
    writeTable("held.db");
    writeTable("readonly.db");
    QFile::setPermissions(path("readonly.db"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    // The holder stays open for the whole test, so every case meets the held table.
    darni::table::DbfTable holder;
    holder.open(path("held.db"));
    // Each case gives a label for failure messages, the arguments, and a piece of the sentence
    // that must name the cause on standard error.
    struct Case
    {
        const char* what;
        QStringList arguments;
        const char* cause;
    } const cases[] = {
        {"create onto a held table", {QStringLiteral("receive"), path("held.db")}, "занят другой программой"},
        {"append to a held table",
         {QStringLiteral("receive"), QStringLiteral("--append"), path("held.db")},
         "занят другой программой"},
        {"create onto a read-only table", {QStringLiteral("receive"), path("readonly.db")}, "только для чтения"},
        {"append to a missing table",
         {QStringLiteral("receive"), QStringLiteral("--append"), path("none.db")},
         "не найден"},
        {"create onto a folder", {QStringLiteral("receive"), m_dir.path()}, "папка"},
        {"decode onto a held table",
         {QStringLiteral("decode"), path("any.img"), path("held.db")},
         "занят другой программой"},
    };
    const QByteArray heldBytes = readAll(path("held.db"));
    for (const Case& c : cases) {
        const CliRun run = cli(c.arguments);
        // Exit code 1 marks a refusal caused by the table's state. The argument errors in the
        // other tests use 2.
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.cause))) << c.what << ": " << run.err.toStdString();
        // This word on standard error is taken as a sign that the command went on to wait for the
        // instrument, which these refusals must prevent.
        EXPECT_FALSE(run.err.contains(QStringLiteral("Ожидание"))) << c.what << ": the instrument was asked";
    }
    // The held table is byte-identical, and the read-only table still has no owner write bit, so
    // the refusals neither wrote the table nor loosened its permissions.
    EXPECT_EQ(readAll(path("held.db")), heldBytes);
    EXPECT_EQ(QFile::permissions(path("readonly.db")) & QFileDevice::WriteOwner, 0);
}

TEST_F(TableSafety, SavedTransfersAreCheckedAndOddInputsEndInASentence)
{
    // The simulator writes a saved transfer to good.img. Both the genuine image and the altered
    // copy made from it come from this file.
    darni::testing::SimulatorProcess sim({QStringLiteral("--records"), QStringLiteral("3,2"),
                                          QStringLiteral("--dump-image"), path("good.img"),
                                          QStringLiteral("--silent")});
    // Everything after this reads good.img, so the test stops here if the simulator did not start.
    ASSERT_TRUE(sim.started());
    // The loaded transfer is copied and changed in a single payload byte, then saved as other.img.
    // It is otherwise a well-formed saved transfer.
    darni::transfer::Transfer other = darni::transfer::loadTransferFile(path("good.img")).transfer;
    other.header.payload[1] = 0; // device type 0
    darni::transfer::saveTransferFile(path("other.img"), other);

    // These inputs cover a valid file from the wrong device, a device that never ends, and a path
    // that is a folder. Each must end in exit code 1 with some sentence.
    const struct
    {
        const char* what;
        QString image;
    } refusals[] = {
        {"a device of another type", path("other.img")},
        {"an endless device", QStringLiteral("/dev/zero")},
        {"a folder", m_dir.path()},
    };
    for (const auto& r : refusals) {
        // t.db does not exist before the loop. The check below demands that no refusal creates it,
        // not even an empty one.
        const CliRun run = cli({QStringLiteral("decode"), r.image, path("t.db")});
        EXPECT_EQ(run.exitCode, 1) << r.what << ": " << run.err.toStdString();
        EXPECT_FALSE(run.err.isEmpty()) << r.what;
        EXPECT_FALSE(QFile::exists(path("t.db"))) << r.what;
    }
    // The genuine image decodes and creates t.db, which the rest of this test uses.
    ASSERT_EQ(cli({QStringLiteral("decode"), path("good.img"), path("t.db")}).exitCode, 0);

    // An index whose tag header page is near 2^32 once crashed every command.
    ASSERT_EQ(cli({QStringLiteral("sort"), path("t.db"), QStringLiteral("P")}).exitCode, 0);
    QByteArray index = readAll(path("t.mdx"));
    // Four bytes at offset 544 are overwritten in place with 0xFFFFFFFF in little-endian order.
    // The rest of the index is kept.
    qToLittleEndian<quint32>(0xFFFFFFFF, index.data() + 544);
    darni::testing::writeAll(path("t.mdx"), index);
    const CliRun info = cli({QStringLiteral("info"), path("t.db")});
    EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
    // info must still succeed and print the line with the table's row count of 5.
    EXPECT_TRUE(info.out.contains(QStringLiteral("Строк ОРНАК-ТР5: 5"))) << info.out.toStdString();
}

TEST_F(TableSafety, RowsAreDeletedByTheirPlaceOnThePageOrByAnUnambiguousNumber)
{
    // Two memory blocks: N starts again, so numbers 1 and 2 stand twice.
    darni::testing::DbfFileBuilder b(darni::testing::measurementFields());
    // Positions 1 to 5 carry the numbers 1, 2, 3, 1, 2, so number 1 sits at positions 1 and 4 and
    // number 2 at positions 2 and 5. No P value is given here.
    for (const int n : {1, 2, 3, 1, 2})
        b.record({{"N", std::to_string(n) + ".000000000"}, {"DATE", "01.02.2026"}});
    b.writeTo(path("t.db"));
    const QByteArray before = readAll(path("t.db"));

    // The exit code separates refusals by content (1: a row that does not exist or an ambiguous
    // number) from malformed command lines (2). An empty says matches any message, because
    // contains accepts an empty string.
    struct Refusal
    {
        QStringList arguments;
        int exitCode;
        QString says;
    } const refusals[] = {
        {{QStringLiteral("--rows"), QStringLiteral("2,9")}, 1, QStringLiteral("нет строки 9")},
        {{QStringLiteral("--rows"), QStringLiteral("0")}, 1, QStringLiteral("нет строки 0")},
        // A typing slip is refused by its ends, not counted out first (it would take gigabytes).
        {{QStringLiteral("--rows"), QStringLiteral("1-99999999999")}, 1, QStringLiteral("нет строки")},
        {{QStringLiteral("--numbers"), QStringLiteral("7")}, 1, QStringLiteral("нет строки с номером 7")},
        {{QStringLiteral("--numbers"), QStringLiteral("1")}, 1, QStringLiteral("позиции 1, 4")},
        {{QStringLiteral("--rows"), QStringLiteral("x")}, 2, QStringLiteral("не список")},
        {{QStringLiteral("--rows"), QStringLiteral("1"), QStringLiteral("--numbers"), QStringLiteral("1")}, 2, {}},
        {{QStringLiteral("--no-such-option")}, 2, QStringLiteral("no-such-option")},
    };
    // Every refusal runs against the same untouched table and must leave it byte-identical with no
    // other file in the folder, so no undo copy or scratch file was made first.
    for (const auto& r : refusals) {
        // Each refusal's options are appended after "delete" and the table path.
        const CliRun run = cli(QStringList{QStringLiteral("delete"), path("t.db")} + r.arguments);
        const std::string what = r.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.exitCode, r.exitCode) << what << ' ' << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(r.says)) << what << ' ' << run.err.toStdString();
        EXPECT_EQ(readAll(path("t.db")), before) << what << ": a refused command changed the file";
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.db")}) << what;
    }

    // Position 4 is the second row numbered 1, so the rows left are numbered 1, 2, 3, 2.
    const CliRun byPlace = cli({QStringLiteral("delete"), path("t.db"), QStringLiteral("--rows"), QStringLiteral("4")});
    ASSERT_EQ(byPlace.exitCode, 0) << byPlace.err.toStdString();
    EXPECT_TRUE(byPlace.err.contains(QStringLiteral("Удалено строк: 1")));
    EXPECT_EQ(numbersShown(cli({QStringLiteral("dump"), path("t.db")}).out), (std::vector<double>{1, 2, 3, 2}));
    // Number 2 now stands at positions 2 and 4. Alone it would be refused as ambiguous, as the
    // --numbers 1 case shows. --all-matching deletes both, leaving 1, 3.
    const CliRun all = cli({QStringLiteral("delete"), path("t.db"), QStringLiteral("--numbers"), QStringLiteral("2"),
                            QStringLiteral("--all-matching")});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_EQ(numbersShown(cli({QStringLiteral("dump"), path("t.db")}).out), (std::vector<double>{1, 3}));

    // renumber turns the numbers 1, 3 into 1, 2.
    ASSERT_EQ(cli({QStringLiteral("renumber"), path("t.db")}).exitCode, 0);
    EXPECT_EQ(numbersShown(cli({QStringLiteral("dump"), path("t.db")}).out), (std::vector<double>{1, 2}));
    EXPECT_EQ(readAll(path("t.db")).size(), 1217 + 2 * 1086 + 1);
    // Renumbering rows numbered so already has nothing to do: no byte changes, the copy stays.
    const QByteArray numbered = readAll(path("t.db"));
    // The undo copy exists after the renumber. The no-op runs below must leave it byte-identical.
    const QByteArray copy = readAll(path("t.db.undo"));
    const CliRun nothing = cli({QStringLiteral("renumber"), path("t.db")});
    ASSERT_EQ(nothing.exitCode, 0);
    EXPECT_TRUE(nothing.err.contains(QStringLiteral("менять нечего"))) << "said as such: " << nothing.err.toStdString();
    // The "nothing to change" sentence goes to standard error. Standard output stays empty.
    EXPECT_TRUE(nothing.out.isEmpty()) << "standard output carries data only";
    // --quiet silences that sentence as well. Exit code 0 shows it is no failure.
    const CliRun quiet = cli({QStringLiteral("renumber"), QStringLiteral("--quiet"), path("t.db")});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.toStdString();
    EXPECT_EQ(readAll(path("t.db")), numbered);
    EXPECT_EQ(readAll(path("t.db.undo")), copy);
    // The table as it was before the renumbering is kept for "undo", with the state it undoes.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("t.db"), QStringLiteral("t.db.undo"), QStringLiteral("t.db.undo.state")}))
        << "no stray files";

    // Undo restores the table as it was before the renumber, with numbers 1, 3. The deletes that
    // came before the renumber stay done.
    const CliRun undone = cli({QStringLiteral("undo"), path("t.db")});
    ASSERT_EQ(undone.exitCode, 0) << undone.err.toStdString();
    EXPECT_EQ(numbersShown(cli({QStringLiteral("dump"), path("t.db")}).out), (std::vector<double>{1, 3}));
    // A second undo is refused with exit code 1. The folder check after it shows that the first
    // undo consumed the copy and its state file.
    const CliRun again = cli({QStringLiteral("undo"), path("t.db")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("Нечего отменять"))) << again.err.toStdString();
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.db")});
}

TEST_F(TableSafety, AnUndoCopyPutsBackOnlyTheStateItWasTakenFor)
{
    // Builds a fresh five-row table and deletes position 1, which leaves t.db.undo and
    // t.db.undo.state behind. An ASSERT inside the lambda only returns from the lambda, so the
    // failure is recorded and the loop goes on.
    const auto deleteFirstRow = [this] {
        writeTable("t.db");
        const CliRun run = cli({QStringLiteral("delete"), path("t.db"), QStringLiteral("--rows"), QStringLiteral("1")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    };
    struct Case
    {
        const char* what;
        std::function<void()> meanwhile; // what happens between the command and its undo
    } const cases[] = {
        {"another table made under the name", [this] { writeTable("t.db", std::nullopt, {}); }},
        {"the table written by another program",
         [this] {
             QFile f(path("t.db"));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // ReadWrite does not truncate, so this overwrites a single byte inside the existing
             // file and keeps the rest.
             f.seek(1217 + 20);
             f.write("9");
         }},
        {"a truncated copy",
         [this] {
             const QByteArray copy = readAll(path("t.db.undo"));
             QFile::remove(path("t.db.undo"));
             // The copy is replaced by a prefix of itself, so the state file no longer describes
             // it.
             darni::testing::writeAll(path("t.db.undo"), copy.left(1217 + 1086 + 100));
         }},
        {"a copy without its state", [this] { QFile::remove(path("t.db.undo.state")); }},
        {"the copy swapped for another table of its size",
         [this] {
             QFile::remove(path("t.db.undo"));
             // The copy is replaced with a table that has the same fields and the same number of
             // rows but other N and P values, so a size check alone cannot detect the swap.
             darni::testing::DbfFileBuilder other(darni::testing::measurementFields());
             for (int i = 1; i <= 5; ++i)
                 other.record({{"N", std::to_string(i + 10) + ".000000000"}, {"DATE", "01.02.2026"}, {"P", "9"}});
             other.writeTo(path("t.db.undo"));
         }},
    };
    // Each case starts from a fresh delete, then meddles, then tries to undo. The refusal must
    // name both that undo is impossible and that the copy remains, and both files must be exactly
    // as they were after the meddling.
    for (const auto& c : cases) {
        deleteFirstRow();
        c.meanwhile();
        // The snapshots are taken after the meddling, so the comparison shows that undo changed
        // nothing from that point on.
        const QByteArray table = readAll(path("t.db"));
        const QByteArray copy = readAll(path("t.db.undo"));
        const CliRun run = cli({QStringLiteral("undo"), path("t.db")});
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_TRUE(run.err.contains(QStringLiteral("Отменить нельзя"))) << c.what << ' ' << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Копия осталась"))) << c.what << ' ' << run.err.toStdString();
        EXPECT_EQ(readAll(path("t.db")), table) << c.what << ": the table was replaced";
        EXPECT_EQ(readAll(path("t.db.undo")), copy) << c.what << ": a refusal never removes the copy";
    }
    // The next command's copy replaces the refused one.
    deleteFirstRow();
    // After a fresh delete, the copy matches its state again, and undo brings back all five rows.
    ASSERT_EQ(cli({QStringLiteral("undo"), path("t.db")}).exitCode, 0);
    EXPECT_EQ(numbersShown(cli({QStringLiteral("dump"), path("t.db")}).out), (std::vector<double>{1, 2, 3, 4, 5}));
    // The folder is deleted and created again at the same path, so the second half starts without
    // an index or leftover undo files. QTemporaryDir still removes it at the end.
    QDir(m_dir.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(m_dir.path()));

    // An append keeps its copy as a delete does, and a table created over another keeps that one.
    writeTable("t.db");
    // The bytes of the five-row table that decode is about to replace.
    const QByteArray five = readAll(path("t.db"));
    const QString image = path("served.img");
    darni::testing::SimulatorProcess sim({QStringLiteral("--silent"), QStringLiteral("--records"),
                                          QStringLiteral("3,2"), QStringLiteral("--dump-image"), image});
    ASSERT_TRUE(sim.started());
    // decode without --append replaces the existing t.db, and its message on standard error names
    // the undo command.
    const CliRun created = cli({QStringLiteral("decode"), image, path("t.db")});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    EXPECT_TRUE(created.err.contains(QStringLiteral("darni-cli undo"))) << created.err.toStdString();
    EXPECT_EQ(numbersShown(cli({QStringLiteral("dump"), path("t.db")}).out).size(), 5u);
    const CliRun undone = cli({QStringLiteral("undo"), path("t.db")});
    ASSERT_EQ(undone.exitCode, 0) << undone.err.toStdString();
    // Undo puts back the replaced table byte for byte, not just its rows.
    EXPECT_EQ(readAll(path("t.db")), five);

    // The same image is now appended to the restored five-row table, which makes a fresh undo
    // copy.
    const CliRun appended = cli({QStringLiteral("decode"), QStringLiteral("--append"), image, path("t.db")});
    ASSERT_EQ(appended.exitCode, 0) << appended.err.toStdString();
    ASSERT_TRUE(QFile::exists(path("t.db.undo")));
    // The same transfer again has nothing new: no byte is written, and the first append's copy stays.
    const QByteArray withNew = readAll(path("t.db"));
    // The second append finds no new records, reports 0 added, and leaves the table bytes
    // unchanged.
    const CliRun again = cli({QStringLiteral("decode"), QStringLiteral("--append"), image, path("t.db")});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(QStringLiteral("Добавлено записей: 0"))) << again.err.toStdString();
    EXPECT_EQ(readAll(path("t.db")), withNew);
    // Undo then returns to the table before the first append, so the no-op append did not replace
    // its copy.
    ASSERT_EQ(cli({QStringLiteral("undo"), path("t.db")}).exitCode, 0);
    EXPECT_EQ(readAll(path("t.db")), five);
}

// What changes no row keeps the undo: a header count that differs from the rows in the file (as other
// dBase programs leave it), a sort between the command and its undo (it writes only the index flag),
// and an output that nobody reads (the state is recorded before a word is printed).
TEST_F(TableSafety, AnUndoSurvivesWhatChangesNoRow)
{
    // headerCount is passed to writeTable. meanwhile runs between the delete and the undo.
    // closedOutput runs the delete through a pipe that nobody reads.
    struct Case
    {
        const char* what;
        std::optional<std::uint32_t> headerCount;
        std::function<void()> meanwhile;
        bool closedOutput = false;
    } const cases[] = {
        {"a count lower than the rows", 3u, [] {}},
        {"a count higher than the rows", 9u, [] {}},
        {"a sort in between", std::nullopt,
         [this] {
             ASSERT_EQ(cli({QStringLiteral("sort"), path("t.db"), QStringLiteral("P")}).exitCode, 0);
         }},
        {"standard output closed", std::nullopt, [] {}, true},
    };
    for (const auto& c : cases) {
        // Each case rewrites t.db and keeps its exact bytes, wrong header count included, as the
        // target of the undo.
        const QByteArray before = writeTable("t.db", c.headerCount);
        if (c.closedOutput) {
            // sh runs the program with "$0" and "$1" taken from the arguments that follow. Its
            // output goes to true, which exits without reading. The pipeline's exit code is
            // true's, so success is judged by the row count that follows instead.
            QProcess shell;
            shell.start(QStringLiteral("sh"),
                        {QStringLiteral("-c"), QStringLiteral("\"$0\" delete \"$1\" --rows 1 | true"),
                         QStringLiteral(DARNI_CLI), path("t.db")});
            ASSERT_TRUE(shell.waitForFinished(60000));
        } else {
            const CliRun run =
                cli({QStringLiteral("delete"), path("t.db"), QStringLiteral("--rows"), QStringLiteral("1")});
            ASSERT_EQ(run.exitCode, 0) << c.what << ' ' << run.err.toStdString();
        }
        // Four rows remain in every case. With a header count of 3, this also shows that the rows
        // past the count were read and kept.
        ASSERT_EQ(numbersShown(cli({QStringLiteral("dump"), path("t.db")}).out).size(), 4u) << c.what;
        c.meanwhile();
        const CliRun undone = cli({QStringLiteral("undo"), path("t.db")});
        EXPECT_EQ(undone.exitCode, 0) << c.what << ' ' << undone.err.toStdString();
        EXPECT_EQ(readAll(path("t.db")), before) << c.what;
        // Only the sort case creates t.mdx. Removing it means the next case starts without an
        // index.
        QFile::remove(path("t.mdx"));
    }

    // An append onto a table whose count is low is undone the same way.
    const QByteArray before = writeTable("t.db", 2u);
    const QString image = path("served.img");
    darni::testing::SimulatorProcess sim({QStringLiteral("--silent"), QStringLiteral("--records"),
                                          QStringLiteral("3,2"), QStringLiteral("--dump-image"), image});
    ASSERT_TRUE(sim.started());
    const CliRun appended = cli({QStringLiteral("decode"), QStringLiteral("--append"), image, path("t.db")});
    ASSERT_EQ(appended.exitCode, 0) << appended.err.toStdString();
    const CliRun undone = cli({QStringLiteral("undo"), path("t.db")});
    EXPECT_EQ(undone.exitCode, 0) << undone.err.toStdString();
    EXPECT_EQ(readAll(path("t.db")), before);
}

// No output lands on the table it comes from, on another table, on an undo copy or its state, or on a
// kept transfer: each is refused as a bad argument before any work, and the file stays as it was.
TEST_F(TableSafety, OutputsNeverLandOnATableACopyOrAKeptTransfer)
{
    // Beside the real table there is another table, and there are tables saved under output-like
    // names (.xls, .png). A file starting like an undo state and files starting like a saved
    // transfer follow. The last two share the same leading bytes.
    const QByteArray table = writeTable("t.db");
    writeTable("other.db");
    writeTable("table.xls");
    writeTable("table.png");
    darni::testing::writeAll(path("state.csv"), "darni-undo-state 2\ntable-size 1\n");
    darni::testing::writeAll(path("transfer.csv"), "ORNAKIMG\x02\x00");
    // The refusal for kept.pdf must name this folder.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Передачи")));
    const QString kept = m_dir.filePath(QStringLiteral("Передачи/kept.pdf"));
    darni::testing::writeAll(kept, "ORNAKIMG\x02\x00");
    darni::testing::writeAll(path("notes.txt"), "notes");
    // Takes a snapshot of every file in the folder plus the kept transfer, which entryList does
    // not list because it lies in a subfolder. Any file that is created, changed or removed makes
    // two snapshots differ.
    const auto files = [this, &kept] {
        std::map<QString, QByteArray> all;
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
            all[name] = readAll(m_dir.filePath(name));
        all[QStringLiteral("kept")] = readAll(kept);
        return all;
    };
    const auto before = files();
    struct Case
    {
        QStringList arguments;
        QString says;
    } const cases[] = {
        {{QStringLiteral("print"), path("t.db"), path("t.db")}, QStringLiteral(".pdf")},
        {{QStringLiteral("print"), path("t.db"), path("other.db")}, QStringLiteral(".pdf")},
        {{QStringLiteral("print"), path("t.db"), path("out.png")}, QStringLiteral(".pdf")},
        {{QStringLiteral("print"), path("t.db"), kept}, QStringLiteral("Передачи")},
        {{QStringLiteral("export"), path("t.db"), path("table.xls")}, QStringLiteral("это таблица")},
        {{QStringLiteral("export"), path("t.db"), path("state.csv")}, QStringLiteral("состояние копии")},
        {{QStringLiteral("export"), path("t.db"), path("transfer.csv")}, QStringLiteral("передача")},
        {{QStringLiteral("chart"), path("t.db"), path("table.png")}, QStringLiteral("это таблица")},
        {{QStringLiteral("receive"), QStringLiteral("--save-image"), path("other.db"), path("new.db")},
         QStringLiteral("это таблица")},
        {{QStringLiteral("receive"), QStringLiteral("--save-image"), path("notes.txt"), path("new.db")},
         QStringLiteral("не сохраненная передача")},
        {{QStringLiteral("receive"), QStringLiteral("--save-image"), path("t.db"), path("new.db")},
         QStringLiteral("это таблица")},
    };
    // Every case must exit with code 2, the argument-error code, and the set of files must be
    // unchanged, so the refusal came before any output was opened.
    for (const auto& c : cases) {
        const CliRun run = cli(c.arguments);
        const std::string what = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.exitCode, 2) << what << ' ' << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << what << ' ' << run.err.toStdString();
        EXPECT_EQ(files(), before) << what;
    }
    EXPECT_EQ(readAll(path("t.db")), table);
}

TEST_F(TableSafety, RowsPastTheHeaderCountAreKeptByEveryCommand)
{
    // The header counts 3 of 5 whole rows, as another program that stopped before its header left it.
    const QByteArray before = writeTable("t.db", 3u);
    const std::vector<double> all{1, 2, 3, 4, 5};
    for (const char* reader : {"info", "dump"}) {
        ASSERT_EQ(cli({QString::fromLatin1(reader), path("t.db")}).exitCode, 0) << reader;
        EXPECT_EQ(readAll(path("t.db")), before) << reader;
    }
    // dump shows all five rows, though the header counts only 3.
    EXPECT_EQ(numbersShown(cli({QStringLiteral("dump"), path("t.db")}).out), all);
    const CliRun sorted =
        cli({QStringLiteral("sort"), path("t.db"), QStringLiteral("N"), QStringLiteral("--descending")});
    ASSERT_EQ(sorted.exitCode, 0) << sorted.err.toStdString();
    EXPECT_EQ(numbersShown(sorted.out), (std::vector<double>{5, 4, 3, 2, 1}));
    const QByteArray after = readAll(path("t.db"));
    // Sort writes to the table: the size stays the same, and the dBase record count at byte offset
    // 4 becomes the 5 rows actually present.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(qFromLittleEndian<quint32>(after.constData() + 4), 5u) << "the writer corrects the count";

    // A failed delete changes nothing, whatever follows the rows.
    const QByteArray cut = writeTable("cut.db", std::nullopt, QByteArray(500, ' '));
    const CliRun refused =
        cli({QStringLiteral("delete"), path("cut.db"), QStringLiteral("--rows"), QStringLiteral("6")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(readAll(path("cut.db")), cut);
    // A header whose length disagrees with its fields is no table, and nothing is written to it.
    QByteArray lying = before;
    // Bytes 8 and 9 hold the dBase header length. Setting both to 0xFF makes it disagree with the
    // field list.
    lying[8] = '\xFF';
    lying[9] = '\xFF';
    darni::testing::writeAll(path("lying.db"), lying);
    // A reader and a writer must both give the damage sentence. The checks after the loop show
    // that the writer made no undo copy and did not touch the file.
    for (const char* command : {"dump", "renumber"}) {
        const CliRun run = cli({QString::fromLatin1(command), path("lying.db")});
        EXPECT_EQ(run.exitCode, 1) << command;
        EXPECT_TRUE(run.err.contains(QStringLiteral("База данных повреждена"))) << command << run.err.toStdString();
    }
    EXPECT_EQ(readAll(path("lying.db")), lying);
    EXPECT_FALSE(QFile::exists(path("lying.db.undo")));
}

TEST_F(TableSafety, OutputThatCannotBeWrittenIsAFailure)
{
    // Skipped on systems without /dev/full.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    writeTable("t.db");
    for (const QStringList& arguments : {QStringList{QStringLiteral("dump"), path("t.db")},
                                         {QStringLiteral("dump"), QStringLiteral("--excel"), path("t.db")},
                                         {QStringLiteral("info"), path("t.db")},
                                         {QStringLiteral("sort"), path("t.db"), QStringLiteral("P")},
                                         {QStringLiteral("--help")},
                                         {QStringLiteral("info"), QStringLiteral("--help")}}) {
        QProcess p;
        // Every write to /dev/full fails with "no space left on device", so each command's
        // standard output fails, --help included. Each must exit with 1 and name the full disk.
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(DARNI_CLI), arguments);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1) << arguments.join(QLatin1Char(' ')).toStdString() << ' ' << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("диск заполнен")))
            << arguments.join(QLatin1Char(' ')).toStdString() << ' ' << err.toStdString();
    }
    // A command whose work is a file says what it did on standard error: a full standard output is
    // no failure of the work that was done.
    for (const QStringList& arguments : {QStringList{QStringLiteral("renumber"), path("t.db")},
                                         {QStringLiteral("export"), path("t.db"), path("t.csv")}}) {
        // renumber and export do their work on files and speak only on standard error, so the full
        // standard output must not turn their success into exit code 1.
        QProcess p;
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(DARNI_CLI), arguments);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString() << ' '
                                   << p.readAllStandardError().toStdString();
    }
}

TEST_F(TableSafety, WritesThroughALinkReplaceItsTarget)
{
#ifdef Q_OS_WIN
    // GTEST_SKIP returns from the test, so the lines below run only where links are tested.
    GTEST_SKIP() << "links are a matter of the file system here";
#endif
    QDir(m_dir.path()).mkpath(QStringLiteral("real"));
    QDir(m_dir.path()).mkpath(QStringLiteral("view"));
    writeTable("real/r.db");
    // The link's target is relative, resolved from the view folder to real/r.db.
    ASSERT_TRUE(QFile::link(QStringLiteral("../real/r.db"), path("view/t.db")));
    const QString link = path("view/t.db");
    // Deleting position 1 leaves 2, 3, 4, 5, and renumbering makes them 1, 2, 3, 4. Both write
    // through the link.
    ASSERT_EQ(cli({QStringLiteral("delete"), link, QStringLiteral("--rows"), QStringLiteral("1")}).exitCode, 0);
    ASSERT_EQ(cli({QStringLiteral("renumber"), link}).exitCode, 0);
    // The path must still be a link, and the renumbered rows must appear in the real file it
    // points to.
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link was replaced by a file";
    EXPECT_EQ(numbersShown(cli({QStringLiteral("dump"), path("real/r.db")}).out), (std::vector<double>{1, 2, 3, 4}));
    // Undo reverses only the renumber, so the real file shows 2, 3, 4, 5 again, and the link
    // survives the undo.
    ASSERT_EQ(cli({QStringLiteral("undo"), link}).exitCode, 0);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(numbersShown(cli({QStringLiteral("dump"), path("real/r.db")}).out), (std::vector<double>{2, 3, 4, 5}));

    // A new table made under the link's name goes where the link points, too.
    const QString image = path("served.img");
    // These simulator options give three rows, as the dump of the real file after decode shows.
    darni::testing::SimulatorProcess sim({QStringLiteral("--silent"), QStringLiteral("--records"),
                                          QStringLiteral("3,0"), QStringLiteral("--dump-image"), image});
    ASSERT_TRUE(sim.started());
    ASSERT_EQ(cli({QStringLiteral("decode"), image, link}).exitCode, 0);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(numbersShown(cli({QStringLiteral("dump"), path("real/r.db")}).out), (std::vector<double>{1, 2, 3}));
}

} // namespace
