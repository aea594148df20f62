// Keeping a transfer that a table took.
#include "transferkeeper.h"

#include "files/usererror.h"
#include "transfer/transferfile.h"

#include <QDateTime>
#include <QDir>

namespace darni::workspace {

QString KeptTransfer::whereKept() const
{
    // An empty path means the transfer was not kept or a worker is still at it, so nothing is
    // shown.
    if (path.isEmpty())
        return {};
    return QStringLiteral("Принятые данные сохранены в файле ") + QDir::toNativeSeparators(path);
}

KeptTransfer KeepTransferAtOnce::keep(const QString& tablePath, const transfer::Transfer& received)
{
    // A UserError from encoding or archiving is not passed on: it is turned into the failure text,
    // and the table stays as written.
    try {
        return {
            transfer::archiveTransfer(tablePath, transfer::encodeSavedTransfer(received), QDateTime::currentDateTime()),
            {}};
    } catch (const files::UserError& e) {
        // The path stays empty, so whereKept returns nothing for this result.
        return {{}, transfer::archiveFailureMessage(e.message())};
    }
}

} // namespace darni::workspace
