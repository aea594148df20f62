// The export's worksheet: its name, the header row, the sixteen columns with numbers as numbers and
// texts as texts, the rows of the page in the table's order, and the row limit of the format.
#include "dbase/cp1251.h"
#include "output/csvexport.h"
#include "output/excelexport.h"
#include "output/xls/xlserror.h"
#include "output/xls/xlswriter.h"
#include "support/sheetcells.h"
#include "support/tablefixture.h"
#include "support/tablerows.h"
#include "table/dbftable.h"
#include "table/numbertext.h"
#include "table/tableorder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace darni;
using namespace darni::output;
using darni::testing::DbfFileBuilder;

namespace {

// What a helper script says when the program it drives is not installed.
constexpr int kNotInstalled = 77;

// Gives each test a DBF table t and the row filter that selects the page; tablePath and pathOf
// come from TableFixture.
class ExcelExport : public darni::testing::TableFixture
{
protected:
    // Writes the rows, given as raw field strings with texts already in cp1251, into a table with
    // the measurement fields, opens it, and sets the page to the records of the given kind.
    void open(const std::vector<std::map<std::string, std::string>>& rows, int kind)
    {
        DbfFileBuilder b(darni::testing::measurementFields());
        for (const auto& r : rows)
            b.record(r);
        b.writeTo(tablePath());
        t.open(tablePath());
        m_page = table::RowFilter::recordKind(kind);
    }
    static xls::XlsValue at(const ExportSheet& sheet, int column, int row)
    {
        return darni::testing::sheetCell(sheet, column, row);
    }
    static QString text(const char16_t* s) { return QString::fromUtf16(s); }

    table::DbfTable t;
    table::RowFilter m_page; // the page's rows
};

// The page is kind 1: records 7 and 9 have NB_TYPE 1 and record 8 has 0, so the sheet holds the
// header and two rows, and its used area runs to column 15 and row 2.
TEST_F(ExcelExport, ThePullOffPageUsesTheSameSixteenColumns)
{
    const std::string comment = dbase::cp1251::fromUnicode(u"Плита 3").toStdString();
    open({{{"N", "7"},
           {"NB_TYPE", "1"},
           {"DATE", "05.03.2024"},
           {"P", "12.5"},
           {"R", "3.1"},
           {"ZAV", "2"},
           {"COMMENT", comment}},
          {{"N", "8"}, {"NB_TYPE", "0"}, {"P", "99"}},
          {{"N", "9"}, {"NB_TYPE", "1"}}},
         1);
    const table::RecordView page = t.view(m_page);
    const ExportSheet book(page);
    EXPECT_EQ(book.name(), QStringLiteral("ORNAK-ТР5"));
    EXPECT_EQ(exportWorkbookTitle(), QStringLiteral("PReport"));
    EXPECT_EQ(book.usedArea(), (xls::XlsBounds{0, 0, 15, 2})) << "header and the two pull-off rows";

    const char16_t* headers[] = {u"N",
                                 u"Дата",
                                 u"Время",
                                 u"Вид зависимости",
                                 u"Вид прозвучивания",
                                 u"Тип изделия",
                                 u"Материал",
                                 u"Кс",
                                 u"Скорость УЗК, м./с.",
                                 u"Время прохождения УЗК, Т, мкс.",
                                 u"База прозвучивания, L, мм.",
                                 u"Вне трещены, Т0, мкс.",
                                 u"По трещине, Т1, мкс.",
                                 u"Глубина трещены, h, мм.",
                                 u"Прочность R, МПа",
                                 u"Примечание"};
    // Row 0 holds the sixteen headers in order, and each column's width must exceed its header's
    // character count.
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(at(book, c, 0), xls::XlsValue(text(headers[c]))) << c;
        EXPECT_GT(book.columnWidths().at(c), text(headers[c]).size()) << "the header fits its column";
    }

