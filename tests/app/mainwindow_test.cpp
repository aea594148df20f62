// The main window offscreen: command enabling and presentation in both states, the file commands
// with scripted dialogs over ornak-sim, the save question, closing versus "Выход", about and splash.
#include "app/aboutbox.h"
#include "app/applicationicon.h"
#include "app/mainwindow.h"
#include "app/qttranslations.h"
#include "app/russianfilelisting.h"
#include "app/splashscreen.h"
#include "app/toolbaricons.h"
#include "app/transferdialog.h"
#include "link/serialportdriver.h"
#include "mainwindowfixture.h"
#include "output/report/reportlayout.h"
#include "support/dbffilebuilder.h"
#include "support/qtprinters.h"
#include "support/scriptedport.h"
#include "support/simulatorprocess.h"
#include "table/dbftable.h"
#include "view/gridview.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>

#include <gtest/gtest.h>

using namespace darni;
using darni::testing::MainWindowTest;

namespace {

// Fixture for the tests that look at kept transfers. It is the same MainWindowTest fixture with
// one addition: the folder where received data is expected to be kept, under the fixture's dir.
class KeptTransfers : public MainWindowTest
{
protected:
    // The tests list kept files in this folder. One test instead puts a plain file at this path,
    // so no folder of that name can exist there.
    QString archiveFolder() const { return dir.filePath(QStringLiteral("Передачи")); }
};

TEST_F(MainWindowTest, StartsWithoutATableAndWritesTheStartDirectory)
{
    // The fixture's port is the connection that, by the later tests' own notes, finds no
    // instrument anywhere. So only the open and close commands take effect here.
    auto w = makeWindow(port);
    w->show();
    expectState(*w, false);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ОРНАК - ТР5"));
    // The check comes right after construction and before any command. This shows the start
    // directory is stored on the first start and is not left until the window closes.
    EXPECT_TRUE(settings.hasDefaultDirectory()) << "written at once on the first start";
    EXPECT_EQ(w->lastDirectory(), settings.defaultDirectory());
    // The background colour with no table open is kept here. It is the baseline for the lightness
    // comparison once a table is open.
    const QColor noTable = w->palette().color(QPalette::Window);

    // A table open: the other state, a lighter background.
    const QString table = path("objekt-7.db");
    // The smallest valid table: the usual measurement fields and a single record with N=1.
    darni::testing::DbfFileBuilder(darni::testing::measurementFields()).record({{"N", "1"}}).writeTo(table);
    ASSERT_TRUE(w->openTablePath(table));
    expectState(*w, true);
    // The title is the table's file name without its extension, then " - ", then the program
    // title. So "objekt-7.db" gives "objekt-7 - ОРНАК - ТР5".
    EXPECT_EQ(w->windowTitle(), QStringLiteral("objekt-7 - ОРНАК - ТР5"));
    EXPECT_GT(w->palette().color(QPalette::Window).lightness(), noTable.lightness());
    // Closing the table must bring back both the no-table look and the plain title.
    w->closeTable();
    expectState(*w, false);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ОРНАК - ТР5"));
}

TEST_F(KeptTransfers, CreateReceivesFromTheInstrumentAndShowsTheRows)
{
    // The expected row counts are the sums of the two numbers after --records: 12 and 5 give the
    // 17 rows checked below, and 3 and 1 give the 4 rows in the next test.
    darni::testing::SimulatorProcess sim(
        {QStringLiteral("--full-speed"), QStringLiteral("--records"), QStringLiteral("12,5")});
    ASSERT_TRUE(sim.started());
    // The first port name maps to the simulator's device and the second to a path under dir that
    // does not exist. Only one port can answer.
    link::SerialPortDriver instrument(link::PortNameMap::explicitDevices(sim.device(), path("no-com2")));
    auto w = makeWindow(instrument);
    w->show();
    // Scripted answers to file dialogs are used up in order. createTable asks for one name: the
    // table to write.
    dialogs.fileNames = {path("new.db")};
    w->createTable();
    // gtest evaluates the streamed text only when the check fails. So front() is reached only when
    // at least one message exists.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    ASSERT_TRUE(w->workspace().isOpen());
    expectState(*w, true);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("new - ОРНАК - ТР5")) << "the title names the table made";
    // Each filter the window passed to a file dialog is recorded as "caption|pattern". The open
    // dialog further down uses a different caption.
    EXPECT_EQ(dialogs.fileDialogFilters, QStringList{QStringLiteral("Файлы данных|*.db")});
    ASSERT_NE(w->activeGrid(), nullptr);
    EXPECT_EQ(w->activeGrid()->objectName(), QStringLiteral("Grid1"));
    EXPECT_EQ(w->activeGrid()->model()->rowCount(), 17);
    EXPECT_EQ(w->activeGrid()->model()->headerData(9, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Время прохождения УЗК, Т, мкс."));
    // A table just built from a transfer counts as saved.
    EXPECT_FALSE(w->workspace().isModified());

    // The transfer is kept beside the table, and a table made from it is the same table.
    w->transferKeeper().waitForAll();
    const QDir kept(archiveFolder());
    // A kept file is named after the table ("new"), then a dash and anything, with the extension
    // .ornakimg. Exactly one is expected for one transfer.
    const QStringList files = kept.entryList({QStringLiteral("new-*.ornakimg")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << kept.entryList().join(QLatin1Char(' ')).toStdString();
    // CreateFromSaved asks two file dialogs in this order: first the kept transfer to read, then
    // the table to write.
    dialogs.fileNames = {kept.filePath(files[0]), path("again.db")};
    w->command(QStringLiteral("CreateFromSaved"))->trigger();
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_TRUE(w->workspace().isOpen());
    EXPECT_EQ(w->workspace().path(), path("again.db"));
    // The rebuilt table must match the table made by the live transfer byte for byte.
    EXPECT_TRUE(darni::testing::readAll(path("again.db")) == darni::testing::readAll(path("new.db")));

    // A table of that name is replaced only when the user says so, and the replaced one is the undo copy.
    const QString old = path("old.db");
    darni::testing::DbfFileBuilder(darni::testing::measurementFields()).record({{"N", "9"}}).writeTo(old);
    const QByteArray oldBytes = darni::testing::readAll(old);
    // The list is cleared so that the size check below counts only the question asked by this
    // trigger.
    dialogs.questions.clear();
    dialogs.fileNames = {kept.filePath(files[0]), old};
    w->command(QStringLiteral("CreateFromSaved"))->trigger(); // no answer: "Нет"
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].contains(QStringLiteral("уже существует")));
    // When the replace is refused, the existing file is left byte-identical.
    EXPECT_TRUE(darni::testing::readAll(old) == oldBytes);
    dialogs.fileNames = {kept.filePath(files[0]), old};
    dialogs.yesNoAnswers = {true};
    w->command(QStringLiteral("CreateFromSaved"))->trigger();
    EXPECT_TRUE(dialogs.messages.empty());
    // The replaced table now shows the transfer's 17 rows. Undo must bring back the old table's
    // single row (N=9).
    EXPECT_EQ(w->activeGrid()->model()->rowCount(), 17);
    ASSERT_TRUE(w->command(QStringLiteral("Undo"))->isEnabled());
    w->command(QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(w->activeGrid()->model()->rowCount(), 1);
    w->closeTable();
    // After undo and close, the file is back to its old bytes, and the ".undo" copy beside it has
    // been removed.
    EXPECT_TRUE(darni::testing::readAll(old) == oldBytes);
    EXPECT_FALSE(QFile::exists(old + QStringLiteral(".undo")));
}

TEST_F(KeptTransfers, ATransferThatCannotBeKeptIsToldAndTheTableStays)
{
    darni::testing::SimulatorProcess sim(
        {QStringLiteral("--full-speed"), QStringLiteral("--records"), QStringLiteral("3,1")});
    ASSERT_TRUE(sim.started());
    // A plain file sits where the transfer folder would be created. This makes keeping fail while
    // the transfer itself succeeds.
    darni::testing::writeAll(archiveFolder(), "a file where the folder would be");
    link::SerialPortDriver instrument(link::PortNameMap::explicitDevices(sim.device(), path("no-com2")));
    auto w = makeWindow(instrument);
    dialogs.fileNames = {path("t.db")};
    w->createTable();
    w->transferKeeper().waitForAll();
    // waitForAll comes first so that the keeper's failure message is already shown. Exactly one
    // message is expected. It says the data was not kept and ends by saying the table was written,
    // and the table stays open with its 4 rows.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("Принятые данные не сохранены в папке передач")))
        << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(dialogs.messages[0].text.endsWith(QStringLiteral(". Таблица записана.")))
        << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(w->workspace().isOpen());
    EXPECT_EQ(w->activeGrid()->model()->rowCount(), 4);

    // A file that is no saved transfer is refused by name, and nothing is made of it.
    dialogs.messages.clear();
    // The plain file from above is offered as a saved transfer. It must be refused with a message
    // that names its path, and no table file may be created.
    dialogs.fileNames = {archiveFolder(), path("none.db")};
    w->command(QStringLiteral("CreateFromSaved"))->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(archiveFolder())) << dialogs.messages[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(path("none.db")));
}

TEST_F(MainWindowTest, AppendAddsOnlyTheRecordsMeasuredSinceTheLastTransfer)
{
    // With --append-after-transfer 3, the test expects the next transfer to bring exactly three
    // new records. Hence before + 3 below.
    darni::testing::SimulatorProcess sim({QStringLiteral("--full-speed"), QStringLiteral("--records"),
                                          QStringLiteral("6,3"), QStringLiteral("--append-after-transfer"),
                                          QStringLiteral("3")});
    ASSERT_TRUE(sim.started());
    link::SerialPortDriver instrument(link::PortNameMap::explicitDevices(sim.device(), path("no-com2")));
    auto w = makeWindow(instrument);
    w->show();
    dialogs.fileNames = {path("grow.db")};
    w->createTable();
    ASSERT_TRUE(w->workspace().isOpen());
    // The row count after the first transfer is the baseline for the append.
    const int before = w->activeGrid()->model()->rowCount();

    w->appendTable();
    ASSERT_TRUE(w->workspace().isOpen());
    EXPECT_EQ(w->activeGrid()->model()->rowCount(), before + 3);
    ASSERT_FALSE(dialogs.messages.empty());
    // Every message shown during the append must carry the append caption, whether it reports
    // success or failure.
    for (const auto& shown : dialogs.messages)
        EXPECT_EQ(shown.caption, QStringLiteral("Дополнение")) << shown.text.toStdString();
    EXPECT_FALSE(w->workspace().isModified()) << "the appended rows are saved at once";
    EXPECT_EQ(w->windowTitle(), QStringLiteral("grow - ОРНАК - ТР5")) << "the title still names the table";
}

TEST_F(MainWindowTest, AFailedTransferLeavesAnExistingFileAlone)
{
    const QString existing = path("keep.db");
    darni::testing::DbfFileBuilder(darni::testing::measurementFields()).record({{"N", "7"}}).writeTo(existing);
    const QByteArray before = darni::testing::readAll(existing);
    auto w = makeWindow(port); // no instrument anywhere
    dialogs.fileNames = {existing};
    // The replace question is answered yes. The point is that even an agreed replace keeps the old
    // file when no instrument answers.
    dialogs.yesNoAnswers = {true}; // replace it
    w->createTable();
    // Exactly one question (the replace) and one error message are expected. The file must still
    // equal its bytes from before.
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].contains(QStringLiteral("уже существует"))) << dialogs.questions[0].toStdString();
    EXPECT_FALSE(w->workspace().isOpen());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("Прибор не обнаружен! Проверте правильность подключения согласно инструкции!"));
    // Under it, why neither port could be used.
    EXPECT_TRUE(dialogs.messages[0].help.contains(QStringLiteral("Порт COM1 (") + path("no-com1") +
                                                  QStringLiteral("): такого устройства нет")))
        << dialogs.messages[0].help.toStdString();
    EXPECT_EQ(darni::testing::readAll(existing), before);
}

