// The workspace's commands at their own seam, without a window: the state each leaves and the faults
// that the window once had to work around.
#include "support/dbffilebuilder.h"
#include "support/tablefixture.h"
#include "workspace/undocopy.h"
#include "workspace/workspace.h"

#include "instrumentmemory.h"

#include <QDir>

#include <QFileInfo>
#include <set>

#include <algorithm>
#include <set>

using namespace darni;
using darni::testing::DbfFileBuilder;
using darni::testing::readAll;
using table::Field;
using workspace::Workspace;

namespace {

using Values = std::map<std::string, std::string>;

// Each test gets a fresh fixture, so w starts with no table open; tests that reuse it across cases
// close or reopen it themselves between rounds.
class WorkspaceCommands : public darni::testing::TableFixture
{
protected:
    // Builds a table with the measurement fields, one record per map of column to text, and
    // returns its path under the fixture's folder so the caller can open it.
    QString write(const QString& name, const std::vector<Values>& rows)
    {
        DbfFileBuilder b(darni::testing::measurementFields());
        for (const Values& v : rows)
            b.record(v);
        b.writeTo(pathOf(name));
        return pathOf(name);
    }
    Workspace w;
};

TEST_F(WorkspaceCommands, PageDeviceTypeAndFiguresBelongToTheTableJustOpened)
{
    // The pull-off table holds one NB_TYPE 1 row; the ultrasonic one holds three NB_TYPE 0 rows of
    // device type 13, the last without P.
    const QString pullOff = write(QStringLiteral("p.db"), {{{"NB_TYPE", "1"}, {"DEV_TYPE", "2"}, {"P", "5"}}});
    const QString ultrasonic = write(QStringLiteral("u.db"), {{{"NB_TYPE", "0"}, {"DEV_TYPE", "13"}, {"P", "22.3"}},
                                                              {{"NB_TYPE", "0"}, {"DEV_TYPE", "13"}, {"P", "54.6"}},
                                                              {{"NB_TYPE", "0"}, {"DEV_TYPE", "13"}}});
    ASSERT_TRUE(w.open(pullOff));
    EXPECT_EQ(w.page(), Workspace::Page::PullOff);
    EXPECT_EQ(w.deviceType(), 2);
    // Opening a second table in the same workspace must replace the page, device type and figures
    // rather than carry the first table's over.
    ASSERT_TRUE(w.open(ultrasonic));
    EXPECT_EQ(w.page(), Workspace::Page::Ultrasonic);
    EXPECT_EQ(w.deviceType(), 13) << "read from the page in view, not under the last table's filter";
    // Of the P values 22.3, 54.6 and none, only the first two count, so the minimum is 22.3 and
    // the maximum 54.6, while the page still shows all three rows.
    EXPECT_DOUBLE_EQ(w.statistics().minP, 22.3) << "the row without P is left out";
    EXPECT_DOUBLE_EQ(w.statistics().maxP, 54.6);
    EXPECT_EQ(w.pageRows().size(), 3);
}

TEST_F(WorkspaceCommands, TheSummaryCountsEveryKindOfRow)
{
    // NB_TYPE 1 counts as pull-off (two rows), 0 as ultrasonic (one row), and any other code, here
    // 7, as other.
    const QString mixed = write(QStringLiteral("m.db"), {{{"NB_TYPE", "1"}, {"P", "5"}},
                                                         {{"NB_TYPE", "1"}, {"P", "6"}},
                                                         {{"NB_TYPE", "0"}, {"P", "22.3"}},
                                                         {{"NB_TYPE", "7"}}});
    ASSERT_TRUE(w.open(mixed));
    const auto summary = w.summary();
    EXPECT_EQ(summary.pullOff, 2);
    EXPECT_EQ(summary.ultrasonic, 1);
    EXPECT_EQ(summary.other, 1);
    EXPECT_EQ(summary.pageRows, 2) << "the pull-off page is in view";
}

TEST_F(WorkspaceCommands, EditsStoreWhatChangedAndRefuseWhatIsNoValueOfTheColumn)
{
    // One row with N 1, P 12.34 and D9 425 holds the stored values each edit below is compared
    // with.
    const QString path = write(QStringLiteral("e.db"), {{{"N", "1"}, {"P", "12.34"}, {"D9", "425"}}});
    ASSERT_TRUE(w.open(path));
    const std::uint32_t slot = w.pageRows().slotAt(0);
    const QByteArray before = readAll(path);
    const QLocale russian(QLocale::Russian, QLocale::Russia);

    // With the Russian locale the comma is the decimal sign, so "12,34" is 12.34 and " 425 " with
    // its spaces is 425: both equal the stored values, and the byte check after them proves
    // nothing was written.
    EXPECT_EQ(w.editField(slot, Field::P, QStringLiteral("12,34"), russian), std::nullopt);
    EXPECT_EQ(w.editField(slot, Field::D9, QStringLiteral(" 425 "), russian), std::nullopt);
    EXPECT_EQ(readAll(path), before) << "text that leaves the value as it is writes nothing";

    const struct
    {
        Field field;
        const char* text;
    } refusals[] = {{Field::D9, "12,7"}, {Field::P, "двенадцать"}};
    for (const auto& r : refusals) {
        const auto refused = w.editField(slot, r.field, QString::fromUtf8(r.text), russian);
        ASSERT_TRUE(refused) << r.text;
        EXPECT_TRUE(refused->contains(QString::fromUtf8(r.text))) << refused->toStdString();
    }
    EXPECT_EQ(readAll(path), before) << "a refused value keeps the stored one";

    // A number too wide for its field is refused naming the field's real limit.
    const struct
    {
        Field field;
        const char* text;
        const char* limit;
    } tooWide[] = {{Field::N, "123456789", "не более 8 цифр до запятой"},
                   {Field::D9, "1234567890", "не более 9 цифр"},
                   {Field::NB_TYPE, "12345", "не более 4 цифр"}};
    // N allows eight digits before the decimal sign, D9 nine and NB_TYPE four; one digit past each
    // is refused, and the message must name that limit.
    for (const auto& r : tooWide) {
        const auto refused = w.editField(slot, r.field, QString::fromUtf8(r.text), russian);
        ASSERT_TRUE(refused) << r.text;
        EXPECT_TRUE(refused->contains(QString::fromUtf8(r.limit))) << refused->toStdString();
    }
    // Exactly eight digits in N is accepted, the boundary just below the nine-digit refusal above.
    EXPECT_EQ(w.editField(slot, Field::N, QStringLiteral("12345678"), russian), std::nullopt) << "eight digits fit";
    // The accepted edit rewrites the record in place, so the file keeps the size it had when
    // opened.
    EXPECT_EQ(readAll(path).size(), before.size());

    EXPECT_EQ(w.editField(slot, Field::P, QStringLiteral("7,5"), russian), std::nullopt);
    // "7,5" is read back through the page as 7.5, showing that the edit reached what the page
    // reads.
    EXPECT_EQ(w.pageRows().real(0, Field::P), 7.5);
}

TEST_F(WorkspaceCommands, CommandsWithNothingToDoChangeNothing)
{
    const QString path = write(QStringLiteral("n.db"), {{{"N", "1"}}, {{"N", "2"}}});
    ASSERT_TRUE(w.open(path));
    // The modification time is taken before the empty delete so that a rewrite of identical bytes
    // would still be caught.
    const auto modified = QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
    const QByteArray before = readAll(path);
    // An empty slot list is a command with nothing to do: it must neither rewrite the file nor
    // mark the table modified.
    w.deleteRows({});
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(QFileInfo(path).fileTime(QFileDevice::FileModificationTime), modified) << "no pack, no save";
    EXPECT_FALSE(w.isModified());

    // A transfer that the table cannot take leaves no table open and says where the data are kept.
    w.close(false);
    EXPECT_FALSE(w.page());
    const QString folder = pathOf(QStringLiteral("no-such-folder/t.db"));
    transfer::Transfer received;
    // Only the device type is set; the transfer carries no records, and the folder in its target
    // path does not exist.
    received.header.deviceType = transfer::DeviceHeader::kOrnakDeviceType;
    try {
        // NewTable into a missing folder must throw UserError with a message; reaching the next
        // line means a table was made where none can be.
        w.takeTransfer(folder, received, workspace::TransferTarget::NewTable, nullptr);
        ADD_FAILURE() << "a table was made in a missing folder";
    } catch (const files::UserError& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_FALSE(w.isOpen());
    // The device type comes from the transfer's header even though no table could take its data.
    EXPECT_EQ(w.deviceType(), transfer::DeviceHeader::kOrnakDeviceType) << "the instrument did answer";
}

// Records what it was given to keep, as the window's worker would start keeping it.
class RecordingKeeper : public workspace::TransferKeeper
{
public:
    // Notes each table path it is asked to keep the transfer for and answers with that path plus
    // ".kept" as the kept location, so the test can see when and for which table keep is called.
    workspace::KeptTransfer keep(const QString& tablePath, const transfer::Transfer&) override
    {
        tables.push_back(tablePath);
        return {tablePath + QStringLiteral(".kept"), {}};
    }
    std::vector<QString> tables;
};

TEST_F(WorkspaceCommands, ATakenTransferIsKeptOnceTheTableHoldsItAndRescuedWhenItCannot)
{
    const sim::InstrumentMemory memory = sim::InstrumentMemory::generated({10, 4, 3});
    const sim::InstrumentMemory more = sim::InstrumentMemory::generated({12, 6, 5});
    const QString path = pathOf(QStringLiteral("kept.db"));
    RecordingKeeper keeper;

    // A new table made from a generated memory of 10, 4 and 3 records; the keeper must be called
    // once, with the new table's path.
    const workspace::TakenTransfer made =
        w.takeTransfer(path, memory.asTransfer(), workspace::TransferTarget::NewTable, &keeper);
    const workspace::TableSummary rows = w.summary();
    // added() must match the rows the summary counts across all three kinds, and be above zero.
    EXPECT_EQ(made.added(), rows.ultrasonic + rows.pullOff + rows.other);
    EXPECT_GT(made.added(), 0);
    EXPECT_FALSE(made.replacedTable);
    EXPECT_EQ(keeper.tables, std::vector<QString>{path});
    EXPECT_EQ(made.kept.path, path + QStringLiteral(".kept"));
    EXPECT_EQ(w.deviceType(), memory.asTransfer().header.deviceType);

    const workspace::TakenTransfer appended =
        w.takeTransfer(w.path(), more.asTransfer(), workspace::TransferTarget::OpenTable, &keeper);
    EXPECT_GT(appended.added(), 0);
    EXPECT_FALSE(appended.messages.isEmpty());
    EXPECT_FALSE(appended.messageCaption.isEmpty());
    EXPECT_EQ(keeper.tables.size(), 2u);

    // Into a folder that is not there: nothing to keep beside a table, so the data are rescued and the
    // message says where.
    w.close(false);
    // With no table open and a missing folder the take fails; the error must mention the received
    // data, and keep is not called, so its count stays at two.
    try {
        w.takeTransfer(pathOf(QStringLiteral("no-such-folder/t.db")), memory.asTransfer(),
                       workspace::TransferTarget::NewTable, &keeper);
        ADD_FAILURE() << "a table was made in a missing folder";
    } catch (const files::UserError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Принятые данные"))) << e.message().toStdString();
    }
    EXPECT_EQ(keeper.tables.size(), 2u) << "a transfer the table did not take is not archived beside it";
}

// A delete or a renumbering works out the page that follows and its figures from the rows it had, not
// by reading the rewritten file again: what it shows must be what the file gives when read afresh.
TEST_F(WorkspaceCommands, AfterADeleteOrARenumberingThePageAndItsFiguresAreThoseOfTheFileReadAfresh)
{
    // What a reader of the page sees: N and P of each row in page order, and the page's
    // statistics.
    struct Shown
    {
        std::vector<double> numbers;
        std::vector<double> ps;
        table::TableStatistics figures;
    };
    const auto shown = [this] {
        Shown s;
        const table::RecordView rows = w.pageRows();
        for (int row = 0; row < rows.size(); ++row) {
            s.numbers.push_back(rows.real(row, Field::N));
            s.ps.push_back(rows.real(row, Field::P));
        }
        s.figures = w.statistics();
        return s;
    };
    const auto expectSame = [](const Shown& a, const Shown& b, const char* what) {
        EXPECT_EQ(a.numbers, b.numbers) << what;
        EXPECT_EQ(a.ps, b.ps) << what;
        EXPECT_EQ(a.figures.minP, b.figures.minP) << what;
        EXPECT_EQ(a.figures.meanP, b.figures.meanP) << what;
        EXPECT_EQ(a.figures.maxP, b.figures.maxP) << what;
        EXPECT_EQ(a.figures.meanR, b.figures.meanR) << what;
    };
    // Rows of another kind and a row marked deleted lie between the page's rows; P and R vary, so
    // that deleting the rows with the least and the greatest P moves every figure.
    DbfFileBuilder b(darni::testing::measurementFields());
    // Forty records with N = 2i; every fifth gets NB_TYPE 7 and so stays off the ultrasonic page,
    // and record 13 is marked deleted. P is 10 + (37i mod 41) + 0.5, so i = 1 gives 47.5 and i = 2
    // gives 43.5; R is i mod 9.
    for (int i = 1; i <= 40; ++i) {
        const std::string kind = i % 5 == 0 ? "7" : "0";
        b.record({{"N", std::to_string(i * 2)},
                  {"NB_TYPE", kind},
                  {"P", std::to_string(10 + (i * 37) % 41) + ".5"},
                  {"R", std::to_string(i % 9)}},
                 i == 13);
    }
    const QString path = pathOf(QStringLiteral("r.db"));
    b.writeTo(path);

    const struct
    {
        const char* what;
        std::vector<int> deletedRows; // positions on the page
        bool figuresShownBefore;
        bool renumberReversed;
    } cases[] = {
        {"delete with the figures shown", {0, 3, 4, 17, 29}, true, false},
        {"delete with no figures asked for yet", {1, 2, 20}, false, false},
        {"renumber in file order", {}, true, false},
        {"renumber in another order", {}, true, true},
    };
    // Cases run in turn on the same file, so each starts from the table the previous case left
    // behind.
    for (const auto& c : cases) {
        ASSERT_TRUE(w.open(path)) << c.what;
        const Shown before = shown();
        // shown() above asked for the figures; opening again gives a workspace that has computed
        // none before the command, the case the second row covers.
        if (!c.figuresShownBefore) {
            ASSERT_TRUE(w.open(path));
        }
        const table::RecordView page = w.pageRows();
        if (c.deletedRows.empty()) {
            // The page's slots in the order shown serve as the order for the new numbers; the
            // reversed case gives the same rows backwards.
            std::vector<std::uint32_t> order(page.slots().begin(), page.slots().end());
            if (c.renumberReversed)
                std::reverse(order.begin(), order.end());
            w.renumber(order);
        } else {
            std::vector<std::uint32_t> slots;
            for (const int row : c.deletedRows) {
                // A position past the page's end has no slot, so it fails the case instead of
                // reaching slotAt.
                ASSERT_LT(row, page.size()) << c.what;
                slots.push_back(page.slotAt(row));
            }
            w.deleteRows(slots);
        }
        // The command must change the numbers shown, and what it shows must equal a fresh open of
        // the rewritten file, compared field by field.
        const Shown after = shown();
        EXPECT_NE(after.numbers, before.numbers) << c.what;
        w.close(false);
        ASSERT_TRUE(w.open(path));
        expectSame(after, shown(), c.what);
        w.close(false);
    }
}

// Every command that changes the table file can be taken back, byte for byte, once.
// darni-cli chooses rows to delete by their place or their N; N starts again in each memory block, so
// a number may be on several rows.
TEST_F(WorkspaceCommands, RowsAreFoundByTheirPlaceOrTheirNumberOrRefusedWithTheCause)
{
    using Cause = workspace::RowChoiceError::Cause;
    // Four ultrasonic rows with N 1, 2, 1, 3 and one pull-off row with N 5 between them.
    const QString path = write(QStringLiteral("n.db"), {{{"NB_TYPE", "0"}, {"N", "1"}},
                                                        {{"NB_TYPE", "0"}, {"N", "2"}},
                                                        {{"NB_TYPE", "1"}, {"N", "5"}},
                                                        {{"NB_TYPE", "0"}, {"N", "1"}},
                                                        {{"NB_TYPE", "0"}, {"N", "3"}}});
    ASSERT_TRUE(w.open(path));
    // Lookups below work on the ultrasonic page, where the pull-off row with N 5 is not.
    w.showPage(Workspace::Page::Ultrasonic);
    w.sortBy(Workspace::Page::Ultrasonic, Field::N, true); // 3 2 1 1: places follow the order shown
    const table::RecordView page = w.pageRows();
    // Turns one-based places into the slots at them, sorted so the lists compare whatever order
    // the lookup used.
    const auto slotsOf = [&](std::initializer_list<int> places) {
        std::vector<std::uint32_t> slots;
        for (const int place : places)
            slots.push_back(page.slotAt(place - 1));
        std::sort(slots.begin(), slots.end());
        return slots;
    };
    // Place 1 asked twice yields its slot once: places 1, 3, 1 give the slots of places 1 and 3.
    EXPECT_EQ(w.rowsAtPositions(std::vector<double>{1, 3, 1}), slotsOf({1, 3})) << "each row once";
    // N 3 and N 2 are on places 1 and 2; with true, N 1 yields both rows that carry it (places 3
    // and 4), while with false below a number on two rows is refused.
    EXPECT_EQ(w.rowsNumbered(std::vector<double>{3, 2}, false), slotsOf({1, 2}));
    EXPECT_EQ(w.rowsNumbered(std::vector<double>{1}, true), slotsOf({3, 4}));

    const struct
    {
        const char* what;
        std::function<void()> choose;
        Cause cause;
        QString says;
    } refusals[] = {
        {"place 5",
         [&] {
             w.rowsAtPositions(std::vector<double>{2, 5});
         },
         Cause::NoSuchPosition, QStringLiteral("нет строки 5 (строк на странице: 4)")},
        {"place 0", [&] { w.rowsAtPositions(std::vector<double>{0}); }, Cause::NoSuchPosition,
         QStringLiteral("нет строки 0")},
        {"place 1.5", [&] { w.rowsAtPositions(std::vector<double>{1.5}); }, Cause::NoSuchPosition,
         QStringLiteral("нет строки 1,5")},
        {"N 5, a pull-off row", [&] { w.rowsNumbered(std::vector<double>{5}, false); }, Cause::NoSuchNumber,
         QStringLiteral("нет строки с номером 5")},
        {"N 1 twice",
         [&] {
             w.rowsNumbered(std::vector<double>{2, 1}, false);
         },
         Cause::NumberOnSeveralRows, QStringLiteral("Номер 1 есть у 2 строк страницы (позиции 3, 4)")},
    };
    // Each choice must throw RowChoiceError with the given cause and a message containing the
    // given text: place 5 is past the four rows, 0 is before the first, 1.5 is no whole place and
    // is printed with the Russian decimal comma, and N 5 is on a pull-off row, off this page.
    for (const auto& r : refusals) {
        try {
            r.choose();
            ADD_FAILURE() << r.what << " was not refused";
        } catch (const workspace::RowChoiceError& e) {
            EXPECT_EQ(e.cause(), r.cause) << r.what;
            EXPECT_TRUE(e.message().contains(r.says)) << r.what << ": " << e.message().toStdString();
        }
    }
}

// A front end marks the column titles as the workspace tells, so every command that puts the rows back in
// file order must take the mark with it, and a sort that failed must leave none.
TEST_F(WorkspaceCommands, TheSortMarkStandsWhileTheRowsShowInItsOrder)
{
    using Page = Workspace::Page;
    // Each table starts from a memory of 6, 3 and 5 records; a larger one is used to append rows.
    const sim::InstrumentMemory memory = sim::InstrumentMemory::generated({6, 3, 5});
    const sim::InstrumentMemory more = sim::InstrumentMemory::generated({12, 6, 5});
    const QString path = pathOf(QStringLiteral("sorted.db"));
    const QString wide = write(QStringLiteral("wide.db"), {{{"NB_TYPE", "0"}, {"P", "1"}}});
    const struct
    {
        const char* command;
        std::function<void(Workspace&)> run;
        bool keepsTheOrder;
    } commands[] = {
        {"save", [](Workspace& w) { w.save(); }, true},
        {"renumber", [](Workspace& w) { w.renumber(); }, true},
        {"reset", [](Workspace& w) { w.resetSorting(); }, false},
        {"delete rows", [](Workspace& w) { w.deleteRows({w.pageRows().slotAt(0)}); }, false},
        {"export", [&](Workspace& w) { w.exportPage(pathOf(QStringLiteral("page.xls"))); }, false},
        {"append",
         [&](Workspace& w) {
             w.takeTransfer(w.path(), more.asTransfer(), workspace::TransferTarget::OpenTable, nullptr);
         },
         false},
        // Nothing new is no change: compared in file order, whatever order the page shows.
        {"append of nothing new",
         [&](Workspace& w) {
             w.takeTransfer(w.path(), memory.asTransfer(), workspace::TransferTarget::OpenTable, nullptr);
         },
         true},
        {"undo", [](Workspace& w) { w.undo(); }, false},
        {"open again", [&](Workspace& w) { ASSERT_TRUE(w.open(path)); }, false},
    };
    // Each command starts from a new table at the same path with one row deleted; there is no mark
    // at first, then sorting by P descending marks the ultrasonic page only.
    for (const auto& c : commands) {
        w.takeTransfer(path, memory.asTransfer(), workspace::TransferTarget::NewTable, nullptr);
        w.deleteRows({w.pageRows().slotAt(1)}); // something for undo to take back
        EXPECT_FALSE(w.sortMark(Page::Ultrasonic)) << c.command;
        w.sortBy(Page::Ultrasonic, Field::P, true);
        const auto mark = w.sortMark(Page::Ultrasonic);
        ASSERT_TRUE(mark) << c.command;
        EXPECT_EQ(mark->field, Field::P);
        EXPECT_TRUE(mark->descending);
        EXPECT_FALSE(w.sortMark(Page::PullOff)) << "a mark belongs to the page it was made on";
        c.run(w);
        // keepsTheOrder says whether the rows still show in the sort's order after the command,
        // and so whether the mark must remain.
        EXPECT_EQ(w.sortMark(Page::Ultrasonic).has_value(), c.keepsTheOrder) << c.command;
    }
    // A sort whose index file cannot be written leaves the rows in file order and no mark, also where
    // another sort stood before.
    ASSERT_TRUE(w.open(wide));
    w.sortBy(Page::Ultrasonic, Field::P, false);
    ASSERT_TRUE(w.sortMark(Page::Ultrasonic));
    w.close(false);
    // A directory named like the table's index file keeps the next sort from writing its index
    // there.
    ASSERT_TRUE(QDir().mkdir(pathOf(QStringLiteral("wide.mdx"))));
    ASSERT_TRUE(w.open(wide));
    // The failed sort throws UserError and must leave no mark on the page.
    EXPECT_THROW(w.sortBy(Page::Ultrasonic, Field::COMMENT, false), files::UserError);
    EXPECT_FALSE(w.sortMark(Page::Ultrasonic));
}

TEST_F(WorkspaceCommands, UndoPutsTheTableBackAsItWasBeforeTheLastCommand)
{
    // The first transfer builds each table; five records more make a grown memory whose append
    // adds rows.
    sim::InstrumentMemory memory = sim::InstrumentMemory::generated({9, 4, 7});
    const transfer::Transfer first = memory.asTransfer();
    memory.appendRecords(5);
    const transfer::Transfer grown = memory.asTransfer();
    const QLocale russian(QLocale::Russian, QLocale::Russia);

    const struct
    {
        const char* command;
        std::function<void(Workspace&)> run;
    } commands[] = {
        {"delete rows",
         [](Workspace& w) {
             w.deleteRows({w.pageRows().slotAt(0), w.pageRows().slotAt(3)});
         }},
        {"renumber",
         [](Workspace& w) {
             w.renumber(std::vector<std::uint32_t>{w.pageRows().slotAt(2), w.pageRows().slotAt(0)});
         }},
        {"append",
         [&](Workspace& w) { w.takeTransfer(w.path(), grown, workspace::TransferTarget::OpenTable, nullptr); }},
        {"saved edits",
         [&](Workspace& w) {
             ASSERT_EQ(w.beginEditing(), std::nullopt);
             ASSERT_EQ(w.editField(w.pageRows().slotAt(1), Field::COMMENT, QStringLiteral("стена 3"), russian),
                       std::nullopt);
             ASSERT_EQ(w.editField(w.pageRows().slotAt(1), Field::P, QStringLiteral("99,5"), russian), std::nullopt);
             w.save();
         }},
    };
    for (const auto& c : commands) {
        // Each command gets its own file named after it with hyphens, so "saved edits" uses
        // saved-edits.db.
        const QString path =
            pathOf(QString::fromLatin1(c.command).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".db"));
        w.takeTransfer(path, first, workspace::TransferTarget::NewTable, nullptr);
        ASSERT_TRUE(w.open(path)) << c.command;
        EXPECT_FALSE(w.canUndo()) << c.command << ": nothing done yet";
        const QByteArray before = readAll(path);
        const int rowsBefore = w.pageRows().size();
        c.run(w);
        // A command that left the bytes as they were would make the undo check below prove
        // nothing, so it stops the case.
        ASSERT_NE(readAll(path), before) << c.command << " changed nothing";
        ASSERT_TRUE(w.canUndo()) << c.command;
        w.undo();
        EXPECT_EQ(readAll(path), before) << c.command;
        EXPECT_TRUE(w.isOpen()) << c.command;
        EXPECT_EQ(w.pageRows().size(), rowsBefore) << c.command;
        // One level: after the undo there is no step and no copy left, and a second undo throws
        // UserError.
        EXPECT_FALSE(w.canUndo()) << c.command << ": one level deep";
        EXPECT_FALSE(workspace::undo::hasCopy(path)) << c.command;
        EXPECT_THROW(w.undo(), files::UserError) << c.command;
        w.close(false);
    }
}

TEST_F(WorkspaceCommands, NoToSavingLeavesTheFileAsAtTheLastSaveAndClosingForgetsTheCopy)
{
    const QString path = write(QStringLiteral("k.db"), {{{"N", "1"}, {"P", "12.5"}}, {{"N", "2"}, {"P", "30"}}});
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    ASSERT_TRUE(w.open(path));
    const QByteArray opened = readAll(path);
    ASSERT_EQ(w.beginEditing(), std::nullopt);
    ASSERT_EQ(w.editField(w.pageRows().slotAt(0), Field::P, QStringLiteral("13"), russian), std::nullopt);
    ASSERT_TRUE(w.isModified());
    // The edit is written to the file at once, so the bytes differ from those at open before any
    // save.
    ASSERT_NE(readAll(path), opened) << "the edit is posted to the file at once";
    // Discarding the edits puts the file back to its bytes at open and leaves no undo copy behind.
    w.closeDiscardingEdits();
    EXPECT_FALSE(w.isOpen());
    EXPECT_EQ(readAll(path), opened);
    EXPECT_FALSE(workspace::undo::hasCopy(path));

    // Saved edits stay with "Нет" to edits made after the save.
    ASSERT_TRUE(w.open(path));
    ASSERT_EQ(w.beginEditing(), std::nullopt);
    ASSERT_EQ(w.editField(w.pageRows().slotAt(0), Field::P, QStringLiteral("14"), russian), std::nullopt);
    // The save makes these bytes the point that a later discard returns to.
    w.save();
    const QByteArray saved = readAll(path);
    ASSERT_EQ(w.beginEditing(), std::nullopt);
    ASSERT_EQ(w.editField(w.pageRows().slotAt(1), Field::P, QStringLiteral("31"), russian), std::nullopt);
    w.closeDiscardingEdits();
    EXPECT_EQ(readAll(path), saved);

    // A command after the edits is a new starting point: "Нет" does not take the command back.
    ASSERT_TRUE(w.open(path));
    ASSERT_EQ(w.beginEditing(), std::nullopt);
    // The delete made while editing becomes the new starting point, so discarding keeps the row it
    // removed.
    w.deleteRows({w.pageRows().slotAt(0)});
    const QByteArray afterDelete = readAll(path);
    w.closeDiscardingEdits();
    EXPECT_EQ(readAll(path), afterDelete);

    // Closed without an undo: the copy goes with the table; one that darni-cli keeps stays.
    ASSERT_TRUE(w.open(path));
    // A command leaves an undo copy beside the table; a plain close removes it.
    w.deleteRows({w.pageRows().slotAt(0)});
    EXPECT_TRUE(workspace::undo::hasCopy(path));
    w.close(false);
    EXPECT_FALSE(workspace::undo::hasCopy(path));

    // A table open only for reading takes no edit.
    ASSERT_TRUE(w.openForReading(path));
    // beginEditing returns a message when it refuses, so a value here means the read-only table
    // takes no edit.
    EXPECT_TRUE(w.beginEditing());
}

// A selection is what every reader of the page reads; it belongs to the open table, and marked rows,
// named by their slots, do not outlive a command that gives the slots to other rows.
TEST_F(WorkspaceCommands, ASelectionIsThePageEveryReaderReadsUntilTheSlotsChange)
{
    const QString path = write(QStringLiteral("s.db"), {{{"N", "1"}}, {{"N", "2"}}, {{"N", "3"}}});
    ASSERT_TRUE(w.open(path));
    table::RowSelection marked;
    // Marking slots 1 and 3 of three rows makes the page two rows long while the unselected count
    // stays three.
    marked.markedSlots = std::set<std::uint32_t>{1, 3};
    w.setSelection(marked);
    EXPECT_EQ(w.pageRows().size(), 2);
    EXPECT_EQ(w.pageRowCountUnselected(), 3);
    EXPECT_EQ(w.selectionNote(), QStringLiteral("Отобрано 2 из 3 строк"));
    // After the delete the slot numbers name other rows, so the marks are dropped and the page
    // shows every remaining row, two of them.
    w.deleteRows({1});
    EXPECT_FALSE(w.selection().markedSlots) << "slot 3 is another row's now";
    EXPECT_EQ(w.pageRows().size(), 2);
    w.setSelection(marked);
    // Opening again clears a selection set just before.
    ASSERT_TRUE(w.open(path));
    EXPECT_TRUE(w.selection().isEmpty()) << "another opening starts with every row";
}

TEST_F(WorkspaceCommands, AnUndoCopyThatCannotBeMadeStopsTheCommand)
{
    const QString path = write(QStringLiteral("c.db"), {{{"N", "1"}}, {{"N", "2"}}});
    ASSERT_TRUE(w.open(path));
    const QByteArray before = readAll(path);
    // A folder where the copy's file would go cannot hold a file.
    ASSERT_TRUE(QDir().mkpath(workspace::undo::copyPathFor(path)));
    // Without its copy the delete does not run: it throws, and the file and the page keep both
    // rows.
    EXPECT_THROW(w.deleteRows({w.pageRows().slotAt(0)}), files::UserError);
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(w.pageRows().size(), 2);
    // Editing is refused too, with a message that starts by saying the copy was not made.
    const auto refused = w.beginEditing();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->startsWith(QStringLiteral("Копия таблицы для отмены не сделана"))) << refused->toStdString();
}

} // namespace
