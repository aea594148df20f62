// The table as it was before the last command that changed it, kept beside it as "<table>.undo", so
// that the command can be taken back ("Правка → Отменить", darni-cli undo) and "Нет" to saving leaves
// the file as it was. One level deep. The copy is written all-or-nothing like every file of ours, and
// put back with one rename, so a crash at any moment leaves the table as it was before or after.
//
// A copy undoes only the table it was taken for, in the state the command left: once the command has
// ended and the table is closed, that state is recorded beside the copy ("<table>.undo.state": the
// table's and the copy's size, file identity, time of the last change and a fingerprint of the header
// and the last rows; a sort, which writes only the header's index flag and date, records it anew). A
// copy whose table has changed since, or that is no whole table, is refused; a refusal never removes
// the copy, which stays until the next command replaces it. A command's copy replaces the earlier
// command's only once the command has committed, so a command that fails or is killed leaves the
// earlier copy and its state as they were.
#pragma once

#include <QFile>
#include <QString>

#include <memory>
#include <optional>

namespace darni::workspace::undo {

QString copyPathFor(const QString& tablePath);
bool hasCopy(const QString& tablePath);

// How the command about to run changes the table file: in its place (an edit, an append), or by a new
// file renamed over it (a delete, a renumbering, a table created over it), which leaves the old file's
// contents untouched.
enum class Change { InPlace, Replacement };

// Keeps the table file as it stands for the command about to run: a copy of it, or, before a
// replacement where the file system can, a second name for the very file about to be replaced
// (instant, whatever its size). It waits under a temporary name until keep(); an earlier command's
// copy and recorded state stay as they are until then, and a copy never kept is removed.
class PendingCopy
{
public:
    // Throws UserError naming the cause (the table is untouched, an earlier copy stays).
    PendingCopy(const QString& tablePath, Change change);
    PendingCopy(const PendingCopy&) = delete;
    PendingCopy& operator=(const PendingCopy&) = delete;
    ~PendingCopy(); // removes the copy unless kept

    // The command committed: the copy takes the place of an earlier command's, whose recorded state
    // goes. Throws UserError; the command stands then, with no copy of its own.
    void keep();

private:
    QString m_tablePath;
    QString m_temporary;
    std::unique_ptr<QFile> m_held; // keeps a clearing of abandoned temporaries off the copy meanwhile
    bool m_kept = false;
};

// A PendingCopy kept at once: before edits, whose writes need no commit to be undone.
void takeCopy(const QString& tablePath, Change change = Change::InPlace);
// Records the table as the command left it, so that a later undo can tell that nothing changed it
// since. Throws UserError; the copy stays, and undo then refuses it for want of a state.
void recordState(const QString& tablePath);
// Why the copy may not be put back over the table as it stands now, in Russian; nothing when it may.
std::optional<QString> copyProblem(const QString& tablePath);

// Whether restoreCopy() first checks the copy against the table (a copy left by an earlier run), or
// trusts it (the copy of the opening that holds the table).
enum class Check { Recorded, Trusted };
// Puts the copy in the table's place and removes the table's index file first, whose orders belonged
// to the rows of the file being replaced; the copy is used up. The table must be closed. Throws
// UserError; the copy and the table then stay as they are, and the message says where the copy is.
void restoreCopy(const QString& tablePath, Check check = Check::Trusted);
// Removes what a writer of the copy or of its recorded state left when it was cut short.
void removeAbandoned(const QString& tablePath);
// Removes the copy and its recorded state, if any; what cannot be removed stays.
void discardCopy(const QString& tablePath);

// Told when there is no copy to put back.
QString nothingToUndoMessage();

// ---- the window's history of many steps ---------------------------------------------------------
// The window keeps, for the session of an open table, the steps before the newest one ("<table>.undo-N",
// older the smaller N) and the steps undone that can be redone ("<table>.redo-N"). Each is a whole
// table under its own name, made by a hard link where the file system has them (no copy of a file a
// rewrite or a restore leaves behind anyway) and else copied; they go when the session ends, and what
// a killed session left is cleared when the table is opened again. The newest step stays the one copy
// above, with its recorded state, so darni-cli and "Нет" to saving see what they always saw.

QString olderStepPath(const QString& tablePath, int sequence);
QString redoStepPath(const QString& tablePath, int sequence);
// Keeps the file `source` as it stands under the name `target`, replacing what was there, in one step.
// Throws UserError; `target` is then as it was.
void keepFileAs(const QString& source, const QString& target);
// Puts the step's file in the table's place (the index file going first, as for the copy) and removes
// the step's name. The table must be closed. Throws UserError; the table and the step stay as they are.
void restoreStep(const QString& stepPath, const QString& tablePath);
// Removes every older and redo step of the table, and what an interrupted writer of one left.
void removeSessionSteps(const QString& tablePath);

} // namespace darni::workspace::undo
