// The report commands in the window: the layout chosen for the page and the instrument, rows in the
// grid's order, printing without a printer, and the preview window's controls.
#include "app/reportpageview.h"
#include "app/reportpreviewdialog.h"
#include "mainwindowfixture.h"
#include "support/dbffilebuilder.h"

#include <QAction>
#include <QComboBox>
#include <QPrinterInfo>
#include <QSignalSpy>
#include <QTest>

using namespace darni;
using Values = std::map<std::string, std::string>;

namespace {

class ReportCommands : public darni::testing::MainWindowTest
{
protected:
    // Builds a table with one record per map (fields not given are left to the builder), writes it
    // as rows.db in the fixture's directory, and opens it in a shown window. A failed open is only
    // an EXPECT, so the window is returned either way.
    std::unique_ptr<app::MainWindow> openWith(const std::vector<Values>& rows)
    {
        darni::testing::DbfFileBuilder b(darni::testing::measurementFields());
        for (const Values& v : rows)
            b.record(v);
        b.writeTo(path("rows.db"));
        auto w = makeWindow(port);
        w->show();
        EXPECT_TRUE(w->openTablePath(path("rows.db")));
        return w;
    }
    // The first column of the data rows of a composed report.
    static QStringList numbers(const output::report::ComposedReport& r)
    {
        QStringList n;
        for (const auto& page : r.pages) {
            for (const auto& cell : page.cells) {
                if (cell.font == output::report::CellFont::Data && cell.rect.x() == r.layout->columns.front().x)
                    n << cell.lines.join(u' ');
            }
        }
        return n;
    }
};

TEST_F(ReportCommands, ThePageAndTheInstrumentChooseTheLayout)
{
    {
        // The inner scope closes the first table before the second window opens one. Only the row
        // with NB_TYPE 1 appears in the preview, and the layout is Report2.
        auto w = openWith({{{"N", "1"}, {"NB_TYPE", "0"}}, {{"N", "2"}, {"NB_TYPE", "1"}}});
        w->command(QStringLiteral("N8"))->trigger();
        ASSERT_EQ(dialogs.previews.size(), 1u);
        EXPECT_STREQ(dialogs.previews[0].layout->name, "Report2") << "the pull-off page";
        EXPECT_EQ(numbers(dialogs.previews[0]), QStringList{QStringLiteral("2")});
        w->closeTable();
    }
    // Each trigger adds one preview to the dialogs record, so this one is at index 1.
    auto w = openWith({{{"N", "1"}, {"DEV_TYPE", "13"}}});
    w->command(QStringLiteral("N8"))->trigger();
    ASSERT_EQ(dialogs.previews.size(), 2u);
    EXPECT_STREQ(dialogs.previews[1].layout->name, "Report3") << "device type 13 on the ultrasonic page";
}

TEST_F(ReportCommands, RowsFollowTheGridsOrderAndPrintingNeedsAPrinter)
{
    auto w = openWith({{{"N", "1"}, {"P", "5"}}, {{"N", "2"}, {"P", "9"}}, {{"N", "3"}, {"P", "7"}}});
    view::GridView& grid = *w->activeGrid();
    const int p = grid.measurementModel().columnOf(table::Field::P);
    // The header state is set and its change signal is emitted by hand, as a click on the title
    // would. With SortedUp, P comes out as 9, 7, 5, so the numbers read 2, 3, 1.
    grid.gridHeader().setTitleState(p, view::TitleState::SortedUp);
    Q_EMIT grid.gridHeader().titleStateChanged(p, view::TitleState::SortedUp);
    w->command(QStringLiteral("N8"))->trigger();
    ASSERT_EQ(dialogs.previews.size(), 1u);
    EXPECT_EQ(numbers(dialogs.previews[0]),
              (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")}));
    EXPECT_STREQ(dialogs.previews[0].layout->name, "Report1");

    // The no-printer path can only be exercised where no print queue exists.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has print queues";
    // Without a print queue "Печать" says so and offers the report as a PDF, instead of nothing.
    dialogs.yesNoAnswers = {true, false};
    dialogs.fileNames = {path("report.pdf")};
    w->command(QStringLiteral("N9"))->trigger();
    w->command(QStringLiteral("N22"))->trigger();
    // No print dialog opens, and no error message is shown.
    EXPECT_EQ(dialogs.printDialogs, 0);
    ASSERT_EQ(dialogs.questions.size(), 2u);
    EXPECT_TRUE(dialogs.questions[0].contains(QStringLiteral("нет ни одного принтера")))
        << dialogs.questions[0].toStdString();
    EXPECT_TRUE(darni::testing::readAll(path("report.pdf")).startsWith("%PDF")) << "the PDF the user agreed to";
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ReportCommands, TheReportIsSavedAsAPdfFromTheMenuAndThePreviewButNeverOverATable)
{
    auto w = openWith({{{"N", "1"}, {"P", "5"}}, {{"N", "2"}, {"P", "9"}}});
    // The first save takes menu.pdf. The second is offered the open table's own file; the table's
    // bytes must not change, and the single message explains the refusal.
    dialogs.fileNames = {path("menu.pdf"), path("rows.db")};
    w->command(QStringLiteral("SaveReportPdf"))->trigger();
    EXPECT_TRUE(darni::testing::readAll(path("menu.pdf")).startsWith("%PDF"));
    const QByteArray table = darni::testing::readAll(path("rows.db"));
    w->command(QStringLiteral("SaveReportPdf"))->trigger();
    EXPECT_EQ(darni::testing::readAll(path("rows.db")), table) << "the open table is never written over";
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("это таблица")))
        << dialogs.messages[0].text.toStdString();

    w->command(QStringLiteral("N8"))->trigger();
    ASSERT_EQ(dialogs.previews.size(), 1u);
    // The preview is built over the report the window handed to the dialogs object, and it shares
    // that object, so its PDF save takes the next queued file name.
    app::ReportPreviewDialog preview(*dialogs.previewed[0], dialogs);
    dialogs.fileNames = {path("preview.pdf")};
    preview.findChild<QAction*>(QStringLiteral("PreviewSavePdf"))->trigger();
    EXPECT_TRUE(darni::testing::readAll(path("preview.pdf")).startsWith("%PDF"));
}

TEST_F(ReportCommands, ThePreviewOffersZoomPrintPdfHelpAndCloseOnly)
{
    auto w = openWith({{{"N", "1"}}});
    w->command(QStringLiteral("N8"))->trigger();
    ASSERT_EQ(dialogs.previews.size(), 1u);
    app::ReportPreviewDialog preview(*dialogs.previewed[0], dialogs);
    preview.show();
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Предварительный просмотр"));
    EXPECT_TRUE(preview.isModal());
    QStringList actions;
    // Only actions with an object name are counted; exactly these four are expected.
    for (const QAction* a : preview.findChildren<QAction*>()) {
        if (!a->objectName().isEmpty())
            actions << a->objectName();
    }
    actions.sort();
    EXPECT_EQ(actions, (QStringList{QStringLiteral("PreviewClose"), QStringLiteral("PreviewHelp"),
                                    QStringLiteral("PreviewPrint"), QStringLiteral("PreviewSavePdf")}));
    auto* zoom = preview.findChild<QComboBox*>(QStringLiteral("ZoomBox"));
    ASSERT_NE(zoom, nullptr);
    EXPECT_GE(zoom->count(), 4);
    // Moving to the last zoom entry leaves a one-row report at one page.
    zoom->setCurrentIndex(zoom->count() - 1);
    EXPECT_EQ(preview.pages().pageCount(), 1);
}

TEST_F(ReportCommands, ALongPageShowsItsFirstPageAtOnceAndHoldsOnlyThePagesNearTheView)
{
    std::vector<Values> rows;
    // 3000 rows give more than 100 pages, of which the view must hold at most 12 at a time.
    for (int n = 1; n <= 3000; ++n)
        rows.push_back({{"N", std::to_string(n)}});
    auto w = openWith(rows);
    w->command(QStringLiteral("N8"))->trigger();
    ASSERT_EQ(dialogs.previewed.size(), 1u);
    app::ReportPreviewDialog preview(*dialogs.previewed[0], dialogs);
    // The spy exists before show, so the first pageShown is recorded. Its first argument is the
    // page number, 1.
    QSignalSpy shown(&preview.pages(), &app::ReportPageView::pageShown);
    preview.resize(900, 700);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    QCoreApplication::processEvents();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first().first().toInt(), 1) << "the first page first";
    const int pages = preview.pages().pageCount();
    EXPECT_GT(pages, 100);
    EXPECT_LE(preview.pages().pagesHeld(), 12) << "not the whole report";

    // The pages have the keyboard: End goes to the last page, Home back to the first.
    QTest::keyClick(&preview.pages(), Qt::Key_End);
    QCoreApplication::processEvents();
    // Jumping to the last page must not make the view hold more pages than the same bound of 12.
    EXPECT_EQ(preview.pages().currentPage(), pages);
    EXPECT_LE(preview.pages().pagesHeld(), 12);
    QTest::keyClick(&preview.pages(), Qt::Key_Home);
    EXPECT_EQ(preview.pages().currentPage(), 1);
    // + and − zoom, and the page stays in view.
    preview.pages().showPage(50);
    const double zoom = preview.pages().zoomFactor();
    QTest::keyClick(&preview.pages(), Qt::Key_Plus);
    EXPECT_GT(preview.pages().zoomFactor(), zoom);
    EXPECT_EQ(preview.pages().currentPage(), 50);
    QTest::keyClick(&preview.pages(), Qt::Key_Minus);
    QTest::keyClick(&preview.pages(), Qt::Key_Minus);
    EXPECT_LT(preview.pages().zoomFactor(), zoom);
    EXPECT_EQ(preview.pages().currentPage(), 50);
}

} // namespace
