// The column titles of a grid.
#include "gridheader.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace darni::view {

namespace {
constexpr int kMargin = 3;
constexpr int kMarkSize = 7; // the sort mark's triangle, in pixels across
// What the narrowest column shows of its title: its first letter and the mark of the rest.
const QString kLeastTitleShown = QStringLiteral("М…");

// The caption's lines in `width`, broken between words. A word wider than the width keeps its first
// letters and ends in "…" (the tooltip tells the whole title): a title never loses its start, as
// centred text clipped on both sides would.
QStringList titleLines(const QString& caption, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : caption.split(u' ', Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + u' ' + word;
        if (line.isEmpty() || metrics.horizontalAdvance(joined) <= width) {
            line = joined;
            continue;
        }
        lines << line;
        line = word;
    }
    if (!line.isEmpty())
        lines << line;
    for (QString& l : lines)
        l = metrics.elidedText(l, Qt::ElideRight, width);
    return lines;
}
} // namespace

GridHeader::GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(false);
    setSectionsClickable(true);
    setSectionResizeMode(QHeaderView::Interactive);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignCenter);
    connect(this, &QHeaderView::sectionClicked, this, &GridHeader::titleClicked);
    // Narrower columns may need more lines for their titles: the row's height follows.
    connect(this, &QHeaderView::sectionResized, this, [this] { updateGeometry(); });
}

TitleState GridHeader::titleState(int section) const
{
    const auto i = static_cast<std::size_t>(section);
    return section >= 0 && i < m_states.size() ? m_states[i] : TitleState::SortedNone;
}

void GridHeader::setTitleState(int section, TitleState state)
{
    if (section < 0)
        return;
    const auto i = static_cast<std::size_t>(section);
    if (i >= m_states.size())
        m_states.resize(i + 1, TitleState::SortedNone);
    m_states[i] = state;
    viewport()->update();
}

void GridHeader::clearTitleStates()
{
    m_states.clear();
    viewport()->update();
}

void GridHeader::mousePressEvent(QMouseEvent* event)
{
    m_clickModifiers = event->modifiers();
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event)
{
    // The click counts with the keys held when the button went down or came up.
    m_clickModifiers |= event->modifiers();
    QHeaderView::mouseReleaseEvent(event);
}

void GridHeader::titleClicked(int section)
{
    const auto next = titleStateAfterClick(titleState(section), m_clickModifiers);
    m_clickModifiers = {};
    if (!next)
        return;
    if (*next != TitleState::SortedNone)
        m_states.clear();
    setTitleState(section, *next);
    Q_EMIT titleStateChanged(section, *next);
}

int GridHeader::textWidthOf(int section) const
{
    const int markRoom = titleState(section) == TitleState::SortedNone ? 0 : kMarkSize + kMargin;
    return std::max(1, sectionSize(section) - 2 * kMargin - markRoom);
}

int GridHeader::linesOf(int section) const
{
    if (!model())
        return 0;
    return static_cast<int>(shownTitleLines(section).size());
}

QStringList GridHeader::shownTitleLines(int section) const
{
    if (!model())
        return {};
    return titleLines(model()->headerData(section, orientation(), Qt::DisplayRole).toString(), fontMetrics(),
                      textWidthOf(section));
}

int GridHeader::leastTitleWidth() const
{
    // The margins on both sides, and room for a sort mark beside the letter.
    return fontMetrics().horizontalAdvance(kLeastTitleShown) + 3 * kMargin + kMarkSize + 1;
}

QSize GridHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    int lines = kLines;
    for (int section = 0; section < count(); ++section) {
        if (!isSectionHidden(section))
            lines = std::max(lines, linesOf(section));
    }
    size.setHeight(fontMetrics().lineSpacing() * lines + 2 * kMargin + 2);
    return size;
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The frame and background as the style draws them, then the caption wrapped on two lines.
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.text.clear();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    const QString caption =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    painter->save();
    painter->setFont(font());
    painter->setPen(palette().color(QPalette::Active, QPalette::ButtonText));
    painter->setClipRect(rect);
    const int markRoom = titleState(logicalIndex) == TitleState::SortedNone ? 0 : kMarkSize + kMargin;
    const QRect text = rect.adjusted(kMargin, kMargin, -kMargin - markRoom, -kMargin);
    QStringList lines = titleLines(caption, fontMetrics(), std::max(1, text.width()));
    // Lines beyond the row's height go into the last one shown, which then ends in "…".
    const int room = std::max(1, text.height() / fontMetrics().lineSpacing());
    if (lines.size() > room) {
        const QString rest = lines.mid(room - 1).join(u' ');
        lines = lines.mid(0, room - 1);
        lines << fontMetrics().elidedText(rest, Qt::ElideRight, std::max(1, text.width()));
    }
    const int height = static_cast<int>(lines.size()) * fontMetrics().lineSpacing();
    QRect line(text.left(), text.top() + (text.height() - height) / 2, text.width(), fontMetrics().lineSpacing());
    for (const QString& l : lines) {
        painter->drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, l);
        line.translate(0, fontMetrics().lineSpacing());
    }
    paintMark(painter, rect, titleState(logicalIndex));
    painter->restore();
}

void GridHeader::paintMark(QPainter* painter, const QRect& rect, TitleState state) const
{
    if (state == TitleState::SortedNone)
        return;
    // A triangle at the right: pointing down for a descending order, up for an ascending one.
    const int left = rect.right() - kMargin - kMarkSize;
    const int top = rect.center().y() - kMarkSize / 2;
    const int bottom = top + kMarkSize / 2 + 1;
    QPolygon triangle;
    if (state == TitleState::SortedUp)
        triangle << QPoint(left, top) << QPoint(left + kMarkSize, top) << QPoint(left + kMarkSize / 2, bottom);
    else
        triangle << QPoint(left, bottom) << QPoint(left + kMarkSize, bottom) << QPoint(left + kMarkSize / 2, top);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(palette().color(QPalette::Active, QPalette::ButtonText));
    painter->setPen(Qt::NoPen);
    painter->drawPolygon(triangle);
}

} // namespace darni::view
