// Where each field of the measurement record lies in a file's records: the binding of the record
// schema to the descriptors of one table file, by name and without regard to case.
#pragma once

#include "dbase/fielddescriptor.h"
#include "recordschema.h"

#include <array>
#include <vector>

namespace darni::table {

class FieldLayout
{
public:
    // Throws TableError (MissingField, IncompatibleField, NotATable) when the descriptors cannot
    // carry the measurement record or do not fit in records of `recordLength` bytes.
    static FieldLayout bind(const std::vector<dbase::FieldDescriptor>& descriptors, int recordLength);

    const dbase::BoundField& operator[](Field f) const { return m_fields[static_cast<std::size_t>(f)]; }

private:
    std::array<dbase::BoundField, kFieldCount> m_fields{};
};

// The descriptors a created table stores: the measurement record's fields in their order.
std::vector<dbase::FieldDescriptor> measurementDescriptors();

} // namespace darni::table
