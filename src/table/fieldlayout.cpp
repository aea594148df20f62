// The binding of the measurement record to a table file's descriptors.
#include "fieldlayout.h"

#include "dbase/dbfheader.h"
#include "dbase/tableerror.h"

namespace darni::table {

namespace {
// Number fields without decimals read as a small integer up to this width and as an integer above.
constexpr int kWidestInteger = 9;

// A descriptor suits a text entry only by its type letter, whatever its width. It suits a real
// entry when it is a number with at least one decimal. It suits either integer entry when it is a
// number with no decimals and a width of at most kWidestInteger, so a number field of width 10 and
// no decimals is refused.
bool isCompatible(const FieldSpec& entry, const dbase::FieldDescriptor& d)
{
    switch (entry.valueType) {
    case ValueType::Text:
        return d.typeLetter == dbase::kTextTypeLetter;
    case ValueType::Real:
        return d.isNumber() && d.decimals >= 1;
    case ValueType::Integer:
    case ValueType::SmallInteger:
        return d.isNumber() && d.decimals == 0 && d.width <= kWidestInteger;
    }
    // Reached only for a ValueType value outside its enumerators.
    return false;
}

QString fieldName(const FieldSpec& entry)
{
    // Builds the name from the schema's bytes as Latin-1, in the upper case in which they are
    // stored.
    return QString::fromLatin1(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
}
} // namespace

// Yields one descriptor per schema entry, in kMeasurementFields order, so in a created table each
// field's position in the file matches its Field value.
std::vector<dbase::FieldDescriptor> measurementDescriptors()
{
    std::vector<dbase::FieldDescriptor> descriptors;
    descriptors.reserve(kFieldCount);
    for (const auto& entry : kMeasurementFields)
        descriptors.push_back({std::string(entry.name), entry.typeLetter, entry.width, entry.decimals});
    return descriptors;
}

// Walks the file's descriptors in their order, adding up widths into offsets. It binds each schema
// field it recognises, checking its type, and then requires that every schema field was found.
FieldLayout FieldLayout::bind(const std::vector<dbase::FieldDescriptor>& descriptors, int recordLength)
{
    // Checked before any binding, so that no layout is ever built over descriptors the records
    // cannot hold.
    if (dbase::recordLengthOf(descriptors) > recordLength) {
        throw dbase::TableError(
            dbase::TableError::Cause::NotATable,
            QStringLiteral("Поля таблицы не помещаются в запись длиной %1 байт.").arg(recordLength));
    }

    FieldLayout layout;
    // Marks schema fields already placed. A later descriptor whose name matches a bound field is
    // skipped, so the first one wins, though its bytes still move the offset.
    std::array<bool, kFieldCount> bound{};
    // Offsets start past the deletion flag. With descriptors N (18 wide) then DATE (10), N lies at
    // kDeletionFlagSize and DATE at kDeletionFlagSize + 18.
    int offset = dbase::dbf::kDeletionFlagSize;
    for (const auto& d : descriptors) {
        // The name is matched without regard to case. A descriptor the schema does not know gives
        // no field and is left unbound.
        const auto field = fieldByName(d.name);
        if (field && !bound[static_cast<std::size_t>(*field)]) {
            const FieldSpec& entry = fieldSpec(*field);
            if (!isCompatible(entry, d)) {
                throw dbase::TableError(dbase::TableError::Cause::IncompatibleField,
                                        QStringLiteral("Поле %1 имеет неподходящий тип %2 (%3.%4).")
                                            .arg(fieldName(entry), QChar::fromLatin1(d.typeLetter))
                                            .arg(d.width)
                                            .arg(d.decimals));
            }
            bound[static_cast<std::size_t>(*field)] = true;
            layout.m_fields[static_cast<std::size_t>(*field)] = {offset, d.width, d.decimals};
        }
        // Advanced for every descriptor, whether bound, unknown or a duplicate, since each
        // occupies its width in the record.
        offset += d.width;
    }

    // Done after the whole walk so the file may hold the fields in any order. The first schema
    // field not found, in schema order, is the one reported.
    for (const auto& entry : kMeasurementFields) {
        if (!bound[static_cast<std::size_t>(entry.field)]) {
            throw dbase::TableError(dbase::TableError::Cause::MissingField,
                                    QStringLiteral("В таблице нет поля %1.").arg(fieldName(entry)));
        }
    }
    return layout;
}

} // namespace darni::table
