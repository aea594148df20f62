// A selection of a page's rows.
#include "rowselection.h"

#include "cp1251.h"
#include "recordview.h"

namespace darni::table {

namespace {
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");
const QString kMomentFormat = QStringLiteral("dd.MM.yyyy HH:mm");

// Whether the stored text is one of the values (letter case and blanks around them ignored).
bool isOneOf(const RecordView& rows, int row, Field field, const QStringList& values)
{
    if (values.isEmpty())
        return true;
    const QString stored = cp1251::toUnicode(rows.text(row, field)).trimmed();
    for (const QString& value : values) {
        if (stored.compare(value.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool containsOneOf(const RecordView& rows, int row, Field field, const QStringList& texts)
{
    if (texts.isEmpty())
        return true;
    const QString stored = cp1251::toUnicode(rows.text(row, field));
    for (const QString& text : texts) {
        if (stored.contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString alternatives(const QString& what, const QStringList& values)
{
    return values.isEmpty() ? QString() : what + QStringLiteral(": ") + values.join(QStringLiteral(" или "));
}
} // namespace

std::optional<QDateTime> rowMoment(const RecordView& rows, int row)
{
    const QDate date = QDate::fromString(QString::fromLatin1(rows.text(row, Field::DATE)).trimmed(), kDateFormat);
    if (!date.isValid())
        return std::nullopt;
    const QString timeText = QString::fromLatin1(rows.text(row, Field::TIME)).trimmed();
    const QTime time = timeText.isEmpty() ? QTime(0, 0) : QTime::fromString(timeText, kTimeFormat);
    return QDateTime(date, time.isValid() ? time : QTime(0, 0));
}

bool RowSelection::isEmpty() const
{
    return !from && !to && modes.isEmpty() && dependences.isEmpty() && types.isEmpty() && materials.isEmpty() &&
           comments.isEmpty() && !markedSlots;
}

Field RowSelection::dependenceField(RecordKind page)
{
    // The pull-off page keeps its dependence's number where the ultrasonic rows keep their mode.
    return page == RecordKind::PullOff ? Field::ZAV : Field::P5;
}

Field RowSelection::modeField()
{
    return Field::ZAV;
}

bool RowSelection::accepts(const RecordView& rows, int row, RecordKind page) const
{
    if (markedSlots && !markedSlots->contains(rows.slotAt(row)))
        return false;
    if (from || to) {
        const auto moment = rowMoment(rows, row);
        if (!moment || (from && *moment < *from) || (to && *moment > *to))
            return false;
    }
    return (page == RecordKind::PullOff || isOneOf(rows, row, modeField(), modes)) &&
           isOneOf(rows, row, dependenceField(page), dependences) && isOneOf(rows, row, Field::P3, types) &&
           isOneOf(rows, row, Field::D2, materials) && containsOneOf(rows, row, Field::COMMENT, comments);
}

std::vector<std::uint32_t> RowSelection::selectedSlots(const RecordView& rows, RecordKind page) const
{
    std::vector<std::uint32_t> slots;
    slots.reserve(static_cast<std::size_t>(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        if (accepts(rows, row, page))
            slots.push_back(rows.slotAt(row));
    }
    return slots;
}

QString RowSelection::inWords() const
{
    QStringList parts;
    if (from && to)
        parts << QStringLiteral("с %1 по %2").arg(from->toString(kMomentFormat), to->toString(kMomentFormat));
    else if (from)
        parts << QStringLiteral("с %1").arg(from->toString(kMomentFormat));
    else if (to)
        parts << QStringLiteral("по %1").arg(to->toString(kMomentFormat));
    for (const QString& part :
         {alternatives(QStringLiteral("вид прозвучивания"), modes),
          alternatives(QStringLiteral("зависимость"), dependences), alternatives(QStringLiteral("тип изделия"), types),
          alternatives(QStringLiteral("материал"), materials)}) {
        if (!part.isEmpty())
            parts << part;
    }
    if (!comments.isEmpty()) {
        QStringList quoted;
        for (const QString& c : comments)
            quoted << QLatin1Char('"') + c + QLatin1Char('"');
        parts << QStringLiteral("в примечании ") + quoted.join(QStringLiteral(" или "));
    }
    if (markedSlots)
        parts << QStringLiteral("отмеченные строки");
    return parts.join(QStringLiteral("; "));
}

} // namespace darni::table
