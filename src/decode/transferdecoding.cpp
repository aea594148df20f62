// A transfer into table rows.
#include "transferdecoding.h"

#include "newrecords.h"
#include "recorddecoder.h"
#include "rowvalues.h"

#include <vector>

namespace darni::decode {

namespace {

// Rows decoded at a time: a whole memory never stands decoded in memory at once.
constexpr std::size_t kRowsPerStep = 4096;

std::int64_t storedStampOf(const BlockSpan& block, const StoredStamps& stored)
{
    // The first block is measured against the first-block stamp, the second against the
    // second-block stamp.
    return block.first ? stored.firstBlock : stored.secondBlock;
}

// The first record of the block that the table takes.
std::size_t firstTaken(const transfer::Transfer& transfer, const BlockSpan& block, DecodeMode mode,
                       const StoredStamps& stored)
{
    // Create mode takes every record from 0 and ignores the stored stamps.
    return mode == DecodeMode::Append ? firstNewRecord(transfer, block, storedStampOf(block, stored)) : 0;
}

// The rows of one step, kept from step to step: each row's room for its values is allocated once.
using StepRows = std::vector<table::NewRow>;

int addBlock(const transfer::Transfer& transfer, const BlockSpan& block, DecodeMode mode, const StoredStamps& stored,
             const RowSteps& take, StepRows& rows)
{
    // Steps of kRowsPerStep from the first taken record: 10000 records from 0 give steps of 4096,
    // 4096 and 1808 rows. rows only grows, so each NewRow's storage is reused, and the span handed
    // on is cut to the step's own count, so stale rows past it are never passed. An exception from
    // take leaves the loop and is thrown on.
    const std::size_t from = firstTaken(transfer, block, mode, stored);
    for (std::size_t k = from; k < block.count; k += kRowsPerStep) {
        const std::vector<DecodedRow> decoded = decodeRecords(transfer, block, k, kRowsPerStep);
        if (rows.size() < decoded.size())
            rows.resize(decoded.size());
        for (std::size_t i = 0; i < decoded.size(); ++i)
            rowValuesOf(decoded[i], rows[i]);
        take(std::span<const table::NewRow>(rows.data(), decoded.size()));
    }
    // firstNewRecord never returns more than the count, so this difference is never negative.
    return static_cast<int>(block.count - from);
}

} // namespace

QString DecodeResult::messageCaption()
{
    return QStringLiteral("Дополнение");
}

QStringList DecodeResult::appendMessages(int firstBlock, int secondBlock)
{
    return {QStringLiteral("Добавлено записей: %1").arg(firstBlock),
            QStringLiteral("Добавлено записей в \"ОРНАК\": %1").arg(secondBlock)};
}

StoredStamps storedStamps(const transfer::Transfer& transfer, const table::RecordView& ultrasonicRows)
{
    const MemoryLayout layout = layoutOf(transfer);
    // Both stamps are read from the same view, each filtered by its own block's dependence text.
    return {newestStoredStamp(ultrasonicRows, layout.first.dependence()),
            newestStoredStamp(ultrasonicRows, layout.second.dependence())};
}

int newRecordCount(const transfer::Transfer& transfer, const StoredStamps& stored)
{
    const MemoryLayout layout = layoutOf(transfer);
    std::size_t count = 0;
    for (const BlockSpan* block : {&layout.first, &layout.second})
        count += block->count - firstTaken(transfer, *block, DecodeMode::Append, stored);
    return static_cast<int>(count);
}

DecodeResult decodeTransfer(const transfer::Transfer& transfer, DecodeMode mode, const StoredStamps& stored,
                            const RowSteps& take)
{
    DecodeResult result;
    const MemoryLayout layout = layoutOf(transfer);
    StepRows rows;
    // The first block's rows are handed on before the second's, and both share the same step rows.
    result.addedFirstBlock = addBlock(transfer, layout.first, mode, stored, take, rows);
    result.addedSecondBlock = addBlock(transfer, layout.second, mode, stored, take, rows);
    // Create mode leaves messages empty.
    if (mode == DecodeMode::Append)
        result.messages = DecodeResult::appendMessages(result.addedFirstBlock, result.addedSecondBlock);
    return result;
}

} // namespace darni::decode
