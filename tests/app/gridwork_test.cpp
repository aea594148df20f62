// Working with the rows in the window: the footers' figures, sorting by a title click, colours and
// stored layouts, deleting and renumbering rows, and the save question after an abandoned edit.
#include "dbase/cp1251.h"
#include "mainwindowfixture.h"
#include "support/dbffilebuilder.h"
#include "view/footerline.h"
#include "view/gridlayout.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QScrollBar>
#include <QTest>

#include <map>
#include <string>

using namespace darni;
using darni::testing::DbfFileBuilder;

namespace {

using Values = std::map<std::string, std::string>;
using Strings = std::vector<std::string>;

// Only the field name and width are set. Every other member keeps ColumnLayout's default.
view::ColumnLayout storedColumn(const QString& field, int width)
{
    view::ColumnLayout c;
    c.fieldName = field;
    c.width = width;
    return c;
}

// Each test runs with a Russian default locale, so cells and footers are expected with decimal
// commas. The destructor restores C for the tests that follow.
class GridWork : public darni::testing::MainWindowTest
{
protected:
    GridWork() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~GridWork() override { QLocale::setDefault(QLocale::c()); }

    // A window with a table of these rows open and shown.
    std::unique_ptr<app::MainWindow> openWith(const std::vector<Values>& rows)
    {
        // Each call rewrites rows.db in the test folder. EXPECT_TRUE is not fatal, so a failed
        // open still returns the window and the later checks report it.
        DbfFileBuilder b(darni::testing::measurementFields());
        for (const Values& v : rows)
            b.record(v);
        b.writeTo(path("rows.db"));
        auto w = makeWindow(port);
        // A fixed size gives the width checks a known viewport.
        w->resize(900, 600);
        w->show();
        EXPECT_TRUE(w->openTablePath(path("rows.db")));
        return w;
    }

    // The footer text for a field as the user reads it: "min/mean/max" for measured values and a
    // row count for N.
    static QString footer(app::MainWindow& w, table::Field f) { return w.activeFooter()->text(f); }

    // F2 on the cell, as a user opens its editor.
    static void startEditing(view::GridView& grid, const QModelIndex& cell)
    {
        grid.setCurrentIndex(cell);
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_F2);
    }