TEST_F(MainWindowTest, RecentTablesAndDroppedTablesOpen)
{
    const QStringList names = {QStringLiteral("a.db"), QStringLiteral("b.db"), QStringLiteral("c.db")};
    for (const QString& name : names)
        darni::testing::DbfFileBuilder(darni::testing::measurementFields())
            .record({{"N", "1"}})
            .writeTo(dir.filePath(name));
    auto w = makeWindow(port);
    // Collects the file names of the visible recent-table slots RecentTable1 to RecentTable8, in
    // slot order, skipping slots that are hidden or missing. It captures w by reference, so after
    // the swap below it reads the new window.
    const auto recent = [&w] {
        QStringList shown;
        for (int i = 1; i <= 8; ++i) {
            const QAction* action = w->findChild<QAction*>(QStringLiteral("RecentTable%1").arg(i));
            if (action && action->isVisible())
                shown << QFileInfo(action->data().toString()).fileName();
        }
        return shown;
    };
    EXPECT_TRUE(recent().isEmpty());
    for (const QString& name : names)
        ASSERT_TRUE(w->openTablePath(dir.filePath(name)));
    // The order of opening is a, b, c, then a again. The list is expected most recent first with
    // no duplicate: a, c, b.
    ASSERT_TRUE(w->openTablePath(dir.filePath(QStringLiteral("a.db"))));
    EXPECT_EQ(recent(), (QStringList{QStringLiteral("a.db"), QStringLiteral("c.db"), QStringLiteral("b.db")}));

    // A table gone since drops out; choosing one opens it.
    w->closeTable();
    // The file is removed while no table is open, so only a newly built window can notice that
    // c.db is gone.
    QFile::remove(dir.filePath(QStringLiteral("c.db")));
    auto again = makeWindow(port);
    // After the swap, w holds a freshly built window. The old window lives on in `again` until the
    // test ends.
    w.swap(again);
    // The new window drops c.db because the file no longer exists, which leaves a then b.
    EXPECT_EQ(recent(), (QStringList{QStringLiteral("a.db"), QStringLiteral("b.db")}));
    // Slot 2 holds b.db, so triggering it opens b.db.
    w->findChild<QAction*>(QStringLiteral("RecentTable2"))->trigger();
    ASSERT_TRUE(w->workspace().isOpen());
    EXPECT_EQ(QFileInfo(w->workspace().path()).fileName(), QStringLiteral("b.db"));

    // A table dropped on the window opens.
    EXPECT_TRUE(w->acceptDrops());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.db")))});
    // A drop carrying one local file URL is delivered straight to the window.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.get(), &drop);
    // QTRY_COMPARE keeps processing events until the name matches or its timeout passes. This
    // covers opening work that the drop leaves to the event loop.
    QTRY_COMPARE(QFileInfo(w->workspace().path()).fileName(), QStringLiteral("a.db"));
}

