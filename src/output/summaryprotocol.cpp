// The strength summary by groups as a person reads it.
#include "summaryprotocol.h"

#include "files/atomicfile.h"
#include "files/fileerror.h"
#include "table/numbertext.h"
#include "table/tablestatistics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace darni::output {

namespace {
const QString kNoValue = QStringLiteral("—");
// Fonts are measured against the painter's device, so every height and width below is in dots at
// this resolution rather than in points.
constexpr int kPdfDotsPerInch = 300;
constexpr double kMarginMillimetres = 15;
const QString kFontFamily = QStringLiteral("Arial");
constexpr int kTitlePoints = 14;
constexpr int kTextPoints = 9;
// The group's name takes this share of the width; the figures share the rest.
constexpr double kGroupColumnShare = 0.16;
// A row's height is the text font's line height times this factor, which leaves space above and
// below the figures and the rule drawn under each row.
constexpr double kRowPadding = 1.35;

// Rounds to one decimal first and only then formats, so the text never shows more digits than a
// tenth.
QString tenth(double value)
{
    return table::numberText(table::roundToTenth(value));
}

// Velocities are shown as whole metres a second, rounded with std::round.
QString whole(double value)
{
    return table::numberText(std::round(value));
}

QString optionalTenth(const std::optional<double>& value)
{
    return value ? tenth(*value) : kNoValue;
}

// Builds one row in the same column order as summaryTableOf's headers. Minimum, mean and maximum
// need at least one value (count > 0). S, V and R95 come as optionals, and an absent one shows as
// kNoValue. The four velocity cells are appended only when `velocity` is set, so the row's length
// matches the headers.
QStringList rowOf(const table::GroupFigures& g, bool velocity)
{
    const table::FieldFigures& r = g.strength;
    const bool any = r.count > 0;
    QStringList row{g.group,
                    QString::number(r.count),
                    any ? tenth(r.minimum) : kNoValue,
                    any ? tenth(r.mean) : kNoValue,
                    any ? tenth(r.maximum) : kNoValue,
                    optionalTenth(r.standardDeviation),
                    optionalTenth(r.variationPercent),
                    optionalTenth(g.guaranteedStrength),
                    g.strengthClass};
    if (velocity) {
        const table::FieldFigures& v = g.velocity;
        row << QString::number(v.count) << (v.count > 0 ? whole(v.mean) : kNoValue)
            << (v.standardDeviation ? whole(*v.standardDeviation) : kNoValue) << optionalTenth(v.variationPercent);
    }
    return row;
}
} // namespace

// Nine header cells, or thirteen with velocity. The total is pushed after every group, so it is
// always the last row; the drawing code relies on that to set it in bold.
SummaryTable summaryTableOf(const table::GroupSummary& summary)
{
    SummaryTable t;
    t.headers = {table::groupByName(summary.by), QStringLiteral("n"),          QStringLiteral("Rмин, МПа"),
                 QStringLiteral("Rср, МПа"),     QStringLiteral("Rмакс, МПа"), QStringLiteral("S, МПа"),
                 QStringLiteral("V, %"),         QStringLiteral("R95, МПа"),   QStringLiteral("Класс")};
    if (summary.hasVelocity)
        t.headers << QStringLiteral("n скор.") << QStringLiteral("Vср, м/с") << QStringLiteral("S, м/с")
                  << QStringLiteral("V скор., %");
    for (const table::GroupFigures& g : summary.groups)
        t.rows.push_back(rowOf(g, summary.hasVelocity));
    t.rows.push_back(rowOf(summary.total, summary.hasVelocity));
    return t;
}

