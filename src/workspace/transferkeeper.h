// Who keeps a transfer that a table took, in "Передачи" beside the table, so that nothing the
// instrument sent is lost: darni-cli keeps it at once and tells where before it ends; the window keeps
// it on a worker and tells when the disk is done.
#pragma once

#include "transfer/transfer.h"

#include <QString>

namespace darni::workspace {

// What became of a transfer given to be kept; both empty while a worker is still at it.
struct KeptTransfer
{
    QString path;    // where it is kept
    QString failure; // why it could not be, in the user's words (the table stays as written)

    // "Принятые данные сохранены в файле …", or nothing when it was not kept.
    QString whereKept() const;
};

class TransferKeeper
{
public:
    virtual ~TransferKeeper() = default;
    // Keeps, or starts keeping, the transfer received for the table at `tablePath`.
    virtual KeptTransfer keep(const QString& tablePath, const transfer::Transfer& received) = 0;
};

// Keeps the transfer before returning.
class KeepTransferAtOnce : public TransferKeeper
{
public:
    KeptTransfer keep(const QString& tablePath, const transfer::Transfer& received) override;
};

} // namespace darni::workspace