TEST_F(MainWindowTest, ToolButtonsTellTheirCommandAndShortcutAfterTheyAreEnabledAndDisabled)
{
    darni::testing::DbfFileBuilder(darni::testing::measurementFields()).record({{"N", "1"}}).writeTo(path("t.db"));
    auto w = makeWindow(port);
    // A table is opened and closed first, so every button has gone through enabling and disabling
    // before its tooltip is read.
    ASSERT_TRUE(w->openTablePath(path("t.db")));
    w->closeTable();
    const QList<QToolButton*> buttons =
        w->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^ToolButton\\d$")));
    ASSERT_EQ(buttons.size(), 6);
    for (const QToolButton* button : buttons)
        EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();
    const auto* create = w->findChild<QToolButton*>(QStringLiteral("ToolButton1"));
    ASSERT_NE(create, nullptr);
    // The tooltip is the command's caption with its shortcut in parentheses, in the platform's
    // native key text.
    EXPECT_EQ(create->toolTip(), QStringLiteral("Создать (") +
                                     QKeySequence(Qt::CTRL | Qt::Key_N).toString(QKeySequence::NativeText) +
                                     QLatin1Char(')'));
}

TEST_F(MainWindowTest, TypingIntoATableOpenOnlyForReadingTellsWhyOnce)
{
    darni::testing::DbfFileBuilder(darni::testing::measurementFields()).record({{"N", "1"}}).writeTo(path("t.db"));
    // Only read permission is left on the file, so the window has to open it for reading only.
    QFile::setPermissions(path("t.db"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    auto w = makeWindow(port);
    w->show();
    ASSERT_TRUE(w->openTablePath(path("t.db")));
    ASSERT_TRUE(w->workspace().isReadOnly());
    QTableView* grid = w->activeGrid();
    // The COMMENT field's column is looked up through the model rather than assumed. Typing goes
    // into that cell of the first row.
    const int comment = w->activeGrid()->measurementModel().columnOf(table::Field::COMMENT);
    grid->setCurrentIndex(grid->model()->index(0, comment));
    // Two separate key presses must still produce a single message.
    for (int i = 0; i < 2; ++i)
        QTest::keyClicks(grid, QStringLiteral("x"));
    ASSERT_EQ(dialogs.messages.size(), 1u) << "told once";
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("только для чтения")));
    EXPECT_FALSE(dialogs.messages[0].help.isEmpty()) << "and why: the file is protected";
}

