// Draws composed report pages.
#include "reportpainter.h"

#include "numberglyphs.h"
#include "pageahead.h"

#include "files/atomicfile.h"
#include "files/fileerror.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace darni::output::report {

namespace {

constexpr double kFrameWidthUnits = 1.0;
constexpr int kPdfDotsPerInch = 1200;
constexpr double kMetresPerInch = 0.0254;
constexpr qsizetype kMostTextsKept = 4096;

QRectF onDevice(const QRectF& units, double scale)
{
    return {units.x() * scale, units.y() * scale, units.width() * scale, units.height() * scale};
}

// Draws lines of text as glyph runs laid out once per text and font: reports repeat their texts, and a
// PDF or printer engine would otherwise lay out every text it is given afresh. Numbers, dates and times
// differ from row to row and are set from their characters' glyphs instead.
class TextDrawer
{
public:
    TextDrawer(const TextFitter& fitter, QPaintDevice& device) : m_fitter(fitter), m_device(device) {}

    void draw(QPainter& painter, const PlacedCell& cell, const QRectF& inner)
    {
        const auto f = static_cast<std::size_t>(cell.font);
        QFont font = m_fitter.font(cell.font);
        if (cell.pointSize > 0)
            font.setPointSizeF(cell.pointSize);
        // Most cells share the font of the one before: the painter changes state only when it differs.
        if (f != m_lastFont || cell.pointSize != m_lastPointSize) {
            painter.setFont(font);
            m_lastFont = f;
            m_lastPointSize = cell.pointSize;
        }
        const double lineHeight =
            cell.pointSize > 0 ? QFontMetricsF(font, &m_device).height() : this->lineHeight(f, font);
        const double blockHeight = lineHeight * static_cast<double>(cell.lines.size());
        double y = inner.top();
        if (cell.alignment.testFlag(Qt::AlignVCenter))
            y += (inner.height() - blockHeight) / 2;
        else if (cell.alignment.testFlag(Qt::AlignBottom))
            y += inner.height() - blockHeight;
        for (const QString& line : cell.lines) {
            // A text drawn smaller than its font is rare; it is laid out on its own.
            const PreparedText own = cell.pointSize > 0 ? layOut(line, font) : PreparedText{};
            const PreparedText& text = cell.pointSize > 0 ? own : prepared(f, line, font);
            double x = inner.left();
            if (cell.alignment.testFlag(Qt::AlignHCenter))
                x += (inner.width() - text.width) / 2;
            else if (cell.alignment.testFlag(Qt::AlignRight))
                x += inner.width() - text.width;
            for (const QGlyphRun& run : text.runs)
                painter.drawGlyphRun(QPointF(x, y), run);
            y += lineHeight;
        }
    }

private:
    double lineHeight(std::size_t f, const QFont& font)
    {
        if (!m_lineHeights[f])
            m_lineHeights[f] = QFontMetricsF(font, &m_device).height();
        return *m_lineHeights[f];
    }

    struct PreparedText
    {
        QList<QGlyphRun> runs; // positioned from the line's top left corner
        double width = 0;
    };

    PreparedText layOut(const QString& line, const QFont& font) const
    {
        QTextLayout layout(line, font, &m_device);
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        layout.endLayout();
        if (!textLine.isValid())
            return {};
        return {layout.glyphRuns(), textLine.naturalTextWidth()};
    }

    const PreparedText& prepared(std::size_t f, const QString& line, const QFont& font)
    {
        if (!m_numbers[f])
            m_numbers[f].emplace(font, m_device);
        if (m_numbers[f]->set(line, m_number.runs, m_number.width))
            return m_number;
        return m_texts[f].find(line, [&] { return layOut(line, font); });
    }

