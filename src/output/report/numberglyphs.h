// The glyphs of the characters of numbers, dates, times and row numbers in one font, from which such
// texts are set without a text layout: they differ from row to row in a report, and laying each out
// afresh was a good part of printing's time.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <array>
#include <string_view>

class QPaintDevice;

namespace darni::output::report {

// The characters a text may hold to be set from the glyphs.
inline constexpr std::u16string_view kNumberCharacters = u"0123456789,.:-";

// Taken from the font's own layout of every pair of the characters, so that a text set from them is
// the run a layout of it would give, glyph for glyph and position for position. Where the font joins
// or kerns some pair, or lacks a glyph, nothing is set from them.
class NumberGlyphs
{
public:
    NumberGlyphs(const QFont& font, QPaintDevice& device);

    // The run of `text` (positioned from the line's top left corner, as a layout places it) and its
    // width, when `text` is made of the characters only and the font allows; false otherwise.
    bool set(const QString& text, QList<QGlyphRun>& runs, double& width) const;

private:
    bool m_usable = false;
    QRawFont m_font;
    QPointF m_origin;
    std::array<quint32, kNumberCharacters.size()> m_glyphs{};
    std::array<double, kNumberCharacters.size()> m_advances{};
};

} // namespace darni::output::report