TEST_F(MainWindowTest, ATransferThatHeardNoInstrumentLeavesTheDeviceTypeAlone)
{
    // The table records device type 13. An append that hears no instrument must not overwrite it.
    darni::testing::DbfFileBuilder(darni::testing::measurementFields())
        .record({{"N", "1"}, {"DEV_TYPE", "13"}})
        .writeTo(path("t.db"));
    auto w = makeWindow(port); // no instrument anywhere
    ASSERT_TRUE(w->openTablePath(path("t.db")));
    ASSERT_EQ(w->workspace().deviceType(), 13);
    w->appendTable();
    EXPECT_EQ(w->workspace().deviceType(), 13) << "later printouts keep their layout";
}

TEST_F(MainWindowTest, ARefusedInstrumentChangesNothingOfTheOpenTable)
{
    darni::testing::DbfFileBuilder(darni::testing::measurementFields())
        .record({{"N", "1"}, {"DEV_TYPE", "1"}, {"DATE", "01.02.2026"}, {"TIME", "10:00:00"}})
        .writeTo(path("t.db"));
    const QByteArray before = darni::testing::readAll(path("t.db"));
    darni::testing::SimulatorProcess sim(
        {QStringLiteral("--full-speed"), QStringLiteral("--device-type"), QStringLiteral("13")});
    ASSERT_TRUE(sim.started());
    link::SerialPortDriver instrument(link::PortNameMap::explicitDevices(sim.device(), path("no-com2")));
    auto w = makeWindow(instrument);
    ASSERT_TRUE(w->openTablePath(path("t.db")));
    w->appendTable();
    ASSERT_FALSE(dialogs.messages.empty());
    // Only the last message is checked, so messages shown earlier in the attempt do not matter.
    EXPECT_TRUE(dialogs.messages.back().text.contains(QStringLiteral("не тот прибор")))
        << dialogs.messages.back().text.toStdString();
    EXPECT_EQ(w->workspace().deviceType(), 1) << "the report keeps the layout of the table's own instrument";
    // Layout names are C strings, so they are compared with EXPECT_STREQ. The report must keep the
    // layout chosen for ultrasonic records of type 1.
    EXPECT_STREQ(w->workspace().reportPages()->layout().name,
                 output::report::chooseReport(table::RecordKind::Ultrasonic, 1).name);
    // A refused instrument leaves the table file byte-identical.
    EXPECT_EQ(darni::testing::readAll(path("t.db")), before);
}

