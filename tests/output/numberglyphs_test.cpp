// Numbers, dates and times set from their glyphs against the font's own layout of them.
#include "output/report/numberglyphs.h"
#include "output/report/textfitter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTextLayout>

using namespace darni::output::report;

namespace {

constexpr int kPrintDotsPerInch = 1200;
constexpr double kMetresPerInch = 0.0254;
constexpr int kHeadingPoints = 10;

struct LaidOut
{
    QList<QGlyphRun> runs;
    double width = 0;
};

LaidOut layOut(const QString& text, const QFont& font, QPaintDevice& device)
{
    QTextLayout layout(text, font, &device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return {layout.glyphRuns(), line.naturalTextWidth()};
}

QImage printResolution()
{
    QImage image(1, 1, QImage::Format_Mono);
    image.setDotsPerMeterX(qRound(kPrintDotsPerInch / kMetresPerInch));
    image.setDotsPerMeterY(qRound(kPrintDotsPerInch / kMetresPerInch));
    return image;
}

} // namespace

// A number, a date or a time set from its characters' glyphs is the run the font's layout gives it: the
// same glyphs at the same places and the same width, so that a report's PDF does not change.
TEST(NumberGlyphs, ANumberSetFromGlyphsIsTheRunItsLayoutGives)
{
    QImage device = printResolution();
    const TextFitter fitter(kHeadingPoints);
    for (const CellFont which : {CellFont::Data, CellFont::Heading, CellFont::Footer, CellFont::Title}) {
        const QFont font = fitter.font(which);
        const NumberGlyphs glyphs(font, device);
        for (const char* text : {"0", "7", "12,5", "-0,25", "1111", "54446", "01.03.2024", "08:31:05", "3.", "10-12"}) {
            SCOPED_TRACE(text);
            const QString t = QString::fromLatin1(text);
            QList<QGlyphRun> runs;
            double width = 0;
            ASSERT_TRUE(glyphs.set(t, runs, width)) << "the report fonts neither join nor kern digits";
            const LaidOut expected = layOut(t, font, device);
            ASSERT_EQ(runs.size(), expected.runs.size());
            EXPECT_EQ(runs.front().glyphIndexes(), expected.runs.front().glyphIndexes());
            EXPECT_EQ(runs.front().positions(), expected.runs.front().positions());
            EXPECT_EQ(runs.front().rawFont(), expected.runs.front().rawFont());
            EXPECT_EQ(width, expected.width);
        }
    }
}

TEST(NumberGlyphs, TextsWithOtherCharactersAreLeftToTheLayout)
{
    QImage device = printResolution();
    const TextFitter fitter(kHeadingPoints);
    const NumberGlyphs glyphs(fitter.font(CellFont::Data), device);
    for (const QString& text : {QString(), QStringLiteral("12 5"), QStringLiteral("1e5"), QStringLiteral("Базовая"),
                                QStringLiteral("5%"), QStringLiteral("١٢")}) {
        QList<QGlyphRun> runs;
        double width = 0;
        EXPECT_FALSE(glyphs.set(text, runs, width)) << text.toStdString();
    }
}
