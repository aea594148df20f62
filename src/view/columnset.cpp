// The columns of the two grids.
#include "columnset.h"

#include "output/excelexport.h"

#include "dbase/cp1251.h"
#include "dbase/fieldcodec.h"
#include "table/numbertext.h"

#include <QLocale>

#include <array>

namespace darni::view {

using table::Field;

namespace {
constexpr Qt::Alignment kCentre = Qt::AlignCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

// The letters Т in "Т, мкс.", "Т0" and "Т1" are Cyrillic; V, L, h and R are Latin.
constexpr std::array<ColumnSpec, 16> kUltrasonicColumns = {{
    {Field::N, u"N", kCentre, DisplayFormat::OwnText, true},
    {Field::DATE, u"Дата", kCentre, DisplayFormat::OwnText, true},
    {Field::TIME, u"Время", kCentre, DisplayFormat::OwnText, true},
    {Field::P5, u"Зависимость", kCentre, DisplayFormat::OwnText, true},
    {Field::ZAV, u"Вид прозвучивания", kCentre, DisplayFormat::OwnText, true},
    {Field::P3, u"Тип изделия", kCentre, DisplayFormat::OwnText, true},
    {Field::D2, u"Материал", kCentre, DisplayFormat::OwnText, true},
    {Field::P4, u"Кс", kCentre, DisplayFormat::Decimals1, true},
    {Field::D9, u"Скорость УЗК, V, м/с", kCentre, DisplayFormat::Decimals0, true},
    {Field::P, u"Время прохождения УЗК, Т, мкс.", kCentre, DisplayFormat::Decimals1, true},
    {Field::R, u"База прозвучивания, L, мм.", kCentre, DisplayFormat::OwnText, true},
    {Field::T, u"Вне трещены, Т0, мкс.", kCentre, DisplayFormat::Decimals1, true},
    {Field::P10, u"По трещине, Т1, мкс.", kCentre, DisplayFormat::Decimals1, true},
    {Field::P9, u"Глубина трещены, h, мм.", kCentre, DisplayFormat::Decimals1, true},
    {Field::P2, u"Прочность R, МПа", kCentre, DisplayFormat::Decimals1, true},
    {Field::COMMENT, u"Примечание", kCentre, DisplayFormat::OwnText, true},
}};

// Numbers in the pull-off grid are right-aligned with two decimals, and only its COMMENT column
// has the last member true, while every ultrasonic column has it true.
constexpr std::array<ColumnSpec, 7> kPullOffColumns = {{
    {Field::N, u"N", kCentre, DisplayFormat::OwnText, false},
    {Field::DATE, u"Дата", kCentre, DisplayFormat::OwnText, false},
    {Field::TIME, u"Время", kCentre, DisplayFormat::OwnText, false},
    {Field::P, output::kForceCaption, kRight, DisplayFormat::Decimals2, false},
    {Field::R, output::kStrengthCaption, kRight, DisplayFormat::Decimals2, false},
    {Field::ZAV, output::kDependenceNumberCaption, kCentre, DisplayFormat::OwnText, false},
    {Field::COMMENT, u"Примечание", kLeft, DisplayFormat::OwnText, true},
}};

// −1 marks OwnText, which displayText() takes as the number's own text; returning after the switch
// rather than from a default keeps every enumerator listed by name.
int decimalsOf(DisplayFormat f)
{
    switch (f) {
    case DisplayFormat::Decimals0:
        return 0;
    case DisplayFormat::Decimals1:
        return 1;
    case DisplayFormat::Decimals2:
        return 2;
    case DisplayFormat::OwnText:
        break;
    }
    return -1;
}
} // namespace

// Any kind other than PullOff gets the ultrasonic columns; the span views a static array and stays
// valid for the whole run.
std::span<const ColumnSpec> columnsOf(GridKind kind)
{
    if (kind == GridKind::PullOff)
        return kPullOffColumns;
    return kUltrasonicColumns;
}

namespace {
// A text column's text as it stands, a number column's value written by `number`, blank as empty.
template <typename NumberText>
QString storedText(const ColumnSpec& column, const QByteArray& stored, NumberText number)
{
    // Text fields are decoded from their CP1251 bytes unchanged; a number field whose stored bytes
    // give no value yields an empty string rather than 0.
    if (table::fieldSpec(column.field).valueType == table::ValueType::Text)
        return dbase::cp1251::toUnicode(stored);
    const auto value =
        dbase::fieldcodec::numberValue(std::string_view(stored.constData(), static_cast<std::size_t>(stored.size())));
    return value ? number(*value) : QString();
}

// A number as the column displays it.
QString displayText(const ColumnSpec& column, double value)
{
    // With one decimal, 12.34 shows as 12.3, written with the display locale's decimal separator.
    const int decimals = decimalsOf(column.format);
    if (decimals < 0)
        return table::numberText(value);
    // "0.0" writes no group separators, only the locale's decimal one.
    QLocale locale = table::displayLocale();
    // So 12345.6 with no decimals shows as 12346, with no group separator that could otherwise
    // split it.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

} // namespace

// The grid's text follows the column's decimals, so a value may show rounded.
QString cellText(const ColumnSpec& column, const QByteArray& stored)
{
    return storedText(column, stored, [&column](double value) { return displayText(column, value); });
}

QString editText(const ColumnSpec& column, const QByteArray& stored)
{
    return storedText(column, stored, [](double value) { return table::numberText(value); });
}

} // namespace darni::view