TEST_F(MainWindowTest, ATableAnotherProgramHoldsIsNotReplacedButOpensForReading)
{
    const QString held = path("held.db");
    darni::testing::DbfFileBuilder(darni::testing::measurementFields())
        .record({{"N", "2"}, {"P", "5"}})
        .record({{"N", "1"}, {"P", "7"}})
        .writeTo(held);
    const QByteArray before = darni::testing::readAll(held);
    table::DbfTable holder; // another writer
    // While this second table keeps the file open, the window has to treat the file as held by
    // another program.
    holder.open(held);
    auto w = makeWindow(port); // no instrument anywhere: asking one would say so

    dialogs.fileNames = {held};
    dialogs.yesNoAnswers = {true};
    // The replace is agreed, but the held file must not be replaced. One message says it is busy,
    // and no table is open.
    w->createTable();
    EXPECT_FALSE(w->workspace().isOpen());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("занят другой программой")))
        << dialogs.messages[0].text.toStdString();

    // The held file still opens, but only for reading. The title marks this.
    ASSERT_TRUE(w->openTablePath(held));
    EXPECT_TRUE(w->workspace().isReadOnly());
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("held [только чтение] - ")))
        << w->windowTitle().toStdString();
    // These are the commands that write to the table. All of them must be disabled, while export
    // (Excel1) stays available.
    for (const char* writes : {"N4", "N5", "N34", "N21", "N37"})
        EXPECT_FALSE(w->command(QString::fromLatin1(writes))->isEnabled()) << writes;
    EXPECT_TRUE(w->command(QStringLiteral("Excel1"))->isEnabled());
    view::GridView& grid = *w->activeGrid();
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsEditable);
    // Triggering the delete command directly must leave both rows in place.
    w->command(QStringLiteral("N21"))->trigger(); // the context menu's delete: nothing happens
    EXPECT_EQ(grid.model()->rowCount(), 2);
    w->closeTable();
    // After close, the held file keeps its original bytes, and no index file named held.mdx has
    // been created beside it.
    EXPECT_EQ(darni::testing::readAll(held), before);
    EXPECT_FALSE(QFile::exists(path("held.mdx")));
}

TEST_F(MainWindowTest, OpenRefusesWhatIsNotATableAndChoosesThePage)
{
    auto w = makeWindow(port);
    w->show();
    darni::testing::writeAll(path("junk.db"), "junk");
    dialogs.fileNames = {path("junk.db")};
    w->openTable();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The message, and on the next line its cause.
    const QStringList lines = dialogs.messages[0].text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("База данных повреждена !"));
    EXPECT_TRUE(lines[1].contains(path("junk.db"))) << lines[1].toStdString();
    EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(dialogs.messages[0].icon, app::UserDialogs::Icon::Error);
    EXPECT_FALSE(w->workspace().isOpen());
    expectState(*w, false);
    EXPECT_EQ(dialogs.fileDialogFilters, QStringList{QStringLiteral("Базы данных|*.db")});

    // One pull-off row among many ultrasonic rows: only the pull-off page, with only that row.
    darni::testing::DbfFileBuilder b(darni::testing::measurementFields());
    for (int i = 1; i <= 5; ++i)
        b.record({{"N", std::to_string(i)}, {"NB_TYPE", i == 3 ? "1" : ""}, {"P", "12.5"}});
    b.writeTo(path("mixed.db"));
    dialogs.fileNames = {path("mixed.db")};
    w->openTable();
    auto* pages = w->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    // Tab 0 holds the ultrasonic rows and tab 1 the pull-off rows. Here only tab 1 is visible.
    EXPECT_FALSE(pages->isTabVisible(0));
    EXPECT_TRUE(pages->isTabVisible(1));
    ASSERT_NE(w->activeGrid(), nullptr);
    EXPECT_EQ(w->activeGrid()->objectName(), QStringLiteral("Grid2"));
    EXPECT_EQ(w->activeGrid()->model()->rowCount(), 1);
    // Opening through the dialog remembers the folder of the chosen file.
    EXPECT_EQ(w->lastDirectory(), dir.path());
}

