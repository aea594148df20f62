// The .xlsx export of a table page.
#include "xlsxexport.h"

#include "mutedstandarderror.h"
#include "zippackagecheck.h"

#include "excelexport.h"

#include "dbase/cp1251.h"
#include "files/atomicfile.h"
#include "files/fileerror.h"
#include "table/recordview.h"
#include "table/storedmoment.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace darni::output {

namespace {

const QByteArray kSheetName = QStringLiteral("ORNAK-ТР5").toUtf8();
// Where the library puts the one worksheet in the package.
const QByteArray kSheetPart = QByteArrayLiteral("xl/worksheets/sheet1.xml");
// A column wider than this many characters of its contents only pushes the others out of view.
constexpr qsizetype kWidestColumn = 60;
// Room for a number's sign, separators and the filter button beside a header.
constexpr qsizetype kNumberMargin = 3;
// Below this much free room a part cut short is put down to a full disk: the library's temporary
// parts take up to tens of megabytes before they are zipped.
constexpr qint64 kRoomForWorkbookParts = 64LL * 1024 * 1024;

struct WorkbookCloser
{
    void operator()(lxw_workbook* book) const { workbook_close(book); }
};
using WorkbookHandle = std::unique_ptr<lxw_workbook, WorkbookCloser>;

files::UserError writeFailure(const QString& path, lxw_error error, int systemError)
{
    const QString cause = systemError != 0 ? files::causeText(files::causeOfSystemError(systemError), systemError)
                                           : QString::fromUtf8(lxw_strerror(error));
    return files::UserError(QStringLiteral("Не удалось записать книгу %1: %2.").arg(path, cause));
}

// A workbook the library reported written that is not whole. A full disk is by far the likeliest cause,
// and the one named when the folder has little room left.
files::UserError incompleteWorkbook(const QString& path, const QString& problem)
{
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    const bool full = storage.isValid() && storage.bytesAvailable() < kRoomForWorkbookParts;
    const QString cause = full ? files::causeText(files::FileCause::DiskFull) : problem;
    return files::UserError(
        QStringLiteral("Не удалось записать книгу %1: %2. Прежний файл оставлен как был.").arg(path, cause));
}

// The stored "ДД.ММ.ГГГГ" or "ЧЧ:ММ:СС" as the date or time of day a spreadsheet sorts by; nothing for
// a text that is no calendar date or no time (a row edited by hand), which then goes out as text.
// Read by position: a general date parser would cost more than the library's writing of the cell.
std::optional<lxw_datetime> calendarValue(ExportCalendar calendar, const QByteArray& stored)
{
    const std::string_view text(stored.constData(), static_cast<std::size_t>(stored.size()));
    if (calendar == ExportCalendar::Date) {
        // A date alone: midnight of that day.
        const auto date = table::storedDate(text);
        return date ? std::optional<lxw_datetime>(lxw_datetime{date->year, date->month, date->day, 0, 0, 0})
                    : std::nullopt;
    }
    // A time alone: libxlsxwriter writes the fraction of a day when the date is all zeros.
    const auto time = table::storedTime(text);
    return time ? std::optional<lxw_datetime>(
                      lxw_datetime{0, 0, 0, time->hour, time->minute, static_cast<double>(time->second)})
                : std::nullopt;
}

// Each column as wide as the longest of its header and its texts (numbers take the room of their
// digits), gathered as the rows are written: the library takes the widths at any time before it closes.
class ColumnWidths
{
public:
    explicit ColumnWidths(std::span<const ExportColumn> columns) : m_columns(columns), m_widest(columns.size(), 0) {}
    void takeText(std::size_t column, qsizetype characters)
    {
        m_widest[column] = std::max(m_widest[column], characters);
    }
    void takeNumber(std::size_t column, double value)
    {
        const double magnitude = std::abs(value);
        const auto digits = static_cast<qsizetype>(magnitude < 1 ? 1 : std::floor(std::log10(magnitude)) + 1);
        m_widest[column] = std::max(m_widest[column], digits + kNumberMargin);
    }
    double width(std::size_t column) const
    {
        const ExportColumn& c = m_columns[column];
        return static_cast<double>(std::min(kWidestColumn, std::max(headerColumnWidth(c), m_widest[column] + 1)));
    }

private:
    std::span<const ExportColumn> m_columns;
    std::vector<qsizetype> m_widest;
};

} // namespace

