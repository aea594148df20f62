// Number glyphs checked against the font's own layout of every pair of characters.
#include "numberglyphs.h"

#include <QTextLayout>

namespace darni::output::report {

NumberGlyphs::NumberGlyphs(const QFont& font, QPaintDevice& device)
{
    // The probe holds every ordered pair of the characters side by side, 14 × 14 pairs, so each
    // character stands next to every other character on both sides.
    QString probe;
    for (const char16_t a : kNumberCharacters) {
        for (const char16_t b : kNumberCharacters) {
            probe.append(QChar(a));
            probe.append(QChar(b));
        }
    }
    QTextLayout layout(probe, font, &device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // The texts are set from the glyphs only if the probe lays out as one line in one run, with
    // one glyph and one position per character.
    if (!line.isValid() || runs.size() != 1)
        return;
    const QGlyphRun& run = runs.front();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    if (glyphs.size() != probe.size() || positions.size() != probe.size())
        return;
    std::array<bool, kNumberCharacters.size()> seen{};
    for (qsizetype i = 0; i < probe.size(); ++i) {
        const std::size_t c = kNumberCharacters.find(probe.at(i).unicode());
        // A character's advance is the distance to the next glyph, and the last one's is the
        // distance to the line's natural width.
        const double advance =
            i + 1 < probe.size() ? positions[i + 1].x() - positions[i].x() : line.naturalTextWidth() - positions[i].x();
        // A glyph index of 0 or a glyph off the first glyph's baseline leaves the font unusable.
        if (glyphs[i] == 0 || positions[i].y() != positions.front().y())
            return;
        if (seen[c] && (m_glyphs[c] != glyphs[i] || m_advances[c] != advance))
            return; // a pair joined or kerned: the glyphs depend on their neighbours
        seen[c] = true;
        m_glyphs[c] = glyphs[i];
        m_advances[c] = advance;
    }
    // set() starts every text at the first glyph's position, so its runs sit where a layout would
    // place them.
    m_origin = positions.front();
    m_font = run.rawFont();
    m_usable = true;
}

bool NumberGlyphs::set(const QString& text, QList<QGlyphRun>& runs, double& width) const
{
    // On false, `runs` and `width` are left as they were.
    if (!m_usable || text.isEmpty())
        return false;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    QPointF at = m_origin;
    for (const QChar ch : text) {
        const std::size_t c = kNumberCharacters.find(ch.unicode());
        if (c == std::u16string_view::npos)
            return false;
        glyphs.push_back(m_glyphs[c]);
        positions.push_back(at);
        // Each glyph starts where the one before ends: for "1,5", at the origin, then the origin
        // plus the advance of '1', then that plus the advance of ','.
        at.rx() += m_advances[c];
    }
    QGlyphRun run;
    run.setRawFont(m_font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    runs = {run};
    width = at.x() - m_origin.x();
    return true;
}

} // namespace darni::output::report