TEST_F(MainWindowTest, TheSaveQuestionIsAskedOnceAfterAnEdit)
{
    darni::testing::DbfFileBuilder(darni::testing::measurementFields()).record({{"N", "1"}}).writeTo(path("t.db"));
    auto w = makeWindow(port);
    ASSERT_TRUE(w->openTablePath(path("t.db")));
    // The edit is simulated by marking the table modified, so no cell has to be typed into.
    w->workspace().markModified();
    // The save question is answered no.
    dialogs.yesNoAnswers = {false};
    w->closeTable();
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Сохранить изменения в таблицах ?")});
    // The table is already closed and there is no new edit, so this second close must not ask
    // again.
    w->closeTable();
    EXPECT_EQ(dialogs.questions.size(), 1) << "no new edit, no new question";
}

TEST_F(MainWindowTest, ClosingTheWindowStoresTheDirectoryButExitDoesNot)
{
    {
        // The block scope destroys this first window before the second part starts.
        auto w = makeWindow(port);
        darni::testing::DbfFileBuilder(darni::testing::measurementFields()).writeTo(path("t.db"));
        dialogs.fileNames = {path("t.db")};
        w->openTable();
        // The stored directory is changed after the open, so the check below proves that close()
        // wrote the table's folder.
        settings.setDefaultDirectory(QStringLiteral("/elsewhere"));
        w->close();
        EXPECT_EQ(settings.defaultDirectory(), dir.path());
        EXPECT_FALSE(w->workspace().isOpen());
    }
    settings.setDefaultDirectory(QStringLiteral("/before"));
    auto w = makeWindow(port);
    ASSERT_TRUE(w->openTablePath(path("t.db")));
    // Exit with an unmodified table must not ask a question.
    w->exitProgram();
    EXPECT_TRUE(dialogs.questions.isEmpty()) << "with nothing unsaved, Выход asks nothing";
    ASSERT_TRUE(w->openTablePath(path("t.db")));
    w->workspace().markModified();
    // Exit with an unsaved edit must ask the save question once. The close() after it must not
    // store the directory: it stays "/before".
    w->exitProgram();
    w->close();
    EXPECT_EQ(settings.defaultDirectory(), QStringLiteral("/before"));
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Сохранить изменения в таблицах ?")})
        << "unsaved edits are not dropped without the question";
    EXPECT_FALSE(w->workspace().isOpen());
    // "Выход" asked the application to end; a run of its loop takes the request, so later tests in
    // this process can run loops of their own.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Every window shows its failures through one function, with one rule for the closing full stop.
TEST(FailureMessages, EndAsASentenceWhicheverWindowShowsThem)
{
    // Each case pairs a text with what the dialog is expected to show. Text without a closing "!"
    // or "." gets a full stop, text that already ends in one is kept as it is, and an empty text
    // stays empty.
    const struct
    {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Файл не записан", "Файл не записан."},
        {"Ошибка передачи данных!", "Ошибка передачи данных!"},
        {"База данных повреждена !", "База данных повреждена !"},
        {"Таблица закрыта.", "Таблица закрыта."},
        {"Код 0x80030005", "Код 0x80030005."},
        {"", ""},
    };
    darni::testing::ScriptedDialogs dialogs;
    for (const auto& c : cases) {
        // failure() is called with no parent widget, as a window with none would call it. Caption
        // and help must pass through unchanged.
        dialogs.failure(nullptr, QStringLiteral("Ошибка"), QString::fromUtf8(c.text), QStringLiteral("почему"));
        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.messages.back().icon, app::UserDialogs::Icon::Error) << c.text;
        EXPECT_EQ(dialogs.messages.back().text, QString::fromUtf8(c.shown)) << c.text;
        EXPECT_EQ(dialogs.messages.back().help, QStringLiteral("почему")) << c.text;
    }
}