    // The selection is cleared first, so each call replaces the marked rows instead of adding to
    // them. Row numbers are model rows in the order the grid shows now, which may be sorted.
    static void mark(view::GridView& grid, std::initializer_list<int> rows)
    {
        grid.clearSelection();
        for (const int row : rows) {
            grid.selectionModel()->select(grid.model()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // The values of one column as the grid shows them, top to bottom.
    static Strings column(view::GridView& grid, table::Field f)
    {
        // data() reads the display role, so the strings compared are the rounded, shown forms.
        Strings shown;
        const int c = grid.measurementModel().columnOf(f);
        for (int row = 0; row < grid.model()->rowCount(); ++row)
            shown.push_back(grid.model()->index(row, c).data().toString().toStdString());
        return shown;
    }

    static void clickTitle(view::GridView& grid, table::Field f, Qt::KeyboardModifiers keys = {})
    {
        QHeaderView* header = grid.horizontalHeader();
        const int section = grid.measurementModel().columnOf(f);
        // The click lands in the middle of the section, in the header viewport's coordinates,
        // after any horizontal scrolling.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, keys, at);
    }
};

TEST_F(GridWork, AnEditorOpensOnTheStoredValueAndOnlyAChangeIsWritten)
{
    auto w = openWith({{{"N", "1"}, {"P", "12.34"}, {"D9", "3083"}}});
    view::GridView& grid = *w->activeGrid();
    QAbstractItemModel& model = *grid.model();
    const QModelIndex p = model.index(0, grid.measurementModel().columnOf(table::Field::P));
    const QModelIndex velocity = model.index(0, grid.measurementModel().columnOf(table::Field::D9));
    // The stored 12.34 is shown with one decimal, but the editor role keeps every digit.
    EXPECT_EQ(p.data(Qt::DisplayRole).toString(), QStringLiteral("12,3"));
    EXPECT_EQ(p.data(Qt::EditRole).toString(), QStringLiteral("12,34")) << "the editor shows every digit";

    // Enter, or a click elsewhere, on the text as it opened: nothing reaches the file.
    const QByteArray before = darni::testing::readAll(path("rows.db"));
    // Writing back the same edit text succeeds, and the save below must still leave the rows
    // unchanged.
    ASSERT_TRUE(model.setData(p, p.data(Qt::EditRole), Qt::EditRole));
    w->saveTable();
    EXPECT_EQ(darni::testing::readAll(path("rows.db")).mid(32), before.mid(32)) << "beyond the header's date";

    // A fraction in a whole-number column is refused with a message, the stored value kept.
    EXPECT_FALSE(model.setData(velocity, QStringLiteral("12,7"), Qt::EditRole));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("12,7"))) << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(velocity.data().toString(), QStringLiteral("3083"));
    EXPECT_TRUE(model.setData(velocity, QStringLiteral("3100"), Qt::EditRole));
    EXPECT_EQ(velocity.data().toString(), QStringLiteral("3100"));
}

TEST_F(GridWork, NumbersReadTheRussianWayWhateverTheSystemLocale)
{
    // This holds the fixture's Russian default, which is put back at the end. The English default
    // set next checks that cells and footers keep Russian figures regardless.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto w = openWith({{{"N", "1"}, {"P", "12.34"}, {"R", "150.5"}}, {{"N", "2"}, {"P", "21.6"}, {"R", "151"}}});
    view::GridView& grid = *w->activeGrid();
    QAbstractItemModel& model = *grid.model();
    const QModelIndex p = model.index(0, grid.measurementModel().columnOf(table::Field::P));
    EXPECT_EQ(p.data(Qt::DisplayRole).toString(), QStringLiteral("12,3"));
    EXPECT_EQ(p.data(Qt::EditRole).toString(), QStringLiteral("12,34"));
    // Min 12.34. The mean is (12.34 + 21.6) / 2 = 16.97, shown as "17". Max 21.6.
    EXPECT_EQ(footer(*w, table::Field::P), QStringLiteral("12,34/17/21,6")) << "min/mean/max";
    // The editor takes a comma and a point alike.
    for (const char* typed : {"25,75", "25.75"}) {
        ASSERT_TRUE(model.setData(p, QString::fromLatin1(typed), Qt::EditRole)) << typed;
        EXPECT_EQ(p.data(Qt::EditRole).toString(), QStringLiteral("25,75")) << typed;
    }
    EXPECT_TRUE(dialogs.messages.empty());
    QLocale::setDefault(before);
}

TEST_F(GridWork, AReadOnlyTableSortsInMemoryAndStaysAsItWas)
{
    auto w = openWith({{{"N", "1"}}, {{"N", "3"}}, {{"N", "2"}}});
    // The table is closed so its file can be made read-only before it is opened again, and that
    // opening finds it read-only.
    w->closeTable();
    QFile::setPermissions(path("rows.db"), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QByteArray before = darni::testing::readAll(path("rows.db"));
    ASSERT_TRUE(w->openTablePath(path("rows.db")));
    ASSERT_TRUE(w->workspace().isReadOnly());
    view::GridView& grid = *w->activeGrid();
    // N values 1, 3, 2 in file order.
    clickTitle(grid, table::Field::N); // descending
    EXPECT_EQ(column(grid, table::Field::N), (Strings{"3", "2", "1"}));
    EXPECT_TRUE(dialogs.messages.empty());
    w->closeTable();
    // Equal bytes and no rows.mdx beside the table: the sort was kept in memory and nothing was
    // written.
    EXPECT_EQ(darni::testing::readAll(path("rows.db")), before);
    EXPECT_FALSE(QFile::exists(path("rows.mdx")));
}

TEST_F(GridWork, FootersAndTheDeviceTypeFollowThePageNotTheTableOpenedBefore)
{
    auto w = openWith({{{"N", "1"}, {"NB_TYPE", "1"}, {"P", "3.5"}, {"DEV_TYPE", "2"}}}); // a pull-off table
    // One row, so min, mean and max are all 3.5.
    EXPECT_EQ(footer(*w, table::Field::P), QStringLiteral("3,5/3,5/3,5"));

    // An ultrasonic table next, a crack row without P first: its figures are its own, the blank left out.
    DbfFileBuilder b(darni::testing::measurementFields());
    // This first row has no P value.
    b.record({{"N", "1"}, {"DEV_TYPE", "13"}, {"R", "150"}});
    b.record({{"N", "2"}, {"DEV_TYPE", "13"}, {"P", "22.3"}, {"R", "150"}});
    b.record({{"N", "3"}, {"DEV_TYPE", "13"}, {"P", "54.6"}, {"R", "150"}});
    b.writeTo(path("ultrasonic.db"));
    ASSERT_TRUE(w->openTablePath(path("ultrasonic.db")));
    // (22.3 + 54.6) / 2 = 38.45, shown as "38,5". Counting the blank as zero would give min 0 and
    // mean 25.6.
    EXPECT_EQ(footer(*w, table::Field::P), QStringLiteral("22,3/38,5/54,6"));
    EXPECT_EQ(footer(*w, table::Field::R), QStringLiteral("150/150/150"));
    // The first row's DEV_TYPE is 13, unlike the 2 of the table opened before.
    EXPECT_EQ(w->workspace().deviceType(), 13) << "the report layout follows the page's first row";
}

TEST_F(GridWork, FootersShowTheWholeTableOrTheMarkedRowsAsTheyWereMarked)
{
    {
        auto w = openWith({});
        // An empty table shows zeros, not blanks.
        EXPECT_EQ(footer(*w, table::Field::P), QStringLiteral("0/0/0"));
        EXPECT_EQ(footer(*w, table::Field::R), QStringLiteral("0/0/0"));
        EXPECT_EQ(footer(*w, table::Field::N), QStringLiteral("0"));
        w->closeTable();
    }
    {
        auto w = openWith({{{"N", "1"}, {"P", "5.55"}, {"R", "20.1"}}});
        EXPECT_EQ(footer(*w, table::Field::P), QStringLiteral("5,55/5,55/5,55")) << "one row is not rounded";
        EXPECT_EQ(footer(*w, table::Field::R), QStringLiteral("20,1/20,1/20,1"));
        w->closeTable();
    }
    std::vector<Values> ten;
    for (int i = 1; i <= 10; ++i)
        ten.push_back({{"N", std::to_string(i)}, {"P", i == 2 ? "1.2" : i == 3 ? "1.3" : "9"}, {"R", "30"}});
    auto w = openWith(ten);
    view::GridView& grid = *w->activeGrid();
    // 8 × 9 + 1.2 + 1.3 = 74.5, and 74.5 / 10 = 7.45, shown as "7,4".
    EXPECT_EQ(footer(*w, table::Field::P), QStringLiteral("1,2/7,4/9"));

    // Model row 1 is N 2. A single marked row leaves the footers on the whole table.
    mark(grid, {1});
    EXPECT_EQ(footer(*w, table::Field::P), QStringLiteral("1,2/7,4/9")) << "one marked row: the whole table";
    EXPECT_EQ(w->activeFooter()->toolTipOf(table::Field::P),
              QStringLiteral("минимум / среднее / максимум по всей таблице: 1,2/7,4/9"));
    mark(grid, {1, 2});
    // Rows N 2 and N 3 hold 1.2 and 1.3. Their mean 1.25 shows as "1,2".
    EXPECT_EQ(footer(*w, table::Field::P), QStringLiteral("1,2/1,2/1,3"));
    EXPECT_EQ(w->activeFooter()->toolTipOf(table::Field::R),
              QStringLiteral("минимум / среднее / максимум по выделенным строкам: 30/30/30"));
    mark(grid, {1, 2, 5});
    // Adding model row 5 (P 9): 11.5 / 3 = 3.83, shown as "3,8".
    EXPECT_EQ(footer(*w, table::Field::P), QStringLiteral("1,2/3,8/9"));
    EXPECT_EQ(footer(*w, table::Field::N), QStringLiteral("10")) << "the page's rows, not the marked ones";

    // A marked row that is edited keeps counting with the value it had when marked.
    mark(grid, {1, 2});
    const int p = grid.measurementModel().columnOf(table::Field::P);
    // Row 1 becomes 100 while it is marked. When row 5 is added to the selection, the footer still
    // counts row 1 as 1.2, with 1.3 and 9: 11.5 / 3 again.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(1, p), QStringLiteral("100"), Qt::EditRole));
    grid.selectionModel()->select(grid.model()->index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(footer(*w, table::Field::P), QStringLiteral("1,2/3,8/9"));
    mark(grid, {1, 2});
    // 100 and 1.3: min 1.3, mean 50.65 shown as "50,6", max 100.
    EXPECT_EQ(footer(*w, table::Field::P), QStringLiteral("1,3/50,6/100")) << "marked afresh: the new value";
}

TEST_F(GridWork, TitleClicksCycleTheOrderAndCtrlClearsIt)
{
    // P is 2, 3, 1 and R is 9, 7, 8 for N 1, 2, 3.
    auto w = openWith({{{"N", "1"}, {"P", "2"}, {"R", "9"}},
                       {{"N", "2"}, {"P", "3"}, {"R", "7"}},
                       {{"N", "3"}, {"P", "1"}, {"R", "8"}}});
    view::GridView& grid = *w->activeGrid();
    const int p = grid.measurementModel().columnOf(table::Field::P);
    const int r = grid.measurementModel().columnOf(table::Field::R);
    using view::TitleState;

    // Descending by P gives 3, 2, 1, which are rows N 2, 1, 3. The header marks this as SortedUp.
    clickTitle(grid, table::Field::P);
    EXPECT_EQ(column(grid, table::Field::N), (Strings{"2", "1", "3"})) << "first click: descending";
    EXPECT_EQ(grid.gridHeader().titleState(p), TitleState::SortedUp);
    // Shift on the same title sorts ascending: P 1, 2, 3, that is N 3, 1, 2, marked SortedDown.
    clickTitle(grid, table::Field::P, Qt::ShiftModifier);
    EXPECT_EQ(column(grid, table::Field::N), (Strings{"3", "1", "2"}));
    EXPECT_EQ(grid.gridHeader().titleState(p), TitleState::SortedDown);
    // A plain click brings back the descending order.
    clickTitle(grid, table::Field::P);
    EXPECT_EQ(column(grid, table::Field::N), (Strings{"2", "1", "3"}));

    // R descending is 9, 8, 7, that is N 1, 3, 2. Only one title holds a mark, so P's mark is
    // cleared.
    clickTitle(grid, table::Field::R);
    EXPECT_EQ(column(grid, table::Field::N), (Strings{"1", "3", "2"})) << "by R alone";
    EXPECT_EQ(grid.gridHeader().titleState(p), TitleState::SortedNone) << "the mark moved";

    clickTitle(grid, table::Field::P, Qt::ControlModifier);
    EXPECT_EQ(column(grid, table::Field::N), (Strings{"1", "3", "2"})) << "Ctrl on an unmarked title: nothing";
    // Ctrl on the marked title drops the sort, and the rows return to file order.
    clickTitle(grid, table::Field::R, Qt::ControlModifier);
    EXPECT_EQ(column(grid, table::Field::N), (Strings{"1", "2", "3"})) << "file order again";
    EXPECT_EQ(grid.gridHeader().titleState(r), TitleState::SortedNone);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(GridWork, EveryColumnSortsAndAFailedSortLeavesNoMarkAndTheRowsShown)
{
    // P3 holds "B" in row N 1 and "A" in row N 2.
    auto w = openWith({{{"N", "1"}, {"P3", "B"}, {"P5", "Базовая"}}, {{"N", "2"}, {"P3", "A"}, {"P5", "Базовая"}}});
    view::GridView& grid = *w->activeGrid();
    const int productType = grid.measurementModel().columnOf(table::Field::P3);
    clickTitle(grid, table::Field::P3); // "Тип изделия": wider than an index key; descending first
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    // Descending by P3 puts "B" (N 1) first, the same as file order, so only the title state shows
    // that a sort took place.
    EXPECT_EQ(column(grid, table::Field::N), (Strings{"1", "2"}));
    EXPECT_EQ(grid.gridHeader().titleState(productType), view::TitleState::SortedUp);
    clickTitle(grid, table::Field::P3);
    // The second click sorts ascending, so "A" (N 2) comes first.
    EXPECT_EQ(column(grid, table::Field::N), (Strings{"2", "1"}));
    EXPECT_EQ(grid.gridHeader().titleState(productType), view::TitleState::SortedDown);

    // A sort that fails (its index file cannot be written) shows the rows in file order, unmarked,
    // behind the message.
    clickTitle(grid, table::Field::P3);
    w->command(QStringLiteral("N7"))->trigger(); // close: the index file goes
    // A folder takes the index file's name, so the index file cannot be written.
    QDir(dir.path()).mkdir(QStringLiteral("rows.mdx"));
    ASSERT_TRUE(w->openTablePath(path("rows.db")));
    EXPECT_EQ(grid.gridHeader().titleState(productType), view::TitleState::SortedNone)
        << "a stored mark does not follow the table";
    clickTitle(grid, table::Field::N);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, app::UserDialogs::Icon::Error);
    EXPECT_EQ(column(grid, table::Field::N), (Strings{"1", "2"})) << "file order";
    // Every section is checked, not only the N column whose sort failed.
    for (int section = 0; section < grid.model()->columnCount(); ++section)
        EXPECT_EQ(grid.gridHeader().titleState(section), view::TitleState::SortedNone) << section;
}

TEST_F(GridWork, DeletingTakesTheMarkedRowsAmongEqualOnesAndReturnsToFileOrder)
{
    std::vector<Values> rows;
    // All five rows are equal except for N, so the rows deleted must be the marked ones and not
    // any with equal values.
    for (const char* n : {"1", "2", "3", "4", "5"})
        rows.push_back({{"N", n}, {"P", "7"}, {"R", "30"}, {"COMMENT", ""}});
    auto w = openWith(rows);
    view::GridView& grid = *w->activeGrid();
    // Descending by N shows 5, 4, 3, 2, 1.
    clickTitle(grid, table::Field::N); // descending: 5 4 3 2 1
    // An edit of a row that stays, not yet saved.
    const int comment = grid.measurementModel().columnOf(table::Field::COMMENT);
    w->workspace().markModified();
    // Model row 4 is N 1 in this order. Its comment is edited while the workspace is marked
    // modified.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(4, comment), QStringLiteral("остается"), Qt::EditRole));
    // Model rows 0 and 2 are N 5 and N 3.
    mark(grid, {0, 2}); // rows 5 and 3
    w->command(QStringLiteral("N34"))->trigger();

    EXPECT_EQ(column(grid, table::Field::N), (Strings{"1", "2", "4"})) << "file order, gaps kept";
    EXPECT_EQ(column(grid, table::Field::COMMENT).front(), "остается");
    EXPECT_EQ(grid.gridHeader().titleState(grid.measurementModel().columnOf(table::Field::N)),
              view::TitleState::SortedNone);
    EXPECT_EQ(footer(*w, table::Field::N), QStringLiteral("3"));
    // The pending comment edit survived the delete, and the workspace is no longer modified, so
    // the edit was written along with the delete.
    EXPECT_FALSE(w->workspace().isModified());

    // With nothing marked, the current row only.
    grid.clearSelection();
    // NoUpdate makes row 1 (N 2) current without marking it.
    grid.selectionModel()->setCurrentIndex(grid.model()->index(1, 0), QItemSelectionModel::NoUpdate);
    w->command(QStringLiteral("N21"))->trigger();
    // Only the current row, N 2, is gone, leaving N 1 and N 4.
    EXPECT_EQ(column(grid, table::Field::N), (Strings{"1", "4"}));

    w->command(QStringLiteral("N37"))->trigger();
    // The remaining rows are numbered 1 and 2, which closes the gap.
    EXPECT_EQ(column(grid, table::Field::N), (Strings{"1", "2"}));

    // After a reload the first row is current again, before any click.
    EXPECT_EQ(grid.currentIndex().row(), 0);
    // Row 0 is current, so N 1 goes and the row now numbered 2 stays.
    w->command(QStringLiteral("N21"))->trigger();
    EXPECT_EQ(column(grid, table::Field::N), (Strings{"2"}));
    // The undo copy belongs to this run: "Выход" takes it along.
    const QString copy = w->workspace().path() + QStringLiteral(".undo");
    EXPECT_TRUE(QFile::exists(copy));
    w->command(QStringLiteral("N11"))->trigger();
    EXPECT_FALSE(QFile::exists(copy));
    w->closeTable();
    // No save question at close: these commands left nothing pending.
    EXPECT_TRUE(dialogs.questions.isEmpty());
}

TEST_F(GridWork, AnEditorLeftWithEscapeStillAsksAtClose)
{
    auto w = openWith({{{"N", "1"}, {"COMMENT", "before"}}});
    view::GridView& grid = *w->activeGrid();
    const QModelIndex cell = grid.model()->index(0, grid.measurementModel().columnOf(table::Field::COMMENT));
    startEditing(grid, cell);
    ASSERT_TRUE(grid.isEditing());
    QWidget* editor = grid.indexWidget(cell);
    ASSERT_NE(editor, nullptr);
    // Escape inside the editor drops the typed text, and the cell keeps "before".
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(cell.data().toString(), QStringLiteral("before"));
    // Tab moves on without starting an edit.
    QTest::keyClick(&grid, Qt::Key_Tab);
    EXPECT_FALSE(grid.isEditing());

    // One "No" answer is queued for the single question the close must ask.
    dialogs.yesNoAnswers = {false};
    w->closeTable();
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Сохранить изменения в таблицах ?")});
}

TEST_F(GridWork, NoToSavingAndUndoLeaveTheFileAsItWas)
{
    auto w = openWith({{{"N", "1"}, {"COMMENT", "до"}}, {{"N", "2"}, {"COMMENT", "до"}}});
    // The bytes at open, compared again after "Нет".
    const QByteArray opened = darni::testing::readAll(path("rows.db"));
    QAction* undo = w->command(QStringLiteral("Undo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_FALSE(undo->isEnabled()) << "nothing done yet";

    // An edit through the editor, posted to the file as the user leaves it.
    view::GridView& grid = *w->activeGrid();
    const QModelIndex cell = grid.model()->index(0, grid.measurementModel().columnOf(table::Field::COMMENT));
    startEditing(grid, cell);
    ASSERT_TRUE(grid.isEditing());
    // The value is set while the editor is open. Leaving with Escape does not undo it: the file
    // already differs from its bytes at open.
    ASSERT_TRUE(grid.model()->setData(cell, QStringLiteral("после"), Qt::EditRole));
    QTest::keyClick(grid.indexWidget(cell), Qt::Key_Escape);
    ASSERT_TRUE(darni::testing::readAll(path("rows.db")) != opened);
    EXPECT_TRUE(undo->isEnabled());

    // "Отмена" returns to the table, also when it was the window that was being closed.
    dialogs.threeWayAnswers = {app::UserDialogs::Answer::Cancel, app::UserDialogs::Answer::Cancel};
    w->closeTable();
    EXPECT_TRUE(w->workspace().isOpen());
    // A cancelled window close returns false and leaves the window and table open.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->workspace().isOpen());

    dialogs.threeWayAnswers = {app::UserDialogs::Answer::No};
    w->closeTable();
    EXPECT_FALSE(w->workspace().isOpen());
    // "Нет" puts back the bytes of the opening, even though the edit had already reached the file.
    EXPECT_TRUE(darni::testing::readAll(path("rows.db")) == opened) << "\"Нет\" means the edit is not kept";

    // Delete, then take it back.
    ASSERT_TRUE(w->openTablePath(path("rows.db")));
    const QByteArray beforeDelete = darni::testing::readAll(path("rows.db"));
    mark(*w->activeGrid(), {0});
    w->command(QStringLiteral("N34"))->trigger();
    ASSERT_EQ(w->activeGrid()->model()->rowCount(), 1);
    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    // Undo restores the file's bytes from before the delete, not only the rows shown.
    EXPECT_TRUE(darni::testing::readAll(path("rows.db")) == beforeDelete);
    EXPECT_EQ(w->activeGrid()->model()->rowCount(), 2);
    EXPECT_EQ(footer(*w, table::Field::N), QStringLiteral("2"));
    EXPECT_FALSE(undo->isEnabled()) << "one level deep";
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(GridWork, NoNumberDateOrTimeIsCutWhateverTheStoredWidthsAndTheFont)
{
    // A layout stored over another table, with every column narrow.
    view::GridLayout stored;
    // Every column of the stored layout is 12 px wide, far narrower than any value.
    for (const char* field : {"N", "DATE", "TIME", "P", "R"}) {
        view::ColumnLayout narrow;
        narrow.fieldName = QString::fromLatin1(field);
        narrow.width = 12;
        stored.columns.push_back(narrow);
    }
    // The stored layout is saved under Table_1, the key the table opened next is expected to read.
    settings.setGridLayout(QStringLiteral("Table_1"), stored.toText());
    auto w = openWith({{{"N", "54446"}, {"DATE", "01.03.2024"}, {"TIME", "17:27:58"}, {"P", "12345.6"}, {"R", "150"}},
                       {{"N", "7"}, {"DATE", "09.06.2024"}, {"TIME", "08:31:05"}, {"P", "9.5"}, {"R", "33"}}});
    view::GridView& grid = *w->activeGrid();
    // For each row of N, DATE, TIME and P, the column must be strictly wider than the shown text.
    const auto expectWhole = [&grid](const char* when) {
        const QFontMetrics metrics(grid.font());
        for (const table::Field field : {table::Field::N, table::Field::DATE, table::Field::TIME, table::Field::P}) {
            const int c = grid.measurementModel().columnOf(field);
            for (int row = 0; row < grid.model()->rowCount(); ++row) {
                const QString shown = grid.model()->index(row, c).data().toString();
                EXPECT_GT(grid.columnWidth(c), metrics.horizontalAdvance(shown))
                    << when << ": " << shown.toStdString() << " in a column of " << grid.columnWidth(c);
            }
        }
    };
    expectWhole("stored narrow widths");
    const QFont original = grid.font();
    QFont larger = grid.font();
    // Doubling the point size must widen the number columns again.
    larger.setPointSizeF(larger.pointSizeF() * 2);
    grid.setFont(larger);
    expectWhole("a font twice as large");
    // Titles give way to values; a title cut at its column's edge is whole in its tooltip.
    const int base = grid.measurementModel().columnOf(table::Field::R);
    // The tooltip of the R title carries the same text as the title itself.
    EXPECT_EQ(grid.model()->headerData(base, Qt::Horizontal, Qt::ToolTipRole),
              grid.model()->headerData(base, Qt::Horizontal, Qt::DisplayRole));

    // Stored widths follow the font they were taken in, through the stored text too.
    const int largeUnit = grid.fontMetrics().averageCharWidth();
    const auto taken = view::GridLayout::fromText(grid.layout().toText());
    ASSERT_TRUE(taken);
    grid.setFont(original);
    // Stored widths are rescaled by the ratio of character widths. For example, 200 px taken at 14
    // px per character and reapplied at 7 px gives 200 × 7 / 14 = 100, in integer arithmetic.
    const int smallUnit = grid.fontMetrics().averageCharWidth();
    ASSERT_LT(smallUnit, largeUnit);
    grid.applyLayout(*taken);
    const int comment = grid.measurementModel().columnOf(table::Field::COMMENT);
    EXPECT_EQ(taken->columns[static_cast<std::size_t>(comment)].widthUnit, largeUnit);
    EXPECT_EQ(grid.columnWidths()[static_cast<std::size_t>(comment)],
              taken->columns[static_cast<std::size_t>(comment)].width * smallUnit / largeUnit);
    expectWhole("the stored widths of a larger font");

    // A footer figure is shown whole: its column widens for it.
    const int n = grid.measurementModel().columnOf(table::Field::N);
    // Setting a wider figure in the footer widens its grid column.
    w->activeFooter()->setText(table::Field::N, QStringLiteral("120000"));
    EXPECT_GT(grid.columnWidth(n), w->activeFooter()->fontMetrics().horizontalAdvance(QStringLiteral("120000")));
}

// After a delete or a renumbering the grid does not measure the rows again: the rows left are no wider,
// and the numbers a renumbering gives have their widest in the last of them.
TEST_F(GridWork, NumbersStayWholeAfterADeleteAndARenumberingThatWidensThem)
{
    view::GridLayout stored;
    stored.columns.push_back(storedColumn(QStringLiteral("N"), 12));
    settings.setGridLayout(QStringLiteral("Table_1"), stored.toText());
    // Before the renumbering every N is "1".
    constexpr int kRows = 1200; // numbered 1 to 1200 after a renumbering: four digits where one was
    std::vector<Values> rows(kRows, {{"N", "1"}, {"P", "25.5"}});
    // Row 7 holds the widest P value.
    rows[7]["P"] = "123456.7";
    auto w = openWith(rows);
    view::GridView& grid = *w->activeGrid();
    const int n = grid.measurementModel().columnOf(table::Field::N);
    const int p = grid.measurementModel().columnOf(table::Field::P);
    const auto expectWhole = [&](int c, const QString& widest, const char* when) {
        EXPECT_GT(grid.columnWidth(c), QFontMetrics(grid.font()).horizontalAdvance(widest))
            << when << ": " << widest.toStdString() << " in a column of " << grid.columnWidth(c);
    };
    mark(grid, {3});
    w->command(QStringLiteral("N34"))->trigger();
    ASSERT_EQ(grid.model()->rowCount(), kRows - 1);
    // Deleting model row 3 moves the former row 7 to index 6. Its wide P must still fit.
    expectWhole(p, grid.model()->index(6, p).data().toString(), "after a delete");
    w->command(QStringLiteral("N37"))->trigger();
    // 1199 rows remain after the delete, so the last one, at index kRows − 2, is numbered 1199.
    const QString last = grid.model()->index(kRows - 2, n).data().toString();
    ASSERT_EQ(last, QStringLiteral("1199"));
    expectWhole(n, last, "after a renumbering");
}

// A large page paints its first screen before it walks every row: the footers' figures and the room of
// a number far down come right after that paint, not never.
TEST_F(GridWork, ALargePageShowsItsFirstRowsBeforeItsFiguresAndItsWidestNumber)
{
    constexpr int kRows = 20500; // more than the rows measured first and than a page shown before its figures
    std::vector<Values> rows(kRows, {{"N", "1"}, {"P", "25.5"}, {"R", "30"}});
    // The last row holds the widest P value, which is also the maximum in the P footer.
    rows[kRows - 1]["P"] = "123456.7";
    auto w = openWith(rows);
    view::GridView& grid = *w->activeGrid();
    ASSERT_TRUE(grid.isVisible());
    // Straight after the open the footers are still empty.
    EXPECT_TRUE(footer(*w, table::Field::P).isEmpty()) << "the figures wait for the first screen";

    // qWaitFor keeps processing events until the figures appear, for up to 10 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !footer(*w, table::Field::P).isEmpty(); }, 10000));
    const int p = grid.measurementModel().columnOf(table::Field::P);
    const QString widest = grid.model()->index(kRows - 1, p).data().toString();
    // The footer's maximum is the last row's value.
    EXPECT_TRUE(footer(*w, table::Field::P).endsWith(QLatin1Char('/') + widest))
        << footer(*w, table::Field::P).toStdString();
    EXPECT_EQ(footer(*w, table::Field::N), QString::number(kRows));
    EXPECT_GT(grid.columnWidth(p), QFontMetrics(grid.font()).horizontalAdvance(widest))
        << "the number in the last row is whole once every row was measured";
}

TEST_F(GridWork, AColouredColumnKeepsItsTextReadableInADarkPalette)
{
    const QPalette before = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    // The dark palette is set for the whole application and put back at the end.
    QApplication::setPalette(dark);
    auto w = openWith({{{"N", "1"}, {"P", "12.5"}}});
    view::GridView& grid = *w->activeGrid();
    const int p = grid.measurementModel().columnOf(table::Field::P);
    grid.setCurrentIndex(grid.model()->index(0, p));
    // Light backgrounds must get black text and dark ones white text, whatever the palette's own
    // text colour.
    const struct
    {
        QColor background;
        QColor text;
    } cases[] = {{QColor(Qt::yellow), QColor(Qt::black)},
                 {QColor(0, 0, 128), QColor(Qt::white)},
                 {QColor(Qt::white), QColor(Qt::black)},
                 {QColor(Qt::black), QColor(Qt::white)}};
    for (const auto& c : cases) {
        dialogs.colors = {c.background};
        // N29 takes the next queued colour for the current column, P.
        w->command(QStringLiteral("N29"))->trigger();
        const QModelIndex cell = grid.model()->index(0, p);
        EXPECT_EQ(grid.model()->data(cell, Qt::BackgroundRole).value<QColor>(), c.background);
        EXPECT_EQ(grid.model()->data(cell, Qt::ForegroundRole).value<QColor>(), c.text)
            << c.background.name().toStdString();
    }
    // Column 0 got no colour, so it returns no foreground at all.
    EXPECT_FALSE(grid.model()->data(grid.model()->index(0, 0), Qt::ForegroundRole).isValid())
        << "an uncoloured column keeps the palette's text";
    QApplication::setPalette(before);
}

// A first open (nothing stored) at the widths a 1920-pixel screen gives at 1× and at 2×, and one
// narrower still: every column can be scrolled to, none is a sliver, and every title shows from its
// first letter, with a sort mark too.
TEST_F(GridWork, EveryColumnAndTheStartOfEveryTitleCanBeSeenOnAFirstOpen)
{
    for (const int windowWidth : {1920, 960, 640}) {
        // An empty stored layout makes each pass a first open.
        settings.setGridLayout(QStringLiteral("Table_1"), QString());
        DbfFileBuilder b(darni::testing::measurementFields());
        // The long N value and the long texts stretch the widths. The texts are stored in cp1251,
        // as the table file holds them.
        b.record({{"N", "12345678.000000000"},
                  {"DATE", "01.02.2026"},
                  {"TIME", "10:11:12"},
                  {"TYPE", dbase::cp1251::fromUnicode(u"Базовая").toStdString()},
                  {"P5", dbase::cp1251::fromUnicode(u"Поверхностное").toStdString()},
                  {"COMMENT", dbase::cp1251::fromUnicode(u"замечания к измерению у опоры").toStdString()}});
        b.writeTo(path("wide.db"));
        auto w = makeWindow(port);
        w->resize(windowWidth, 700);
        w->show();
        ASSERT_TRUE(w->openTablePath(path("wide.db")));
        view::GridView& grid = *w->activeGrid();
        // A sort mark on column 0 checks that its title still shows its first letter while the
        // mark takes room.
        grid.gridHeader().setTitleState(0, view::TitleState::SortedUp);
        // Processing events lets the header lay out before it is measured.
        QCoreApplication::processEvents();
        const int columns = grid.model()->columnCount();
        ASSERT_EQ(columns, 16);
        int total = 0;
        for (int c = 0; c < columns; ++c) {
            const std::string what = std::to_string(windowWidth) + " px, column " + std::to_string(c);
            // No column is narrower than the least width a title may take.
            EXPECT_GE(grid.columnWidth(c), grid.gridHeader().leastTitleWidth()) << what;
            total += grid.columnWidth(c);
            const QString caption = grid.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            const QStringList lines = grid.gridHeader().shownTitleLines(c);
            ASSERT_FALSE(lines.isEmpty()) << what;
            // The first shown line of every title starts with the caption's first letter.
            EXPECT_EQ(lines.front().left(1), caption.left(1)) << what << ": " << lines.front().toStdString();
        }
        // The columns that do not fit are reached by scrolling: none lies beyond the scroll bar's reach.
        EXPECT_LE(total, grid.viewport()->width() + grid.horizontalScrollBar()->maximum())
            << windowWidth << " px: a column beyond reach";
        w->closeTable();
    }
}

TEST_F(GridWork, LayoutsSurviveCloseReopenAndRestart)
{
    const QColor teal(0, 128, 128);
    {
        auto w = openWith({{{"N", "1"}}});
        // A first open stores a layout under both Table_1 and Table_2.
        EXPECT_FALSE(settings.gridLayout(QStringLiteral("Table_1")).isEmpty()) << "stored at the first open";
        EXPECT_FALSE(settings.gridLayout(QStringLiteral("Table_2")).isEmpty());
        view::GridView& grid = *w->activeGrid();
        const auto& widths = grid.columnWidths();
        // Every column is as wide as the first.
        EXPECT_EQ(std::count(widths.begin(), widths.end(), widths.front()), static_cast<long>(widths.size()))
            << "equal columns when nothing was stored, as \"Выровнять столбцы\" makes them";

        grid.setCurrentIndex(grid.model()->index(0, 2));
        dialogs.colors = {teal};
        // Column 2 is coloured teal.
        w->command(QStringLiteral("N29"))->trigger();
        dialogs.colors = {QColor(Qt::red)};
        // N17 opens the colour dialog on column 2's teal, and red replaces it.
        w->command(QStringLiteral("N17"))->trigger();
        EXPECT_EQ(dialogs.colorDialogStarts, (std::vector<QColor>{QColor(Qt::white), teal}))
            << "the dialog opens on the column's colour, white where it has none";
        grid.setCurrentIndex(grid.model()->index(0, 3));
        // The stub has no colour left, so the dialog is cancelled. It still opens on white, since
        // column 3 has none.
        w->command(QStringLiteral("N29"))->trigger(); // cancelled
        EXPECT_EQ(dialogs.colorDialogStarts.back(), QColor(Qt::white));
        w->command(QStringLiteral("N30"))->trigger();
        grid.setCurrentIndex(grid.model()->index(0, 2));
        w->closeTable();
        ASSERT_TRUE(w->openTablePath(path("rows.db")));
        // After the reopen, column 2 keeps its red and column 3 stays uncoloured.
        EXPECT_EQ(w->activeGrid()->measurementModel().look(2).color, QColor(Qt::red));
        EXPECT_FALSE(w->activeGrid()->measurementModel().look(3).color.isValid());
        w->close();
    }
    // A new window over the same settings: the program started again.
    auto w = makeWindow(port);
    w->show();
    ASSERT_TRUE(w->openTablePath(path("rows.db")));
    EXPECT_EQ(w->activeGrid()->measurementModel().look(2).color, QColor(Qt::red));
    // After N31, column 2 has no colour.
    w->command(QStringLiteral("N31"))->trigger();
    EXPECT_FALSE(w->activeGrid()->measurementModel().look(2).color.isValid());
}

TEST_F(GridWork, StoredLayoutsNamingUnknownFieldsOrUnreadableAreHandled)
{
    view::GridLayout stored;
    // A field unknown to the table is ignored.
    stored.columns.push_back(storedColumn(QStringLiteral("NO_SUCH"), 300));
    // The name "p" in lowercase must still match the P column.
    stored.columns.push_back(storedColumn(QStringLiteral("p"), 200));
    stored.columns.back().titleState = view::TitleState::SortedDown;
    stored.columns.back().color = QColor(Qt::yellow);
    settings.setGridLayout(QStringLiteral("Table_1"), stored.toText());
    settings.setGridLayout(QStringLiteral("Table_2"), QStringLiteral("не макет"));

    auto w = openWith({{{"N", "1"}}});
    view::GridView& grid = *w->activeGrid();
    const int p = grid.measurementModel().columnOf(table::Field::P);
    // The lowercase name matched P, and its width and colour were applied.
    EXPECT_EQ(grid.columnWidths()[static_cast<std::size_t>(p)], 200);
    EXPECT_EQ(grid.measurementModel().look(p).color, QColor(Qt::yellow));
    EXPECT_EQ(grid.gridHeader().titleState(p), view::TitleState::SortedNone)
        << "the table opens unsorted, so a stored mark would tell an untruth";
    // The workspace keeps no sort mark for the page, or for the Ultrasonic kind when there is no
    // page.
    EXPECT_TRUE(!w->workspace().sortMark(w->workspace().page().value_or(table::RecordKind::Ultrasonic)));
    // The unreadable Table_2 text is replaced by text that reads back as a layout.
    EXPECT_TRUE(view::GridLayout::fromText(settings.gridLayout(QStringLiteral("Table_2"))))
        << "an unreadable layout is replaced by an equalised one";
}

TEST_F(GridWork, ColumnsFillTheGridAfterTheUserWidensOne)
{
    auto w = openWith({{{"N", "1"}}});
    view::GridView& grid = *w->activeGrid();
    const auto total = [&] {
        int sum = 0;
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            sum += grid.columnWidth(c);
        return sum;
    };
    // At open the columns exactly fill the viewport, with no scrolling.
    ASSERT_EQ(total(), grid.viewport()->width());
    const int wider = grid.columnWidth(3) + 60;
    grid.horizontalHeader()->resizeSection(3, wider); // as a drag of its border does
    EXPECT_NEAR(grid.columnWidth(3), wider, 2);
    // Widening column 3 by 60 px takes the room from the other columns.
    EXPECT_EQ(total(), grid.viewport()->width()) << "the others gave up the room";
    // N27 makes column 3 as wide as column 0 again.
    w->command(QStringLiteral("N27"))->trigger();
    EXPECT_EQ(grid.columnWidths()[3], grid.columnWidths()[0]) << "Выровнять столбцы";
}

TEST(GridLayoutText, RoundTripsAndRefusesWhatItDidNotWrite)
{
    view::GridLayout layout;
    layout.columns.push_back(storedColumn(QStringLiteral("N"), 61));
    QFont font(QStringLiteral("Liberation Sans"), 11);
    font.setBold(true);
    // This column sets every member to a value other than its default.
    layout.columns.push_back({QStringLiteral("COMMENT"), 45, 1, view::TitleState::SortedUp, QColor(0x12, 0x34, 0x56),
                              Qt::AlignRight | Qt::AlignVCenter, font});
    const QString text = layout.toText();
    // Lines end in CR LF, the last line too.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("Width = 45"))) << "defaults are left out";
    // Reading the text back gives a layout equal to the one written.
    EXPECT_EQ(view::GridLayout::fromText(text), layout);
    // LF-only line ends read the same.
    EXPECT_EQ(view::GridLayout::fromText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))), layout);
    // An empty layout survives a write and read as well.
    EXPECT_EQ(view::GridLayout::fromText(view::GridLayout{}.toText()), view::GridLayout{});

    // Refused: empty text, an object without a Data block, an item without a FieldName, a negative
    // width, and text after the final end.
    for (const char* bad : {"", "object GridLayout\r\n",
                            "object GridLayout\r\n  Data = <\r\n    item\r\n      Width = 9\r\n    end>\r\nend\r\n",
                            "object GridLayout\r\n  Data = <\r\n    item\r\n      FieldName = 'N'\r\n      Width = "
                            "-3\r\n    end>\r\nend\r\n",
                            "object GridLayout\r\n  Data = <>\r\nend\r\nextra\r\n"}) {
        EXPECT_FALSE(view::GridLayout::fromText(QString::fromLatin1(bad))) << bad;
    }
}

} // namespace

namespace {

TEST_F(GridWork, TheTitleRowGrowsToTheLinesOfItsLongestTitle)
{
    auto w = openWith({{{"N", "1"}}});
    view::GridView& grid = *w->activeGrid();
    view::GridHeader& header = grid.gridHeader();
    const int t = grid.measurementModel().columnOf(table::Field::P); // "Время прохождения УЗК, Т, мкс"
    ASSERT_GE(t, 0);
    // The column is made just wider than the title's longest word, so the title needs several
    // lines.
    grid.setColumnWidth(t, header.fontMetrics().horizontalAdvance(QStringLiteral("прохождения")) + 12);
    QCoreApplication::processEvents();
    const int lines = header.linesOf(t);
    EXPECT_GE(lines, 3) << "the title needs three lines in a narrow column";
    // The header is at least as tall as those lines.
    EXPECT_GE(header.height(), lines * header.fontMetrics().lineSpacing()) << "and the row shows them all";
}

} // namespace

namespace {

TEST_F(GridWork, OnTheFirstOpenColumnsAreEqualAndNumbersAreNeverCut)
{
    // N is 54446 in the first row and 7 in the second. P, D9 and R are wide numbers, and D2 is a
    // text.
    auto w = openWith({{{"N", "54446"},
                        {"P", "1234.5"},
                        {"D9", "99999"},
                        {"R", "1500"},
                        {"D2", dbase::cp1251::fromUnicode(u"Поверхностное").toStdString()}},
                       {{"N", "7"}, {"P", "3.2"}}});
    view::GridView& grid = *w->activeGrid();
    const QFontMetrics metrics(grid.font());
    // There is one widest text for each column, indexed by column.
    const std::vector<QString> widestTexts = grid.measurementModel().widestTexts();
    for (int c = 0; c < grid.model()->columnCount(); ++c) {
        // Numbers, dates and times whole; texts get their equal share.
        if (!grid.measurementModel().keepsValuesWhole(c))
            continue;
        // The comparison allows equality: the widest value must fit at least exactly.
        const QString& widest = widestTexts[static_cast<std::size_t>(c)];
        EXPECT_GE(grid.columnWidth(c), metrics.horizontalAdvance(widest)) << widest.toStdString();
    }
    // A narrow window: the numbers keep their room, the grid scrolls instead.
    w->resize(300, 400);
    QCoreApplication::processEvents();
    const int n = grid.measurementModel().columnOf(table::Field::N);
    EXPECT_GE(grid.columnWidth(n), metrics.horizontalAdvance(QStringLiteral("54446")));

    // A value typed into a cell that is wider than any before it widens its column.
    grid.model()->setData(grid.model()->index(1, n), QStringLiteral("12345678"));
    const QString shown = grid.model()->data(grid.model()->index(1, n)).toString();
    EXPECT_EQ(shown, QStringLiteral("12345678"));
    EXPECT_GE(grid.columnWidth(n), metrics.horizontalAdvance(shown)) << "the new value shows whole";
}

} // namespace

namespace {

// A selection in the window: the grid, its footers, the status bar, the exports and the report show
// only the chosen rows; "Показать все строки" brings back the page; the summary covers the same rows.
TEST_F(GridWork, ASelectionIsWhatEveryViewAndOutputShowsAndTheWindowSaysSo)
{
    // Encodes text to cp1251 bytes, as the table file stores them.
    const auto cp = [](const char16_t* text) {
        return dbase::cp1251::fromUnicode(QString::fromUtf16(text)).toStdString();
    };
    // Rows N 1 and N 3 are "Колонна". Their P2 values are 20 and 30.
    auto w = openWith(
        {{{"N", "1"}, {"P3", cp(u"Колонна")}, {"P", "10"}, {"P2", "20"}, {"D9", "4000"}, {"DATE", "01.03.2024"}},
         {{"N", "2"}, {"P3", cp(u"Балка")}, {"P", "50"}, {"P2", "40"}, {"D9", "4100"}, {"DATE", "02.03.2024"}},
         {{"N", "3"}, {"P3", cp(u"Колонна")}, {"P", "30"}, {"P2", "30"}, {"D9", "4200"}, {"DATE", "03.03.2024"}}});
    view::GridView& grid = *w->activeGrid();
    app::UserDialogs::ChosenSelection columns;
    columns.selection.types = {QStringLiteral("Колонна")};
    // The stub answers the selection dialog with type "Колонна".
    dialogs.selections = {columns};
    w->command(QStringLiteral("SelectRows"))->trigger();
    ASSERT_EQ(dialogs.selectionChoices.size(), 1u);
    // The dialog is offered the types the page holds.
    EXPECT_EQ(dialogs.selectionChoices[0].types, (QStringList{QStringLiteral("Колонна"), QStringLiteral("Балка")}))
        << "the values the page holds, to choose from";
    EXPECT_EQ(w->command(QStringLiteral("SelectRows"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(grid.model()->rowCount(), 2);
    EXPECT_EQ(footer(*w, table::Field::N), QStringLiteral("2"));
    auto* status = w->findChild<QLabel*>(QStringLiteral("SelectionStatus"));
    ASSERT_NE(status, nullptr);
    // The status bar reports 2 rows chosen out of 3.
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Отобрано 2 из 3 строк"))) << status->text().toStdString();

    dialogs.fileNames = {path("chosen.csv")};
    w->command(QStringLiteral("ExportCsv"))->trigger();
    const QString csv = QString::fromUtf8(darni::testing::readAll(path("chosen.csv")));
    // Three CR LF line ends: the header and the two chosen rows.
    EXPECT_EQ(csv.count(QStringLiteral("\r\n")), 3) << "the header and the two chosen rows: " << csv.toStdString();
    // N8 opens the report preview, which holds the two chosen rows.
    w->command(QStringLiteral("N8"))->trigger();
    ASSERT_EQ(dialogs.previews.size(), 1u);
    EXPECT_EQ(dialogs.previewed[0]->rows().size(), 2) << "the report prints the chosen rows";

    w->command(QStringLiteral("Charts"))->trigger();
    ASSERT_EQ(dialogs.charts.size(), 1u);
    EXPECT_EQ(dialogs.charts[0].rows, 2) << "the charts draw the chosen rows";
    // The chart groups hold only the chosen type.
    EXPECT_EQ(dialogs.charts[0].pointGroups.at(table::GroupBy::Type).names, QStringList{QStringLiteral("Колонна")});

    dialogs.protocolFiles = {path("protocol.pdf")};
    w->command(QStringLiteral("GroupSummary"))->trigger();
    ASSERT_EQ(dialogs.summaries.size(), 1u);
    // The summary has one group row plus the total row.
    ASSERT_EQ(dialogs.summaries[0].rows.size(), 2u) << "one group and the total";
    EXPECT_EQ(dialogs.summaries[0].rows[0].at(0), QStringLiteral("Колонна"));
    EXPECT_EQ(dialogs.summaries[0].rows[0].at(3), QStringLiteral("25")) << "the mean of 20 and 30";
    EXPECT_TRUE(darni::testing::readAll(path("protocol.pdf")).startsWith("%PDF"));

    // "Показать все строки" brings back all three rows, hides the status and clears the selection.
    w->command(QStringLiteral("ShowAllRows"))->trigger();
    EXPECT_EQ(grid.model()->rowCount(), 3);
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(w->workspace().selection().isEmpty());
    // A selection belongs to its table: another opening starts with every row.
    dialogs.selections = {columns};
    // A selection is made and then the table is opened again. That opening shows all three rows.
    w->command(QStringLiteral("SelectRows"))->trigger();
    ASSERT_TRUE(w->openTablePath(path("rows.db")));
    EXPECT_EQ(w->activeGrid()->model()->rowCount(), 3);
}

} // namespace
