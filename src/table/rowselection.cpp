// A selection of a page's rows.
#include "rowselection.h"

#include "dbase/cp1251.h"
#include "recordview.h"
#include "storedmoment.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace darni::table {

namespace {
const QString kMomentFormat = QStringLiteral("dd.MM.yyyy HH:mm");

// Code page 1251 letters folded to lower case, so that stored bytes are compared without converting
// every row's text: Latin A-Z, Cyrillic А-Я (0xC0-0xDF, lower case 0x20 higher) and Ё.
constexpr unsigned char kCyrillicUpperFirst = 0xC0;
constexpr unsigned char kCyrillicUpperLast = 0xDF;
constexpr unsigned char kCaseStep = 0x20;
constexpr unsigned char kUpperYo = 0xA8;
constexpr unsigned char kLowerYo = 0xB8;

// Maps one upper-case byte to its lower-case form and passes every other byte through unchanged,
// so 0xC0 becomes 0xE0 and 'A' becomes 'a'. Only the stored side goes through this per comparison,
// because the selection's texts are folded once in foldedBytes.
unsigned char folded(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= kCyrillicUpperFirst && c <= kCyrillicUpperLast))
        return static_cast<unsigned char>(c + kCaseStep);
    return c == kUpperYo ? kLowerYo : c;
}

// Strips only spaces, not tabs or line breaks, from both ends of a stored field's text.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Trims the typed value with QString::trimmed, converts it to code page 1251 and folds each byte,
// so it can be compared directly against the table's raw bytes.
std::string foldedBytes(const QString& value)
{
    const QByteArray bytes = dbase::cp1251::fromUnicode(value.trimmed());
    std::string out(static_cast<std::size_t>(bytes.size()), '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>(folded(static_cast<unsigned char>(bytes[i])));
    return out;
}

std::vector<std::string> foldedAll(const QStringList& values)
{
    std::vector<std::string> out;
    for (const QString& v : values)
        out.push_back(foldedBytes(v));
    return out;
}

// A match needs equal length after the stored text loses its outer spaces. Stored "  КОЛОННА "
// against folded "колонна" compares 7 bytes and matches.
bool equalsFolded(std::string_view stored, const std::string& value)
{
    stored = trimmed(stored);
    if (stored.size() != value.size())
        return false;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (folded(static_cast<unsigned char>(stored[i])) != static_cast<unsigned char>(value[i]))
            return false;
    }
    return true;
}

// The comment is searched as stored, untrimmed, starting at each offset. An empty value matches
// any comment, and a value longer than the comment never matches.
bool containsFolded(std::string_view stored, const std::string& value)
{
    if (value.empty())
        return true;
    for (std::size_t at = 0; at + value.size() <= stored.size(); ++at) {
        std::size_t i = 0;
        while (i < value.size() &&
               folded(static_cast<unsigned char>(stored[at + i])) == static_cast<unsigned char>(value[i]))
            ++i;
        if (i == value.size())
            return true;
    }
    return false;
}

// A moment as one number that orders as time does: yyyyMMddhhmmss.
constexpr std::int64_t kYearStep = 10000000000LL;
constexpr std::int64_t kMonthStep = 100000000LL;
constexpr std::int64_t kDayStep = 1000000LL;
constexpr std::int64_t kHourStep = 10000LL;
constexpr std::int64_t kMinuteStep = 100LL;

// Yields a number such as 20240305143015 for 05.03.2024 14:30:15, so one integer comparison orders
// two moments. The year times kYearStep still fits in 64 bits.
std::int64_t keyOf(const QDateTime& moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    return d.year() * kYearStep + d.month() * kMonthStep + d.day() * kDayStep + t.hour() * kHourStep +
           t.minute() * kMinuteStep + t.second();
}

// The stored date and time as such a number (a blank or unreadable time is midnight); nothing for a
// date that is none.
std::optional<std::int64_t> storedKey(std::string_view date, std::string_view time)
{
    // Uses the same scale as keyOf, so a stored row and the selection's bounds compare as plain
    // numbers.
    const auto d = storedDate(date);
    if (!d)
        return std::nullopt;
    const StoredTime t = storedTime(time).value_or(StoredTime{0, 0, 0});
    return d->year * kYearStep + d->month * kMonthStep + d->day * kDayStep + t.hour * kHourStep +
           t.minute * kMinuteStep + t.second;
}
} // namespace