TEST(TransferWindow, TheProgressBarSpansTheMemoryTheInstrumentAnnounced)
{
    // The scripted port gets an empty script. Nothing is sent or received; only the session's
    // signal is used.
    darni::testing::ScriptedPort line({});
    link::ReceiveBuffer buffer;
    transfer::Transfer received;
    link::TransferSession session(line, buffer, received);
    darni::testing::ScriptedDialogs dialogs;
    app::TransferDialog window(session, dialogs);
    const auto* bar = window.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    ASSERT_NE(bar, nullptr);
    // The signal is emitted directly from the test, as the session would emit it after learning
    // the announced length. The bar must then run from 0 to 4242.
    Q_EMIT session.expectedLengthKnown(4242);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 4242);
}

TEST(Help, TheContentsListLeadsToEverySection)
{
    // DARNI_HELP_SOURCE is a macro that gives the help file's path at build time.
    QFile help(QStringLiteral(DARNI_HELP_SOURCE));
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(help.readAll());
    // Captures the lowercase anchor of each in-page link. Each one must have a matching name="…"
    // target in the same file.
    const QRegularExpression link(QStringLiteral("href=\"#([a-z]+)\""));
    int links = 0;
    // The counter goes up once per match, so links holds the number of contents entries checked.
    for (auto it = link.globalMatch(html); it.hasNext(); ++links) {
        const QString anchor = it.next().captured(1);
        EXPECT_TRUE(html.contains(QStringLiteral("name=\"%1\"").arg(anchor))) << anchor.toStdString();
    }
    // At least six links are required, so a contents list that vanished cannot pass by having no
    // links.
    EXPECT_GE(links, 6);
    EXPECT_TRUE(html.contains(QStringLiteral("Кириллица (Windows-1251)")));
}

TEST(AboutAndSplash, VersionAndTiming)
{
    app::AboutBox about;
    EXPECT_EQ(about.versionText(), QStringLiteral("Версия 1.0.0.0"));
    // The program's own icon, in every size the desktop asks for, shows in the About box.
    const QIcon icon = app::applicationIcon();
    // Each desktop size has to be present as its own size in the icon, not produced by scaling.
    for (const int size : {16, 32, 48, 256})
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    const auto* shown = about.findChild<QLabel*>(QStringLiteral("ApplicationIcon"));
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->pixmap().isNull());

    app::SplashScreen splash;
    // The show time is cut to 50 ms. exec() must return Accepted no sooner than that.
    splash.setShowTime(50);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(splash.exec(), QDialog::Accepted);
    EXPECT_GE(clock.elapsed(), 50);
}

} // namespace

namespace {

TEST(QtTexts, StandardButtonsSpeakRussianWithQtsTranslationLoaded)
{
    QTranslator translator;
    // The Russian Qt translation has to load from the system. The test stops here if it cannot.
    ASSERT_TRUE(darni::app::loadRussianQtTexts(translator)) << "qt6-translations-l10n is installed";
    QApplication::installTranslator(&translator);
    const QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    QString cancel = buttons.button(QDialogButtonBox::Cancel)->text();
    QString open = buttons.button(QDialogButtonBox::Open)->text();
    // The translator is removed before the checks, so no later test in the process sees translated
    // standard texts.
    QApplication::removeTranslator(&translator);
    // Button texts can contain "&" access markers, which are stripped before comparing.
    EXPECT_EQ(cancel.remove(u'&'), QStringLiteral("Отмена"));
    EXPECT_EQ(open.remove(u'&'), QStringLiteral("Открыть"));

    // What the file dialogs list of a folder and a file, which Qt's translation leaves in English.
    QTemporaryDir dir;
    // 2560 bytes are 2560 / 1024 = 2.5 KiB, expected as "2,5 КБ" with a comma as the decimal
    // separator.
    darni::testing::writeAll(dir.filePath(QStringLiteral("t.db")), QByteArray(2560, ' '));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Передачи")));
    QFileSystemModel files;
    // The spy is set up before setRootPath because the model loads the folder asynchronously. The
    // wait allows up to 5000 ms.
    QSignalSpy loaded(&files, &QFileSystemModel::directoryLoaded);
    const QModelIndex root = files.setRootPath(dir.path());
    ASSERT_TRUE(loaded.wait(5000));
    app::RussianFileListing listing;
    listing.setSourceModel(&files);
    // The map is keyed by file name, so a missing name reads back as an empty list and fails the
    // comparison.
    std::map<QString, QStringList> shown;
    for (int row = 0; row < files.rowCount(root); ++row) {
        // Each source row is mapped into the listing. Columns 1 and 2 of the same row give the
        // size and the type text.
        const QModelIndex name = listing.mapFromSource(files.index(row, 0, root));
        shown[name.data().toString()] = {listing.index(name.row(), 1, name.parent()).data().toString(),
                                         listing.index(name.row(), 2, name.parent()).data().toString()};
    }
    EXPECT_EQ(shown[QStringLiteral("t.db")], (QStringList{QStringLiteral("2,5 КБ"), QStringLiteral("Файл DB")}));
    // A folder shows no size text, only its type.
    EXPECT_EQ(shown[QStringLiteral("Передачи")], (QStringList{QString(), QStringLiteral("Папка")}));
    EXPECT_EQ(app::RussianFileListing::sizeText(10), QStringLiteral("10 Б"));
}

} // namespace