    // Row 1 is record 7. ZAV lands in column 4, P in column 9, R in column 10 and the comment in
    // column 15; row 2 is record 9.
    EXPECT_EQ(at(book, 0, 1), xls::XlsValue(7.0)) << "N as a number";
    EXPECT_EQ(at(book, 1, 1), xls::XlsValue(QStringLiteral("05.03.2024"))) << "the date as text";
    EXPECT_EQ(at(book, 4, 1), xls::XlsValue(QStringLiteral("2"))) << "ZAV as text in E";
    EXPECT_EQ(at(book, 9, 1), xls::XlsValue(12.5)) << "the force in J";
    EXPECT_EQ(at(book, 10, 1), xls::XlsValue(3.1)) << "the strength in K";
    // Record 7 has no value for the field in column 8, and a missing number becomes an
    // empty-string cell.
    EXPECT_EQ(at(book, 8, 1), xls::XlsValue(QString())) << "an empty number is an empty cell, not 0";
    EXPECT_EQ(at(book, 14, 1), xls::XlsValue(QString()));
    EXPECT_EQ(at(book, 5, 1), xls::XlsValue(QString())) << "an empty text, a blank cell";
    EXPECT_EQ(at(book, 15, 1), xls::XlsValue(text(u"Плита 3")));
    EXPECT_EQ(at(book, 0, 2), xls::XlsValue(9.0));
}

TEST_F(ExcelExport, RowsFollowTheTablesOrderAndAnEmptyPageGivesTheHeaderAlone)
{
    // The records have no NB_TYPE, and they still fall on the kind-0 page.
    open({{{"N", "1"}, {"P", "5"}}, {{"N", "2"}, {"P", "9"}}, {{"N", "3"}, {"P", "7"}}}, 0);
    // P is 5, 9 and 7; after this sort, row 1 holds record 2 (P 9) and row 3 holds record 1 (P 5),
    // so true here gives descending order.
    table::sortByField(t, QStringLiteral("tab1"), table::Field::P, true);
    const table::RecordView sortedPage = t.view(m_page);
    const ExportSheet sorted(sortedPage);
    EXPECT_EQ(at(sorted, 0, 1), xls::XlsValue(2.0));
    EXPECT_EQ(at(sorted, 0, 3), xls::XlsValue(1.0));

    // No record is of kind 1, so the sheet has only the header row.
    m_page = table::RowFilter::recordKind(1);
    const table::RecordView emptyPage = t.view(m_page);
    EXPECT_EQ(ExportSheet(emptyPage).usedArea(), (xls::XlsBounds{0, 0, 15, 0}));
    // The success message names only the file's base name, not its folder.
    EXPECT_EQ(exportSuccessMessage(QStringLiteral("/home/user/objekt/test.xls")),
              QStringLiteral("Экспорт в файл test.xls завершен успешно."));
}

// The export writes its cells as the writer reads them, never building a sheet; the file must be byte
// for byte the one the workbook model gives for the same cells.
TEST_F(ExcelExport, TheStreamedFileIsTheOneTheWorkbookModelWrites)
{
    // The CRLF in the comment must come out of the sheet as a single line feed.
    const std::string comment = dbase::cp1251::fromUnicode(u"Плита 3\r\nось Б").toStdString();
    std::vector<std::map<std::string, std::string>> rows{
        {{"N", "7"},
         {"DATE", "05.03.2024"},
         {"TIME", "10:15:00"},
         {"P", "12.5"},
         {"D9", "3272"},
         {"P5", "Базовая"},
         {"D2", dbase::cp1251::fromUnicode(u"Бетон тяжелый класса В25").toStdString()},
         {"COMMENT", comment}},
        {{"N", "8"}, {"T", "41.7"}},
        {{"N", "9"}, {"P4", "1.25"}, {"P2", "-0.5"}}};
    // Enough long texts that the string table goes on in further records, some texts split between two.
    const std::string floor = dbase::cp1251::fromUnicode(u"Перекрытие над подвалом, ось В–Г").toStdString();
    // 390 more rows share one long text, enough to make the string table continue across further
    // records.
    for (int n = 10; n < 400; ++n)
        rows.push_back({{"N", std::to_string(n)}, {"P3", floor}, {"TIME", "11:00:00"}});
    open(rows, 0);
    const table::RecordView page = t.view(m_page);
    const ExportSheet streamed(page);
    // The writer gathers the texts for its string table first, which sizes the columns to them.
    for (int row = 0; row <= streamed.usedArea().bottom; ++row)
        (void)streamed.rowCells(row, xls::XlsValueUse::Texts);
    // Column 6 holds the material; it widens only after the texts pass above, so the order
    // matters.
    EXPECT_GE(streamed.columnWidths().at(6), 24.0) << "the material's column fits its text";
    // Builds the same workbook by hand, with the same title, sheet name, column widths and every
    // cell as sheetCell reads it. The model file and the streamed export must be identical byte
    // for byte, so any difference that exists only in the streaming path shows up here.
    xls::XlsWorkbook book;
    book.setTitle(exportWorkbookTitle());
    xls::XlsWorksheet& model = book.addSheet();
    model.setName(streamed.name());
    for (const auto& [column, width] : streamed.columnWidths())
        model.setColumnWidth(column, width);
    for (int row = 0; row <= streamed.usedArea().bottom; ++row) {
        for (int c = 0; c <= streamed.usedArea().right; ++c)
            model.cell(c, row).setValue(darni::testing::sheetCell(streamed, c, row));
    }
    const QString fromModel = pathOf(QStringLiteral("model.xls"));
    const QString exported = pathOf(QStringLiteral("export.xls"));
    xls::XlsWriter().saveAsXls(book, fromModel);
    exportToExcel(page, exported);
    const QByteArray bytes = darni::testing::readAll(exported);
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes == darni::testing::readAll(fromModel));
    EXPECT_EQ(darni::testing::sheetCell(streamed, 15, 1), xls::XlsValue(text(u"Плита 3\nось Б")))
        << "a line break as a spreadsheet writes it";
}