    // The texts laid out lately, in two generations: when the newer fills, the older is let go and the
    // newer takes its place, and a text found in the older is brought into the newer. A long report of
    // many different texts keeps those it goes on using instead of starting from nothing.
    class RecentTexts
    {
    public:
        const PreparedText& find(const QString& line, const std::function<PreparedText()>& layOut)
        {
            if (const auto it = m_newer.constFind(line); it != m_newer.cend())
                return *it;
            if (m_newer.size() >= kMostTextsKept) {
                m_older = std::move(m_newer);
                m_newer = {};
            }
            const auto old = m_older.constFind(line);
            return *m_newer.insert(line, old != m_older.cend() ? *old : layOut());
        }

    private:
        QHash<QString, PreparedText> m_newer;
        QHash<QString, PreparedText> m_older;
    };

    const TextFitter& m_fitter;
    QPaintDevice& m_device;
    std::array<RecentTexts, 4> m_texts;
    std::array<std::optional<NumberGlyphs>, 4> m_numbers;
    PreparedText m_number; // the number drawn last
    std::array<std::optional<double>, 4> m_lineHeights;
    std::size_t m_lastFont = m_texts.size(); // none yet
    double m_lastPointSize = 0;
};

void paintPage(QPainter& painter, const ComposedPage& page, TextDrawer& drawer, double scale)
{
    // The frames first, all in one call: one state for the lines, one for the texts.
    QPen frame(Qt::black);
    frame.setWidthF(kFrameWidthUnits * scale);
    std::vector<QRectF> frames;
    frames.reserve(page.cells.size());
    for (const PlacedCell& cell : page.cells) {
        if (cell.framed)
            frames.push_back(onDevice(cell.rect, scale));
    }
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRects(frames.data(), static_cast<int>(frames.size()));
    painter.setPen(Qt::black);
    for (const PlacedCell& cell : page.cells) {
        if (cell.lines.isEmpty())
            continue;
        const QRectF rect = onDevice(cell.rect, scale);
        const QRectF inner = rect.adjusted(kHorizontalInset * scale, kVerticalInset * scale, -kHorizontalInset * scale,
                                           -kVerticalInset * scale);
        // The lines were fitted to the cell, so no clipping is needed to keep them inside it.
        drawer.draw(painter, cell, inner);
    }
}

} // namespace

namespace {

// The pages of a report to draw, in order: those of `only`, or all.
std::vector<int> pagesToDraw(int pages, const QPageRanges& only)
{
    std::vector<int> indexes;
    for (int i = 0; i < pages; ++i) {
        if (only.isEmpty() || only.contains(i + 1))
            indexes.push_back(i);
    }
    return indexes;
}

// Where the pages come from: composed as they are drawn (on the second core, a page ahead of the
// painter), or composed before.
enum class Composing { Ahead, Before };

// Draws `pages` pages, asking `pageAt` for each only as it is drawn.
PaintOutcome paintPages(const ReportLayout& layout, int pages, const std::function<ComposedPage(int)>& pageAt,
                        Composing composing, QPagedPaintDevice& device, const QPageRanges& only,
                        const std::function<bool(int, int)>& progress)
{
    QPageLayout page(QPageSize(QPageSize::A4), layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0));
    page.setMode(QPageLayout::FullPageMode);
    device.setPageLayout(page);
    QPainter painter;
    if (!painter.begin(&device))
        return PaintOutcome::DeviceRefused;
    const double scale = device.logicalDpiX() / kUnitsPerInch;
    const TextFitter fitter(layout.headingFontPoints);
    TextDrawer drawer(fitter, device);
    const std::vector<int> indexes = pagesToDraw(pages, only);
    // The next page is composed while this one is drawn, and taken before progress is asked, so that
    // the worker never reads the report while the caller may.
    std::optional<PageAhead> ahead;
    ComposedPage next;
    if (composing == Composing::Ahead && indexes.size() > 1) {
        ahead.emplace(pageAt);
        ahead->ask(indexes.front());
        next = ahead->take();
    }
    ComposedPage current;
    for (std::size_t k = 0; k < indexes.size(); ++k) {
        ComposedPage drawn = std::exchange(current, ahead ? std::move(next) : pageAt(indexes[k]));
        const bool last = k + 1 == indexes.size();
        if (ahead && !last)
            ahead->ask(indexes[k + 1], std::move(drawn));
        if (k > 0)
            device.newPage();
        paintPage(painter, current, drawer, scale);
        if (ahead && !last)
            next = ahead->take();
        if (progress && !progress(indexes[k] + 1, pages)) {
            painter.end();
            return PaintOutcome::Stopped;
        }
    }
    return painter.end() ? PaintOutcome::Painted : PaintOutcome::DeviceRefused;
}

} // namespace