// The selection made ready for many rows: its texts in the table's own bytes, folded, and its range
// as numbers.
struct RowSelection::Compiled
{
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
    std::vector<std::string> modes;
    std::vector<std::string> dependences;
    std::vector<std::string> types;
    std::vector<std::string> materials;
    std::vector<std::string> comments;

    // Folds every text list and turns the bounds into keys once, so per-row checks do no
    // conversion.
    explicit Compiled(const RowSelection& s)
        : modes(foldedAll(s.modes)), dependences(foldedAll(s.dependences)), types(foldedAll(s.types)),
          materials(foldedAll(s.materials)), comments(foldedAll(s.comments))
    {
        if (s.from)
            from = keyOf(*s.from);
        if (s.to)
            to = keyOf(*s.to);
    }

    // An empty list sets no condition on the field. Otherwise the row needs an exact folded match
    // with any one value.
    static bool isOneOf(const RecordView& rows, int row, Field field, const std::vector<std::string>& values)
    {
        if (values.empty())
            return true;
        const std::string_view stored = rows.textView(row, field);
        return std::any_of(values.begin(), values.end(),
                           [stored](const std::string& value) { return equalsFolded(stored, value); });
    }

    bool accepts(const RowSelection& s, const RecordView& rows, int row, RecordKind page) const
    {
        // A present but empty set of marked slots rejects every row.
        if (s.markedSlots && !s.markedSlots->contains(rows.slotAt(row)))
            return false;
        if (from || to) {
            // The date and time are read only when a bound is set. A row whose date cannot be read
            // fails any range.
            const auto key = storedKey(rows.textView(row, Field::DATE), rows.textView(row, Field::TIME));
            if (!key || (from && *key < *from) || (to && *key > *to))
                return false;
        }
        // On the pull-off page, ZAV holds the dependence number rather than a mode, so the mode
        // list is skipped there.
        if (page != RecordKind::PullOff && !isOneOf(rows, row, modeField(), modes))
            return false;
        if (!isOneOf(rows, row, dependenceField(page), dependences) || !isOneOf(rows, row, Field::P3, types) ||
            !isOneOf(rows, row, Field::D2, materials))
            return false;
        if (comments.empty())
            return true;
        const std::string_view comment = rows.textView(row, Field::COMMENT);
        // Any one of the texts appearing in the comment is enough.
        return std::any_of(comments.begin(), comments.end(),
                           [comment](const std::string& text) { return containsFolded(comment, text); });
    }
};

namespace {
QString alternatives(const QString& what, const QStringList& values)
{
    // An empty list gives an empty string, which inWords then leaves out.
    return values.isEmpty() ? QString() : what + QStringLiteral(": ") + values.join(QStringLiteral(" или "));
}
} // namespace

std::optional<QDateTime> rowMoment(const RecordView& rows, int row)
{
    // Reads the date and time the same way as storedKey, with a blank or unreadable time taken as
    // midnight, but returns a QDateTime instead of a key.
    const auto date = storedDate(rows.textView(row, Field::DATE));
    if (!date)
        return std::nullopt;
    const StoredTime time = storedTime(rows.textView(row, Field::TIME)).value_or(StoredTime{0, 0, 0});
    return QDateTime(QDate(date->year, date->month, date->day), QTime(time.hour, time.minute, time.second));
}

bool RowSelection::isEmpty() const
{
    // A present markedSlots, even an empty one, counts as a condition.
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
    // Builds and folds the whole selection again on each call. selectedSlots avoids this for a
    // full walk over the rows.
    return Compiled(*this).accepts(*this, rows, row, page);
}

std::vector<std::uint32_t> RowSelection::selectedSlots(const RecordView& rows, RecordKind page) const
{
    const Compiled compiled(*this);
    std::vector<std::uint32_t> slots;
    // Reserves room for the case where every row is accepted.
    slots.reserve(static_cast<std::size_t>(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        if (compiled.accepts(*this, rows, row, page))
            slots.push_back(rows.slotAt(row));
    }
    return slots;
}

QString RowSelection::inWords() const
{
    QStringList parts;
    // Bounds are shown without seconds, although accepts compares keys down to the second.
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
    // Gives an empty string when no condition is set.
    return parts.join(QStringLiteral("; "));
}

} // namespace darni::table
