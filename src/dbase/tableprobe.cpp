// Whether a file is a dBase table.
#include "tableprobe.h"

#include "dbfheader.h"
#include "fielddescriptor.h"

#include <QFile>

namespace darni::dbase {

// Opens a plain QFile and reads only the fixed header and the descriptor area, so no table lock is
// taken and nothing is written; any failed open, short read or length that does not fit gives
// false instead of throwing.
bool isDbaseTableFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    DbfHeader::Bytes bytes{};
    if (file.read(reinterpret_cast<char*>(bytes.data()), dbf::kHeaderSize) != dbf::kHeaderSize)
        return false;
    const DbfHeader header = DbfHeader::fromBytes(bytes);
    // The smallest header holds one field descriptor, and the smallest record is the deletion flag
    // plus one byte of field.
    const int smallestHeader = dbf::headerLength(1);
    const int smallestRecord = dbf::kDeletionFlagSize + 1;
    // Checking the header length against the file size keeps the read of the descriptor area
    // inside the file.
    if (!header.hasKnownVersion() || header.headerLength() < smallestHeader || header.recordLength() < smallestRecord ||
        header.headerLength() > file.size())
        return false;
    const QByteArray area = file.read(header.headerLength() - dbf::kHeaderSize);
    const qsizetype descriptors = area.size() / dbf::kDescriptorSize;
    for (qsizetype i = 0; i < descriptors; ++i) {
        const qsizetype at = i * dbf::kDescriptorSize;
        // A terminator in the first slot means a table with no fields, which is rejected; after at
        // least one parsed descriptor it ends the list.
        if (area[at] == dbf::kDescriptorTerminator)
            return i > 0;
        if (!FieldDescriptor::parse(reinterpret_cast<const std::uint8_t*>(area.constData() + at)))
            return false;
    }
    // With no terminator at a descriptor boundary, the area's last byte must be one: for two
    // fields the area is 65 bytes, both descriptors parse and byte 64 must be the terminator.
    return descriptors > 0 && area.endsWith(dbf::kDescriptorTerminator);
}

} // namespace darni::dbase