namespace {

QFont protocolFont(int points, bool bold = false)
{
    QFont font(kFontFamily);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// Lays out and draws the protocol's pages; the same pass counts them first.
class ProtocolPages
{
public:
    // Holds references only, so the table and heading must outlive the object.
    // writeSummaryProtocol builds it as a temporary within a single statement.
    ProtocolPages(const SummaryTable& table, const ProtocolHeading& heading) : m_table(table), m_heading(heading) {}

    // Divides rows by rows per page, rounding up: 25 rows at 20 per page give (25 + 19) / 20 = 2
    // pages. A table with no rows still gets one page.
    int pageCount(QPainter& painter, const QRectF& area) const
    {
        const int perPage = rowsPerPage(painter, area);
        const auto rows = static_cast<int>(m_table.rows.size());
        return std::max(1, (rows + perPage - 1) / perPage);
    }

    // Every page repeats the heading and the column titles. The formula follows the last row of
    // the last page only, and the page number goes on every page. A new page is started before
    // every page except the first.
    void draw(QPdfWriter& pdf, QPainter& painter) const
    {
        const QRectF area = painter.viewport();
        const int pages = pageCount(painter, area);
        const int perPage = rowsPerPage(painter, area);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                pdf.newPage();
            double y = drawHeading(painter, area, page == 0);
            y = drawRow(painter, area, y, m_table.headers, true);
            // `last` is clipped to the table's size, so the final page may hold fewer than perPage
            // rows.
            const auto first = static_cast<std::size_t>(page * perPage);
            const std::size_t last = std::min(m_table.rows.size(), first + static_cast<std::size_t>(perPage));
            // Only the table's final row, the total, is drawn bold.
            for (std::size_t r = first; r < last; ++r)
                y = drawRow(painter, area, y, m_table.rows[r], r + 1 == m_table.rows.size());
            if (page + 1 == pages)
                drawFormula(painter, area, y);
            drawPageNumber(painter, area, page + 1, pages);
        }
    }

private:
    // The height is measured against the painter's device, so at 300 dpi it comes out in device
    // dots.
    double lineHeight(QPainter& painter, bool bold = false) const
    {
        return QFontMetricsF(protocolFont(kTextPoints, bold), painter.device()).height() * kRowPadding;
    }

    // The heading reserves its title plus four lines, which covers its two text lines and the
    // half-line gap with some slack. Another four lines are kept for the column titles, the
    // formula and the page number. The result is never below one, even on a page too small for a
    // row.
    int rowsPerPage(QPainter& painter, const QRectF& area) const
    {
        const double line = lineHeight(painter);
        const double heading = QFontMetricsF(protocolFont(kTitlePoints, true), painter.device()).height() + 4 * line;
        const double room = area.height() - heading - 4 * line; // the column titles, formula and page number
        return std::max(1, static_cast<int>(room / line));
    }

    // The first page shows the table, page and date line plus the selection line; later pages keep
    // only the first of these. Returns the y half a line below the heading, where the column
    // titles start.
    double drawHeading(QPainter& painter, const QRectF& area, bool first) const
    {
        double y = area.top();
        painter.setFont(protocolFont(kTitlePoints, true));
        const double title = QFontMetricsF(painter.font(), painter.device()).height();
        painter.drawText(QRectF(area.left(), y, area.width(), title), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Протокол: прочность бетона по группам"));
        y += title;
        painter.setFont(protocolFont(kTextPoints));
        const double line = lineHeight(painter);
        QStringList lines{
            QStringLiteral("Таблица: %1, страница %2. Дата печати: %3.")
                .arg(m_heading.table, m_heading.page, m_heading.printed.toString(QStringLiteral("dd.MM.yyyy")))};
        // An empty selection is worded as the whole page's rows.
        lines << (m_heading.selection.isEmpty() ? QStringLiteral("Строки: все строки страницы.")
                                                : QStringLiteral("Строки: ") + m_heading.selection + QLatin1Char('.'));
        if (!first)
            lines = lines.mid(0, 1);
        for (const QString& text : lines) {
            painter.drawText(QRectF(area.left(), y, area.width(), line), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += line;
        }
        return y + line / 2;
    }

    // The group column takes kGroupColumnShare of the width and the other cells share the rest
    // equally. For an area 1000 dots wide with nine cells, the group gets 160 and each of the
    // eight figures gets 105. Text is elided to a quarter line less than the cell and inset an
    // eighth of a line on each side. A rule is drawn under the row, and the next row's y is
    // returned.
    double drawRow(QPainter& painter, const QRectF& area, double y, const QStringList& cells, bool bold) const
    {
        painter.setFont(protocolFont(kTextPoints, bold));
        const double line = lineHeight(painter, bold);
        const double groupWidth = area.width() * kGroupColumnShare;
        // Dividing by at least one keeps a row with a single cell from dividing by zero.
        const double figureWidth = (area.width() - groupWidth) / std::max<qsizetype>(1, cells.size() - 1);
        double x = area.left();
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const double w = c == 0 ? groupWidth : figureWidth;
            const QRectF cell(x, y, w, line);
            const QString text =
                QFontMetricsF(painter.font(), painter.device()).elidedText(cells[c], Qt::ElideRight, w - line / 4);
            painter.drawText(cell.adjusted(line / 8, 0, -line / 8, 0),
                             (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, text);
            x += w;
        }
        painter.drawLine(QPointF(area.left(), y + line), QPointF(area.right(), y + line));
        return y + line;
    }

    // Placed half a line below the last row drawn.
    void drawFormula(QPainter& painter, const QRectF& area, double y) const
    {
        painter.setFont(protocolFont(kTextPoints));
        const double line = lineHeight(painter);
        painter.drawText(QRectF(area.left(), y + line / 2, area.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("R95 — прочность, обеспеченная с вероятностью 95 %: ") +
                             table::guaranteedStrengthFormula() + QLatin1Char('.'));
    }

    // Aligned to the bottom of the printable area, whatever y the rows reached.
    void drawPageNumber(QPainter& painter, const QRectF& area, int page, int pages) const
    {
        painter.setFont(protocolFont(kTextPoints));
        const double line = lineHeight(painter);
        painter.drawText(QRectF(area.left(), area.bottom() - line, area.width(), line),
                         Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Стр. %1 из %2").arg(page).arg(pages));
    }

    const SummaryTable& m_table;
    const ProtocolHeading& m_heading;
};

} // namespace

// The inner block ends the painter and destroys the writer before commit, so the finished PDF is
// in the file when it replaces `path`. An exception before commit leaves `path` untouched.
void writeSummaryProtocol(const table::GroupSummary& summary, const ProtocolHeading& heading, const QString& path)
{
    const SummaryTable table = summaryTableOf(summary);
    try {
        files::AtomicFile file(path);
        {
            QPdfWriter pdf(&file.device());
            pdf.setResolution(kPdfDotsPerInch);
            pdf.setTitle(QStringLiteral("Протокол: прочность по группам — ") + heading.table);
            pdf.setPageLayout(
                QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                            QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres),
                            QPageLayout::Millimeter));
            QPainter painter;
            // A painter that cannot begin is reported directly as UserError, naming the path.
            if (!painter.begin(&pdf))
                throw files::UserError(QStringLiteral("Не удалось начать протокол в файле %1.").arg(path));
            ProtocolPages(table, heading).draw(pdf, painter);
            painter.end();
        }
        file.commit();
    } catch (const files::FileError& e) {
        throw files::UserError(QStringLiteral("Протокол не записан: %1").arg(e.message()));
    }
}

} // namespace darni::output