PaintOutcome paintReport(const PageByPageReport& report, QPagedPaintDevice& device, const QPageRanges& only,
                         const std::function<bool(int, int)>& progress)
{
    return paintPages(
        report.layout(), report.pageCount(), [&report](int i) { return report.page(i); }, Composing::Ahead, device,
        only, progress);
}

bool paintReport(const ComposedReport& report, QPagedPaintDevice& device, const QPageRanges& only)
{
    const auto pageAt = [&report](int i) { return report.pages[static_cast<std::size_t>(i)]; };
    return paintPages(*report.layout, static_cast<int>(report.pages.size()), pageAt, Composing::Before, device, only,
                      {}) == PaintOutcome::Painted;
}

void paintReportPage(QPainter& painter, const ComposedPage& page, const ReportLayout& layout, double scale)
{
    // The page is laid out exactly as the PDF lays it out, at the PDF's resolution, and then scaled to
    // the screen as a whole, texts with their frames: laid out for the screen's own resolution and
    // zoom, fonts would keep their size while the cells shrink, and texts would run into each other.
    static QImage reference = [] {
        QImage image(1, 1, QImage::Format_Mono);
        image.setDotsPerMeterX(qRound(kPdfDotsPerInch / kMetresPerInch));
        image.setDotsPerMeterY(qRound(kPdfDotsPerInch / kMetresPerInch));
        return image;
    }();
    const double referenceScale = reference.logicalDpiX() / kUnitsPerInch;
    const TextFitter fitter(layout.headingFontPoints);
    TextDrawer drawer(fitter, reference);
    painter.save();
    painter.scale(scale / referenceScale, scale / referenceScale);
    paintPage(painter, page, drawer, referenceScale);
    painter.restore();
}

namespace {

// Paints into a PDF that takes the target's place only once whole.
PaintOutcome writePdf(const QString& path, const QString& title,
                      const std::function<PaintOutcome(QPagedPaintDevice&)>& paint)
{
    files::AtomicFile file(path);
    PaintOutcome outcome = PaintOutcome::Painted;
    {
        QPdfWriter pdf(&file.device());
        pdf.setResolution(kPdfDotsPerInch);
        pdf.setTitle(title);
        outcome = paint(pdf);
    } // the writer finishes the document as it goes
    if (outcome == PaintOutcome::DeviceRefused)
        throw files::FileError(files::FileCause::Other,
                               QStringLiteral("Не удалось составить отчет для файла %1.").arg(path));
    if (outcome == PaintOutcome::Painted)
        file.commit();
    return outcome;
}

} // namespace

bool writeReportPdf(const PageByPageReport& report, const QString& path, const std::function<bool(int, int)>& progress)
{
    const QString title =
        report.documentTitle().isEmpty() ? QString::fromLatin1(report.layout().name) : report.documentTitle();
    return writePdf(path, title, [&](QPagedPaintDevice& pdf) { return paintReport(report, pdf, {}, progress); }) ==
           PaintOutcome::Painted;
}

void writeReportPdf(const ComposedReport& report, const QString& path)
{
    (void)writePdf(path, QString::fromLatin1(report.layout->name), [&](QPagedPaintDevice& pdf) {
        return paintReport(report, pdf) ? PaintOutcome::Painted : PaintOutcome::DeviceRefused;
    });
}

} // namespace darni::output::report
