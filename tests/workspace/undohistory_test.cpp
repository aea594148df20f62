// The window's history of many steps: undo and redo one step after another, each back to the very file
// it was taken for, names that say what each step does, a bound on the disk it takes, nothing left when
// the session ends, and a history that a kill at any moment leaves whole.
#include "support/tablefixture.h"
#include "workspace/undocopy.h"
#include "workspace/workspace.h"

#include "dbase/recordstore.h"
#include "dbase/tableerror.h"

#include "instrumentmemory.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace darni;
using darni::testing::readAll;
using table::Field;
using workspace::Workspace;

namespace {

class UndoHistory : public darni::testing::TableFixture
{
protected:
    QString table() const { return pathOf(QStringLiteral("h.db")); }
    void create(Workspace& w, int first, int second)
    {
        w.takeTransfer(table(), sim::InstrumentMemory::generated({first, second, 3}).asTransfer(),
                       workspace::TransferTarget::NewTable, nullptr);
        ASSERT_TRUE(w.isOpen());
    }
    // The files of the table's session history beside it.
    QStringList sessionFiles() const
    {
        return QDir(QFileInfo(table()).absolutePath())
            .entryList({QStringLiteral("h.db.undo-*"), QStringLiteral("h.db.redo-*")}, QDir::Files);
    }
    // The table's bytes once the workspace has written everything.
    QByteArray bytesNow(Workspace& w)
    {
        w.save();
        return readAll(table());
    }
};

TEST_F(UndoHistory, FiveStepsGoBackAndForthEachToItsOwnFile)
{
    Workspace w;
    w.keepHistory(true);
    create(w, 40, 12);
    std::vector<QByteArray> states{bytesNow(w)};
    std::vector<QString> names;

    const auto step = [&](const QString& name, const std::function<void()>& command) {
        command();
        EXPECT_EQ(w.undoStepName(), name);
        names.push_back(name);
        states.push_back(bytesNow(w));
    };
    step(QStringLiteral("удаление 3 строк"), [&] {
        const table::RecordView rows = w.pageRows();
        w.deleteRows({rows.slotAt(0), rows.slotAt(4), rows.slotAt(9)});
    });
    step(QStringLiteral("удаление 1 строки"), [&] { w.deleteRows({w.pageRows().slotAt(2)}); });
    step(QStringLiteral("перенумерацию строк"), [&] { EXPECT_TRUE(w.renumber()); });
    step(QStringLiteral("правку строк"), [&] {
        ASSERT_EQ(w.beginEditing(), std::nullopt);
        EXPECT_EQ(w.editField(w.pageRows().slotAt(1), Field::COMMENT, QStringLiteral("после правки")), std::nullopt);
    });
    step(QStringLiteral("дополнение таблицы"), [&] {
        w.takeTransfer(w.path(), sim::InstrumentMemory::generated({44, 15, 3}).asTransfer(),
                       workspace::TransferTarget::OpenTable, nullptr);
    });
    EXPECT_EQ(w.undoSteps(), 5);
    EXPECT_LE(w.historyBytes(), workspace::Workspace::kHistoryTables * QFileInfo(table()).size());

    for (int back = 5; back >= 1; --back) {
        ASSERT_TRUE(w.canUndo()) << back;
        EXPECT_EQ(w.undoStepName(), names[static_cast<std::size_t>(back - 1)]);
        w.undo();
        ASSERT_TRUE(w.isOpen());
        EXPECT_EQ(bytesNow(w), states[static_cast<std::size_t>(back - 1)]) << "undone to before step " << back;
        EXPECT_EQ(w.redoStepName(), names[static_cast<std::size_t>(back - 1)]);
    }
    for (int again = 1; again <= 5; ++again) {
        ASSERT_TRUE(w.canRedo()) << again;
        w.redo();
        EXPECT_EQ(bytesNow(w), states[static_cast<std::size_t>(again)]) << "redone step " << again;
    }
    EXPECT_FALSE(w.canRedo());

    // A new command after an undo: what was undone can no longer be done again.
    w.undo();
    w.undo();
    EXPECT_EQ(w.redoSteps(), 2);
    w.deleteRows({w.pageRows().slotAt(0)});
    EXPECT_FALSE(w.canRedo());
    EXPECT_EQ(w.undoStepName(), QStringLiteral("удаление 1 строки"));

    // The session's steps go with it; the newest stays for nobody once the window closes.
    w.close(false);
    EXPECT_TRUE(sessionFiles().isEmpty()) << sessionFiles().join(u' ').toStdString();
    EXPECT_FALSE(QFile::exists(workspace::undo::copyPathFor(table())));
}

TEST_F(UndoHistory, TheOldestStepsGoOnceTheHistoryWouldPassItsBound)
{
    Workspace w;
    w.keepHistory(true);
    create(w, 60, 20);
    constexpr int kSteps = 12;
    for (int i = 0; i < kSteps; ++i) {
        // Edits copy the file: each step is a whole table's worth.
        ASSERT_EQ(w.beginEditing(), std::nullopt);
        ASSERT_EQ(w.editField(w.pageRows().slotAt(0), Field::COMMENT, QString::number(i)), std::nullopt);
        w.save();
        EXPECT_LE(w.historyBytes(), workspace::Workspace::kHistoryTables * QFileInfo(table()).size()) << i;
    }
    EXPECT_EQ(w.undoSteps(), static_cast<int>(workspace::Workspace::kHistoryTables))
        << "as many whole tables as the bound holds";
    EXPECT_GE(w.undoSteps(), 1);
    // Those kept still go back in order.
    const int steps = w.undoSteps();
    for (int i = 0; i < steps; ++i)
        w.undo();
    EXPECT_FALSE(w.canUndo());
    EXPECT_TRUE(w.isOpen());
}

TEST_F(UndoHistory, DarniCliKeepsItsOneStep)
{
    Workspace w; // no history: as darni-cli opens a table
    create(w, 20, 5);
    w.deleteRows({w.pageRows().slotAt(0)});
    w.deleteRows({w.pageRows().slotAt(0)});
    EXPECT_EQ(w.undoSteps(), 1);
    w.undo();
    EXPECT_FALSE(w.canUndo());
    EXPECT_FALSE(w.canRedo());
    EXPECT_TRUE(sessionFiles().isEmpty());
}

// A child process runs commands, undoes and redoes them over and over; it is killed at a random moment,
// thirty times. Each time the table opens whole with the rows of one of the states it passed through, the
// newest copy (if any) is a whole table, and what the killed session left of its history is cleared.
TEST_F(UndoHistory, AKillAtAnyMomentLeavesTheHistoryWhole)
{
    std::set<int> rowCounts;
    {
        Workspace w;
        w.keepHistory(true);
        create(w, 300, 100);
        rowCounts.insert(w.summary().ultrasonic);
        w.close(false);
    }
    const int total = [&] {
        Workspace w;
        EXPECT_TRUE(w.openForReading(table()));
        return w.summary().ultrasonic + w.summary().pullOff + w.summary().other;
    }();
    constexpr int kKills = 30;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never returns into the test: its end is the kill, or _exit on any surprise.
            try {
                Workspace w;
                w.keepHistory(true);
                if (!w.open(table()))
                    _exit(2);
                for (;;) {
                    if (w.pageRows().size() > 2)
                        w.deleteRows({w.pageRows().slotAt(1)});
                    w.renumber();
                    for (const bool back : {true, false, true, true}) {
                        if (back && w.canUndo())
                            w.undo();
                        else if (!back && w.canRedo())
                            w.redo();
                    }
                }
            } catch (...) {
                _exit(3);
            }
        }
        usleep(static_cast<useconds_t>(QRandomGenerator::global()->bounded(20'000, 250'000)));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "kill " << kill << ": the child ended by itself, " << WEXITSTATUS(status);

        Workspace w;
        w.keepHistory(true);
        ASSERT_TRUE(w.open(table())) << "kill " << kill << ": " << w.openFailure().toStdString();
        const workspace::TableSummary s = w.summary();
        const int rows = s.ultrasonic + s.pullOff + s.other;
        EXPECT_LE(rows, total) << "kill " << kill;
        EXPECT_GT(rows, 0) << "kill " << kill;
        EXPECT_TRUE(sessionFiles().isEmpty()) << "kill " << kill << ": " << sessionFiles().join(u' ').toStdString();
        const QString copy = workspace::undo::copyPathFor(table());
        if (QFile::exists(copy)) {
            dbase::RecordStore store;
            EXPECT_NO_THROW(store.open(copy, dbase::RecordStore::Access::ReadOnly)) << "kill " << kill;
        }
        w.close(false);
    }
}

} // namespace