namespace {

TEST_F(MainWindowTest, EveryMenuAndItemHasItsOwnAccessLetterAndKeepsItsCaption)
{
    auto w = makeWindow(port);
    // Returns the lowercased character after the first "&", or a null QChar when there is no "&"
    // or it is the last character.
    const auto letterOf = [](const QString& text) {
        const qsizetype at = text.indexOf(u'&');
        return at < 0 || at + 1 >= text.size() ? QChar() : text.at(at + 1).toLower();
    };
    QSet<QChar> menuLetters;
    // Access letters must be unique across the menu bar, and separately unique within each menu.
    for (QAction* menuAction : w->menuBar()->actions()) {
        const QChar menuLetter = letterOf(menuAction->text());
        EXPECT_FALSE(menuLetter.isNull()) << menuAction->text().toStdString();
        EXPECT_FALSE(menuLetters.contains(menuLetter)) << menuAction->text().toStdString();
        menuLetters.insert(menuLetter);
        QSet<QChar> itemLetters;
        for (QAction* item : menuAction->menu()->actions()) {
            // Separators and hidden items, such as unused recent-table slots, need no letter and
            // are skipped.
            if (item->isSeparator() || !item->isVisible())
                continue;
            const QChar letter = letterOf(item->text());
            EXPECT_FALSE(letter.isNull()) << item->text().toStdString();
            EXPECT_FALSE(itemLetters.contains(letter)) << item->text().toStdString();
            itemLetters.insert(letter);
        }
    }
    // The captions and shortcuts of these commands are fixed here, so relabelling them is caught.
    EXPECT_EQ(w->command(QStringLiteral("N2"))->text().remove(u'&'), QStringLiteral("Создать"));
    EXPECT_EQ(w->command(QStringLiteral("N4"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_EQ(w->command(QStringLiteral("Excel1"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
}

} // namespace

namespace {

TEST_F(MainWindowTest, WithNoTableTheWindowSaysWhatToDoAndOffersBothWaysToBegin)
{
    auto w = makeWindow(port);
    w->show();
    // With no table open, the panel must be shown, together with its open and create buttons.
    auto* panel = w->findChild<QWidget*>(QStringLiteral("NoTablePanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    auto* open = w->findChild<QPushButton*>(QStringLiteral("NoTableOpen"));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(w->findChild<QPushButton*>(QStringLiteral("NoTableCreate")), nullptr);

    darni::testing::DbfFileBuilder b(darni::testing::measurementFields());
    b.record({{"N", "1"}});
    b.writeTo(dir.filePath(QStringLiteral("t.db")));
    // The open button takes its file name from the scripted file dialog, like the menu command.
    dialogs.fileNames.push_back(dir.filePath(QStringLiteral("t.db")));
    open->click();
    // Opening a table hides the panel. Closing the table must show it again.
    EXPECT_FALSE(panel->isVisible()) << "the pages take its place";
    ASSERT_NE(w->activeGrid(), nullptr);
    w->closeTable();
    EXPECT_TRUE(panel->isVisible());
}

} // namespace

namespace {

TEST(ToolbarImages, BreezesImagesAreBundledAtEverySizeTheToolBarUses)
{
    // The test stops unless the toolbar images are bundled, since the checks below need them.
    ASSERT_TRUE(darni::app::toolbarIconsBundled()) << "breeze-icon-theme and librsvg2-bin are installed";
    for (const auto image :
         {darni::app::ToolbarImage::Create, darni::app::ToolbarImage::Print, darni::app::ToolbarImage::DeleteRows}) {
        const QIcon icon = darni::app::toolbarIcon(image);
        // At each toolbar size the pixmap must have that width and must not be blank. An image
        // that is all grey with a fully transparent centre pixel counts as blank.
        for (const int size : {16, 24, 32}) {
            const QPixmap pixmap = icon.pixmap(size, size);
            EXPECT_EQ(pixmap.width(), size);
            EXPECT_FALSE(pixmap.toImage().allGray() && pixmap.toImage().pixelColor(size / 2, size / 2).alpha() == 0)
                << "something is drawn at " << size;
        }
        // At least five sizes must be present, from 16 to 64 pixels, rather than one size scaled.
        EXPECT_GE(icon.availableSizes().size(), 5) << "16 to 64 pixels, no scaling of one size";
    }
}

} // namespace
