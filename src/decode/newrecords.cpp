// Which records of a transfer are new to a table.
#include "newrecords.h"

#include "stampseconds.h"

#include "dbase/cp1251.h"

namespace darni::decode {

// P5 is compared as the code-page bytes it is stored in. Scanning backwards makes the first
// readable match the newest in file order; with none found, 0 makes every record with a later
// readable stamp count as new.
std::int64_t newestStoredStamp(const table::RecordView& rows, QStringView dependence)
{
    const QByteArray wanted = dbase::cp1251::fromUnicode(dependence);
    for (int row = rows.size() - 1; row >= 0; --row) {
        if (rows.text(row, table::Field::P5) != wanted)
            continue;
        const auto stamp = stampSeconds(QString::fromLatin1(rows.text(row, table::Field::DATE)),
                                        QString::fromLatin1(rows.text(row, table::Field::TIME)));
        if (stamp)
            return *stamp;
    }
    return 0;
}

std::size_t firstNewRecord(const transfer::Transfer& transfer, const BlockSpan& block, std::int64_t reference)
{
    // Counts only the leading records at or before the reference, so everything from the first
    // newer record on is taken. A record with an unreadable stamp gives 0 and counts as old only
    // while it leads.
    std::size_t k = 0;
    while (k < block.count && recordStamp(transfer, block, k) <= reference)
        ++k;
    return k;
}

} // namespace darni::decode
