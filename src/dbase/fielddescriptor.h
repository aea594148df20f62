// One 32-byte field descriptor of a dBase table header: name, type letter, width and decimals.
#pragma once

#include "dbfheader.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace darni::dbase {

// Type letters of the fields the program writes.
inline constexpr char kTextTypeLetter = 'C';
inline constexpr char kNumberTypeLetter = 'N';
// A type letter other writers use for numbers; read like "N".
inline constexpr char kFloatTypeLetter = 'F';

struct FieldDescriptor
{
    using Bytes = std::array<std::uint8_t, dbf::kDescriptorSize>;

    std::string name; // as stored, without the zero fill
    char typeLetter = 0;
    int width = 0;
    int decimals = 0; // 0 for "C" fields

    // Nothing when the name is empty or the type letter is not a dBase or FoxPro type.
    static std::optional<FieldDescriptor> parse(const std::uint8_t* bytes);
    Bytes toBytes() const;

    bool isNumber() const { return typeLetter == kNumberTypeLetter || typeLetter == kFloatTypeLetter; }
};

// Where one field lies in a file's records.
struct BoundField
{
    int offset = 0; // from the start of the record, the deletion flag being byte 0
    int width = 0;
    int decimals = 0;
};

// Record length of a file with these fields: the deletion flag and every field's width.
int recordLengthOf(const std::vector<FieldDescriptor>& descriptors);

} // namespace darni::dbase
