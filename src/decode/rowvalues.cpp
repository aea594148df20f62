// A decoded record as the values of a new table row.
#include "rowvalues.h"

#include "dbase/cp1251.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace darni::decode {

using table::Field;

namespace {

// The bytes are handed on as they are: a copy into a std::string first would cost an allocation for
// each text of each record.
void setBytes(table::NewRow& to, Field f, const QByteArray& bytes)
{
    to.setText(f, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// A date or time of ASCII digits and separators, handed on without a byte array between.
void setAscii(table::NewRow& to, Field f, const QString& text)
{
    constexpr qsizetype kLongest = 16; // "DD.MM.YYYY", "HH:MM:SS"
    std::array<char, kLongest> bytes{};
    const qsizetype n = std::min(text.size(), kLongest);
    for (qsizetype i = 0; i < n; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(text[i].unicode());
    to.setText(f, std::string_view(bytes.data(), static_cast<std::size_t>(n)));
}

// The few texts of the record tables come again and again: each is converted to the code page once and
// the bytes kept for as long as the same text follows.
class CodePageTexts
{
public:
    const QByteArray& of(const QString& text)
    {
        if (text != m_text || m_bytes.isNull()) {
            m_text = text;
            m_bytes = dbase::cp1251::fromUnicode(text);
        }
        return m_bytes;
    }

private:
    QString m_text;
    QByteArray m_bytes;
};

// One converter per field whose text comes from the tables, for the thread that fills rows.
CodePageTexts& textsOf(Field f)
{
    thread_local std::array<CodePageTexts, table::kFieldCount> texts;
    return texts[static_cast<std::size_t>(f)];
}

void setText(table::NewRow& to, Field f, const QString& text)
{
    setBytes(to, f, textsOf(f).of(text));
}

void setReal(table::NewRow& to, Field f, const std::optional<double>& value)
{
    if (value)
        to.setReal(f, *value);
}

} // namespace

void rowValuesOf(const DecodedRow& row, table::NewRow& to)
{
    to.clear();
    to.setReal(Field::N, row.number);
    setAscii(to, Field::TIME, row.time);
    setAscii(to, Field::DATE, row.date);
    setText(to, Field::P5, row.dependence);
    setText(to, Field::ZAV, row.mode);
    setReal(to, Field::R, row.baseLength);
    setReal(to, Field::P, row.transitTime);
    if (row.velocity)
        to.setInteger(Field::D9, *row.velocity);
    setReal(to, Field::T, row.timeOutside);
    setReal(to, Field::P10, row.timeAcross);
    setReal(to, Field::P9, row.crackDepth);
    if (row.material)
        setText(to, Field::D2, *row.material);
    setReal(to, Field::P4, row.ks);
    if (row.productType)
        setText(to, Field::P3, *row.productType);
    setReal(to, Field::P2, row.strength);
}

} // namespace darni::decode
