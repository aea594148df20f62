// The values of one row on its way into a table.
#include "newrow.h"

#include "dbase/dbfheader.h"
#include "dbase/fieldcodec.h"
#include "dbase/tableerror.h"
#include "fieldlayout.h"

#include <cmath>
#include <cstring>

namespace darni::table {

FieldValue FieldValue::text(std::string_view cp1251Text)
{
    // The bytes are copied and kept as given, expected in cp1251, with no conversion.
    FieldValue v(Kind::Text);
    v.m_text.assign(cp1251Text);
    return v;
}

FieldValue FieldValue::real(double value)
{
    FieldValue v(Kind::Real);
    v.m_real = value;
    return v;
}

FieldValue FieldValue::integer(std::int64_t value)
{
    FieldValue v(Kind::Integer);
    v.m_integer = value;
    return v;
}

namespace {

void refuseTooWide(Field field, const dbase::BoundField& bound)
{
    // Reports the schema's name together with the width and decimals the file actually gives the
    // field.
    throw dbase::TableError::valueTooWide(fieldSpec(field).name, bound.width, bound.decimals);
}

// One value over its field's bytes in `record`: the one encoding of both a FieldValue and a NewRow.
void writeValue(Field field, FieldValue::Kind kind, double real, std::int64_t integer, std::string_view text,
                const FieldLayout& layout, char* record)
{
    // The layout's offsets are measured from the record's start, past the deletion flag, so record
    // must point at the whole record.
    const dbase::BoundField& b = layout[field];
    char* out = record + b.offset;
    bool fits = true;
    switch (kind) {
    case FieldValue::Kind::Blank:
        // A blank value fills the field's whole width with blank bytes.
        std::memset(out, dbase::dbf::kBlank, static_cast<std::size_t>(b.width));
        break;
    case FieldValue::Kind::Text:
        dbase::fieldcodec::writeText(text, out, b.width);
        break;
    case FieldValue::Kind::Real:
        // Fields without decimals take the whole part: decoded values are truncated, never rounded.
        fits = dbase::fieldcodec::writeNumber(b.decimals == 0 ? std::trunc(real) : real, b.decimals, out, b.width);
        break;
    case FieldValue::Kind::Integer:
        // An integer written into a field with decimals is written as a number with those
        // decimals.
        fits = b.decimals == 0 ? dbase::fieldcodec::writeInteger(integer, out, b.width)
                               : dbase::fieldcodec::writeNumber(static_cast<double>(integer), b.decimals, out, b.width);
        break;
    }
    // Only numbers can fail to fit; text is handed to writeText with the field's width and never
    // sets fits to false.
    if (!fits)
        refuseTooWide(field, b);
}

} // namespace

void FieldValue::writeInto(Field field, const FieldLayout& layout, char* record) const
{
    writeValue(field, m_kind, m_real, m_integer, m_text, layout, record);
}

NewRow::Entry& NewRow::entryFor(Field field, FieldValue::Kind kind)
{
    // One bit per Field, which fits because the schema has 37 fields. The list is searched only
    // when the bit is already set, so the first setting of a field goes straight to an append.
    const std::uint64_t bit = std::uint64_t{1} << static_cast<std::size_t>(field);
    if (m_fieldsSet & bit) {
        for (Entry& entry : m_values) {
            if (entry.field == field) {
                // Setting a field again changes only its kind. Any text it held earlier stays in
                // m_texts, unused, and setText records a fresh position.
                entry.kind = kind;
                return entry;
            }
        }
    }
    m_fieldsSet |= bit;
    // New fields are appended, so writeInto writes them in the order they were first set.
    return m_values.emplace_back(Entry{field, kind, 0, 0, 0, 0});
}

NewRow& NewRow::setText(Field field, std::string_view cp1251Text)
{
    Entry& entry = entryFor(field, FieldValue::Kind::Text);
    // Kept as a position and length into m_texts rather than as a view, so later appends to
    // m_texts cannot leave it pointing at moved bytes.
    entry.textAt = static_cast<std::uint32_t>(m_texts.size());
    entry.textLength = static_cast<std::uint32_t>(cp1251Text.size());
    m_texts.append(cp1251Text);
    return *this;
}

NewRow& NewRow::setReal(Field field, double value)
{
    entryFor(field, FieldValue::Kind::Real).real = value;
    return *this;
}

NewRow& NewRow::setInteger(Field field, std::int64_t value)
{
    entryFor(field, FieldValue::Kind::Integer).integer = value;
    return *this;
}

void NewRow::writeInto(const FieldLayout& layout, char* record) const
{
    // Only fields that were set are written, and the record's other bytes stay as the caller left
    // them. A number that does not fit throws partway through, after the earlier fields have been
    // written.
    for (const Entry& e : m_values) {
        writeValue(e.field, e.kind, e.real, e.integer, std::string_view(m_texts).substr(e.textAt, e.textLength), layout,
                   record);
    }
}

} // namespace darni::table