// One row more than kMaxExportRows. exportToExcel must throw an XlsError whose message carries the
// limit 65535 before it creates the output file, which must therefore not exist afterwards.
TEST_F(ExcelExport, APageBeyondTheSheetsRowsIsRefusedBeforeAnyFileIsWritten)
{
    table::DbfTable::create(tablePath());
    t.open(tablePath());
    darni::testing::appendNumbered(t, 1, kMaxExportRows + 1);
    const QString out = pathOf(QStringLiteral("big.xls"));
    try {
        exportToExcel(t.view(m_page), out);
        ADD_FAILURE() << "no refusal";
    } catch (const xls::XlsError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("65535"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace

namespace {

// The pull-off page's CSV and .xlsx carry its own columns under its grid's captions: a force is
// never filed under a transit time (the .xls keeps the sixteen columns of the ultrasonic layout).
TEST_F(ExcelExport, ThePullOffPageGoesOutUnderItsOwnCaptions)
{
    // A kind-1 page written as CSV with the PullOff layout gives seven columns. Here P comes out
    // as "12,5", R as "3,25" and ZAV under "№ зависимости", while the empty date, time and comment
    // stay empty.
    open({{{"N", "1"}, {"NB_TYPE", "1"}, {"P", "12.5"}, {"R", "3.25"}, {"ZAV", "4"}}}, 1);
    const QByteArray csv = pageCsv(t.view(m_page), table::RecordKind::PullOff);
    // mid(3) drops the three-byte byte order mark before decoding; empty parts are skipped so that
    // the final CRLF adds no line.
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("N;Дата;Время;P, кН;R, МПа;№ зависимости;Примечание"));
    EXPECT_EQ(lines[1], QStringLiteral("1;;;12,5;3,25;4;"));
    // The ultrasonic layout keeps all sixteen columns.
    EXPECT_EQ(exportColumns(table::RecordKind::Ultrasonic).size(), 16u);
}

// Numbers go out from their stored digits where that gives the grid's text, and the long way where it
// would not: either way each cell is the text the grid shows for the value.
TEST_F(ExcelExport, EveryStoredNumberGoesOutAsTheGridShowsIt)
{
    // Stored texts in many shapes: a leading or trailing dot, a plus sign, an exponent, leading
    // zeros, negative zero, and more digits than a double holds. Each record takes an integer for
    // D9 by cycling through the seven values below with i % 7.
    const char* const reals[] = {"12.500000000",
                                 "0.000010000",
                                 "0.000009000",
                                 "-0.000000000",
                                 "99999999.999999999",
                                 "1.000000000",
                                 "-3.250000000",
                                 "1200",
                                 "0.1",
                                 ".5",
                                 "5.",
                                 "+7.5",
                                 "1E3",
                                 "00012.0100",
                                 "123456789012345",
                                 "1234567890123456",
                                 "0.000012345678901"};
    const char* const integers[] = {"3272", "0003272", "-0", "-12", "+5", "1.5", "999999999"};
    std::vector<std::map<std::string, std::string>> rows;
    for (std::size_t i = 0; i < std::size(reals); ++i)
        rows.push_back({{"N", std::to_string(i + 1)}, {"P", reals[i]}, {"D9", integers[i % std::size(integers)]}});
    open(rows, 0);
    const table::RecordView page = t.view(m_page);
    const QStringList lines = QString::fromUtf8(pageCsv(page).mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(reals)) + 1);
    for (int row = 0; row < page.size(); ++row) {
        const QStringList cells = lines[row + 1].split(u';');
        // Column 9 must equal numberText of the value read back from the page, with a comma
        // separator, and column 8 must equal QString::number of the integer. This holds whichever
        // path the export takes for a given stored text.
        EXPECT_EQ(cells.at(9), table::numberText(page.real(row, table::Field::P), u','))
            << "P stored as " << reals[row];
        EXPECT_EQ(cells.at(8), QString::number(page.integer(row, table::Field::D9)))
            << "D9 stored as " << integers[static_cast<std::size_t>(row) % std::size(integers)];
    }
}

// The CSV starts with a byte order mark, uses CRLF line ends, separates fields with ';', writes
// numbers with a decimal comma, and quotes a field containing ';' or '"', doubling each quote
// inside it.
TEST_F(ExcelExport, TheCsvSpeaksRussianSpreadsheet)
{
    const std::string comment = dbase::cp1251::fromUnicode(u"Плита; \"угол\"").toStdString();
    open({{{"N", "7"}, {"DATE", "05.03.2024"}, {"P", "12.5"}, {"D9", "3272"}, {"COMMENT", comment}},
          {{"N", "8"}, {"P", "3"}}},
         0);
    const QByteArray csv = pageCsv(t.view(m_page));
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF")) << "a byte order mark, so the program takes it as UTF-8";
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("N;Дата;Время;Вид зависимости;"))) << "the export's headers";
    const QStringList first = lines[1].split(u';');
    EXPECT_EQ(first.at(0), QStringLiteral("7"));
    EXPECT_EQ(first.at(1), QStringLiteral("05.03.2024")) << "the date as the grid shows it";
    EXPECT_EQ(first.at(8), QStringLiteral("3272"));
    EXPECT_EQ(first.at(9), QStringLiteral("12,5")) << "a decimal comma";
    // The comment contains a ';', so splitting the line on ';' would cut it apart; only the end of
    // the line is checked.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\"Плита; \"\"угол\"\"\""))) << "quoted where it must be";
    const QStringList second = lines[2].split(u';');
    EXPECT_EQ(second.at(8), QString()) << "a blank is empty, not 0";
    EXPECT_EQ(second.at(9), QStringLiteral("3"));

    // A Russian LibreOffice takes the numbers as numbers and the texts as texts.
    const QString file = pathOf(QStringLiteral("page.csv"));
    exportToCsv(t.view(m_page), file);
    // The helper script runs the CSV through an office suite and prints the cell kinds of each row
    // as JSON. The exit code kNotInstalled skips the test, and the wait allows up to 240 s.
    QProcess office;
    office.start(QStringLiteral(DARNI_PYTHON),
                 {QStringLiteral(DARNI_TEST_SCRIPTS "/csv_through_libreoffice.py"), file});
    ASSERT_TRUE(office.waitForFinished(240000));
    if (office.exitCode() == kNotInstalled)
        GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(office.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 3);
    const QJsonArray kinds = rows[1].toArray();
    // Columns 0, 8 and 9 hold N, D9 and P, each of which must be read as a number.
    for (const int c : {0, 8, 9})
        EXPECT_EQ(kinds[c].toString(), QStringLiteral("number")) << "column " << c;
    EXPECT_EQ(kinds[15].toString(), QStringLiteral("text"));
    EXPECT_TRUE(rows[2].toArray()[8].isNull()) << "the blank stays empty";
}

} // namespace
