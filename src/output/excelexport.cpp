// The Excel export of a table page.
#include "excelexport.h"

#include "dbase/cp1251.h"
#include "dbase/fieldcodec.h"
#include "table/recordview.h"
#include "xls/xlserror.h"
#include "xls/xlswriter.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace darni::output {

namespace {

using table::Field;

// The grid's number formats: one decimal, or whole numbers.
constexpr const char* kOneDecimal = "0.0";
constexpr const char* kWhole = "0";

constexpr std::array<ExportColumn, 16> kColumns{{
    {u"N", Field::N, ExportCell::Real, nullptr},
    {u"Дата", Field::DATE, ExportCell::Text, "dd.mm.yyyy", ExportCalendar::Date},
    {u"Время", Field::TIME, ExportCell::Text, "hh:mm:ss", ExportCalendar::Time},
    {u"Вид зависимости", Field::P5, ExportCell::Text, nullptr},
    {u"Вид прозвучивания", Field::ZAV, ExportCell::Text, nullptr},
    {u"Тип изделия", Field::P3, ExportCell::Text, nullptr},
    {u"Материал", Field::D2, ExportCell::Text, nullptr},
    {u"Кс", Field::P4, ExportCell::Real, kOneDecimal},
    {u"Скорость УЗК, м./с.", Field::D9, ExportCell::Integer, kWhole},
    {u"Время прохождения УЗК, Т, мкс.", Field::P, ExportCell::Real, kOneDecimal},
    {u"База прозвучивания, L, мм.", Field::R, ExportCell::Real, nullptr},
    {u"Вне трещены, Т0, мкс.", Field::T, ExportCell::Real, kOneDecimal},
    {u"По трещине, Т1, мкс.", Field::P10, ExportCell::Real, kOneDecimal},
    {u"Глубина трещены, h, мм.", Field::P9, ExportCell::Real, kOneDecimal},
    {u"Прочность R, МПа", Field::P2, ExportCell::Real, kOneDecimal},
    {u"Примечание", Field::COMMENT, ExportCell::Text, nullptr},
}};

// Two decimals, as the pull-off grid shows forces and strengths.
constexpr const char* kTwoDecimals = "0.00";

constexpr std::array<ExportColumn, 7> kPullOffColumns{{
    {u"N", Field::N, ExportCell::Real, nullptr},
    {u"Дата", Field::DATE, ExportCell::Text, "dd.mm.yyyy", ExportCalendar::Date},
    {u"Время", Field::TIME, ExportCell::Text, "hh:mm:ss", ExportCalendar::Time},
    {kForceCaption, Field::P, ExportCell::Real, kTwoDecimals},
    {kStrengthCaption, Field::R, ExportCell::Real, kTwoDecimals},
    {kDependenceNumberCaption, Field::ZAV, ExportCell::Text, nullptr},
    {u"Примечание", Field::COMMENT, ExportCell::Text, nullptr},
}};

const QString kSheetName = QStringLiteral("ORNAK-ТР5");
// Column widths in characters: the sheet's default, and the room beside a header's text.
constexpr qsizetype kNarrowestColumn = 10;
constexpr qsizetype kColumnMargin = 2;
// A column wider than this many characters of its texts only pushes the others out of view.
constexpr qsizetype kWidestTextColumn = 60;

const QString kWorkbookTitle = QStringLiteral("PReport");
constexpr int kTitleRow = 0;
constexpr int kLastColumn = static_cast<int>(kColumns.size()) - 1;

// A measurement not taken is an empty cell: a 0 would count in every sum and mean over the column.
// The number is put in place rather than returned: an optional double copied whole right after it was
// written stalls the processor, and there is one for nearly every cell.
void putCellNumber(const table::StoredRow& row, const ExportColumn& c, std::optional<double>& cell)
{
    const auto number = row.number(c.field);
    if (!number)
        return;
    // As the table reads an integer field, from the number already read.
    cell.emplace(c.cell == ExportCell::Integer ? dbase::fieldcodec::wholeNumber(*number) : *number);
}

// A text as a cell keeps it: line breaks as a spreadsheet writes them. Most texts have none and go to
// the writer as the table stores them; the others are converted into `text`, whose memory serves cell
// after cell. Answers the text's length in characters.
qsizetype putCellText(const table::StoredRow& row, const ExportColumn& c, xls::XlsSheetCell& cell, QString& text)
{
    const std::string_view stored = row.text(c.field);
    if (stored.find('\r') == std::string_view::npos) {
        cell.codePageBytes = stored;
        cell.codePage = &dbase::cp1251::characters();
        cell.hasText = !stored.empty();
        return static_cast<qsizetype>(stored.size());
    }
    dbase::cp1251::toUnicode(QByteArrayView(stored.data(), static_cast<qsizetype>(stored.size())), text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    cell.text = &text;
    cell.hasText = !text.isEmpty();
    return text.size();
}

} // namespace

qsizetype headerColumnWidth(const ExportColumn& column)
{
    return std::max(kNarrowestColumn, QStringView(column.header).size() + kColumnMargin);
}

std::span<const ExportColumn> exportColumns(table::RecordKind page)
{
    if (page == table::RecordKind::PullOff)
        return kPullOffColumns;
    return kColumns;
}

QString exportCaption()
{
    return QStringLiteral("Экспорт в Excel");
}

QString exportSuccessMessage(const QString& path)
{
    return QStringLiteral("Экспорт в файл ") + QFileInfo(path).fileName() + QStringLiteral(" завершен успешно.");
}

ExportSheet::ExportSheet(table::RecordView page) : m_page(std::move(page))
{
    if (m_page.size() > kMaxExportRows) {
        throw xls::XlsError(QStringLiteral("На листе Excel 97-2003 помещается не более %1 строк данных, а на "
                                           "странице их %2. Файл не записан. Страницу целиком записывает "
                                           "команда \"Сервис → Экспорт в Excel 2007+ (.xlsx)\".")
                                .arg(kMaxExportRows)
                                .arg(m_page.size()));
    }
    m_widths.resize(kColumns.size());
    for (std::size_t c = 0; c < kColumns.size(); ++c)
        m_widths[c] = static_cast<double>(headerColumnWidth(kColumns[c]));
    m_cells.resize(kColumns.size());
    m_texts.resize(kColumns.size());
}

QString ExportSheet::name() const
{
    return kSheetName;
}

const std::map<int, double>& ExportSheet::columnWidths() const
{
    m_widthsByColumn.clear();
    for (std::size_t c = 0; c < m_widths.size(); ++c)
        m_widthsByColumn[static_cast<int>(c)] = m_widths[c];
    return m_widthsByColumn;
}

xls::XlsBounds ExportSheet::usedArea() const
{
    // The header row is always there; the page's rows follow it.
    return {0, kTitleRow, kLastColumn, kTitleRow + m_page.size()};
}

std::pair<int, int> ExportSheet::columnSpan(int) const
{
    return {0, kLastColumn + 1};
}

std::span<const xls::XlsSheetCell> ExportSheet::rowCells(int row, xls::XlsValueUse use) const
{
    // Rows are visited in order, and their fields lie all over each record: the records a few rows on
    // are asked for while this one is read.
    constexpr int kRowsAhead = 4;
    const bool readsValues = use != xls::XlsValueUse::StyleOnly;
    const bool wholeTexts = use == xls::XlsValueUse::Whole || use == xls::XlsValueUse::Texts;
    table::StoredRow stored;
    if (readsValues && row != kTitleRow) {
        m_page.prefetchRow(row - 1 + kRowsAhead);
        stored = m_page.storedRow(row - 1);
    }
    for (int c = 0; c <= kLastColumn; ++c) {
        const auto column = static_cast<std::size_t>(c);
        const ExportColumn& exported = kColumns[column];
        // Field by field: a whole cell copied through a temporary stalls on its optional number.
        xls::XlsSheetCell& cell = m_cells[column];
        cell.bounds = {c, row, c, row};
        cell.text = nullptr;
        cell.number.reset();
        cell.style = &m_style;
        cell.hasText = false;
        cell.codePageBytes = {};
        cell.codePage = nullptr;
        if (!readsValues) {
            // Every cell has the same style: the page need not be read.
        } else if (row == kTitleRow) {
            m_texts[column] = QString::fromUtf16(exported.header);
            cell.text = &m_texts[column];
            cell.hasText = true;
        } else if (exported.cell != ExportCell::Text) {
            if (use != xls::XlsValueUse::Texts)
                putCellNumber(stored, exported, cell.number);
        } else if (wholeTexts) {
            const qsizetype characters = putCellText(stored, exported, cell, m_texts[column]);
            if (use == xls::XlsValueUse::Texts)
                widenForText(column, characters);
        }
    }
    return m_cells;
}

void ExportSheet::widenForText(std::size_t column, qsizetype characters) const
{
    double& width = m_widths[column];
    width = std::max(width, static_cast<double>(std::min(kWidestTextColumn, characters + kColumnMargin)));
}

QString exportWorkbookTitle()
{
    return kWorkbookTitle;
}

void exportToExcel(const table::RecordView& page, const QString& path)
{
    const ExportSheet sheet(page);
    const xls::XlsSheetSource* const sheets[] = {&sheet};
    xls::XlsWriter().saveAsXls(kWorkbookTitle, sheets, path);
}

} // namespace darni::output