void exportToXlsx(const table::RecordView& page, const QString& path, table::RecordKind kind)
{
    const int rows = page.size();
    if (rows > kMaxXlsxRows) {
        throw files::UserError(QStringLiteral("На листе Excel 2007+ помещается не более %1 строк данных, а на "
                                              "странице их %2. Файл не записан.")
                                   .arg(kMaxXlsxRows)
                                   .arg(rows));
    }
    const auto columns = exportColumns(kind);
    const std::size_t columnCount = columns.size();

    std::optional<files::AtomicFile> file;
    try {
        file.emplace(path);
    } catch (const files::FileError& e) {
        throw files::UserError(QStringLiteral("Не удалось записать книгу %1: %2.").arg(path, e.reason()));
    }
    const QByteArray temporary = QFile::encodeName(file->temporaryPath());
    const QByteArray folder = QFile::encodeName(QFileInfo(file->temporaryPath()).absolutePath());
    // Rows go to disk as they are written, beside the target rather than in a /tmp that may be memory.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(folder.constData());
    // The library's own English lines on a failure would reach the user before the Russian sentence.
    const MutedStandardError muted;
    WorkbookHandle book(workbook_new_opt(temporary.constData(), &options));
    if (!book)
        throw writeFailure(path, LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), kSheetName.constData());
    std::vector<lxw_format*> formats(columnCount, nullptr);
    for (std::size_t c = 0; c < columnCount; ++c) {
        if (columns[c].numberFormat) {
            formats[c] = workbook_add_format(book.get());
            format_set_num_format(formats[c], columns[c].numberFormat);
        }
    }
    lxw_format* header = workbook_add_format(book.get());
    format_set_bold(header);
    for (std::size_t c = 0; c < columnCount; ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                               QString::fromUtf16(columns[c].header).toUtf8().constData(), header);
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(std::max(rows, 1)),
                         static_cast<lxw_col_t>(columnCount - 1));

    ColumnWidths widths(columns);
    QByteArray text;
    // The library writes a row only when it holds a cell: the header's, and each row with a value.
    qsizetype rowsWithCells = 1;
    for (int row = 0; row < rows; ++row) {
        const auto at = static_cast<lxw_row_t>(row + 1);
        bool anyCell = false;
        for (std::size_t c = 0; c < columnCount; ++c) {
            const ExportColumn& column = columns[c];
            const auto col = static_cast<lxw_col_t>(c);
            if (column.cell == ExportCell::Text) {
                const QByteArray stored = page.text(row, column.field);
                widths.takeText(c, stored.size());
                const auto when =
                    column.calendar != ExportCalendar::None ? calendarValue(column.calendar, stored) : std::nullopt;
                if (when) {
                    lxw_datetime value = *when;
                    worksheet_write_datetime(sheet, at, col, &value, formats[c]);
                    anyCell = true;
                } else if (!stored.isEmpty()) {
                    dbase::cp1251::toUtf8(stored, text);
                    worksheet_write_string(sheet, at, col, text.constData(), nullptr);
                    anyCell = true;
                }
            } else if (const auto number = page.number(row, column.field)) {
                // A measurement not taken stays an empty cell, out of every sum and mean.
                widths.takeNumber(c, *number);
                worksheet_write_number(sheet, at, col, *number, formats[c]);
                anyCell = true;
            }
        }
        rowsWithCells += anyCell ? 1 : 0;
    }
    for (std::size_t c = 0; c < columnCount; ++c)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths.width(c), formats[c]);
    errno = 0;
    const lxw_error closed = workbook_close(book.release());
    if (closed != LXW_NO_ERROR)
        throw writeFailure(path, closed, errno);
    // The library writes each part through a temporary file whose writes it never checks: on a full
    // disk it zips a part cut short and reports success. What it wrote is read back before it counts.
    if (const auto problem = zipPackageProblem(file->temporaryPath(), {{kSheetPart, rowsWithCells}}))
        throw incompleteWorkbook(path, *problem);
    try {
        // The library wrote through its own handle; the data reach the disk through the file's.
        file->commit();
    } catch (const files::FileError& e) {
        throw files::UserError(QStringLiteral("Не удалось записать книгу %1: %2.").arg(path, e.reason()));
    }
}

} // namespace darni::output
